#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class AppSetBarBut;
class MidiCntrState;
class StsBut;
class StsLabel;

// The strip across the top of the editor page: the library menu button,
// eight command buttons (BANKS FILE EDIT MIDI SEND RECV WRITE KEYS), the
// boxed synth-channel label and five tabs that scroll the page to a group.
// The bar only builds and places its children at fixed pixel positions
// (it follows no zoom; a narrow bar cuts off what lies past its edge) and
// owns them; their listeners decide what a click means: the editor takes
// the command buttons and the menu button, the page the tabs and the label.
class AppBar : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int numCommandButtons = 8;
    static constexpr int numPanelTabs = 5;
    static constexpr int barWidth = 1024;

    // Builds every child; height is the bar's (24 on the page). The link is
    // only handed on to the menu button.
    AppBar (int height, MidiCntrState& link);
    ~AppBar() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    MidiCntrState& synthLink;
    const int barHeight;

    std::unique_ptr<AppSetBarBut> menuButton;
    // BANKS 99, FILE 75, EDIT 73, MIDI 77, SEND 701, RECV 71, WRITE 969,
    // KEYS 967, in this order.
    juce::OwnedArray<StsBut> commandButtons;
    // Where the menus of FILE, EDIT and SEND attach.
    int fileButtonIndex = -1;
    int editButtonIndex = -1;
    int sendButtonIndex = -1;
    // GLIDE 2005, OSC / LFO 2001, MIXER 2002, ENVELOPES 2006, MODULATION
    // 2013: 2000 plus the group each shows.
    juce::OwnedArray<StsBut> panelTabs;
    std::unique_ptr<StsLabel> statusLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppBar)
};
