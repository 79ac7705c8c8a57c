/*
 * Answers questions about a global setting from one constant table indexed by item number. The
 * item lookups go through rowOf, which gives null for an item out of range, and each then falls
 * back to its own neutral value. Value texts are found in two steps: a caller gets an item's list
 * from globalItemKey and passes it with the value to globalValueName. The tables are constant, so
 * the functions share no changing state and can be called in any order.
 */
#include "setup/GlobalItems.h"

#include <array>

namespace
{
// A row's position is both its item number and its byte offset, so inserting or moving a row
// shifts the rows after it onto other bytes.
struct ItemRow
{
    const char* caption;
    int nrpn;
    // The lowest value is 0 for every item; a knob that reads -12 to 12 is therefore held as 0 to
    // 24.
    int maximum;
    int kind;
    GlobalValueList list;
    int x, y, width, height;
    int captionX, captionY;
};

// Item n is byte n of the global block.
constexpr std::array<ItemRow, numGlobalItems> itemRows{{
    {"COARSE", 1025, 24, globalKnob, coarseValues, 44, 44, 64, 62, 54, 107},
    {"FINE", 1024, 100, globalKnob, fineValues, 114, 44, 64, 62, 134, 107},
    {"MIDI CHANNEL:", 1026, 16, globalValueBox, channelValues, 340, 50, 100, 30, 230, 51},
    {"MIDI CLOCK MODE", 1027, 3, globalValueBox, clockModeValues, 160, 148, 100, 30, 40, 149},
    {"MIDI CLOCK PORT", 1028, 1, globalValueBox, clockPortValues, 160, 182, 100, 30, 40, 183},
    {"MIDI PARAM SEND", 1029, 2, globalValueBox, paramValues, 160, 216, 100, 30, 40, 217},
    {"MIDI PARAM RECV", 1030, 2, globalValueBox, paramValues, 160, 250, 100, 30, 40, 251},
    {"MIDI CONTROLLER ENA", 1031, 1, globalSwitch, switchValues, 500, 148, 40, 30, 334, 149},
    {"MIDI SYSEX PORT", 1032, 1, globalValueBox, sysExPortValues, 160, 284, 100, 30, 40, 285},
    {"MIDI OUT SELECT", 1033, 3, globalValueBox, outSelectValues, 160, 318, 100, 30, 40, 319},
    {"LOCAL CONTROL", 1035, 1, globalSwitch, switchValues, 378, 78, 100, 30, 230, 79},
    {"SEQ JACK", 1039, 3, globalValueBox, seqJackValues, 464, 182, 100, 30, 334, 183},
    {"POT MODE", 1037, 2, globalValueBox, potModeValues, 464, 318, 100, 30, 334, 319},
    {"SUSTAIN POLARITY", 1040, 3, globalValueBox, sustainValues, 464, 216, 100, 30, 334, 217},
    {"VELOCITY CURVE", 1041, 3, globalValueBox, curveValues, 464, 250, 100, 30, 334, 251},
    {"PRESSURE CURVE", 1042, 3, globalValueBox, curveValues, 464, 284, 100, 30, 334, 285},
    {"MONO/STEREO", 1043, 1, globalValueBox, monoStereoValues, 340, 106, 100, 30, 230, 107},
    {"ALT TUNINGS", 1044, 16, globalValueBox, tuningValues, 572, 106, 140, 30, 462, 107},
}};

const ItemRow* rowOf (int item)
{
    // The range is tested before the cast, as a negative item would become a huge index. The
    // pointer is into the constant table and stays valid for the whole run.
    return item >= 0 && item < numGlobalItems ? &itemRows[(size_t)item] : nullptr;
}

constexpr int coarseCentre = 12;
constexpr int fineCentre = 50;
// These two maxima repeat the ones in the COARSE and FINE rows. Change both together, or values
// past the smaller limit show as raw numbers instead of centred ones.
constexpr int coarseMaximum = 24;
constexpr int fineMaximum = 100;
constexpr int highestChannel = 16;
constexpr int numCurves = 4;

// A named list: the value indexes names, anything else is shown as a number.
template <size_t n> juce::String named (const std::array<const char*, n>& names, int value)
{
    // The length comes from the array type, so adding a name to a list widens the accepted range
    // by itself. The row's maximum still has to be raised for the controls to offer it.
    if (value >= 0 && value < (int)n)
        return names[(size_t)value];
    return juce::String (value);
}

// The order is that of the stored values 0 to 16, matching the maximum of 16 in the ALT TUNINGS
// row.
const std::array<const char*, 17> tunings{"Equal Temperam.",
                                          "HrmA1-60",
                                          "HrmA-12T",
                                          "Meantone",
                                          "1/4 Tone Equal Temp.",
                                          "19 Tone Equal Temp.",
                                          "31 Tone Equal Temp.",
                                          "Pythagorean C",
                                          "JI A7/5D",
                                          "3-5 Latt A",
                                          "3-7 Latt A",
                                          "7 Lim Blk C",
                                          "Pel Slen B",
                                          "JI Maj Yam",
                                          "JI Min Yam",
                                          "Partch 11",
                                          "Arabian C"};
} // namespace

