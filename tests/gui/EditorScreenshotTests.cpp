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
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "gui/HostedEditor.h"
#include "host/XScreenGrab.h"
#include "setup/Global_Container.h"
#include "support/TestHome.h"
#include "support/UiTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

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
constexpr int firstChannelItemBelowLabel = 22;
// Where the pointer rests while the screen is read: below the editor.
constexpr juce::Point<int> parkingSpot (1270, 1010);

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
        juce::Point<int> secondTab {};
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

    // The menu runs its own loop inside the plug-in's idle call: the
    // pointer reads it and chooses from another thread meanwhile, once it
    // has shown.
    const auto showsPage = [&] (const ScreenPixels& now) { return differingPart (now, page, editorArea).isEmpty(); };
    ScreenPixels withMenu;
    std::atomic<bool> chosen{false};
    std::thread chooser (
        [&]
        {
            withMenu = settledScreen ([&] (const ScreenPixels& now) { return !showsPage (now); }, sleepFor, timeoutMs);
            // "Channel 1", the channel it has: nothing else changes. A JUCE
            // menu takes no click in the first 250 ms after it was made
            // (before it showed), and may miss one on a busy machine: while
            // it still shows, the click goes to it again. One left open
            // would hold the host's idle call for good: Esc closes it, and
            // the checks below fail.
            bool closed = false;
            for (int click = 0; click < 5 && !closed; ++click)
            {
                sleepFor (300);
                input.clickAt (channelLabel.x, channelLabel.y + firstChannelItemBelowLabel);
                input.moveTo (parkingSpot.x, parkingSpot.y);
                closed = showsPage (settledScreen (showsPage, sleepFor, 2000));
            }
            if (!closed)
                input.key ("Escape");
            chosen = true;
        });
    input.clickAt (channelLabel.x, channelLabel.y);
    EXPECT_TRUE (editor->idleUntil ([&] { return chosen.load(); }, 2 * timeoutMs));
    chooser.join();
    ASSERT_FALSE (withMenu.empty());
    const auto menuArea = differingPart (withMenu, page, editorArea);
    EXPECT_FALSE (menuArea.isEmpty()) << "no menu showed";
    EXPECT_TRUE (writePng (toImage (withMenu, editorArea), screenshotFile (juce::String (GetParam()) + "_channel_menu")));

    parkPointer();
    const auto after = settledScreen (showsPage, [this] (int ms) { editor->idle (ms); }, timeoutMs);
    const auto differing = differingPart (after, page, editorArea);
    EXPECT_TRUE (differing.isEmpty()) << "the menu's picture stays in " << differing.toString();
    EXPECT_TRUE (writePng (toImage (after, editorArea),
                          screenshotFile (juce::String (GetParam()) + "_after_channel_menu")));

    // The synthesizer now sends on channel 5: its globals dump moves the label.
    const juce::Rectangle<int> labelArea (channelLabel.x - 35, 3, 70, 16);
    synth->sim.setGlobal (SynthSimulator::channelGlobal, 5);
    synth->sim.sendGlobalsDump();
    EXPECT_TRUE (editor->idleUntil ([&] { return !differingPart (grabScreen(), page, labelArea).isEmpty(); },
                                    timeoutMs))
        << "the label stayed as it was";
    const auto moved = shoot ("channel_5");
    EXPECT_TRUE (differingPart (moved, page, {0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight}).isEmpty());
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
                g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 12.0f),
                            juce::Justification::centredLeft, true);
            }
            int differing = 0;
            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                    differing += samePixel (shown.getPixelAt (x, y).getARGB(), candidate.getPixelAt (x, y).getARGB())
                                     ? 0
                                     : 1;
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

    // Shift goes up again whatever happens here: the tests after this one
    // share the server's keyboard.
    struct HeldShift
    {
        explicit HeldShift (XInput& i) : input (i) { input.keyDown ("Shift_L"); }
        ~HeldShift() { input.keyUp ("Shift_L"); }
        XInput& input;
    } shift (input);
    editor->idle (50);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        synth->sim.clearLogs();
        KeyPressWatch watch (editor->pluginWindow(), step.key);
        input.keyDown (step.key);
        editor->idle (step.holdMs);
        const auto held = grabScreen();
        input.keyUp (step.key);
        editor->idle (100);
        watch.update();
        EXPECT_GE (watch.presses(), 1);
        EXPECT_EQ (watch.pressesWithShift(), watch.presses());
        if (step.holdMs == repeatingMs)
        {
            EXPECT_GT (watch.presses(), 1) << "the held key did not repeat";
        }
        EXPECT_EQ (readStatus (held, step.note >= 0 ? notes : octaves), juce::String (step.shows));
        writePng (toImage (held, {0, 0, pageWidth, withKeysHeight}),
                  screenshotFile (juce::String (GetParam()) + "_" + step.name));

        // Played and let go on the synthesizer's channel, or nothing played.
        const auto heard = [&]
        {
            std::vector<SynthSimulator::Bytes> notesHeard;
            for (const auto& m : synth->sim.channelMessages())
                if (!m.empty() && ((m[0] & 0xf0) == 0x90 || (m[0] & 0xf0) == 0x80))
                    notesHeard.push_back (m);
            return notesHeard;
        };
        std::vector<SynthSimulator::Bytes> expected;
        if (step.note >= 0)
            expected = {{0x90, (juce::uint8)step.note, 100}, {0x80, (juce::uint8)step.note, 0}};
        EXPECT_TRUE (editor->idleUntil ([&] { return heard() == expected; }, step.note >= 0 ? timeoutMs : 200));
        EXPECT_EQ (heard(), expected);
    }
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
    EXPECT_FALSE (differingPart (before, settings, globalsArea.withHeight (pageOnlyHeight - globalsArea.getY()))
                      .isEmpty());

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

