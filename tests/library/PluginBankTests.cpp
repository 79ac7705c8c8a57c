// The PRESET BANK tab: a row making its program current, SET CURRENT,
// RENAME, the loads from banks, bank files and FX files, and the saves.
#include "LibraryWindowTestSupport.h"
#include "controls/MenuRunner.h"
#include "core/ProgramPacking.h"
#include "library/FileChooserHook.h"
#include "library/Plugin_Bank.h"

namespace plugin_bank_tests
{
namespace
{
using namespace vorlix::test;
// A click at y = n * rowH + 5 falls five pixels into row n, counted from 0: 3 * 34 + 5 = 107
// chooses row 3. The value has to agree with the list's own row height.
constexpr int rowH = 34;

struct PresetPanel
{
    PresetPanel()
    {
        bank = std::make_unique<Plugin_Bank> (&rig.processor);
        // No parent window lays the panel out here, so it needs a size of its own before mouse
        // positions in its list and popups mean anything.
        bank->setBounds (0, 50, 1000, 528);
    }

    Plugin_File& list() { return bank->list(); }
    // The view is taken anew at each call, so a check made after an action reads the popup as it
    // is then. Changes go to bank->popup() itself.
    PopupView popup() { return PopupView::of (bank->popup()); }

    // A failed ASSERT or FAIL leaves this function but not the test that called it, so the test
    // runs on with the button unpressed.
    void press (const juce::String& caption)
    {
        for (auto* b : bank->buttons)
            if (b->caption == caption)
            {
                // A caption alone is not enough: RENAME exists before a row is chosen but is
                // hidden, and pressing it then has to fail the test.
                ASSERT_TRUE (b->isVisible()) << caption;
                mouseDown (*b, 10, 10);
                return;
            }
        FAIL() << caption;
    }

    // A menu of the panel answered with an item's text.
    void choose (const juce::String& button, const juce::String& item)
    {
        // The answer must be in place before the press, because the menu opens and is answered
        // while the press is being handled.
        MenuRunner::ScopedScript user (MenuRunner::choose (item));
        press (button);
        ASSERT_EQ (user.menusShown(), 1);
        // The text is looked up in the items really offered, so a misspelt item fails here instead
        // of passing as a choice that changed nothing.
        ASSERT_NE (MenuRunner::find (user.lastItems(), item), nullptr) << item;
    }

    // The rig is declared before the panel so that it is destroyed after it: the panel was given
    // the rig's processor.
    LibraryRig rig;
    std::unique_ptr<Plugin_Bank> bank;
};

// Writes the dumps back to back, dump i carrying the image tagged 100 + i. The last argument of
// packProgramDump starts again at 0 after 15, so dumps 0 and 16 share it and just their place in
// the file tells where they belong.
juce::File bankFileOf (const juce::String& name, int dumps)
{
    ByteArray bytes;
    for (int i = 0; i < dumps; ++i)
        bytes.addArray (packProgramDump (taggedImage (100 + i), 0, i % 16));
    return writeTestFile (name, bytes);
}

//==============================================================================
TEST (PresetBankPanel, ButtonsAndARowSelection)
{
    PresetPanel p;
    // Collects the visible captions in the order of the button array, so the comparisons below
    // check the order as well as the set.
    auto shown = [&p]
    {
        juce::StringArray captions;
        for (auto* b : p.bank->buttons)
            if (b->isVisible())
                captions.add (b->caption);
        return captions;
    };
    // RENAME is missing until a row is chosen, as it needs a program to work on.
    EXPECT_EQ (shown(), juce::StringArray ({"LOAD", "SAVE", "SET CURRENT", "DONE"}));

    // A row chosen loads its program, the first one too (only the host's
    // first call after construction just records the index).
    mouseDown (p.list(), 100, 3 * rowH + 5);
    EXPECT_EQ (p.rig.link().currentHostProgram().load(), 3);
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), p.rig.hostSlot (3)));
    EXPECT_EQ (shown(), juce::StringArray ({"LOAD", "SAVE", "RENAME", "SET CURRENT", "DONE"}));
    mouseDown (p.list(), 100, 5 * rowH + 5);
    EXPECT_EQ (p.rig.link().currentHostProgram().load(), 5);
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), p.rig.hostSlot (5)));

    // A double click performs DONE for its listeners.
    struct Done : LibButListener
    {
        void libButClicked (LibBut*, int id) override { ids.push_back (id); }
        void libButEntered (LibBut*, int) override {}
        void libButExited (LibBut*, int) override {}
        std::vector<int> ids;
    } done;
    p.bank->doneButton()->addListener (&done);
    doubleClick (p.list(), 100, 5);
    // One entry exactly: the two clicks of a double click must not perform DONE twice.
    EXPECT_EQ (done.ids, std::vector<int>{1201});
    EXPECT_EQ (p.bank->messageCode, Plugin_Bank::closeCode);
}