juce::String globalItemCaption (int item)
{
    const auto* row = rowOf (item);
    return row != nullptr ? juce::String (row->caption) : juce::String();
}

int globalItemNrpn (int item)
{
    const auto* row = rowOf (item);
    // -1 cannot be mistaken for one of the table's numbers, which start at 1024.
    return row != nullptr ? row->nrpn : -1;
}

int globalItemMax (int item)
{
    const auto* row = rowOf (item);
    // A maximum of 0 leaves an unknown item the single value 0.
    return row != nullptr ? row->maximum : 0;
}

int globalItemControlType (int item)
{
    const auto* row = rowOf (item);
    return row != nullptr ? row->kind : globalValueBox;
}

int globalItemKey (int item)
{
    const auto* row = rowOf (item);
    return row != nullptr ? row->list : switchValues;
}

juce::String tuningName (int value)
{
    // Unlike globalValueName with tuningValues, which shows 17 as "17", this gives an empty text
    // for a value outside the list.
    return value >= 0 && value < (int)tunings.size() ? juce::String (tunings[(size_t)value]) : juce::String();
}

juce::String globalValueName (int list, int value)
{
    switch (list)
    {
    case coarseValues:
        // Stored 0 shows as -12, 12 as 0 and 24 as 12; 25 is out of range and shows as 25, not 13.
        return value >= 0 && value <= coarseMaximum ? juce::String (value - coarseCentre) : juce::String (value);
    case fineValues:
        // Stored 0 shows as -50, 50 as 0 and 100 as 50.
        return value >= 0 && value <= fineMaximum ? juce::String (value - fineCentre) : juce::String (value);
    case channelValues:
        if (value == 0)
            return "All Channels";
        // Zero was taken above, so 1 to 16 get a channel name, while -1 or 17 shows as the bare
        // number.
        return value > 0 && value <= highestChannel ? "Channel " + juce::String (value) : juce::String (value);
    case clockModeValues:
        // The array is a temporary, but named returns a juce::String holding its own copy of the
        // text, so nothing points into it afterwards.
        return named (std::array<const char*, 4>{"OFF", "Out Master", "Slave", "Slave Thru"}, value);
    case clockPortValues:
        return named (std::array<const char*, 2>{"MIDI port", "USB"}, value);
    case paramValues:
        return named (std::array<const char*, 3>{"OFF", "CC", "NRPN"}, value);
    case switchValues:
        return {};
    case sysExPortValues:
        return named (std::array<const char*, 2>{"MIDI", "USB"}, value);
    case outSelectValues:
        return named (std::array<const char*, 3>{"MIDI", "USB", "MIDI/USB"}, value);
    case seqJackValues:
        return named (std::array<const char*, 4>{"Normal", "Trigger", "Gate", "Trigger+Gate"}, value);
    case potModeValues:
        return named (std::array<const char*, 3>{"Relative", "PassThru", "Jump"}, value);
    case sustainValues:
        return named (std::array<const char*, 4>{"Norm Open", "Norm Closed", "Sus O/Seq C", "Sus C/Seq O"}, value);
    case curveValues:
        // The names count from 1 and the values from 0: stored 3 is "Curve 4", and stored 4 shows
        // as "4".
        return value >= 0 && value < numCurves ? "Curve " + juce::String (value + 1) : juce::String (value);
    case monoStereoValues:
        return named (std::array<const char*, 2>{"Stereo", "Mono"}, value);
    case tuningValues:
        return named (tunings, value);
    default:
        return juce::String (value);
    }
}

juce::Rectangle<int> globalItemBounds (int item)
{
    const auto* row = rowOf (item);
    // The empty rectangle gives a control of an unknown item no size, so it is neither seen nor
    // clicked.
    return row != nullptr ? juce::Rectangle<int> (row->x, row->y, row->width, row->height) : juce::Rectangle<int>();
}

juce::Point<int> globalItemCaptionPosition (int item)
{
    const auto* row = rowOf (item);
    return row != nullptr ? juce::Point<int> (row->captionX, row->captionY) : juce::Point<int>();
}
