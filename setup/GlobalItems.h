#pragma once

#include <juce_graphics/juce_graphics.h>

// The synthesizer's global settings as the globals panel shows them: item n
// is byte n of the link's global block, with its caption, its NRPN number
// (1024-1044, not in item order), its range 0..maximum, its control kind,
// its list of value texts and its place on the panel. Pure lookups; an
// item outside 0-17 gives empty or neutral answers.
constexpr int numGlobalItems = 18;

// Control kinds.
constexpr int globalValueBox = 0;
constexpr int globalKnob = 3;
constexpr int globalSwitch = 515;

// The value-text lists; items 5 and 6, and 14 and 15, share one.
enum GlobalValueList
{
    coarseValues,  // value - 12
    fineValues,    // value - 50
    channelValues, // "All Channels", "Channel 1".."Channel 16"
    clockModeValues,
    clockPortValues,
    paramValues,
    switchValues, // no text
    sysExPortValues,
    outSelectValues, // three names for a range of four
    seqJackValues,
    potModeValues,
    sustainValues,
    curveValues, // "Curve 1".."Curve 4"
    monoStereoValues,
    tuningValues
};

juce::String globalItemCaption (int item);
int globalItemNrpn (int item);        // -1 outside the table
int globalItemMax (int item);         // 0 outside the table
int globalItemControlType (int item); // globalValueBox outside the table
int globalItemKey (int item);         // a GlobalValueList; switchValues outside the table

// The text of a value in a list. A value the list does not name (a byte a
// dump put outside the item's range, MIDI OUT SELECT at 3) shows as its
// number; a switch shows nothing.
juce::String globalValueName (int list, int value);

// The 17 tunings of ALT TUNINGS; empty outside 0-16.
juce::String tuningName (int value);

// The control's bounds on the panel, and where the panel draws the item's
// caption (the top left of a 200 x 18 box).
juce::Rectangle<int> globalItemBounds (int item);
juce::Point<int> globalItemCaptionPosition (int item);
