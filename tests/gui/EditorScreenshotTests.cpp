// Screenshots of the whole editor for people to look at, taken from the X
// server while the raw host shows each built plug-in with the synthesizer
// simulator on its ports, the editor driven only as a musician drives it:
// the pointer on the top bar's buttons and on the page's corner grip, the
// function keys after a click on the keyboard strip. Every state is left
// again the way it was entered, and the screen then shows the page as
// before. The PNGs land in build/<config>/screenshots/.
//
// The globals panel opens from the MIDI settings' GLOBALS button, the
// editor growing to show it whole; it is also shot on its own, in a real
// window, filled from the simulator's answer.
//
// Computer-key playing is driven with Shift held down through the server,
// the key player's status text read off the screen.
#include "ChoosePorts.h"
#include "controls/SkinLookAndFeel.h"
#include "core/ProcessorTestSupport.h"
#include "core/ProgramImage.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "gui/HostedEditor.h"
#include "gui/ThreadSanitizedBuild.h"
#include "host/XScreenGrab.h"
#include "library/DefaultLibrary.h"
#include "setup/Global_Container.h"
#include "support/TestHome.h"
#include "support/UiTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>

namespace vorlix::test
{
namespace
{
// The longest wait for what a step shows. Under ThreadSanitizer one idle
// call that repaints the page took 7 s while the whole test command ran, and
// a resize takes a few of them: its build waits longer.
// A bound only a stall reaches: four test runs at once on eight cores, the
// thread-sanitized ones among them, have taken 40 s to open an editor and
// draw its page.
constexpr int timeoutMs = threadSanitizedBuild ? 240000 : 120000;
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
// The globals panel's size as the MIDI settings give it.
constexpr int globalsWidth = 740, globalsHeight = 400;
// The MIDI settings' OK button, in the middle, and GLOBALS above it.
constexpr juce::Point<int> midiSettingsOk (701, 249);
constexpr juce::Point<int> midiSettingsGlobals (701, 219);
// The globals panel's place under the MIDI settings, the editor height that
// shows it whole, and its MIDI CONTROLLER ENA switch.
const juce::Rectangle<int> globalsArea (20, 285, globalsWidth, globalsHeight);
constexpr int heightWithGlobals = 705;
const juce::Rectangle<int> controllerSwitch (20 + 500, 285 + 148, 40, 30);
// The keyboard strip's key player, on the strip's handle: a click there
// gives the keys to the editor.
constexpr int keyPlayerX = 500, keyPlayerY = 10;
// The top bar's "Channel: N" label, in its middle, and the first item of
// the menu it opens below it.
constexpr juce::Point<int> channelLabel (563, 11);
constexpr int firstChannelItemBelowLabel = 22, channelItemHeight = 22;
// The synthesizer's number of the LFO 1 amount, a knob on the page.
constexpr int lfo1AmountNrpn = 62;
// The banks panel (under the top bar): its MIDI button, the U-5 bank
// button, the name and category line of its grid's first row (rows are 46
// high, nine shown), and where the MIDI menu opens below the button. The
// popup menus' items are 22 high, a separator 10, inside a border of 2.
constexpr juce::Point<int> bankPanelMidiButton (315, 53), bankPanelUser5Button (52, 195);
const juce::Rectangle<int> bankGridNames (205, 74 + 22, 290, 20);
// The first row's bank and number ("U-1: 01").
const juce::Rectangle<int> bankGridLabels (205, 74 + 4, 60, 16);
constexpr int bankGridRowHeight = 46, bankGridRows = 9;
constexpr int bankMenuTop = 63;
constexpr int menuItemHeight = 22, menuSeparatorHeight = 10, menuBorder = 2;
// Where the pointer rests while the screen is read: below the editor.
constexpr juce::Point<int> parkingSpot (1270, 1010);

// A click on a button, then the pointer to its parking spot once shown()
// says the click has shown. JUCE asks the X server where the pointer is as
// it handles a press and a release, not where they happened: a pointer
// moved away before a loaded message thread got to them makes the click
// nothing.
template <typename Shown> bool clickAndPark (XInput& input, juce::Point<int> at, Shown&& shown)
{
    input.clickAt (at.x, at.y);
    const bool ok = shown();
    input.moveTo (parkingSpot.x, parkingSpot.y);
    return ok;
}

juce::Image toImage (const ScreenPixels& pixels, juce::Rectangle<int> area)
{
    area = area.getIntersection ({0, 0, pixels.width, pixels.height});
    juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.at (area.getX() + x, area.getY() + y)));
    return image;
}

// Antialiased edges drawn under another clip (a window uncovered, say)
// shade a few levels apart; anything a person would see differs by more.
constexpr int shadingTolerance = 16;

bool samePixel (uint32_t a, uint32_t b)
{
    for (const int shift : {0, 8, 16})
        if (std::abs ((int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff)) > shadingTolerance)
            return false;
    return true;
}

// The smallest rectangle of the area that holds every pixel that differs;
// empty when none does.
juce::Rectangle<int> differingPart (const ScreenPixels& a, const ScreenPixels& b, juce::Rectangle<int> area)
{
    juce::Rectangle<int> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!samePixel (a.at (x, y), b.at (x, y)))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                        : found.getUnion (juce::Rectangle<int> (x, y, 1, 1));
    return found;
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

// The screen once it shows what `shows` looks for and two grabs a moment
// apart agree (it has finished painting), or as it is after timeoutMs.
// `wait` lets the moment pass: the host's idle on its own thread, a sleep
// on another.
ScreenPixels settledScreen (const std::function<bool (const ScreenPixels&)>& shows,
                            const std::function<void (int)>& wait, int timeoutMs)
{
    constexpr int momentMs = 50;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    auto last = grabScreen();
    for (;;)
    {
        wait (momentMs);
        auto now = grabScreen();
        const bool settled = !now.empty() && now.argb == last.argb && shows (now);
        last = std::move (now);
        if (settled || std::chrono::steady_clock::now() >= end)
            return last;
    }
}

