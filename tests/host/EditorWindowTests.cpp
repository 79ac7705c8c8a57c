// The editor of each built plug-in in a real window, as a JUCE-based host
// shows it (the host's idle calls run the plug-in's user interface), with
// the synthesizer simulator at the other end of its ports: the window's
// size for a new user and from a stored settings file, and what the window
// shows (as the X server has it) before and after the synthesizer answers
// the globals request and after it changes LFO 1 AMOUNT. The screenshots
// are written as PNGs into the build folder for a person to look at.
#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "core/MidiBackend.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "editor/EditorPanel.h"
#include "host/RawVstHost.h"
#include "host/XScreenGrab.h"
#include "params/ParameterModel.h"
#include "params/ParameterTable.h"
#include "support/TestHome.h"
#include "support/UiTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace vorlix::test
{
namespace
{
constexpr int timeoutMs = 20000;
constexpr int settleMs = 600; // idle calls at about 20 ms: plenty of paints
constexpr int lfo1Amount = 65, lfo1AmountNrpn = 62;
constexpr int stripStatusHeight = 20;

// The host's window: a plain frame round the plug-in's editor that
// follows the editor's size.
struct HostFrame : juce::Component
{
    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
};

juce::Image toImage (const ScreenPixels& pixels)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), true);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.at (x, y)));
    return image;
}

// The smallest rectangle holding every pixel that differs; empty when
// none does.
juce::Rectangle<int> differingArea (const ScreenPixels& a, const ScreenPixels& b)
{
    juce::Rectangle<int> area;
    bool any = false;
    for (int y = 0; y < juce::jmin (a.height, b.height); ++y)
        for (int x = 0; x < juce::jmin (a.width, b.width); ++x)
            if (a.at (x, y) != b.at (x, y))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                area = any ? area.getUnion (pixel) : pixel;
                any = true;
            }
    return area;
}

// Where the page shows a panel parameter's control at zoom 1, scrolled
// to the start.
juce::Rectangle<int> controlOnPage (int id)
{
    ParameterTable table;
    ParameterModel::initPanelParameters (table);
    const auto i = (size_t)id;
    const auto group = table.group[i];
    return {EditorPanel::groupX (group) + table.x[i],
            EditorPanel::groupY (group) + EditorPanel::topBarHeight + table.y[i], table.width[i], table.height[i]};
}

class EditorWindow : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const auto socket = testHome().getChildFile ("editor-sim.sock").getFullPathName();
        ASSERT_TRUE (bus.offerOn (socket));
        ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
        chooseSimulatorPorts();
        auto faults = sim.getFaults();
        faults.answerRequests = false;
        sim.setFaults (faults);
    }

    void TearDown() override
    {
        closeEditor();
        instance.reset();
        ::unsetenv (MidiBackend::socketVariable);
    }

    void openEditor()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, pluginPath (GetParam()));
        ASSERT_EQ (found.size(), 1);
        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        frame.addAndMakeVisible (editor);
        frame.setSize (editor->getWidth(), editor->getHeight());
        frame.setTopLeftPosition (0, 0);
        frame.addToDesktop (0);
        // Other tests may put windows on the same screen meanwhile.
        capture = std::make_unique<WindowCapture> (frame.getWindowHandle());
        ASSERT_TRUE (capture->isActive());
        frame.setVisible (true);
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        capture.reset();
        frame.removeFromDesktop();
        frame.removeChildComponent (editor);
        instance->editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    bool sizeBecomes (int width, int height)
    {
        return pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == height; }, timeoutMs);
    }

    bool globalsRequested()
    {
        return pumpUntil (
            [&]
            {
                for (const auto& r : sim.requests())
                    if (r.type == 0x0e)
                        return true;
                return false;
            },
            timeoutMs);
    }

    // What the window shows once it has finished painting: two looks a
    // while apart agree. Given what it showed before a change, only once it
    // shows something else: a slow machine may take longer than the while
    // to answer and paint.
    ScreenPixels screenshot (const juce::String& name, const ScreenPixels* changedFrom = nullptr)
    {
        if (changedFrom != nullptr)
            pumpUntil ([&] { return capture->grab().argb != changedFrom->argb; }, timeoutMs);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        auto pixels = capture->grab();
        for (;;)
        {
            pumpMessages (settleMs);
            auto again = capture->grab();
            const bool settled = again.argb == pixels.argb;
            pixels = std::move (again);
            if (settled || juce::Time::getMillisecondCounter() >= end)
                break;
        }
        EXPECT_FALSE (pixels.empty()) << name;
        const auto folder = juce::File (VORLIX_SCREENSHOT_DIR);
        writePng (toImage (pixels), folder.getChildFile (juce::String (GetParam()) + "_" + name + ".png"));
        return pixels;
    }

    VirtualMidiBus bus;
    SynthSimulator sim{bus};
    juce::VSTPluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorEditor* editor = nullptr;
    HostFrame frame;
    std::unique_ptr<WindowCapture> capture;
};
} // namespace

TEST_P (EditorWindow, ANewUserSeesTheLinkComeOnLineAndTheSynthesizersChange)
{
    settingsFilePath().deleteFile();
    openEditor();
    ASSERT_TRUE (sizeBecomes (1000, 560)) << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ (frame.getWidth(), 1000);
    EXPECT_EQ (frame.getHeight(), 560);

    ASSERT_TRUE (globalsRequested());
    const auto offline = screenshot ("offline");

    sim.sendGlobalsDump();
    const auto online = screenshot ("online", &offline);
    const auto statusLine = juce::Rectangle<int> (0, 540, 1000, stripStatusHeight);
    const auto linkChange = differingArea (offline, online);
    EXPECT_FALSE (linkChange.isEmpty());
    EXPECT_TRUE (statusLine.contains (linkChange)) << linkChange.toString();

    sim.sendNrpn (1, lfo1AmountNrpn, 250);
    const auto changed = screenshot ("lfo1_amount", &online);
    const auto knob = controlOnPage (lfo1Amount);
    const auto knobChange = differingArea (online, changed);
    EXPECT_FALSE (knobChange.isEmpty());
    EXPECT_TRUE (knob.contains (knobChange)) << knobChange.toString() << " outside " << knob.toString();
}

TEST_P (EditorWindow, OpensFromTheStoredSettingsAtTheirWidthAndPageHeight)
{
    SettingsBlock stored;
    stored.setSettingsInt (SettingsBlock::editorWidth, 1400);
    stored.setSettingsInt (SettingsBlock::editorHeight, 600);
    stored.setSettingsInt (SettingsBlock::pageHeight, 300);
    ASSERT_TRUE (writeBlockToFile (settingsFilePath(), stored.getBlock()));

    openEditor();
    EXPECT_TRUE (sizeBecomes (1400, 320)) << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ (frame.getWidth(), 1400);
    EXPECT_EQ (frame.getHeight(), 320);
    screenshot ("stored_1400x600_page300");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, EditorWindow, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace vorlix::test
