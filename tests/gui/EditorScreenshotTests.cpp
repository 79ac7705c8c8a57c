// Screenshots of the whole editor for people to look at, taken from the X
// server while the raw host shows each built plug-in with the synthesizer
// simulator on its ports, the editor driven only as a musician drives it:
// the pointer on the top bar's buttons and on the page's corner grip, the
// function keys after a click on the keyboard strip. Every state is left
// again the way it was entered, and the screen then shows the page as
// before. The PNGs land in build/<config>/screenshots/.
//
// The globals panel has no way in from the hosted editor (its button stays
// hidden); it is shot from the editor's own classes in a real window.
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFile.h"
#include "editor/MainCompTestSupport.h"
#include "gui/HostedEditor.h"
#include "host/XScreenGrab.h"
#include "setup/Global_Container.h"
#include "setup/MIDI_Setup.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace vorlix::test
{
namespace
{
constexpr int timeoutMs = 10000;
// Long enough for every paint, and for the key player's note of the last
// key to fade (750 ms).
constexpr int settleMs = 900;

// A new user's editor on this screen, and with the keyboard strip shown.
constexpr int pageWidth = 1000, pageOnlyHeight = 560, withKeysHeight = 712;
// The page's corner grip, from the page's bottom right; the page height
// that gives zoom 0.6 (38 pixels of it are never scaled).
constexpr int gripFromRight = 6, gripFromBottom = 7;
constexpr int fullPageHeight = 540, zoom60PageHeight = 340;
constexpr int stripStatusHeight = 20;
// The top bar's command buttons: 60 wide from x 40, in this order.
enum TopBarButton
{
    banks,
    file,
    edit,
    midi,
    send,
    receive,
    write,
    keys
};
constexpr int topBarLeft = 40, topBarButtonWidth = 60, topBarButtonY = 11;
// The keyboard strip's key player, on the strip's handle: a click there
// gives the keys to the editor.
constexpr int keyPlayerX = 500, keyPlayerY = 10;
// Where the pointer rests while the screen is read: below the editor.
constexpr juce::Point<int> parkingSpot (1270, 1010);
// The library window's size.
constexpr int libraryWidth = 1000, libraryHeight = 620;

juce::Image toImage (const ScreenPixels& pixels, juce::Rectangle<int> area)
{
    area = area.getIntersection ({0, 0, pixels.width, pixels.height});
    juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.at (area.getX() + x, area.getY() + y)));
    return image;
}

bool sameArea (const ScreenPixels& a, const ScreenPixels& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.at (x, y) != b.at (x, y))
                return false;
    return true;
}

juce::Rectangle<int> boundsOf (unsigned long window)
{
    const auto g = windowGeometry (window);
    return {g.x, g.y, g.width, g.height};
}

juce::File screenshotFile (const juce::String& name)
{
    const auto folder = juce::File (VORLIX_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder.getChildFile (name + ".png");
}

class EditorScreenshotsOnScreen : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!haveXDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
        settingsFilePath().deleteFile();
        synth = std::make_unique<SimulatorOnSocket>();
        editor = loadHostedEditor (HostKind::raw, GetParam());
        ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
        ASSERT_TRUE (editor->open());
        ASSERT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight));
        // On line: the simulator answered the editor's globals request.
        ASSERT_TRUE (editor->idleUntil ([this] { return synth->globalRequests() > 0; }, timeoutMs));
    }

    void TearDown() override
    {
        editor.reset();
        synth.reset();
    }

    bool sizeBecomes (int width, int height)
    {
        return editor->idleUntil (
            [&]
            {
                const auto g = windowGeometry (editor->pluginWindow());
                const auto host = windowGeometry (editor->hostWindow());
                return g.width == width && g.height == height && host.width == width && host.height == height &&
                       editor->editRect() == juce::Point<int> (width, height);
            },
            timeoutMs);
    }

    juce::String sizes() const
    {
        const auto g = windowGeometry (editor->pluginWindow());
        const auto host = windowGeometry (editor->hostWindow());
        return "rect " + editor->editRect().toString() + ", plug-in window " + juce::String (g.width) + ", " +
               juce::String (g.height) + ", host window " + juce::String (host.width) + ", " + juce::String (host.height);
    }

    juce::Point<int> editorSize() const
    {
        const auto g = windowGeometry (editor->pluginWindow());
        return {g.width, g.height};
    }

    // The plug-in's windows other than the editor, shown now.
    std::vector<unsigned long> toolWindows() const
    {
        std::vector<unsigned long> found;
        for (const auto w : shownTopLevelWindows())
            if (w != editor->hostWindow())
                found.push_back (w);
        return found;
    }

    // The screen after the editor settled, cut to the editor and the
    // windows over it, written as <deliverable>_<name>.png.
    ScreenPixels shoot (const juce::String& name)
    {
        parkPointer();
        editor->idle (settleMs);
        auto pixels = grabScreen();
        EXPECT_FALSE (pixels.empty()) << name;
        auto area = boundsOf (editor->hostWindow());
        for (const auto w : toolWindows())
            area = area.getUnion (boundsOf (w));
        EXPECT_TRUE (writePng (toImage (pixels, area), screenshotFile (juce::String (GetParam()) + "_" + name)));
        return pixels;
    }

    // Off the editor, so that nothing shows the pointer over it.
    void parkPointer() { input.moveTo (parkingSpot.x, parkingSpot.y); }

    void clickTopBar (TopBarButton button)
    {
        input.clickAt (topBarLeft + topBarButtonWidth * button + topBarButtonWidth / 2, topBarButtonY);
    }

    // Drags the page's corner grip up or down by dy; the page bottom is at
    // pageBottom.
    void dragPageGrip (int pageBottom, int dy)
    {
        const juce::Point<int> grip (editorSize().x - gripFromRight, pageBottom - gripFromBottom);
        input.moveTo (grip.x, grip.y);
        editor->idle (20);
        input.press();
        editor->idle (20);
        constexpr int steps = 5;
        for (int step = 1; step <= steps; ++step)
        {
            input.moveTo (grip.x, grip.y + dy * step / steps);
            editor->idle (20);
        }
        input.release();
    }

    // A function key, after a click that gives the keys to the editor.
    void functionKey (const char* name, int pageBottom)
    {
        input.clickAt (keyPlayerX, pageBottom + keyPlayerY);
        editor->idle (50);
        std::printf ("focus %lx plugin %lx host %lx\n", focusedWindow(), editor->pluginWindow(), editor->hostWindow());
        input.key (name);
    }

    XInput input;
    std::unique_ptr<SimulatorOnSocket> synth;
    std::unique_ptr<HostedEditor> editor;
};
} // namespace

