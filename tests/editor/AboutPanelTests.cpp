// The About panel: where its content box lands for the editor's size, what
// it paints there, the one change message of a click, of Esc and of the
// automatic close, and its life in the editor (opened modal over everything,
// re-centred when the editor is resized, closed by its own message and
// deleted on the next turn of the message loop).
#include "MainCompTestSupport.h"
#include "controls/KeyBrd.h"
#include "editor/AboutPanel.h"
#include "editor/RecordingGraphics.h"
#include "support/TestHome.h"

namespace about_panel_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::OpenEditor;
using vorlix::test::PortlessProcessor;
using vorlix::test::RecordedDraw;
using vorlix::test::RecordingGraphics;

// The longest a test waits for the panel's automatic close, whose own time is
// far shorter: a loaded machine delivers its timer late.
constexpr int closeTimeoutMs = 10000;
using vorlix::test::storeSizes;

// Change messages sent with sendChangeMessage arrive later, on the message loop, and those still
// pending are merged into one callback, so a test dispatches messages before it reads count. The
// counter unregisters in its destructor and must therefore be declared after its broadcaster.
struct MessageCounter : juce::ChangeListener
{
    explicit MessageCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { b.addChangeListener (this); }
    ~MessageCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

TEST (AboutPanel, TheContentBoxIsCentredAcrossAndAThirdDownNeverAboveTheTop)
{
    struct Case
    {
        int width, height, boxX, boxY;
    };
    // The expected places follow from a box of 600 x 460: x is (width - 600) / 2 and y is (height
    // - 460) / 3, cut to whole pixels. For 1000 x 560 that gives 200 and 33. At 500 x 300 x may go
    // negative, -50, while y stops at 0.
    const Case cases[] = {{1000, 560, 200, 33}, {500, 300, -50, 0}, {600, 460, 0, 0}, {2760, 712, 1080, 84}};
    AboutPanel panel ("1.4.2", 0);
    for (const auto& c : cases)
    {
        panel.fitToParent (c.width, c.height);
        EXPECT_EQ (panel.boxX, c.boxX) << c.width << " x " << c.height;
        EXPECT_EQ (panel.boxY, c.boxY) << c.width << " x " << c.height;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_TRUE (panel.isAlwaysOnTop());
    }
}

TEST (AboutPanel, PaintsTheDimmingThePicturesAndTheVersionLineInTheBox)
{
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    AboutPanel panel ("1.4.2", 0);
    panel.fitToParent (1000, 560);
    const int x = panel.boxX, y = panel.boxY;
    EXPECT_EQ (panel.getVersionLine(), "Version 1.4.2  - March 28, 2025");

    juce::Image image (juce::Image::ARGB, 1000, 560, true);
    RecordingGraphics recording (image);
    {
        juce::Graphics g (recording);
        panel.paint (g);
    }
    // Outside the box only the dimming.
    EXPECT_EQ (ui::pixelAt (image, 5, 5), 0x66000000u);
    // Black at alpha 0x66, which is 40 percent. The box spans 200 to 800 across and 33 to 493 down
    // here, so both corners lie well outside it.
    EXPECT_EQ (ui::pixelAt (image, 995, 555), 0x66000000u);

    // The order of the draws matters: the 640-wide picture goes down first at the box's corner,
    // then the 389-wide one at about half its size, inset by 400 and 390. The size is asserted
    // because both entries are indexed below.
    const auto images = vorlix::test::drawsOfKind (recording.draws, RecordedDraw::Kind::image);
    ASSERT_EQ (images.size(), 2u);
    EXPECT_EQ (images[0].imageWidth, 640);
    EXPECT_EQ (images[0].destination, juce::Rectangle<float> ((float)x, (float)y, 640.0f, 384.0f));
    EXPECT_EQ (images[1].imageWidth, 389);
    EXPECT_EQ (images[1].destination, juce::Rectangle<float> ((float)x + 400, (float)y + 390, 194.0f, 81.0f));

    // One draw is recorded per visible character, so this version line, without its spaces, gives
    // 25.
    const auto glyphs = vorlix::test::drawsOfKind (recording.draws, RecordedDraw::Kind::glyph);
    // Every character but the spaces, in white 15-point "Arial".
    EXPECT_EQ (glyphs.size(), (size_t)panel.getVersionLine().removeCharacters (" ").length());
    const juce::Rectangle<float> versionBox ((float)x + 420, (float)y + 340, 300.0f, 30.0f);
    for (const auto& glyph : glyphs)
    {
        EXPECT_TRUE (versionBox.contains (glyph.position)) << glyph.position.toString();
        EXPECT_EQ (glyph.colour, juce::Colours::white);
        EXPECT_FLOAT_EQ (glyph.font.getHeight(), 15.0f);
        EXPECT_EQ (glyph.font.getTypefaceName(), "Arial");
    }
    // Left-aligned: the line starts at the box's left edge.
    ASSERT_FALSE (glyphs.empty());
    EXPECT_NEAR (glyphs.front().position.x, versionBox.getX(), 2.0f);
}

// Each way of closing gets a fresh panel, so no message or timer of one case can count in the
// next. The first two pass 0, which leaves the automatic close out of them.
TEST (AboutPanel, AClickEscAndTheAutomaticCloseEachSendOneChangeMessage)
{
    {
        AboutPanel panel ("1.4.2", 0);
        MessageCounter messages (panel);
        ui::click (panel, 10.0f, 10.0f);
        ui::dispatchPendingMessages();
        EXPECT_EQ (messages.count, 1);
        EXPECT_FALSE (panel.isTimerRunning());
    }
    {
        AboutPanel panel ("1.4.2", 0);
        MessageCounter messages (panel);
        EXPECT_FALSE (ui::pressKey (panel, juce::KeyPress ('a')));
        EXPECT_TRUE (ui::pressKey (panel, juce::KeyPress (juce::KeyPress::escapeKey)));
        ui::dispatchPendingMessages();
        EXPECT_EQ (messages.count, 1);
    }
    {
        AboutPanel panel ("1.4.2", 40);
        MessageCounter messages (panel);
        EXPECT_TRUE (panel.autoClose);
        EXPECT_TRUE (panel.isTimerRunning());
        ASSERT_TRUE (ui::pumpUntil ([&] { return messages.count > 0; }, closeTimeoutMs));
        // The wait ends at the first message. Another dispatch delivers a second one if it is
        // already queued, so the count of 1 means something.
        ui::dispatchPendingMessages();
        EXPECT_EQ (messages.count, 1);
        EXPECT_FALSE (panel.autoClose);
        EXPECT_FALSE (panel.isTimerRunning());
    }
}

// The sizes are stored before the editor is created, since the tests rely on the width it opens
// with. The editor is declared after the processor and so is destroyed before it.
struct AboutRig
{
    AboutRig()
    {
        storeSizes (p.link(), {});
        open = std::make_unique<OpenEditor> (*p.processor);
        open->settle();
    }

