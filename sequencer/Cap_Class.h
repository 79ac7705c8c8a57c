#pragma once

#include "controls/ListenerList.h"
#include "sequencer/Cap_Listener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// A small caption box of the sequencer window (the sequence length): white
// text on a dark box; a press reports its caption id to the listeners, the
// last added first.
class Cap_Class : public juce::Component
{
public:
    static constexpr juce::uint32 boxColour = 0xff191919;
    static constexpr float textHeight = 15.0f;

    // model, owner id and track are kept for the owner; the box reads none.
    Cap_Class (SeqPolyModel* model, int ownerId, int track, int captionId);
    ~Cap_Class() override;

    // Once per listener; listeners are never removed (they outlive the box).
    void addListener (Cap_Listener* listener);
    // Repaints when the text changed.
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    SeqPolyModel* const model;
    const int ownerId;
    const int track;
    const int captionId;

private:
    juce::String text;
    ListenerList<Cap_Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cap_Class)
};
