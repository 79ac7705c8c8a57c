// The category chooser, the question and name popup and the set-current
// popup of the library window.
#include "LibraryWindowTestSupport.h"
#include "controls/MenuRunner.h"
#include "library/CatContainer.h"
#include "library/RenameCnt.h"
#include "library/TextInputCont.h"
#include "library/TextSetCurCont.h"

namespace library_popup_tests
{
namespace
{
using namespace vorlix::test;

// Keeps the reported indices in order of arrival, so a test can check both which button was chosen
// and how often it was reported.
struct CategoryRecorder : CatListener
{
    void categorySelected (int index) override { chosen.push_back (index); }
    std::vector<int> chosen;
};

TEST (CategoryChooser, AClickReportsItsButtonOnceWhenTheChangeMessageArrives)
{
    CatContainer chooser;
    chooser.placeButtons();
    CategoryRecorder recorder;
    chooser.addListener (&recorder);

    auto& synth = *chooser.buttons[17];
    EXPECT_EQ (synth.caption, "SYNTH");
    EXPECT_EQ (synth.getPosition(), juce::Point<int> (110, 184));
    // Painted before the click as the reference; the loops below compare it with a later painting
    // on a grid 7 pixels apart across and 3 down, which is enough to notice a fill or frame left
    // over from the press.
    const auto before = paintComponent (synth);
    click (synth, 20, 8);
    EXPECT_TRUE (recorder.chosen.empty()); // only once the loop runs
    dispatchPendingMessages();
    EXPECT_EQ (recorder.chosen, std::vector<int>{17});
    // No selected look stays behind.
    const auto after = paintComponent (synth);
    for (int y = 0; y < 18; y += 3)
        for (int x = 0; x < 100; x += 7)
            ASSERT_EQ (pixelAt (after, x, y), pixelAt (before, x, y)) << x << ", " << y;

    // Released outside: nothing.
    mouseDown (synth, 20, 8);
    // The press starts on the button but is let go at (300, 90), outside its 100 by 18 area. The
    // dispatch that follows matters: without it a late report would go unnoticed and the count of
    // 1 would prove nothing.
    mouseUp (synth, 20, 8, 300, 90);
    dispatchPendingMessages();
    EXPECT_EQ (recorder.chosen.size(), 1u);

    // Emptied so that the next check sees just the two clicks below. Both are made before one
    // dispatch, which shows that waiting changes of different buttons are not merged and arrive in
    // click order.
    recorder.chosen.clear();
    click (*chooser.buttons[0], 20, 8);
    click (*chooser.buttons[26], 20, 8);
    dispatchPendingMessages();
    EXPECT_EQ (chooser.buttons[0]->caption, "-----");
    EXPECT_EQ (chooser.buttons[26]->caption, "All");
    EXPECT_EQ (chooser.buttons[26]->getPosition(), juce::Point<int> (330, 276));
    // The label has its button's x and starts 22 below the button's top: 276 + 22 = 298.
    EXPECT_EQ (chooser.labels[26]->getBounds(), juce::Rectangle<int> (330, 298, 100, 22));
    EXPECT_EQ (recorder.chosen, (std::vector<int>{0, 26}));
}

//==============================================================================
struct AnswerRecorder : textmsgListener
{
    // The three callbacks carry the same arguments, so each stores its button's name to tell the
    // answers apart.
    void textMsgOk (int id, int arg) override { answers.push_back ({"OK", id, arg}); }
    void textMsgNo (int id, int arg) override { answers.push_back ({"NO", id, arg}); }
    void textMsgCancel (int id, int arg) override { answers.push_back ({"Cancel", id, arg}); }
    struct Answer
    {
        juce::String button;
        int id, arg;
        // Comparing vectors of answers in EXPECT_EQ needs this operator.
        bool operator== (const Answer& o) const { return button == o.button && id == o.id && arg == o.arg; }
    };
    std::vector<Answer> answers;
};

TEST (QuestionPopup, ButtonLayouts)
{
    struct Case
    {
        const char* what;
        const char *cancel, *ok, *no;
        // A button whose caption is empty is expected to be hidden, so -1 here goes with "" above.
        int okX, noX, cancelX; // -1: hidden
    };
    // The popup is 600 wide: pairs start at 190, rows of three at 130.
    const Case cases[] = {
        {"two buttons centred as a pair", "CANCEL", "YES", "", 190, -1, 310},
        {"three buttons", "CANCEL", "YES", "NO", 130, 250, 370},
        {"a lone NO stands in the middle of the row", "", "", "OK", -1, 250, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TextInputCont popup;
        popup.setBounds (0, 0, 600, 400);
        popup.setContent ("Question", {}, c.cancel, c.ok, c.no, TextInputCont::noCategory, 7, 9);
        // Buttons are 100 wide with 20 between them, in the order OK, NO, Cancel. A pair takes
        // 220, so it starts at (600 - 220) / 2 = 190 and its second button stands at 310. Three
        // take 340 and start at 130, then 250 and 370. A single one starts at (600 - 100) / 2 =
        // 250.
        const std::pair<LibBut*, int> expected[] = {
            {&popup.okButton, c.okX}, {&popup.noButton, c.noX}, {&popup.cancelButton, c.cancelX}};
        for (const auto& [button, x] : expected)
        {
            EXPECT_EQ (button->isVisible(), x >= 0) << button->caption;
            if (x >= 0)
            {
                // The y of 116 holds for a question without a category box; with the box the row
                // moves down to 136, as a later test checks.
                EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (x, 116, 100, 34)) << button->caption;
            }
        }
    }
}

TEST (QuestionPopup, AnswersCarryTheLastQuestionsIdAndArg)
{
    TextInputCont popup;
    AnswerRecorder recorder;
    popup.addListener (&recorder);
    // Added twice on purpose: the answers expected below appear once each, so a repeated listener
    // must not be called twice.
    popup.addListener (&recorder);
    popup.setBounds (0, 0, 600, 400);
    popup.setVisible (true);
    // Replaced before it is answered, so its 256 and 5 must not turn up in the recorded answers.
    popup.setContent ("First", {}, "CANCEL", "YES", "NO", -1, 256, 5);
    popup.setContent ("Notice", {}, {}, {}, "OK", -1, 0, 0);
    EXPECT_EQ (popup.noButton.caption, "OK");
    // The answer follows the button and not its caption: this one reads "OK" but is recorded as
    // NO. Pressing is enough, no release is needed.
    mouseDown (popup.noButton, 5, 5);
    popup.setContent ("Second", {}, "CANCEL", "OK", {}, -1, 1024, 3);
    mouseDown (popup.okButton, 5, 5);
    // The OK answer just before has neither closed the popup nor cleared its question, so this
    // press still reports 1024 and 3.
    mouseDown (popup.cancelButton, 5, 5);
    EXPECT_EQ (recorder.answers,
               (std::vector<AnswerRecorder::Answer>{{"NO", 0, 0}, {"OK", 1024, 3}, {"Cancel", 1024, 3}}));
    EXPECT_TRUE (popup.isVisible()); // the owner hides it, not the popup
    // Hiding also parks the popup outside its parent's visible area, so the owner has to set the
    // bounds again before the next showing.
    popup.hide();
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (-100, -100, 50, 50));
    // Keys are no answers.
    EXPECT_FALSE (pressKey (popup, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (recorder.answers.size(), 3u);
}

TEST (QuestionPopup, TheCategoryBoxShowsItsNameAndChoosesThroughItsMenu)
{
    TextInputCont popup;
    popup.setBounds (0, 0, 600, 400);
    // The name comes with trailing spaces, and the text field is expected to keep them; the
    // set-current popup, in contrast, cuts them off.
    popup.setContent ("Rename Pad:", "Pad             ", "CANCEL", "OK", {}, 30, 1280, 0);
    EXPECT_TRUE (popup.categoryShown);
    EXPECT_EQ (popup.categoryText, "*/*");
    EXPECT_EQ (popup.category, 30);
    EXPECT_EQ (popup.okButton.getY(), 136);
    EXPECT_EQ (popup.textField.getText(), "Pad             ");
    const auto image = paintComponent (popup);
    EXPECT_EQ (pixelAt (image, 165, 97), TextInputCont::categoryBoxColour); // box at x 160, y 94

    {
        // Presses outside the box or on its edge open nothing.
        MenuRunner::ScopedScript user (MenuRunner::choose ("Keys"));
        // The three presses lie left of the box, on its left edge (x 160) and on its top edge (y
        // 94). The script is installed first so that a menu opened by mistake is answered and
        // counted.
        mouseDown (popup, 100, 100);
        mouseDown (popup, 160, 100);
        mouseDown (popup, 300, 94);
        EXPECT_EQ (user.menusShown(), 0);
        EXPECT_EQ (popup.category, 30);
        mouseDown (popup, 300, 105);
        EXPECT_EQ (user.menusShown(), 1);
    }
    // The menu item "Keys" stands for category 1, and the box shows the name in capitals.
    EXPECT_EQ (popup.category, 1);
    EXPECT_EQ (popup.categoryText, "KEYS");
    {
        // An answer of 0 means the menu was dismissed, which must leave the category chosen before
        // untouched.
        MenuRunner::ScopedScript user (MenuRunner::answer (0));
        mouseDown (popup, 300, 105);
    }
    EXPECT_EQ (popup.category, 1);

    popup.setContent ("Program name:", "X", "CANCEL", "OK", {}, 3, 1536, 0);
    EXPECT_EQ (popup.categoryText, "ORGANS");
    // The same popup serves questions with and without a category, so a content of -1 has to
    // remove the box again and bring the buttons back up from 136 to 116.
    popup.setContent ("Question", {}, "CANCEL", "OK", {}, -1, 256, 5);
    EXPECT_FALSE (popup.categoryShown);
    EXPECT_EQ (popup.okButton.getY(), 116);
}

//==============================================================================
struct SlotRecorder : textSetCurListener
{
    void setCurrentConfirmed (int slot) override { confirmed.push_back (slot); }
    void setCurrentCancelled() override { ++cancelled; }
    std::vector<int> confirmed;
    // A count, since the callback has no argument that could be stored.
    int cancelled = 0;
};

TEST (SetCurrentPopup, DefaultNames)
{
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> nameBytes; // the 20 bytes at 195
        const char* shown;
    };
    // Pads a name with spaces to the full 20 bytes: "Soft Pad" becomes 8 letters and 12 spaces,
    // and "" becomes twenty spaces, which is a different case from twenty zero bytes.
    auto text = [] (const char* s)
    {
        std::vector<juce::uint8> bytes (20, ' ');
        for (size_t i = 0; s[i] != 0 && i < 20; ++i)
            bytes[i] = (juce::uint8)s[i];
        return bytes;
    };
    const Case cases[] = {
        {"a name starting with --- is Untitled", text ("---Init"), "Untitled"},
        {"twenty zero bytes are Untitled", std::vector<juce::uint8> (20, 0), "Untitled"},
        {"twenty spaces show an empty field", text (""), ""},
        {"a name loses its trailing spaces", text ("Soft Pad"), "Soft Pad"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LibraryRig rig;
        auto image = rig.editBuffer();
        // Overwrites just the name inside a copy of the edit buffer. The copy has to be stored
        // back before prepare(), after which the field is expected to show the name.
        std::memcpy (static_cast<juce::uint8*> (image.getData()) + ProgramImage::nameOffset, c.nameBytes.data(), 20);
        rig.setEditBuffer (image);
        TextSetCurCont popup (&rig.processor);
        popup.setBounds (0, 0, 1000, 528);
        popup.prepare();
        EXPECT_EQ (popup.nameField.getText(), c.shown);
    }
}

TEST (SetCurrentPopup, PreselectsTheCurrentProgramAndChoosesAnyOfThe128)
{
    LibraryRig rig;
    ASSERT_EQ (rig.link().currentHostProgram().load(), -1);
    {
        // The braces release the store lock before the popup is made and reads the names.
        const auto store = rig.link().lockStore();
        store->hostPrograms->setProgramName (0, "First One");
        store->hostPrograms->setProgramName (127, "Last One");
    }
    TextSetCurCont popup (&rig.processor);
    SlotRecorder recorder;
    popup.addListener (&recorder);
    popup.setBounds (0, 0, 1000, 528);
    popup.prepare();
    // With no current program (-1) the popup falls back to slot 0.
    EXPECT_EQ (popup.chosenSlot, 0);
    EXPECT_EQ (rig.link().currentHostProgram().load(), 0); // stored back
    // The box shows the slot counted from 1, four spaces and the name, so slot 127 reads "128
    // Last One". The menu items use the same text.
    EXPECT_EQ (popup.boxText, "1    First One");
    EXPECT_EQ (popup.boxX, 360);

    {
        MenuRunner::ScopedScript user (MenuRunner::choose ("128    Last One"));
        mouseDown (popup, 360, 150); // the box's left edge
        mouseDown (popup, 400, 140); // its top edge
        EXPECT_EQ (user.menusShown(), 0);
        mouseDown (popup, 400, 150);
        ASSERT_EQ (user.menusShown(), 1);
        const auto items = user.lastItems();
        ASSERT_EQ (items.size(), 128u);
        // Item ids are 1000 plus the slot, so slot 0 cannot be mistaken for the 0 of a dismissed
        // menu; 1127 leads back to slot 127.
        EXPECT_EQ (items.front().id, 1000);
        EXPECT_EQ (items.back().id, 1127);
    }
    EXPECT_EQ (popup.chosenSlot, 127);
    EXPECT_EQ (popup.boxText, "128    Last One");

    // The typed name does not reach the listener: confirming passes on the slot alone.
    popup.nameField.setText ("Anything");
    mouseDown (popup.okButton, 5, 5);
    mouseDown (popup.cancelButton, 5, 5);
    EXPECT_EQ (recorder.confirmed, std::vector<int>{127});
    EXPECT_EQ (recorder.cancelled, 1);
}

// The name boxes' own right-click menus (cut, copy, paste, delete...) go
// through the menu runner like every other menu: a script reads and answers
// them, the answer is carried out, and a box closed while its menu is open
// is not touched afterwards.
TEST (TextBoxMenus, GoThroughTheMenuRunner)
{
    // Declared before the boxes are made, so the processor outlives the popup that is given a
    // pointer to it.
    LibraryRig rig;
    using MakeBox = std::function<std::unique_ptr<juce::Component> (juce::TextEditor*&)>;
    // Each maker returns the owning component and sets field to the editor inside it; that pointer
    // is valid only as long as the owner lives.
    const std::pair<const char*, MakeBox> boxes[] = {
        {"the write dialog's name box",
         [] (juce::TextEditor*& field)
         {
             auto box = std::make_unique<RenameCnt> (0, 0, 200, "abc");
             field = box->nameEditor.get();
             return std::unique_ptr<juce::Component> (std::move (box));
         }},
        {"the question popup's text field",
         [] (juce::TextEditor*& field)
         {
             auto popup = std::make_unique<TextInputCont>();
             field = &popup->textField;
             return std::unique_ptr<juce::Component> (std::move (popup));
         }},
        {"the set-current popup's name field",
         [&rig] (juce::TextEditor*& field)
         {
             auto popup = std::make_unique<TextSetCurCont> (&rig.processor);
             field = &popup->nameField;
             return std::unique_ptr<juce::Component> (std::move (popup));
         }},
    };
    enum class Answer
    {
        remove,
        dismiss,
        closeFirst
    };
    // Pairs an answer with the text expected afterwards. Delete empties the fully selected "abc",
    // dismissing keeps it, and null means there is no box left to read.
    const std::pair<Answer, const char*> answers[] = {
        {Answer::remove, ""}, {Answer::dismiss, "abc"}, {Answer::closeFirst, nullptr}};

    for (const auto& [boxName, make] : boxes)
        for (const auto& [answer, textAfter] : answers)
        {
            SCOPED_TRACE (juce::String (boxName) + ", answer " + juce::String ((int)answer));
            juce::TextEditor* field = nullptr;
            auto owner = make (field);
            field->setSize (200, 20);
            field->setText ("abc", false);
            field->selectAll();

            juce::StringArray seen;
            const auto given = answer; // a lambda cannot capture a structured binding in C++17
            MenuRunner::ScopedScript script (
                [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
                {
                    for (const auto& item : MenuRunner::items (menu))
                        if (!item.isSeparator)
                            seen.add (item.text);
                    // Destroys the box while its own mouseDown is still waiting for the menu. The
                    // id of Delete is returned all the same, so the code that carries out the
                    // answer must notice that its box is gone.
                    if (given == Answer::closeFirst)
                        owner.reset();
                    if (given == Answer::dismiss)
                        return 0;
                    return MenuRunner::find (MenuRunner::items (menu), "Delete")->id;
                });
            mouseDown (*field, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier);
            EXPECT_EQ (script.menusShown(), 1);
            EXPECT_EQ (seen, juce::StringArray ({"Cut", "Copy", "Paste", "Delete", "Select All", "Undo", "Redo"}));
            // After closeFirst, field points to a destroyed editor and must not be read. The menu
            // texts in seen were copied before the box went, so they can still be checked.
            if (textAfter != nullptr)
            {
                EXPECT_EQ (field->getText(), textAfter);
            }
        }
}
} // namespace
} // namespace library_popup_tests
