#pragma once

#include "controls/ListenerList.h"
#include "setup/GlbCont.h"
#include "setup/Global_Listener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The synth globals panel: 18 controls over the link's global block on a
// background rendered once per size, and a close glyph at the top right. A
// press on the glyph asks the listeners to close the panel (2222); the
// panel never closes itself. Message thread only.
class Global_Container : public juce::Component
{
public:
    explicit Global_Container (MidiCntrState* link);
    ~Global_Container() override;

    // Each once; called from the last added to the first.
    void addListener (Global_Listener* listener);
    void removeListener (Global_Listener* listener);

    GlbCont* control (int item) const { return controls[item]; }
    int numControls() const { return controls.size(); }

    // The background, captions and close glyph for the current size.
    void renderBackground();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where a press closes the panel: x strictly between width - 27 and
    // width - 10, y from 9 to 24.
    bool isOnCloseGlyph (juce::Point<int> position) const;

    static constexpr int defaultWidth = 600, defaultHeight = 400;

private:
    ListenerList<Global_Listener> listeners;
    MidiCntrState* const link;
    juce::OwnedArray<GlbCont> controls;
    juce::Image closeGlyph;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Global_Container)
};
