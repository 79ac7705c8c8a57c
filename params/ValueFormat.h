#pragma once

#include <juce_core/juce_core.h>

// The code that turns a parameter's value into text (the valueFormat column
// of the ParameterTable; formatted by ParameterTable::formatParameterValue).
using ValueFormat = int;

// The codes that have a text rule; every other code formats as "*/*".
namespace ValueFormatCode
{
constexpr ValueFormat number = 0;
constexpr ValueFormat arpMode = 2;
constexpr ValueFormat arpOctave = 3;
constexpr ValueFormat arpRepeat = 4;
constexpr ValueFormat clockDivision = 5;
constexpr ValueFormat tempo = 6;
constexpr ValueFormat modDestination = 7;
constexpr ValueFormat glideMode = 9;
constexpr ValueFormat stepRate = 10;
constexpr ValueFormat lfoShape = 11;
constexpr ValueFormat onOff = 12;
constexpr ValueFormat note = 13;
constexpr ValueFormat pitchBendDown = 16;
constexpr ValueFormat modSource = 17;
constexpr ValueFormat keyPriority = 19;
constexpr ValueFormat voiceMode = 20;
constexpr ValueFormat minus127 = 21;
constexpr ValueFormat minus50 = 22;
constexpr ValueFormat minus64 = 23;
constexpr ValueFormat pitchBendUp = 161;
constexpr ValueFormat unisonVoices = 191;
constexpr ValueFormat octave = 223;
constexpr ValueFormat pitch = 224;
constexpr ValueFormat fxType = 400;
constexpr ValueFormat slew = 477;
constexpr ValueFormat envelopeRepeat = 478;
} // namespace ValueFormatCode

// The text of a value that has no name: value menus leave such values out.
constexpr const char* unnamedValueText = "*/*";

// The value lists. Each gives, for every value, the text that
// ParameterTable::formatParameterValue gives for its code; "*/*" for a value
// the list does not name (the empty text for lfoShapeName).
juce::String arpModeName (int value);        // 2
juce::String clockDivisionName (int value);  // 5
juce::String modDestinationName (int value); // 7
juce::String glideModeName (int value);      // 9
juce::String stepRateName (int value);       // 10
juce::String lfoShapeName (int value);       // 11
juce::String noteName (int value);           // 13: "C0" for 0, "G10" for 127
juce::String pitchBendDownName (int value);  // 16
juce::String modSourceName (int value);      // 17
juce::String keyPriorityName (int value);    // 19
juce::String pitchBendUpName (int value);    // 161
juce::String fxTypeName (int value);         // 400

// The sequencer editor's note names: the same as noteName.
juce::String sequencerNoteName (int value);

// The 26 program category names (category byte 0-25); "*/*" for any other value.
juce::String categoryName (int value);