    MainComp& main() const { return open->main(); }

    PortlessProcessor p;
    std::unique_ptr<OpenEditor> open;
};

TEST (AboutPanelInTheEditor, OpensModalOverEverythingAndFollowsTheEditorsSize)
{
    AboutRig r;
    auto& main = r.main();
    main.toggleAboutPanel (0);
    // Asserted, not just expected, because the panel is dereferenced next.
    ASSERT_TRUE (main.aboutOpen);
    ASSERT_NE (main.aboutPanel, nullptr);
    auto& panel = *main.aboutPanel;
    EXPECT_EQ (panel.getParentComponent(), &main);
    EXPECT_TRUE (panel.isCurrentlyModal());
    EXPECT_EQ (main.getRoutingId(), MainComp::aboutRoutingId);
    // JUCE paints children in index order, so the last index is the frontmost.
    EXPECT_EQ (main.getIndexOfChildComponent (&panel), main.getNumChildComponents() - 1);
    EXPECT_EQ (panel.getBounds(), main.getLocalBounds());
    EXPECT_EQ (panel.boxX, 200);
    EXPECT_EQ (panel.boxY, 33);

    auto& corner = r.open->editor->getResizeCorner();
    // The drag runs from x 8 to x -492 at the same height, which takes 500 off the width of 1000.
    // The box moves to (500 - 600) / 2 = -50, and y stays 33 because the height is unchanged.
    ui::mouseDown (corner, 8.0f, 8.0f);
    ui::mouseDrag (corner, 8.0f, 8.0f, 8.0f - 500.0f, 8.0f);
    EXPECT_EQ (main.getWidth(), 500);
    EXPECT_EQ (panel.getBounds(), main.getLocalBounds());
    EXPECT_EQ (panel.boxX, -50);
    EXPECT_EQ (panel.boxY, 33);
}

TEST (AboutPanelInTheEditor, ItsOwnMessageClosesItAndItGoesOnTheNextTurnOfTheLoop)
{
    AboutRig r;
    auto& main = r.main();
    // 0 is a click, 1 is Esc and 2 is the 40 ms automatic close. All share one editor, so each
    // pass also shows that the panel opens again after the previous close.
    for (const auto close : {0, 1, 2})
    {
        SCOPED_TRACE (close);
        main.toggleAboutPanel (close == 2 ? 40 : 0);
        // A SafePointer turns null when the component is deleted, so it can tell a panel that is
        // only taken out from one that is gone. The editor's own pointer is cleared earlier and
        // cannot.
        const juce::Component::SafePointer<AboutPanel> panel (main.aboutPanel.get());
        switch (close)
        {
        case 0:
            ui::click (*panel, 300.0f, 300.0f);
            break;
        case 1:
            ui::pressKey (*panel, juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        default:
            break; // the automatic close
        }
        ASSERT_TRUE (ui::pumpUntil ([&] { return !main.aboutOpen; }, ui::eventuallyMs));
        // Taken out at once, deleted on the next turn.
        EXPECT_EQ (main.aboutPanel, nullptr);
        EXPECT_EQ (main.getRoutingId(), MainComp::pageRoutingId);
        // The pumping above may already have run the deferred deletion, so the detached state is
        // checked only if the panel still exists.
        if (panel != nullptr)
        {
            EXPECT_EQ (panel->getParentComponent(), nullptr);
            EXPECT_FALSE (panel->isVisible());
            EXPECT_FALSE (panel->isCurrentlyModal());
        }
        ui::dispatchPendingMessages();
        EXPECT_EQ (panel, nullptr);
    }
}

TEST (AboutPanelInTheEditor, ToggledAgainItClosesAndAClickBeforeTheAutomaticCloseStopsItsTimer)
{
    AboutRig r;
    auto& main = r.main();
    main.toggleAboutPanel (0);
    main.toggleAboutPanel (0);
    EXPECT_FALSE (main.aboutOpen);
    EXPECT_EQ (main.aboutPanel, nullptr);

    // Ten seconds keeps the automatic close from coming first, so it is the click that closes the
    // panel.
    main.toggleAboutPanel (10000);
    const juce::Component::SafePointer<AboutPanel> panel (main.aboutPanel.get());
    ui::click (*panel, 5.0f, 5.0f);
    ui::dispatchPendingMessages();
    EXPECT_FALSE (main.aboutOpen);
    // Dispatching may have deleted the panel along with its timer, which leaves nothing to check.
    if (panel != nullptr)
    {
        EXPECT_FALSE (panel->isTimerRunning());
    }

    // Nothing opens while a bank transfer runs.
    r.p.link().setTransferRunning (true);
    main.toggleAboutPanel (0);
    EXPECT_FALSE (main.aboutOpen);
    r.p.link().setTransferRunning (false);
}

// The two passes cover an editor destroyed while the panel is modal, and one destroyed after the
// panel was closed but before the message loop could delete it. The 50 ms timer is still pending
// in both.
TEST (AboutPanelInTheEditor, AnEditorClosedWithThePanelOpenOrJustClosedLeavesNothing)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (const bool closedFirst : {false, true})
    {
        SCOPED_TRACE (closedFirst ? "closed first" : "open");
        AboutRig r;
        r.main().toggleAboutPanel (50);
        const juce::Component::SafePointer<AboutPanel> panel (r.main().aboutPanel.get());
        ASSERT_NE (panel, nullptr);
        // The modal manager is shared by the whole process, so a count of 1 also needs earlier
        // tests and passes to have left no modal component behind.
        EXPECT_EQ (modal.getNumModalComponents(), 1);
        if (closedFirst)
            r.main().closeAboutPanel();
        r.open.reset();
        // No messages are dispatched between the reset and this check, so the panel has to go with
        // the editor itself and not through a later turn of the loop.
        EXPECT_EQ (panel, nullptr);
        EXPECT_EQ (modal.getNumModalComponents(), 0);
        EXPECT_EQ (r.p.processor->getActiveEditor(), nullptr);
        // Gone with the editor, its timer with it: what was queued for it
        // finds nothing to show again.
        ui::dispatchPendingMessages();
        EXPECT_EQ (modal.getNumModalComponents(), 0);

        // The next editor opens without it.
        r.open = std::make_unique<OpenEditor> (*r.p.processor);
        r.open->settle();
        EXPECT_FALSE (r.main().aboutOpen);
        EXPECT_EQ (r.main().aboutPanel, nullptr);
    }
}
} // namespace
} // namespace about_panel_tests