// Something is drawn in the area: not all of it one colour.
bool isDrawn (const ScreenPixels& pixels, juce::Rectangle<int> area)
{
    if (pixels.empty())
        return false;
    const auto first = pixels.at (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!samePixel (pixels.at (x, y), first))
                return true;
    return false;
}

void sleepFor (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

// Chooses from a menu that the test's thread opens with a click. The menu
// runs its own loop inside the plug-in's idle call, so the pointer works
// from a thread of its own: once the menu shows in `area` and has finished
// painting, `choose` reads it off the screen and clicks. A JUCE menu takes
// no click in the first 250 ms after it was made, and a busy machine may
// miss one: while the menu's window still shows, `choose` runs again. A
// menu left open would hold the host's idle call for good: Escape closes it
// and any sub-menu, and `closed` stays false for the test to fail on.
class MenuChooser
{
public:
    MenuChooser (XInput& pointer, const ScreenPixels& before, juce::Rectangle<int> area,
                 std::function<void (const ScreenPixels& withMenu, juce::Rectangle<int> menu)> choose)
        : windowsBefore (shownTopLevelWindows().size()),
          thread ([this, &pointer, before, area, choose] { run (pointer, before, area, choose); })
    {
    }

    ~MenuChooser() { thread.join(); }

    bool isFinished() const { return finished.load(); }

    ScreenPixels withMenu;           // the screen with the menu, once finished
    std::atomic<bool> closed{false}; // the menu showed and a choice closed it

private:
    const size_t windowsBefore;
    std::atomic<bool> finished{false};
    std::thread thread;

    // Every menu window gone, within the time given.
    bool menusGone (int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (shownTopLevelWindows().size() > windowsBefore)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            sleepFor (20);
        }
        return true;
    }

    void run (XInput& pointer, const ScreenPixels& before, juce::Rectangle<int> area,
              const std::function<void (const ScreenPixels&, juce::Rectangle<int>)>& choose)
    {
        const auto menuIn = [&] (const ScreenPixels& now) { return differingPart (now, before, area); };
        withMenu =
            settledScreen ([&] (const ScreenPixels& now) { return !menuIn (now).isEmpty(); }, sleepFor, timeoutMs);
        const auto menu = menuIn (withMenu);
        bool isClosed = menu.isEmpty();
        for (int attempt = 0; attempt < 5 && !isClosed; ++attempt)
        {
            sleepFor (300);
            choose (withMenu, menu);
            pointer.moveTo (parkingSpot.x, parkingSpot.y);
            isClosed = menusGone (2000);
        }
        for (int escape = 0; escape < 3 && !menusGone (0); ++escape)
        {
            pointer.key ("Escape");
            menusGone (1000);
        }
        closed = isClosed && !menu.isEmpty();
        finished = true;
    }
};

class EditorScreenshotsOnScreen : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!haveXDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
        settingsFilePath().deleteFile();
        prepareSettings();
        if (HasFatalFailure())
            return;
        synth = std::make_unique<SimulatorOnSocket>();
        editor = loadHostedEditor (HostKind::raw, GetParam());
        ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
        ASSERT_TRUE (editor->open());
        ASSERT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight));
        // On line: the simulator answered the editor's globals request.
        ASSERT_TRUE (editor->idleUntil ([this] { return synth->globalRequests() > 0; }, timeoutMs));
    }

    // What the user set in an earlier session: the settings file the
    // plug-in finds when it loads (none by default).
    virtual void prepareSettings() {}

    void TearDown() override
    {
        editor.reset();
        synth.reset();
    }

    // The editor reports the size, the host's window has it, and the
    // plug-in's own window inside it too. With the machine busy (seen under
    // ThreadSanitizer, and once in Release beside the sanitizer builds), the
    // X server now and then carries out a resize of the plug-in's window
    // made earlier after the later one, leaving the window at its former
    // size after the host's window followed: the host's side is required and
    // the plug-in window's lag is printed. The editor cycles check that the
    // plug-in's window follows.
    bool sizeBecomes (int width, int height)
    {
        const auto hostSide = [&]
        {
            const auto host = windowGeometry (editor->hostWindow());
            return host.width == width && host.height == height &&
                   editor->editRect() == juce::Point<int> (width, height);
        };
        const auto pluginSide = [&]
        {
            const auto g = windowGeometry (editor->pluginWindow());
            return g.width == width && g.height == height;
        };
        const auto whole = editor->idleUntil ([&] { return hostSide() && pluginSide(); }, timeoutMs);
        if (whole || !hostSide())
            return whole;
        std::printf ("the plug-in's window lags the host's: %s\n", sizes().toRawUTF8());
        return true;
    }

    juce::String sizes() const
    {
        const auto g = windowGeometry (editor->pluginWindow());
        const auto host = windowGeometry (editor->hostWindow());
        return "rect " + editor->editRect().toString() + ", plug-in window " + juce::String (g.width) + ", " +
               juce::String (g.height) + ", host window " + juce::String (host.width) + ", " +
               juce::String (host.height);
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
        // A closed window can take a while longer to leave the screen on a
        // slow (sanitizer) build: the page must come back, not at once.
        auto now = grabScreen();
        auto differing = differingPart (now, page, editorArea);
        for (int wait = 0; wait < 20 && !differing.isEmpty(); ++wait)
        {
            editor->idle (250);
            now = grabScreen();
            differing = differingPart (now, page, editorArea);
        }
        EXPECT_TRUE (differing.isEmpty()) << "the page differs after " << after << " in " << differing.toString();
        if (!differing.isEmpty()) // for a person to compare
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
    dragPageGrip (zoom60PageHeight, fullPageHeight - zoom60PageHeight);
    backToPage ("zoom 0.6");

    // The overlays of the top bar: the banks panel and the write dialog
    // leave the top bar free and close by their button again; the MIDI
    // settings veil the whole editor and close by their OK.
    struct Overlay
    {
        TopBarButton button;
        const char* name;
        std::optional<juce::Point<int>> closer; // none: the same button
    };
    const Overlay overlays[] = {
        {banks, "banks_panel", {}}, {write, "write_dialog", {}}, {midi, "midi_settings", midiSettingsOk}};
    for (const auto& overlay : overlays)
    {
        SCOPED_TRACE (overlay.name);
        clickTopBar (overlay.button);
        const auto shown = shoot (overlay.name);
        EXPECT_FALSE (differingPart (shown, page, belowTopBar).isEmpty());
        if (overlay.closer)
            input.clickAt (overlay.closer->x, overlay.closer->y);
        else
            clickTopBar (overlay.button);
        backToPage (overlay.name);
    }

    // The tool windows from their keys; Esc closes each once a click gave
    // the keys to its key strip.
    struct ToolWindow
    {
        const char* key;
        const char* name;
        juce::Point<int> size, keyStrip; // from the window's top left
        // A second page of the window, its tab from the window's top left.
        const char* secondName = nullptr;
        juce::Point<int> secondTab{};
    };
    const ToolWindow windows[] = {
        {"F5", "library_window", {1000, 620}, {200, 14}, "library_window_library_tab", {180, 37}},
        {"F8", "sequencer_window", {1032, 756}, {950, 20}}};
    for (const auto& window : windows)
    {
        SCOPED_TRACE (window.name);
        functionKey (window.key, fullPageHeight);
        ASSERT_TRUE (editor->idleUntil ([this] { return toolWindows().size() == 1; }, timeoutMs));
        const auto bounds = boundsOf (toolWindows().front());
        EXPECT_EQ (bounds.getWidth(), window.size.x);
        EXPECT_EQ (bounds.getHeight(), window.size.y);
        shoot (window.name);
        if (window.secondName != nullptr)
        {
            const auto tab = bounds.getPosition() + window.secondTab;
            input.clickAt (tab.x, tab.y);
            shoot (window.secondName);
        }
        const auto strip = bounds.getPosition() + window.keyStrip;
        input.clickAt (strip.x, strip.y);
        editor->idle (50);
        input.key ("Escape");
        EXPECT_TRUE (editor->idleUntil ([this] { return toolWindows().empty(); }, timeoutMs));
        backToPage (window.name);
    }
}

