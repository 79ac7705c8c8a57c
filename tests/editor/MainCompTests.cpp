// The editor window and its main component: the size it opens at for the
// settings a musician may have (or a damaged file), the page zoom the page
// height gives, the resize corner, and what closing leaves behind.
#include "MainCompTestSupport.h"
#include "controls/CorButton.h"
#include "controls/KeyBrd.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "editor/ToolWindowFactory.h"

#include <climits>

namespace main_comp_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::OpenEditor;
using vorlix::test::PortlessProcessor;
using vorlix::test::storedInt;
using vorlix::test::StoredSizes;
using vorlix::test::storeSizes;

// The strip's height when shown: under a full page of 540 it makes the window 712 high.
constexpr int fullStrip = 172;

// What is stored goes in, the rest is expected. The window's height is always the page plus the
// strip, so a stored height of 600 with a page of 300 opens at 300 + 20 = 320. The zoom is (page -
// 38) / 502: a page of 300 gives 262 / 502, shown as 52 percent.
struct SizeCase
{
    const char* what;
    StoredSizes stored;
    bool keyboardShown;
    int width, height;
    float zoom;
    int zoomPercent;
};

// The display under xvfb-run is 1280 x 1024.
const SizeCase sizeCases[] = {
    {"a new user", {}, false, 1000, 560, 1.0f, 100},
    {"1400 x 600 with a page of 300", {1400, 600, 300, 0, 0}, false, 1400, 320, 262.0f / 502.0f, 52},
    {"a damaged file", {100000, 100000, INT_MAX, 100, INT_MAX}, false, 2760, 560, 1.0f, 100},
    {"the strip shown", {}, true, 1000, 712, 1.0f, 100},
};

void expectWithinLimits (const juce::Component& c, const char* what)
{
    EXPECT_LE (c.getWidth(), SettingsBlock::maxWindowWidth) << what;
    EXPECT_LE (c.getHeight(), SettingsBlock::maxWindowHeight) << what;
}

TEST (EditorWindowSize, OpensAtTheStoredSizeAndFollowsTheHeightMainCompChooses)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.what);
        PortlessProcessor p;
        storeSizes (p.link(), c.stored);
        // Whether the strip is shown lives in the editor state, not in the settings block, so
        // storeSizes() does not cover it. Both must be in place before the editor opens.
        p.link().editorState().keyboardShown = c.keyboardShown;

        OpenEditor open (*p.processor);
        auto& main = open.main();
        auto& page = *main.editorPanel;
        // MainComp has chosen its height; the window follows one turn later.
        EXPECT_EQ (main.getHeight(), c.height);
        // Checked before settle() as well: a stored 100000 must not reach the window even for the
        // one turn before the change message.
        expectWithinLimits (*open.editor, "window before the change message");
        expectWithinLimits (main, "main component before the change message");
        EXPECT_LE (page.getHeight(), SettingsBlock::defaultPageHeight);
        EXPECT_LE (main.keyboardStrip->getHeight(), fullStrip);

        open.settle();
        EXPECT_EQ (open.editor->getWidth(), c.width);
        EXPECT_EQ (open.editor->getHeight(), c.height);
        EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (main.fixedHeight, c.height);
        // The sizes in use are written back, so a damaged width of 100000 is stored as 2760 from
        // now on, and an unused height of 600 as 320.
        EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorWidth), c.width);
        EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorHeight), c.height);

        EXPECT_EQ (page.getCornerButton().zoomPercent, c.zoomPercent);
        EXPECT_FLOAT_EQ (page.getGroup (12)->getZoom(), c.zoom);
        // The strip lies under the page, as wide as the window.
        const auto& strip = *main.keyboardStrip;
        EXPECT_EQ (strip.getY(), page.getBottom());
        EXPECT_EQ (strip.getWidth(), c.width);
        // A collapsed strip takes up only collapsedStripHeight of the window whatever its own
        // height is, so the sum is 540 + 20 = 560 when collapsed and 540 + 172 = 712 when shown.
        EXPECT_EQ (page.getBottom() + (c.keyboardShown ? strip.getHeight() : MainComp::collapsedStripHeight), c.height);
    }
}

TEST (EditorWindowSize, TheCornerChangesOnlyTheWidthWithinItsLimitsAndStoresEachStep)
{
    for (const bool keyboardShown : {false, true})
    {
        PortlessProcessor p;
        storeSizes (p.link(), {});
        p.link().editorState().keyboardShown = keyboardShown;
        OpenEditor open (*p.processor);
        open.settle();
        const auto height = open.editor->getHeight();
        ASSERT_EQ (height, keyboardShown ? 712 : 560);

        auto& corner = open.editor->getResizeCorner();
        struct Step
        {
            // The first two steps also move up or down, by 90 and -300, and the height must not
            // follow.
            float dx, dy;
            int width;
        };
        // 1000 -> 300, then 454 -> 3000, then 2760 -> 1400.
        for (const auto& step : {Step{-700.0f, 90.0f, 454}, Step{2546.0f, -300.0f, 2760}, Step{-1360.0f, 0.0f, 1400}})
        {
            // Each step starts from the width the last one was limited to, not from where the
            // mouse went: after 300 became 454, a move of 2546 asks for 3000. No settle() follows,
            // so the width must be applied and stored by the time the mouse is released.
            ui::mouseDown (corner, 8.0f, 8.0f);
            ui::mouseDrag (corner, 8.0f, 8.0f, 8.0f + step.dx, 8.0f + step.dy);
            ui::mouseUp (corner, 8.0f, 8.0f, 8.0f + step.dx, 8.0f + step.dy);
            EXPECT_EQ (open.editor->getWidth(), step.width);
            EXPECT_EQ (open.editor->getHeight(), height);
            EXPECT_EQ (open.main().getWidth(), step.width);
            EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorWidth), step.width);
            EXPECT_EQ (storedInt (p.link(), SettingsBlock::editorHeight), height);
            EXPECT_EQ (open.main().keyboardStrip->getWidth(), step.width);
        }
    }
}

