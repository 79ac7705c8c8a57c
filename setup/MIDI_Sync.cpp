/*
 * Shows the host's sample rate and lets the slider edit one timing offset, the one filed under
 * that rate's code. Values come in through setTimingValues, which remembers the code. A slider
 * change then writes to the same entry of the panel's own list and is passed on as a change
 * message, after which the listener can read the whole list back.
 */
#include "setup/MIDI_Sync.h"

#include "core/TimingOffsets.h"

namespace
{
constexpr juce::uint32 textColour = 0xfff3f3f3;
constexpr juce::uint32 labelBox = 0xff282828, labelFrame = 0xff575757;
constexpr float fontHeight = 12.0f;
} // namespace

juce::String sampleRateName (int code)
{
    static const char* const names[] = {"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "176400 Hz", "192000 Hz"};
    return code >= 0 && code < (int)std::size (names) ? juce::String (names[code]) : juce::String();
}

MIDI_Sync::MIDI_Sync()
{
    rateLabel.setup ({}, "Arial", fontHeight);
    rateLabel.setFrame (labelBox, labelFrame);
    rateLabel.addChangeListener (this);
    rateLabel.setBounds (76, 30, 60, 14);
    addAndMakeVisible (rateLabel);

    delayCaption.setText ("Delay:", juce::dontSendNotification);
    delayCaption.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    delayCaption.setJustificationType (juce::Justification::centredLeft);
    delayCaption.setEditable (false);
    delayCaption.setColour (juce::Label::textColourId, juce::Colour (textColour));
    delayCaption.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    delayCaption.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    delayCaption.setBounds (26, 48, 150, 24);
    addAndMakeVisible (delayCaption);

    // After the caption, so that it lies above it where they overlap.
    slider.setBounds (76, 50, RateSlider::barWidth, RateSlider::barHeight);
    slider.addChangeListener (this);
    addAndMakeVisible (slider);

    setSize (defaultWidth, defaultHeight);
}

MIDI_Sync::~MIDI_Sync()
{
    slider.removeChangeListener (this);
    rateLabel.removeChangeListener (this);
}

void MIDI_Sync::setTimingValues (int code, const juce::Array<int>& newOffsets)
{
    sampleRateCode = code;
    offsets = newOffsets;
    rateLabel.setText (sampleRateName (code));
    // A code with no entry shows 0 but adds nothing to the list, which grows only once the slider
    // is moved.
    slider.setValue (code >= 0 && code < offsets.size() ? (float)offsets[code] : 0.0f, false);
}

void MIDI_Sync::setOffsetAtCode (int offset)
{
    // The code is the index written to, so one outside the range is dropped here, before the loop
    // below could grow the list for it.
    if (sampleRateCode < 0 || sampleRateCode >= TimingOffsets::maxTimingOffsets)
        return;
    // With code 3 and a list of one entry, zeros go in at 1, 2 and 3, and the last is then
    // replaced by the offset.
    while (offsets.size() <= sampleRateCode)
        offsets.add (0);
    offsets.set (sampleRateCode, offset);
}

void MIDI_Sync::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The rate label is a source too, but its messages change no offset and are ignored. The cast
    // drops any fraction of the slider's value.
    if (source == &slider)
    {
        setOffsetAtCode ((int)slider.getValue());
        sendChangeMessage();
    }
}

void MIDI_Sync::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (textColour));
    g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    g.drawSingleLineText ("Latency settings:", 20, 14);
    g.drawSingleLineText ("S.Rate: ", 30, 41);
}
