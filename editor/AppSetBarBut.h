#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The menu button at the left end of the top bar: three grey bars. Every
// release after a press, wherever the pointer is let go, sends a change
// message; the editor opens the preset library window on it.
class AppSetBarBut : public juce::Component, public juce::ChangeBroadcaster, public juce::SettableTooltipClient
{
public:
    static constexpr int size = 36;

    // The link is not owned and not read.
    explicit AppSetBarBut (MidiCntrState& link);
    ~AppSetBarBut() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    MidiCntrState& synthLink;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSetBarBut)
};
