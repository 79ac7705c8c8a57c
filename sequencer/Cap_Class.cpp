#include "sequencer/Cap_Class.h"

Cap_Class::Cap_Class (SeqPolyModel* m, int owner, int trackIndex, int id)
    : model (m), ownerId (owner), track (trackIndex), captionId (id)
{
    setOpaque (true);
}

Cap_Class::~Cap_Class() = default;

void Cap_Class::addListener (Cap_Listener* listener)
{
    listeners.add (listener);
}

void Cap_Class::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void Cap_Class::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (boxColour));
    g.setColour (juce::Colours::white);
    g.setFont (textHeight);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void Cap_Class::mouseDown (const juce::MouseEvent&)
{
    // A listener's menu may outlive the window: the list tells when the box
    // is gone, and nothing of it is touched then.
    listeners.call ([this] (Cap_Listener& l) { l.captionClicked (captionId); });
}
