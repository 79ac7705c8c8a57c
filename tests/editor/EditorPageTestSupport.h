#pragma once

// The editor page on a processor without ports (or on the simulator), with
// the coded skin, shown the way the editor shows it: sized, refreshed from
// the program, zoomed and laid out from scroll position 0.
#include "controls/CorButton.h"
#include "controls/HorScrollClass.h"
#include "controls/ParameterControlTestSupport.h"
#include "controls/SkinLookAndFeel.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlix::test
{
// What the editor does to a new page (its size from the settings, the
// program, then the page height it derives a zoom from).
inline void showPage (EditorPanel& page, int width, int height, float zoom)
{
    page.setBounds (0, 0, width, height);
    page.refreshFromProgram();
    page.setZoom (zoom);
    page.getCornerButton().zoomPercent = (int)(zoom * 100.0f);
    page.getScrollBar().position = 0;
    page.getScrollBar().positionChanged();
    dispatchPendingMessages();
}

struct PageRig
{
    explicit PageRig (VorlixAudioProcessor& p) : processor (p) { coded::fill (*skin); }

    EditorPanel& make (int width, int height, float zoom)
    {
        page = std::make_unique<EditorPanel> (processor);
        showPage (*page, width, height, zoom);
        return *page;
    }

    GroupClass& group (int type) { return *page->getGroup (type); }

    VorlixAudioProcessor& processor;
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    juce::SharedResourcePointer<StsResor> skin;
    std::unique_ptr<EditorPanel> page;
};

// A processor on a bus without devices.
struct OfflineProcessor
{
    OfflineProcessor() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend()))
    {
    }

    MidiCntrState& link() { return processor->synthLink; }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};
} // namespace vorlix::test