// The top bar's channel menu, opened and answered with the pointer: once
// it closes the page under it shows the page again, not the menu's picture.
// Then the synthesizer answers with another channel, and the label follows.
TEST_P (EditorScreenshotsOnScreen, TheChannelMenuLeavesNoPictureAndTheLabelFollowsTheSynthesizer)
{
    const juce::Rectangle<int> editorArea (0, 0, pageWidth, pageOnlyHeight);
    const auto page = shoot ("before_channel_menu");

    const auto showsPage = [&] (const ScreenPixels& now) { return differingPart (now, page, editorArea).isEmpty(); };
    ScreenPixels withMenu;
    {
        // "Channel 1", the channel it has: nothing else changes.
        MenuChooser chooser (input, page, editorArea,
                             [&] (const ScreenPixels&, juce::Rectangle<int>)
                             { input.clickAt (channelLabel.x, channelLabel.y + firstChannelItemBelowLabel); });
        input.clickAt (channelLabel.x, channelLabel.y);
        EXPECT_TRUE (editor->idleUntil ([&] { return chooser.isFinished(); }, 3 * timeoutMs));
        EXPECT_TRUE (chooser.closed.load()) << "no menu showed, or the click left it open";
        withMenu = chooser.withMenu;
    }
    ASSERT_FALSE (withMenu.empty());
    const auto menuArea = differingPart (withMenu, page, editorArea);
    EXPECT_FALSE (menuArea.isEmpty()) << "no menu showed";
    EXPECT_TRUE (
        writePng (toImage (withMenu, editorArea), screenshotFile (juce::String (GetParam()) + "_channel_menu")));

    parkPointer();
    const auto after = settledScreen (
        showsPage, [this] (int ms) { editor->idle (ms); }, timeoutMs);
    const auto differing = differingPart (after, page, editorArea);
    EXPECT_TRUE (differing.isEmpty()) << "the menu's picture stays in " << differing.toString();
    EXPECT_TRUE (
        writePng (toImage (after, editorArea), screenshotFile (juce::String (GetParam()) + "_after_channel_menu")));

    // The synthesizer now sends on channel 5: its globals dump moves the label.
    const juce::Rectangle<int> labelArea (channelLabel.x - 35, 3, 70, 16);
    synth->sim.setGlobal (SynthSimulator::channelGlobal, 5);
    synth->sim.sendGlobalsDump();
    EXPECT_TRUE (
        editor->idleUntil ([&] { return !differingPart (grabScreen(), page, labelArea).isEmpty(); }, timeoutMs))
        << "the label stayed as it was";
    const auto moved = shoot ("channel_5");
    EXPECT_TRUE (differingPart (moved, page, {0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight}).isEmpty());
}

// Shift held down through the server; it goes up again whatever happens:
// the tests after one share the server's keyboard.
struct HeldShift
{
    explicit HeldShift (XInput& i) : input (i) { input.keyDown ("Shift_L"); }
    ~HeldShift() { input.keyUp ("Shift_L"); }
    XInput& input;
};

// The notes the simulator heard (note ons and offs), in order.
std::vector<SynthSimulator::Bytes> notesHeard (const SynthSimulator& sim)
{
    std::vector<SynthSimulator::Bytes> notes;
    for (const auto& m : sim.channelMessages())
        if (!m.empty() && ((m[0] & 0xf0) == 0x90 || (m[0] & 0xf0) == 0x80))
            notes.push_back (m);
    return notes;
}