TEST (PresetBankPanel, SetCurrentStoresTheEditBufferUnderTheTypedName)
{
    PresetPanel p;
    p.rig.processor.setCurrentProgram (2); // the first call: the index only
    // The edit buffer now differs from slot 2, so the name in the popup and the stored program can
    // be traced to the edit buffer and not to the current slot.
    p.rig.setEditBuffer (namedRecord (7, "Old Name", 17));
    p.press ("SET CURRENT");
    auto* popup = p.bank->setCurrentPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getBounds(), p.bank->getLocalBounds());
    EXPECT_EQ (popup->nameField.getText(), "Old Name");
    // The slot offered first is the current program, although the name offered comes from the edit
    // buffer.
    EXPECT_EQ (popup->chosenSlot, 2);
    {
        // Menu item 1127 leads to slot 127, the last of the 128. The choice by itself stores
        // nothing yet; that waits for OK.
        MenuRunner::ScopedScript user (MenuRunner::answer (1127));
        mouseDown (*popup, 400, 150);
    }
    popup->nameField.setText ("My Lead");
    mouseDown (popup->okButton, 5, 5);

    EXPECT_FALSE (popup->isVisible());
    EXPECT_EQ (p.rig.hostName (127), "My Lead");
    EXPECT_EQ (p.rig.link().currentHostProgram().load(), 127);
    // Apart from the name, slot 127 is the edit buffer, which now is slot 127.
    auto expected = namedRecord (7, "My Lead", 17);
    EXPECT_TRUE (sameBlock (p.rig.hostSlot (127), expected));
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), expected));

    // Into the program that is current already: the edit buffer takes the
    // name too, though making the slot current again loads nothing.
    p.press ("SET CURRENT");
    // The pointer from the first press is used again, so this relies on the panel keeping one
    // popup and showing it anew with the current slot.
    EXPECT_EQ (popup->chosenSlot, 127);
    popup->nameField.setText ("Lead Again");
    mouseDown (popup->okButton, 5, 5);
    expected = namedRecord (7, "Lead Again", 17);
    EXPECT_TRUE (sameBlock (p.rig.hostSlot (127), expected));
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), expected));

    // CANCEL stores nothing.
    const auto before = p.rig.hostSlot (0);
    p.press ("SET CURRENT");
    // Slot 0 is put in directly, so that OK would have overwritten the very slot compared below.
    // Without this the check of CANCEL would prove nothing.
    popup->chosenSlot = 0;
    mouseDown (popup->cancelButton, 5, 5);
    EXPECT_FALSE (popup->isVisible());
    EXPECT_TRUE (sameBlock (p.rig.hostSlot (0), before));
}