TEST_P (EditorScreenshotsOnScreen, EveryPanelAsTheMusicianOpensAndClosesIt)
{
    const auto page = shoot ("editor");
    const juce::Rectangle<int> editorArea (0, 0, pageWidth, pageOnlyHeight);
    const juce::Rectangle<int> belowTopBar (0, 24, pageWidth, pageOnlyHeight - 24);
    // After each state the editor shows the page again, pixel for pixel.
    const auto backToPage = [&] (const char* after)
    {
        EXPECT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight)) << after << ": " << sizes();
        EXPECT_TRUE (toolWindows().empty()) << after;
        parkPointer();
        editor->idle (settleMs);
        const auto now = grabScreen();
        const auto same = sameArea (now, page, editorArea);
        EXPECT_TRUE (same) << "the page differs after " << after;
        if (!same) // for a person to compare
            writePng (toImage (now, editorArea),
                      screenshotFile (juce::String (GetParam()) + "_differs_after_" + juce::String (after)));
    };

    // KEYS shows the keyboard strip under the page, and hides it again.
    clickTopBar (keys);
    EXPECT_TRUE (sizeBecomes (pageWidth, withKeysHeight)) << sizes();
    shoot ("editor_keys");
    clickTopBar (keys);
    backToPage ("KEYS");

    // The page's grip: zoom 0.6 and back.
    dragPageGrip (fullPageHeight, zoom60PageHeight - fullPageHeight);
    EXPECT_TRUE (sizeBecomes (pageWidth, zoom60PageHeight + stripStatusHeight)) << sizes();
    shoot ("editor_zoom60");
    std::printf ("zoomed: %s\n", sizes().toRawUTF8());
    dragPageGrip (zoom60PageHeight, fullPageHeight - zoom60PageHeight);
    backToPage ("zoom 0.6");

    // The overlays of the top bar, each closed by its own button.
    const std::pair<TopBarButton, const char*> overlays[] = {
        {banks, "banks_panel"}, {write, "write_dialog"}, {midi, "midi_settings"}};
    for (const auto& [button, name] : overlays)
    {
        SCOPED_TRACE (name);
        clickTopBar (button);
        const auto shown = shoot (name);
        EXPECT_FALSE (sameArea (shown, page, belowTopBar));
        clickTopBar (button);
        backToPage (name);
    }

    // The tool windows from their keys, closed by Esc.
    functionKey ("F5", fullPageHeight);
    ASSERT_TRUE (editor->idleUntil ([this] { return toolWindows().size() == 1; }, timeoutMs));
    const auto library = boundsOf (toolWindows().front());
    EXPECT_EQ (library.getWidth(), libraryWidth);
    EXPECT_EQ (library.getHeight(), libraryHeight);
    shoot ("library_window");
    input.key ("Escape");
    EXPECT_TRUE (editor->idleUntil ([this] { return toolWindows().empty(); }, timeoutMs));
    backToPage ("the library window");

    functionKey ("F8", fullPageHeight);
    ASSERT_TRUE (editor->idleUntil ([this] { return toolWindows().size() == 1; }, timeoutMs));
    shoot ("sequencer_window");
    input.key ("Escape");
    EXPECT_TRUE (editor->idleUntil ([this] { return toolWindows().empty(); }, timeoutMs));
    backToPage ("the sequencer window");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, EditorScreenshotsOnScreen,
                          ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });

TEST (EditorScreenshotsOnScreen, TheGlobalsPanelInTheEditorsOwnWindow)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    SimulatorProcessor s;
    storeSizes (s.link(), {});
    OpenEditor open (*s.processor);
    auto& editor = *open.editor;
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    open.settle();
    auto& main = open.main();
    main.handleCommand (MainComp::midiCode);
    ASSERT_NE (main.midiSetup, nullptr);
    main.midiSetup->openGlobals();
    ASSERT_NE (main.midiSetup->getGlobals(), nullptr);
    pumpMessages (settleMs);

    const auto pixels = grabScreen();
    ASSERT_FALSE (pixels.empty());
    EXPECT_TRUE (writePng (toImage (pixels, editor.getScreenBounds()), screenshotFile ("globals_panel")));
    EXPECT_TRUE (main.midiSetup->getGlobals()->isShowing());
}
} // namespace vorlix::test