// While the synthesizer receives on every channel (its globals' channel 0),
// channel 5 chosen in the top bar's menu stays through the synthesizer's
// next globals dump. A knob the synthesizer turns right after the dump shows
// that the editor has taken the dump.
TEST_P (EditorScreenshotsOnScreen, AChosenChannelStaysWhileTheSynthesizerReceivesOnEveryChannel)
{
    const juce::Rectangle<int> labelArea (channelLabel.x - 35, 3, 70, 16);
    const juce::Rectangle<int> pageArea (0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight);
    synth->sim.setGlobal (SynthSimulator::channelGlobal, 0);
    const auto before = shoot ("before_channel_5");

    {
        MenuChooser chooser (
            input, before, {0, 0, pageWidth, pageOnlyHeight},
            [&] (const ScreenPixels&, juce::Rectangle<int>)
            { input.clickAt (channelLabel.x, channelLabel.y + firstChannelItemBelowLabel + 4 * channelItemHeight); });
        input.clickAt (channelLabel.x, channelLabel.y);
        EXPECT_TRUE (editor->idleUntil ([&] { return chooser.isFinished(); }, 3 * timeoutMs));
        ASSERT_TRUE (chooser.closed.load()) << "no menu showed, or the click left it open";
    }
    settledScreen ([&] (const ScreenPixels& now) { return !differingPart (now, before, labelArea).isEmpty(); },
                   [this] (int ms) { editor->idle (ms); }, timeoutMs);
    const auto chosen = shoot ("channel_5_chosen");
    ASSERT_FALSE (differingPart (chosen, before, labelArea).isEmpty()) << "no channel was chosen";

    synth->sim.sendGlobalsDump();
    synth->sim.sendNrpn (1, lfo1AmountNrpn, 200);
    EXPECT_TRUE (
        editor->idleUntil ([&] { return !differingPart (grabScreen(), chosen, pageArea).isEmpty(); }, timeoutMs))
        << "the knob never moved";
    const auto after = shoot ("channel_5_after_globals");
    EXPECT_TRUE (differingPart (after, chosen, labelArea).isEmpty()) << "the channel label changed back";
}

// A right click on a row of either library tab (the pointer's button 3)
// loads nothing and sends nothing. Shown against left clicks, whose
// edit-buffer dumps reach the synthesizer in order: after rows B and A
// were loaded, a right click on B and a left click on A, the third dump
// the synthesizer receives is A's again.
TEST_P (EditorScreenshotsOnScreen, ARightClickOnALibraryRowLoadsNothing)
{
    // Three programs of the test's own in the default library, which the
    // LIBRARY tab reads when it first shows.
    juce::MemoryBlock library ("PX______Libr>", 13);
    juce::Random random (55);
    for (const char* name : {"Right Pad", "Left Bass", "Third Bell"})
    {
        auto image = SynthSimulator::randomImage (random);
        const auto codes = ProgramImage::encodeName (name);
        for (int i = 0; i < ProgramImage::nameLength; ++i)
            image.set (ProgramImage::nameOffset + i, codes[(size_t)i]);
        library.append (image.begin(), (size_t)image.size());
    }
    library.append ("<PX______Libr", 13);
    defaultLibraryPath().getParentDirectory().createDirectory();
    ASSERT_TRUE (defaultLibraryPath().replaceWithData (library.getData(), library.getSize()));

    // F5, once a click gave the editor the keys (a fresh window may take a
    // moment to get them).
    parkPointer();
    editor->idle (settleMs);
    input.clickAt (keyPlayerX, fullPageHeight + keyPlayerY);
    editor->idle (300);
    input.key ("F5");
    ASSERT_TRUE (editor->idleUntil ([this] { return toolWindows().size() == 1; }, timeoutMs));
    const auto window = boundsOf (toolWindows().front()).getPosition();
    // The window opens on PRESET BANK asking SET CURRENT's question: its
    // CANCEL.
    input.clickAt (window.x + 560, window.y + 323);
    editor->idle (settleMs);
    // The list's rows, in the window: 34 high from (20, 60).
    const auto row = [&] (int n) { return window + juce::Point<int> (120, 60 + 34 * n + 17); };
    const auto dumps = [this] { return synth->sim.receivedDumps(); };
    const auto leftClick = [&] (int n, size_t dumpsAfter)
    {
        input.clickAt (row (n).x, row (n).y);
        return editor->idleUntil ([&] { return dumps().size() >= dumpsAfter; }, timeoutMs);
    };

    for (const bool libraryTab : {false, true})
    {
        SCOPED_TRACE (libraryTab ? "LIBRARY" : "PRESET BANK");
        if (libraryTab)
        {
            input.clickAt (window.x + 180, window.y + 37);
            editor->idle (settleMs);
        }
        synth->sim.clearLogs();
        ASSERT_TRUE (leftClick (2, 1));
        ASSERT_TRUE (leftClick (0, 2));
        input.moveTo (row (2).x, row (2).y);
        input.press (3);
        input.release (3);
        editor->idle (100);
        ASSERT_TRUE (leftClick (0, 3));
        const auto got = dumps();
        EXPECT_NE (got[0].message, got[1].message);
        EXPECT_EQ (got[2].message, got[1].message) << "the right click sent its row";
    }
    parkPointer();
    shoot ("library_window_right_click");
}