// The host's program list follows every change the panel makes to the 128
// programs: it is asked to update its display.
TEST (PresetBankPanel, TheHostHearsOfEveryChangeToItsPrograms)
{
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Changes of other kinds, such as latency or parameter information, arrive through the
            // same callback and must not count.
            if (details.programChanged)
                ++count;
        }
        int count = 0;
    };
    const auto bankFile = bankFileOf ("told.syx", 2);

    struct Case
    {
        const char* name;
        std::function<void (PresetPanel&)> act;
    };
    const Case cases[] = {
        {"SET CURRENT",
         [] (PresetPanel& p)
         {
             p.press ("SET CURRENT");
             mouseDown (p.bank->setCurrentPopup()->okButton, 5, 5);
         }},
        {"RENAME",
         [] (PresetPanel& p)
         {
             // Without a selected row RENAME stays hidden and press() would fail.
             p.list().selectRow (4);
             p.press ("RENAME");
             p.bank->popup()->textField.setText ("Told");
             answer (p.bank->popup(), "OK");
         }},
        {"a bank loaded", [] (PresetPanel& p) { p.choose ("LOAD", "Load From User 1"); }},
        {"a program bank file loaded",
         [&] (PresetPanel& p)
         {
             FileChooserHook::ScopedScript user ({bankFile});
             p.choose ("LOAD", "Load Program Bank from File");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetPanel p;
        ProgramChanges host;
        // Registered after the panel is built, so that notices from its construction are not
        // counted.
        p.rig.processor.addListener (&host);
        c.act (p);
        // The listener is declared after the panel and dies before it, so it has to be taken off
        // while it still exists. Otherwise the processor would keep a pointer to a destroyed
        // object.
        p.rig.processor.removeListener (&host);
        // How often the host is told is left open; one action may report several times.
        EXPECT_GT (host.count, 0);
    }
}

TEST (PresetBankPanel, RenameWritesTheNameAndTheCategory)
{
    PresetPanel p;
    p.list().selectRow (4);
    p.press ("RENAME");
    EXPECT_EQ (p.popup().title, "Rename " + p.rig.hostName (4) + ":");
    EXPECT_EQ (p.bank->popup()->messageId, 1203);
    // The popup carries the slot it was opened for. OK goes by this number, not by the row
    // selected when the answer comes.
    EXPECT_EQ (p.bank->popup()->arg, 4);
    p.list().selectRow (9); // the question named program 5
    p.bank->popup()->textField.setText ("A Name Longer Than Sixteen");
    p.bank->popup()->category = 21;
    answer (p.bank->popup(), "OK");
    // The 26 characters typed are cut to the 16 a program name holds. Slot 4 is changed even
    // though row 9 is selected by now.
    EXPECT_EQ (p.rig.hostName (4), "A Name Longer Th");
    EXPECT_EQ ((int)static_cast<const juce::uint8*> (p.rig.hostSlot (4).getData())[ProgramImage::categoryOffset], 21);

    const auto name9 = p.rig.hostName (9);
    p.press ("RENAME");
    p.bank->popup()->textField.setText ({});
    p.bank->popup()->category = 3;
    answer (p.bank->popup(), "OK");
    // An empty text leaves the name alone, but the category chosen with it is still written.
    EXPECT_EQ (p.rig.hostName (9), name9);
    EXPECT_EQ ((int)static_cast<const juce::uint8*> (p.rig.hostSlot (9).getData())[ProgramImage::categoryOffset], 3);
    EXPECT_FALSE (p.popup().shown);
}

TEST (PresetBankPanel, LoadsFromTheSynthesizersBanks)
{
    PresetPanel p;
    // Read before the load, since a bank holds 16 programs and slot 16 is the first one the load
    // must leave.
    const auto slot16 = p.rig.hostSlot (16);
    p.choose ("LOAD", "Load From Factory G");
    for (int i = 0; i < 16; ++i)
    {
        // Both sides are read under one lock, so they belong to the same state of the store. The
        // lock ends with each pass and none is held when the next load runs.
        const auto store = p.rig.link().lockStore();
        ASSERT_TRUE (sameBlock (store->hostPrograms->readSlot (i), store->bankHolders[31]->readSlot (i))) << i;
    }
    EXPECT_TRUE (sameBlock (p.rig.hostSlot (16), slot16));
    p.choose ("LOAD", "Load From User 1");
    const auto store = p.rig.link().lockStore();
    EXPECT_TRUE (sameBlock (store->hostPrograms->readSlot (15), store->bankHolders[0]->readSlot (15)));
}

TEST (PresetBankPanel, ProgramBankFilesFillTheFirstHostPrograms)
{
    struct Case
    {
        const char* what;
        int dumps;
        int filled;
        bool notice;
    };
    const Case cases[] = {
        {"3 dumps fill host programs 0-2", 3, 3, false},
        {"130 dumps fill all 128 and say 2 were ignored", 130, 128, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetPanel p;
        const auto file = bankFileOf ("bank" + juce::String (c.dumps) + ".syx", c.dumps);
        // For 3 dumps this is slot 3, the first one not filled. For 128 the remainder gives slot
        // 0, which keeps the index in range; the value is then not used.
        const auto untouched = p.rig.hostSlot (c.filled % 128);
        const auto editBuffer = p.rig.editBuffer();
        FileChooserHook::ScopedScript user ({file});
        p.choose ("LOAD", "Load Program Bank from File");
        // The first dumps in file order win: with 130 of them slot 127 gets tag 227, and tags 228
        // and 229 are the two ignored.
        for (int i = 0; i < c.filled; ++i)
            ASSERT_TRUE (sameBlock (p.rig.hostSlot (i), blockOf (taggedImage (100 + i)))) << i;
        if (c.filled < 128)
        {
            EXPECT_TRUE (sameBlock (p.rig.hostSlot (c.filled), untouched));
        }
        // Filling the host programs does not load the current one again, so the sound being edited
        // survives.
        EXPECT_TRUE (sameBlock (p.rig.editBuffer(), editBuffer));
        EXPECT_EQ (p.popup().isNotice(), c.notice);
        if (c.notice)
        {
            EXPECT_TRUE (p.popup().title.contains ("2 ignored")) << p.popup().title;
        }
    }
}

TEST (PresetBankPanel, FxFilesRoundTripAndForeignFilesAreRefused)
{
    PresetPanel p;
    const auto folder = testHome().getChildFile ("fx");
    folder.createDirectory();
    const auto bankFile = folder.getChildFile ("All.fxb"), presetFile = folder.getChildFile ("One.fxp");
    // Being the first call, this records the index without loading slot 6. The edit buffer can
    // therefore differ from slot 6, which the expected result below allows for.
    p.rig.processor.setCurrentProgram (6);
    const auto savedSound = p.rig.editBuffer();
    {
        // The files answer the dialogs in the order they open: the bank first, then the single
        // preset.
        FileChooserHook::ScopedScript user ({bankFile, presetFile});
        p.choose ("SAVE", "Save Preset Bank as");
        p.choose ("SAVE", "Save " + p.rig.hostName (6) + " Preset as");
    }
    ASSERT_TRUE (bankFile.existsAsFile());
    ASSERT_TRUE (presetFile.existsAsFile());
    EXPECT_EQ (bankFile.getSize(), StateChunk::bankChunkSize);
    EXPECT_EQ (presetFile.getSize(), StateChunk::programChunkSize);

    juce::MemoryBlock hostBefore;
    for (int n = 0; n < 128; ++n)
        hostBefore.append (p.rig.hostSlot (n).getData(), 4096);
    p.choose ("LOAD", "Load From Factory 3"); // overwrites 0-15
    // Programs and edit buffer are both spoiled before loading, so whatever matches afterwards
    // must have come out of the files.
    p.rig.setEditBuffer (namedRecord (9, "Changed", 1));
    {
        FileChooserHook::ScopedScript user ({bankFile, presetFile});
        // The bank has to come first. Loaded after the preset, it would put its own program back
        // into slot 6.
        p.choose ("LOAD", "Load Preset Bank File");
        p.choose ("LOAD", "Load Single Preset File");
    }
    // The bank brings back its programs and the sound it was saved with;
    // the preset then goes into the current program, 6.
    juce::MemoryBlock hostAfter;
    for (int n = 0; n < 128; ++n)
        hostAfter.append (p.rig.hostSlot (n).getData(), 4096);
    // Slot 6 starts at byte 6 * 4096 = 24576. The preset file held the edit buffer, so that is
    // what slot 6 ends with; the other 127 slots come from the bank.
    hostBefore.copyFrom (savedSound.getData(), 6 * 4096, 4096);
    EXPECT_TRUE (sameBlock (hostAfter, hostBefore));
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), savedSound));
    EXPECT_EQ (p.rig.processor.getCurrentProgram(), 6);
    EXPECT_FALSE (p.popup().shown);

    // Not ours: a notice, nothing changed.
    const auto foreign = writeTestFile ("foreign.fxb", repeated (0x41, StateChunk::bankChunkSize));
    {
        FileChooserHook::ScopedScript user ({foreign});
        p.choose ("LOAD", "Load Preset Bank File");
    }
    EXPECT_TRUE (p.popup().isNotice());
    // The notice has to be closed here, or the last check of this test would find it still
    // showing.
    answer (p.bank->popup(), "OK");
    EXPECT_FALSE (p.popup().shown);
    juce::MemoryBlock hostNow;
    for (int n = 0; n < 128; ++n)
        hostNow.append (p.rig.hostSlot (n).getData(), 4096);
    EXPECT_TRUE (sameBlock (hostNow, hostBefore));

    // A cancelled dialog says nothing.
    {
        // A script without files answers each dialog as cancelled.
        FileChooserHook::ScopedScript user;
        p.choose ("LOAD", "Load Single Preset File");
        p.choose ("SAVE", "Save Preset Bank as");
    }
    EXPECT_FALSE (p.popup().shown);
}
} // namespace
} // namespace plugin_bank_tests