TEST (EditorWindowSize, APageHeightGivesTheZoomAndMainCompsHeight)
{
    // The zoom is (pageHeight - 38) / 502, so the limits 258 and 540 give 220 / 502 and 1. The
    // request has to be limited before that subtraction, as INT_MIN - 38 would overflow.
    struct Case
    {
        int requested;
        int pageHeight;
        float zoom;
    };
    // 258..540 pixels, zoom 220/502..1.
    const Case cases[] = {{540, 540, 1.0f},
                          {1000, 540, 1.0f},
                          {300, 300, 262.0f / 502.0f},
                          {100, 258, 220.0f / 502.0f},
                          {INT_MIN, 258, 220.0f / 502.0f},
                          {INT_MAX, 540, 1.0f}};
    // One editor serves all the cases, so each request starts from the page height the previous
    // one left.
    PortlessProcessor p;
    storeSizes (p.link(), {});
    OpenEditor open (*p.processor);
    open.settle();
    auto& main = open.main();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        main.setPageHeight (CorButton::dragEnded, c.requested);
        open.settle();
        EXPECT_EQ (main.editorPanel->getHeight(), c.pageHeight);
        EXPECT_FLOAT_EQ (main.editorPanel->getGroup (1)->getZoom(), c.zoom);
        EXPECT_EQ (main.getHeight(), c.pageHeight + MainComp::collapsedStripHeight);
        EXPECT_EQ (open.editor->getHeight(), main.getHeight());
        EXPECT_EQ (main.keyboardStrip->getY(), c.pageHeight);
        EXPECT_EQ (storedInt (p.link(), SettingsBlock::pageHeight), c.pageHeight);
    }
}

TEST (EditorWindowSize, TheCornerControlOfThePageSetsThePageHeight)
{
    PortlessProcessor p;
    storeSizes (p.link(), {});
    OpenEditor open (*p.processor);
    open.settle();
    auto& corner = open.main().editorPanel->getCornerButton();
    // Stands for a finished drag: the fields are filled first, since the change message carries no
    // data and its listener has to read them from the button. The message arrives only in
    // settle(), which must run before the checks.
    corner.messageCode = CorButton::dragEnded;
    corner.proposedHeight = 300;
    corner.sendChangeMessage();
    open.settle();
    // The page of 300 plus the collapsed strip's 20.
    EXPECT_EQ (open.editor->getHeight(), 320);
    EXPECT_EQ (corner.zoomPercent, 52);
}

TEST (EditorWindowSize, AReopenedEditorKeepsTheSizeZoomAndStripStateOfTheLastOne)
{
    PortlessProcessor p;
    storeSizes (p.link(), {1400, 600, 300, 0, 0});
    {
        OpenEditor first (*p.processor);
        first.settle();
        ASSERT_EQ (first.editor->getBounds().getWidth(), 1400);
        // Set after the first editor has settled and just before it closes. Its closing must leave
        // the flag alone, as the second editor is expected to open with the full strip: 300 + 172
        // = 472.
        p.link().editorState().keyboardShown = true;
    }
    OpenEditor second (*p.processor);
    second.settle();
    EXPECT_EQ (second.editor->getWidth(), 1400);
    EXPECT_EQ (second.editor->getHeight(), 300 + fullStrip);
    EXPECT_FLOAT_EQ (second.main().editorPanel->getGroup (1)->getZoom(), 262.0f / 502.0f);
}

TEST (EditorTeardown, ClosingLeavesNoListenerAndKeepsTheEditorOpenFlag)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        PortlessProcessor p (kind);
        // Counted before the editor opens, as the test does not assume that the processor itself
        // has no listeners. The editor must add exactly one and take it away again.
        const auto before = p.link().events().numListeners();
        {
            OpenEditor open (*p.processor);
            EXPECT_EQ (p.link().events().numListeners(), before + 1);
            EXPECT_TRUE (p.link().editorState().editorOpen);
            // A library window and a drain still pending go with the editor.
            ToolWindowFactory::ScopedHeadless headless;
            open.main().showLibraryWindow();
            // No message is dispatched between this and the end of the scope, so the editor closes
            // with the event still waiting.
            p.link().postLinkEvent (LinkEvent::LinkOnline);
        }
        EXPECT_EQ (p.link().events().numListeners(), before);
        // The flag outlives the editor: closing must not clear it.
        EXPECT_TRUE (p.link().editorState().editorOpen);
        // Lets the messages left over from the closed editor run while the processor still exists.
        ui::dispatchPendingMessages();
    }
}
} // namespace
} // namespace main_comp_tests