// The banks panel's MIDI menu, "Transmit User 1 Bank to:" > "User 5", with
// the pointer: once the synthesizer has the sixteen dumps, User 5's rows in
// the panel show User 1's programs, as the synthesizer's bank 5 now holds
// them. (The dumps cross a paced wire: about 25 s.)
TEST (EditorScreenshotsOnScreen, ATransmitIntoAnotherBankShowsWhatTheSynthesizerNowHolds)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    XInput input;
    ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
    settingsFilePath().deleteFile();
    SimulatorOnSocket synth;
    auto editor = loadHostedEditor (HostKind::raw, "VorlixInstrument");
    ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
    ASSERT_TRUE (editor->open());
    ASSERT_TRUE (editor->idleUntil ([&] { return synth.globalRequests() > 0; }, timeoutMs));
    input.moveTo (parkingSpot.x, parkingSpot.y);
    const juce::Rectangle<int> pageArea (0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight);
    const auto idle = [&] (int ms) { editor->idle (ms); };
    const auto page =
        settledScreen ([&] (const ScreenPixels& now) { return isDrawn (now, pageArea); }, idle, timeoutMs);

    // The pointer stays on a button until its click has shown (see
    // clickAndPark); the button's hover look is in the top bar.
    clickAndPark (input, {topBarLeft + topBarButtonWidth * banks + topBarButtonWidth / 2, topBarButtonY},
                  [&] {
                      return editor->idleUntil ([&] { return !differingPart (grabScreen(), page, pageArea).isEmpty(); },
                                                timeoutMs);
                  });
    const auto bank1 = settledScreen (
        [&] (const ScreenPixels& now) { return !differingPart (now, page, pageArea).isEmpty(); }, idle, timeoutMs);
    ASSERT_FALSE (bank1.empty());

    {
        const auto choose = [&] (const ScreenPixels& withMenu, juce::Rectangle<int> menu)
        {
            // Its fourth entry, after two items and a separator: the
            // transmit sub-menu, which opens on the pointer resting there.
            input.moveTo (menu.getX() + 40,
                          menu.getY() + menuBorder + 2 * menuItemHeight + menuSeparatorHeight + menuItemHeight / 2);
            const juce::Rectangle<int> right (menu.getRight(), 0, withMenu.width - menu.getRight(), withMenu.height);
            const auto withSubMenu = settledScreen ([&] (const ScreenPixels& now)
                                                    { return !differingPart (now, withMenu, right).isEmpty(); },
                                                    sleepFor, timeoutMs);
            const auto sub = differingPart (withSubMenu, withMenu, right);
            if (sub.isEmpty())
                return;
            input.moveTo (sub.getX() + 30, sub.getY() + 40); // into the sub-menu, along it
            // "User 5", clicked once the menu shows it under the pointer: a
            // menu takes the item it highlights, which a loaded machine
            // may not have moved yet when the click comes.
            const juce::Point<int> target (sub.getX() + 30,
                                           sub.getY() + menuBorder + 4 * menuItemHeight + menuItemHeight / 2);
            input.moveTo (target.x, target.y);
            const juce::Rectangle<int> targetRow (sub.getX() + menuBorder, target.y - menuItemHeight / 2 + 2,
                                                  sub.getWidth() - 2 * menuBorder, menuItemHeight - 4);
            settledScreen ([&] (const ScreenPixels& now)
                           { return !differingPart (now, withSubMenu, targetRow).isEmpty(); },
                           sleepFor, timeoutMs);
            input.clickAt (target.x, target.y);
        };
        MenuChooser chooser (input, bank1, {0, bankMenuTop, bank1.width, bank1.height - bankMenuTop}, choose);
        input.clickAt (bankPanelMidiButton.x, bankPanelMidiButton.y);
        EXPECT_TRUE (editor->idleUntil ([&] { return chooser.isFinished(); }, 6 * timeoutMs));
        ASSERT_TRUE (chooser.closed.load()) << "no menu showed, or the choice left it open";
    }

    constexpr int transmitTimeoutMs = 60000;
    ASSERT_TRUE (editor->idleUntil ([&] { return synth.sim.receivedDumpCount() == 16; }, transmitTimeoutMs))
        << synth.sim.receivedDumpCount() << " dumps";
    for (const auto& dump : synth.sim.receivedDumps())
        EXPECT_EQ (dump.bank, 4);
    editor->idle (settleMs);

    // Shown once the second row's number names another bank (the first
    // row's selection may come and go on its own).
    EXPECT_TRUE (clickAndPark (input, bankPanelUser5Button,
                               [&]
                               {
                                   return editor->idleUntil (
                                       [&] {
                                           return !differingPart (grabScreen(), bank1,
                                                                  bankGridLabels.translated (0, bankGridRowHeight))
                                                       .isEmpty();
                                       },
                                       timeoutMs);
                               }))
        << "the banks panel does not show User 5";
    const auto bank5 = settledScreen (
        [&] (const ScreenPixels& now) { return !differingPart (now, bank1, pageArea).isEmpty(); }, idle, timeoutMs);
    EXPECT_TRUE (writePng (toImage (bank5, {0, 0, pageWidth, pageOnlyHeight}),
                           screenshotFile ("banks_panel_user_5_after_transmit")));
    // The names and categories of rows 2-9 (the first row was selected in
    // User 1), each under its row's bank and number.
    for (int row = 1; row < bankGridRows; ++row)
    {
        EXPECT_FALSE (differingPart (bank5, bank1, bankGridLabels.translated (0, row * bankGridRowHeight)).isEmpty())
            << "row " << row + 1 << " still shows User 1's number";
        const auto names = bankGridNames.translated (0, row * bankGridRowHeight);
        const auto differing = differingPart (bank5, bank1, names);
        EXPECT_TRUE (differing.isEmpty())
            << "User 5's row " << row + 1 << " differs from User 1's in " << differing.toString();
    }
    editor->close();
}

// Computer-key playing, turned on in an earlier session, driven with real
// keys through the X server: Shift held down while the letters go down and
// up, as a person plays. The key player's status text is read off the
// screen by matching it against the texts it could show.
class ComputerKeysOnScreen : public EditorScreenshotsOnScreen
{
protected:
    void prepareSettings() override
    {
        SettingsBlock settings;
        settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
        ASSERT_TRUE (syncSettingsFile (settings, 1));
    }

    // The key player's status text on the screen: on the keyboard strip's
    // handle, 200 by 12 from x 400.
    static juce::Rectangle<int> statusText() { return {400, fullPageHeight + 4, 200, 12}; }

