#pragma once

#include "controls/StsLabel.h"
#include "setup/RateSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The texts of the host's sample-rate codes 0-5 ("44100 Hz" stands for
// every rate without a code of its own); empty for any other code.
juce::String sampleRateName (int code);

// The instrument's latency panel inside the MIDI settings: the timing
// offset, in ms, of the sample rate the host runs at. It edits its own copy
// of the link's offsets and sends a change message after each slider change;
// its listener (the editor) then hands the offsets to
// TimingOffsets::setTimingOffsets.
class MIDI_Sync : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    MIDI_Sync();
    ~MIDI_Sync() override;

    // Takes the link's values; the slider shows the offset at code (0 when
    // the list has no entry there), without a change message.
    void setTimingValues (int sampleRateCode, const juce::Array<int>& offsets);

    int getSampleRateCode() const noexcept { return sampleRateCode; }
    const juce::Array<int>& getOffsets() const noexcept { return offsets; }

    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr int defaultWidth = 400, defaultHeight = 200;

    StsLabel rateLabel;
    juce::Label delayCaption;
    RateSlider slider;

private:
    // Entry [code] of the offsets, the list grown with zeros up to it: an
    // entry appended to a short list would be filed under another rate.
    void setOffsetAtCode (int offset);

    int sampleRateCode = 0;
    juce::Array<int> offsets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_Sync)
};