// RECV with the port file naming no output: no progress bar veils the page,
// only the status line changes (to "MIDI OUT not open").
TEST (EditorScreenshotsOnScreen, RecvWithoutAnOutputShowsNoBarOnlyTheStatusLine)
{
    if (!haveXDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    XInput input;
    ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
    settingsFilePath().deleteFile();
    SimulatorOnSocket synth;
    choosePorts (SynthSimulator::inputName, "NONE");
    auto editor = loadHostedEditor (HostKind::raw, "VorlixInstrument");
    ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
    ASSERT_TRUE (editor->open());
    ASSERT_TRUE (editor->idleUntil ([&] { return editor->editRect() == juce::Point<int> (pageWidth, pageOnlyHeight); },
                                    timeoutMs));
    input.moveTo (parkingSpot.x, parkingSpot.y);
    const juce::Rectangle<int> pageArea (0, 24, pageWidth, pageOnlyHeight - 24 - stripStatusHeight);
    const juce::Rectangle<int> statusLine (0, pageOnlyHeight - stripStatusHeight, pageWidth, stripStatusHeight);
    const auto idle = [&] (int ms) { editor->idle (ms); };
    // Once the page is drawn (the window shows black before) and settled.
    const auto before = settledScreen ([&] (const ScreenPixels& now) { return isDrawn (now, pageArea); }, idle, timeoutMs);

    // Once the status line changed and the screen settled.
    input.clickAt (topBarLeft + topBarButtonWidth * receive + topBarButtonWidth / 2, topBarButtonY);
    input.moveTo (parkingSpot.x, parkingSpot.y);
    const auto after = settledScreen ([&] (const ScreenPixels& now) { return !differingPart (now, before, statusLine).isEmpty(); },
                                      idle, timeoutMs);
    EXPECT_TRUE (writePng (toImage (after, {0, 0, pageWidth, pageOnlyHeight}), screenshotFile ("recv_without_output")));
    EXPECT_TRUE (differingPart (after, before, pageArea).isEmpty()) << "something veils the page";
    EXPECT_FALSE (differingPart (after, before, statusLine).isEmpty()) << "the status line says nothing";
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
        const juce::ScopedLock sl (s.link().storeLock);
        return (int)static_cast<const juce::uint8*> (s.link().globals.getData())[index];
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