    // Which of the texts the status shows: each painted as the key player
    // paints its status (white "Arial" 10, left) over the blank status; the
    // one that differs from the screen in the fewest pixels, if it differs
    // in almost none.
    juce::String readStatus (const ScreenPixels& screen, const juce::StringArray& texts) const
    {
        const auto shown = toImage (screen, statusText());
        juce::String best;
        int fewest = std::numeric_limits<int>::max();
        juce::String counts;
        for (const auto& text : texts)
        {
            auto candidate = blankStatus.createCopy();
            {
                juce::Graphics g (candidate);
                g.setColour (juce::Colours::white);
                g.setFont (juce::Font ("Arial", 10.0f, juce::Font::plain));
                g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 12.0f), juce::Justification::centredLeft,
                            true);
            }
            int differing = 0;
            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    differing +=
                        samePixel (shown.getPixelAt (x, y).getARGB(), candidate.getPixelAt (x, y).getARGB()) ? 0 : 1;
            counts << text << ": " << differing << "; ";
            if (differing < fewest)
            {
                fewest = differing;
                best = text;
            }
        }
        constexpr int strayPixels = 4;
        return fewest <= strayPixels ? best : "none of them (" + counts + ")";
    }

    juce::SharedResourcePointer<SkinLookAndFeel> look; // "Arial" as the plug-in draws it
    juce::Image blankStatus;
};

// At the base note 0, P held with Shift past the key-repeat delay moves one
// octave up however often the key repeats, and the status says "Octave 1";
// Shift+Z then plays note 12 and names it "C1", and goes on naming it while
// the key repeats. O goes back to octave 0, where Z plays note 0, "C0".
TEST_P (ComputerKeysOnScreen, ShiftedLettersPlayAndNameOctavesAsTheNotesAreNamed)
{
    // The keyboard strip shown, so that its octave selector shows the keys'
    // octave too. A click counts once the pointer came in from outside the
    // editor.
    parkPointer();
    editor->idle (settleMs);
    clickTopBar (keys);
    ASSERT_TRUE (sizeBecomes (pageWidth, withKeysHeight)) << sizes();
    // A click on the key player gives it the keys. Without a window manager
    // the server leaves the focus to the pointer, so the pointer stays there
    // while the keys go down (the screen shows no pointer).
    parkPointer();
    editor->idle (settleMs);
    input.clickAt (keyPlayerX, fullPageHeight + keyPlayerY);
    editor->idle (settleMs);
    blankStatus = toImage (grabScreen(), statusText());

    juce::StringArray octaves, notes;
    for (int octave = -1; octave <= 2; ++octave)
    {
        octaves.add ("Octave " + juce::String (octave));
        notes.add ("Play Chn: 1 Key: C" + juce::String (octave) + " Vel: 100");
    }

    struct Step
    {
        const char* key;
        int holdMs;
        const char* shows;
        int note; // -1: none
        const char* name;
    };
    // The server repeats a key held for 660 ms, 25 times a second.
    constexpr int repeatingMs = 1500, pressedMs = 250;
    const Step steps[] = {
        {"p", repeatingMs, "Octave 1", -1, "keys_octave_up_held"},
        {"z", repeatingMs, "Play Chn: 1 Key: C1 Vel: 100", 12, "keys_note_c1_held"},
        {"o", pressedMs, "Octave 0", -1, "keys_octave_down"},
        {"z", pressedMs, "Play Chn: 1 Key: C0 Vel: 100", 0, "keys_note_c0"},
    };

    const HeldShift shift (input);
    editor->idle (50);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        synth->sim.clearLogs();
        KeyPressWatch watch (editor->pluginWindow(), step.key);
        input.keyDown (step.key);
        editor->idle (step.holdMs);
        // The server's repeats, waited for as long as a busy machine keeps
        // the server from making them.
        if (step.holdMs == repeatingMs)
        {
            EXPECT_TRUE (editor->idleUntil (
                [&]
                {
                    watch.update();
                    return watch.presses() > 1;
                },
                timeoutMs))
                << "the held key did not repeat";
        }
        const auto held = grabScreen();
        input.keyUp (step.key);
        editor->idle (100);
        watch.update();
        EXPECT_GE (watch.presses(), 1);
        EXPECT_EQ (watch.pressesWithShift(), watch.presses());
        EXPECT_EQ (readStatus (held, step.note >= 0 ? notes : octaves), juce::String (step.shows));
        writePng (toImage (held, {0, 0, pageWidth, withKeysHeight}),
                  screenshotFile (juce::String (GetParam()) + "_" + step.name));

        // Played and let go on the synthesizer's channel, or nothing played.
        const auto heard = [&] { return notesHeard (synth->sim); };
        std::vector<SynthSimulator::Bytes> expected;
        if (step.note >= 0)
            expected = {{0x90, (juce::uint8)step.note, 100}, {0x80, (juce::uint8)step.note, 0}};
        EXPECT_TRUE (editor->idleUntil ([&] { return heard() == expected; }, step.note >= 0 ? timeoutMs : 200));
        EXPECT_EQ (heard(), expected);
    }
}

// A held key under the server's auto-repeat. X hands each repeat over as a
// release and a press; here, besides the server's own repeats, one whose
// press comes after its release was read (two times, which JUCE does not
// take for a pair): it neither stops the held note nor starts it again. The
// real release stops it.
TEST_P (ComputerKeysOnScreen, AHeldKeysRepeatNeverRestartsItsNote)
{
    input.setKeyRepeat (true);
    parkPointer();
    editor->idle (settleMs);
    // The pointer stays on the key player, which the click gave the keys.
    input.clickAt (keyPlayerX, fullPageHeight + keyPlayerY);
    editor->idle (settleMs);
    const HeldShift shift (input);
    editor->idle (50);
    synth->sim.clearLogs();

    KeyPressWatch watch (editor->pluginWindow(), "z");
    input.keyDown ("z");
    editor->idle (1000);
    // The server's own repeats, waited for as long as a busy machine keeps
    // the server from making them.
    EXPECT_TRUE (editor->idleUntil (
        [&]
        {
            watch.update();
            return watch.presses() > 1;
        },
        timeoutMs))
        << "the server did not repeat the held key";
    unsigned long time = 1;
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        input.sendKeyEvent (editor->pluginWindow(), "z", false, time++);
        input.sendKeyEvent (editor->pluginWindow(), "z", true, time++);
        editor->idle (200);
    }
    const auto held = notesHeard (synth->sim);
    input.keyUp ("z");
    const std::vector<SynthSimulator::Bytes> on{{0x90, 0, 100}}, onAndOff{{0x90, 0, 100}, {0x80, 0, 0}};
    EXPECT_EQ (held, on);
    EXPECT_TRUE (editor->idleUntil ([&] { return notesHeard (synth->sim) == onAndOff; }, timeoutMs));
    EXPECT_EQ (notesHeard (synth->sim), onAndOff);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, ComputerKeysOnScreen, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });

// F7 opens the MIDI settings with GLOBALS shown; GLOBALS opens the globals
// panel under them, the editor growing until the panel is seen whole; a
// click on a switch changes its picture; GLOBALS again gives the room back.
TEST_P (EditorScreenshotsOnScreen, TheMidiSettingsOpenTheGlobalsPanelWhole)
{
    const auto page = shoot ("editor_before_f7");
    const juce::Rectangle<int> frame (20, 30, 740, 240);
    // A fresh window may take a moment to get the keys from the click.
    input.clickAt (keyPlayerX, fullPageHeight + keyPlayerY);
    editor->idle (300);
    input.key ("F7");
    ASSERT_TRUE (editor->idleUntil ([&] { return !differingPart (grabScreen(), page, frame).isEmpty(); }, timeoutMs));
    const auto settings = shoot ("midi_settings_f7");
    EXPECT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight)) << sizes();

    input.clickAt (midiSettingsGlobals.x, midiSettingsGlobals.y);
    ASSERT_TRUE (sizeBecomes (pageWidth, heightWithGlobals)) << sizes();
    const auto before = shoot ("midi_settings_globals");
    EXPECT_TRUE (boundsOf (editor->hostWindow()).contains (globalsArea));
    // The panel covers what the settings showed there: the advice and the
    // key table.
    EXPECT_FALSE (
        differingPart (before, settings, globalsArea.withHeight (pageOnlyHeight - globalsArea.getY())).isEmpty());

    input.clickAt (controllerSwitch.getX() + 10, controllerSwitch.getCentreY());
    parkPointer();
    editor->idle (settleMs);
    const auto after = grabScreen();
    EXPECT_FALSE (differingPart (after, before, controllerSwitch.withWidth (25)).isEmpty());
    writePng (toImage (after, boundsOf (editor->hostWindow())),
              screenshotFile (juce::String (GetParam()) + "_midi_settings_globals_switched"));

    input.clickAt (midiSettingsGlobals.x, midiSettingsGlobals.y);
    EXPECT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight)) << sizes();
    input.clickAt (midiSettingsOk.x, midiSettingsOk.y);
    EXPECT_TRUE (sizeBecomes (pageWidth, pageOnlyHeight)) << sizes();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, EditorScreenshotsOnScreen,
                          ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });

// A new user's VorlixInstrument editor in the raw host, at the page's size,
// with the port file naming the simulator's input and no output.
void openWithoutAnOutput (std::unique_ptr<HostedEditor>& editor)
{
    settingsFilePath().deleteFile();
    choosePorts (SynthSimulator::inputName, "NONE");
    editor = loadHostedEditor (HostKind::raw, "VorlixInstrument");
    ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
    ASSERT_TRUE (editor->open());
    ASSERT_TRUE (editor->idleUntil ([&] { return editor->editRect() == juce::Point<int> (pageWidth, pageOnlyHeight); },
                                    timeoutMs));
}

// RECV with the port file naming no output: no progress bar veils the page,
// only the status line changes (to "MIDI OUT not open").
TEST (EditorScreenshotsOnScreen, RecvWithoutAnOutputShowsNoBarOnlyTheStatusLine)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    XInput input;
    ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
    SimulatorOnSocket synth;
    std::unique_ptr<HostedEditor> editor;
    openWithoutAnOutput (editor);
    if (HasFatalFailure())
        return;
    input.moveTo (parkingSpot.x, parkingSpot.y);
    const juce::Rectangle<int> pageArea (0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight);
    const juce::Rectangle<int> statusLine (0, pageOnlyHeight - stripStatusHeight, pageWidth, stripStatusHeight);
    const auto idle = [&] (int ms) { editor->idle (ms); };
    // Once the page is drawn (the window shows black before) and settled.
    const auto before =
        settledScreen ([&] (const ScreenPixels& now) { return isDrawn (now, pageArea); }, idle, timeoutMs);

    // Every screen from the click until the status line's notice has
    // settled: the notice stands for a few seconds only, which a loaded
    // machine's grabs can outlast, so it is looked for in each of them, and
    // so is a veil over the page.
    // The pointer stays on RECV (its hover look is in the top bar) until the
    // status line changed, then goes to its parking spot (see clickAndPark).
    input.clickAt (topBarLeft + topBarButtonWidth * receive + topBarButtonWidth / 2, topBarButtonY);
    ScreenPixels after, last;
    bool veiled = false;
    int grabs = 0, failedGrabs = 0;
    // The status line alone is read each time: a whole screen takes seconds
    // to read on a loaded machine with a sanitizer, as long as the notice
    // stands. The whole screen is read every few times, for a veil, and
    // once the notice shows.
    const auto statusChanged = [&]
    {
        const auto strip =
            grabScreenArea (statusLine.getX(), statusLine.getY(), statusLine.getWidth(), statusLine.getHeight());
        if (strip.empty())
            return false;
        for (int y = 0; y < strip.height; ++y)
            for (int x = 0; x < strip.width; ++x)
                if (!samePixel (strip.at (x, y), before.at (statusLine.getX() + x, statusLine.getY() + y)))
                    return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        idle (50);
        ++grabs;
        const bool shown = statusChanged();
        if (!shown && grabs % 8 != 0)
            continue;
        auto now = grabScreen();
        if (now.empty())
        {
            ++failedGrabs;
            continue;
        }
        veiled = veiled || !differingPart (now, before, pageArea).isEmpty();
        const auto settled = now.argb == last.argb;
        if (after.empty() && shown)
        {
            after = now;
            input.moveTo (parkingSpot.x, parkingSpot.y);
        }
        last = std::move (now);
        if (!after.empty() && settled)
            break;
    }
    if (after.empty())
    {
        // What the page showed before the click and last, to tell a click
        // that went nowhere from a notice that was there already.
        writePng (toImage (before, {0, 0, pageWidth, pageOnlyHeight}), screenshotFile ("recv_without_output_before"));
        if (!last.empty())
            writePng (toImage (last, {0, 0, pageWidth, pageOnlyHeight}), screenshotFile ("recv_without_output_last"));
    }
    ASSERT_FALSE (after.empty()) << "the status line says nothing (" << grabs << " screens read, " << failedGrabs
                                 << " of them not; the page " << (isDrawn (before, pageArea) ? "was" : "was not")
                                 << " drawn before the click)";
    // The settled screen, the pointer parked.
    EXPECT_TRUE (writePng (toImage (last.empty() ? after : last, {0, 0, pageWidth, pageOnlyHeight}),
                           screenshotFile ("recv_without_output")));
    EXPECT_FALSE (veiled) << "something veils the page";
    editor->close();
}

// The globals panel with the port file naming no output: the synthesizer
// never answered, so no control shows a value (COARSE's text stays blank);
// a click on a switch is refused: the switch stays as it was and the MIDI
// settings' status line says why.
TEST (EditorScreenshotsOnScreen, TheGlobalsPanelWithoutAnOutputShowsNoValuesAndRefusesAChange)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    XInput input;
    ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
    SimulatorOnSocket synth;
    std::unique_ptr<HostedEditor> editor;
    openWithoutAnOutput (editor);
    if (HasFatalFailure())
        return;
    input.moveTo (parkingSpot.x, parkingSpot.y);
    editor->idle (settleMs);

    input.clickAt (topBarLeft + topBarButtonWidth * midi + topBarButtonWidth / 2, topBarButtonY);
    editor->idle (settleMs);
    input.clickAt (midiSettingsGlobals.x, midiSettingsGlobals.y);
    ASSERT_TRUE (editor->idleUntil (
        [&] { return editor->editRect() == juce::Point<int> (pageWidth, heightWithGlobals); }, timeoutMs));
    input.moveTo (parkingSpot.x, parkingSpot.y);
    editor->idle (settleMs);
    const auto before = grabScreen();
    ASSERT_FALSE (before.empty());
    EXPECT_TRUE (writePng (toImage (before, {0, 0, pageWidth, heightWithGlobals}),
                           screenshotFile ("globals_panel_without_output")));

    // COARSE's value text, under its knob, is the panel's plain fill.
    const juce::Rectangle<int> coarseText (globalsArea.getX() + 48, globalsArea.getY() + 94, 56, 14);
    const auto fill = before.at (coarseText.getX(), coarseText.getY());
    int marked = 0;
    for (int y = coarseText.getY(); y < coarseText.getBottom(); ++y)
        for (int x = coarseText.getX(); x < coarseText.getRight(); ++x)
            marked += samePixel (before.at (x, y), fill) ? 0 : 1;
    EXPECT_EQ (marked, 0) << "COARSE shows a value the synthesizer never gave";

    const juce::Rectangle<int> settingsStatus (20, 36, 400, 14);
    EXPECT_TRUE (clickAndPark (input, {controllerSwitch.getX() + 10, controllerSwitch.getCentreY()},
                               [&]
                               {
                                   return editor->idleUntil (
                                       [&] { return !differingPart (grabScreen(), before, settingsStatus).isEmpty(); },
                                       timeoutMs);
                               }))
        << "the refusal is not said";
    editor->idle (settleMs);
    const auto after = grabScreen();
    EXPECT_TRUE (writePng (toImage (after, {0, 0, pageWidth, heightWithGlobals}),
                           screenshotFile ("globals_panel_without_output_refused")));
    EXPECT_TRUE (differingPart (after, before, controllerSwitch.withWidth (25)).isEmpty()) << "the switch changed";
    editor->close();
}

TEST (EditorScreenshotsOnScreen, TheGlobalsPanelFilledByTheSynthesizer)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // A synthesizer at concert pitch, stereo, with an alternative tuning.
    SimulatorProcessor s;
    s.sim.setGlobal (0, 12);
    s.sim.setGlobal (1, 50);
    s.sim.setGlobal (17, 3);
    s.link().requestGlobals();
    const auto block = [&s] (int index)
    {
        const auto store = s.link().lockStore();
        return (int)static_cast<const juce::uint8*> (store->globals.getData())[index];
    };
    ASSERT_TRUE (pumpUntil ([&] { return block (17) == 3; }, timeoutMs));

    // On a window of its own: in the editor the panel hangs below the MIDI
    // settings, past the bottom of a page without the keyboard, under the
    // keyboard strip with it.
    Global_Container globals (&s.link());
    globals.setBounds (0, 0, globalsWidth, globalsHeight);
    globals.addToDesktop (0);
    globals.setVisible (true);
    pumpMessages (settleMs);

    const auto pixels = grabScreen();
    ASSERT_FALSE (pixels.empty());
    EXPECT_TRUE (writePng (toImage (pixels, globals.getScreenBounds()), screenshotFile ("globals_panel")));
    EXPECT_TRUE (globals.isShowing());
}
} // namespace vorlix::test
