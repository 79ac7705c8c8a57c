// Value texts of every format code, the value lists, note and category names.
#include "params/ParameterTable.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace value_format_tests
{
namespace
{
// Goes through the public formatter by code, as a host would, and returns a std::string that
// compares directly with the literals in the tables.
std::string format (int code, int value)
{
    return ParameterTable::formatParameterValue (code, value).toStdString();
}

// Takes each code at its first and last value and, where there is an end, just outside it. That is
// where a list that is too short or an offset that is off by one shows up.
TEST (ValueFormat, EveryCodeAtItsBoundaries)
{
    struct Case
    {
        int code;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0"},
        {0, 255, "255"},
        {0, 1023, "1023"},
        {0, -5, "-5"},
        {2, 0, "Up"},
        {2, 2, "Up+Down"},
        {2, 4, "Assign"},
        {2, 5, "*/*"},
        {2, -1, "*/*"},
        {3, 0, "1 Octave"},
        {3, 2, "3 Octaves"},
        {3, 3, "*/*"},
        {4, 0, "0"},
        {4, 3, "3"},
        {4, 4, "*/*"},
        {4, -1, "*/*"},
        {5, 0, "Half Note"},
        {5, 3, "8 Triple"},
        {5, 7, "64th"},
        {5, 8, "*/*"},
        {6, 30, "30 bpm"},
        {6, 120, "120 bpm"},
        {6, 250, "250 bpm"},
        {7, 0, "Off"},
        {7, 54, "Mod 16 Amt"},
        {7, 55, "Vintage Amt"},
        {7, 56, "*/*"},
        {9, 0, "Fixed Rate"},
        {9, 3, "Fixed Time A"},
        {9, 4, "*/*"},
        {10, 0, "32 Steps"},
        {10, 14, "1/8 Step"},
        {10, 15, "1/16 Step"},
        {10, 16, "*/*"},
        {11, 0, "Triangle"},
        {11, 2, "Rev. Saw"},
        {11, 4, "Random"},
        {11, 5, ""},
        {11, -1, ""},
        {12, 0, "OFF"},
        {12, 1, "ON"},
        {12, 5, "ON"},
        {12, 255, "ON"},
        {13, 0, "C0"},
        {13, 127, "G10"},
        {13, 128, "*/*"},
        {13, -1, "*/*"},
        {16, 0, "OFF"},
        {16, 1, "1 Semitones"},
        {16, 11, "11 Semitones"},
        {16, 12, "1 Octave"},
        {16, 13, "13 Semitones"},
        {16, 23, "23 Semitones"},
        {16, 24, "2 Octaves"},
        {16, 25, "*/*"},
        {17, 0, "Off"},
        {17, 18, "DC"},
        {17, 19, "Audio Out"},
        {17, 20, "*/*"},
        {19, 0, "Low Note"},
        {19, 2, "Last Note"},
        {19, 3, "*/*"},
        {20, 0, "1 Voice"},
        {20, 1, "All Voices"},
        {20, 2, ""},
        {21, 0, "-127"},
        {21, 127, "0"},
        {21, 254, "127"},
        {21, 255, "128"},
        {22, 0, "-50"},
        {22, 50, "0"},
        {22, 127, "77"},
        {23, 0, "-64"},
        {23, 64, "0"},
        {23, 127, "63"},
        {161, 0, "OFF"},
        {161, 1, "1 Semitones"},
        {161, 11, "11 Semitones"},
        {161, 12, "1 Octave"},
        {161, 13, "*/*"},
        {191, 0, "1 Voice"},
        {191, 1, "2Voices"},
        {191, 4, "5Voices"},
        {191, 5, "Chord"},
        {191, 6, "6"},
        {191, 127, "127"},
        {191, 128, "*/*"},
        {191, -1, "*/*"},
        {223, 0, "-2"},
        {223, 2, "0"},
        {223, 4, "2"},
        {224, 0, "-700"},
        {224, 700, "0"},
        {224, 1400, "700"},
        {400, 0, "OFF"},
        {400, 11, "ROTAR SPKR"},
        {400, 12, "LO-FI"},
        {400, 13, "*/*"},
        {477, 0, "0"},
        {477, 127, "127"},
        {477, 128, "*/*"},
        {477, -1, "*/*"},
        {478, 0, "OFF"},
        {478, 2, "Env 2"},
        {478, 3, "Env1 + Env2 "},
        {478, 4, "*/*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (format (c.code, c.value), c.text) << "code " << c.code << " value " << c.value;

    // Offsets never overflow, whatever a caller passes.
    EXPECT_EQ (format (224, std::numeric_limits<int>::min()), "-2147484348");
}

TEST (ValueFormat, CodesWithoutARuleGiveTheMarker)
{
    // These are the codes that the boundary table above covers. A new format code has to be added
    // here as well, or the loop below will expect the marker from it.
    const std::set<int> withRule{0,  2,  3,  4,  5,  6,  7,   9,   10,  11,  12,  13,  16,
                                 17, 19, 20, 21, 22, 23, 161, 191, 223, 224, 400, 477, 478};
    // Starts below zero and runs past the highest code, 478, so the gaps between the codes are
    // covered as well as both ends.
    for (int code = -3; code <= 1000; ++code)
    {
        if (withRule.count (code) != 0)
            continue;
        for (int value : {0, 1, 127, 255, -1})
            ASSERT_EQ (format (code, value), "*/*") << "code " << code << " value " << value;
    }
}

TEST (ValueFormat, EachListNamesExactlyItsValues)
{
    // Pairs each list's own function with the format code that should give the same texts, and
    // with the number of values it names.
    struct List
    {
        const char* name;
        juce::String (*op) (int);
        int code;
        int count;
    };
    const List lists[] = {
        {"arpMode", arpModeName, 2, 5},
        {"clockDivision", clockDivisionName, 5, 8},
        {"modDestination", modDestinationName, 7, 56},
        {"glideMode", glideModeName, 9, 4},
        {"stepRate", stepRateName, 10, 16},
        {"lfoShape", lfoShapeName, 11, 5},
        {"note", noteName, 13, 128},
        {"pitchBendDown", pitchBendDownName, 16, 25},
        {"modSource", modSourceName, 17, 20},
        {"keyPriority", keyPriorityName, 19, 3},
        {"pitchBendUp", pitchBendUpName, 161, 13},
        {"fxType", fxTypeName, 400, 13},
    };
    for (const auto& list : lists)
    {
        std::set<juce::String> names;
        // Goes far past the longest list, 128 notes, so a list that repeats or wraps around
        // further up would be caught.
        for (int v = -2; v <= 1500; ++v)
        {
            const auto text = list.op (v);
            ASSERT_EQ (text, ParameterTable::formatParameterValue (list.code, v)) << list.name << " " << v;
            // An empty text must count as unnamed too, because lfoShapeName returns one outside
            // its range instead of the marker.
            const bool named = text.isNotEmpty() && text != unnamedValueText;
            ASSERT_EQ (named, v >= 0 && v < list.count) << list.name << " " << v;
            if (named)
                names.insert (text);
        }
        // The set drops repeated texts. If its size equals the count, every value has a name of
        // its own.
        EXPECT_EQ ((int)names.size(), list.count) << list.name << ": a menu item twice";
    }
}

TEST (ValueFormat, NoteAndCategoryNames)
{
    // Twelve notes make an octave, counted from 0: 61 is 5 x 12 + 1, so "C#5", and 127 is 10 x 12
    // + 7, so "G10".
    const std::pair<int, const char*> notes[] = {
        {0, "C0"},    {1, "C#0"},    {11, "B0"},   {12, "C1"},   {60, "C5"},  {61, "C#5"},
        {120, "C10"}, {121, "C#10"}, {127, "G10"}, {128, "*/*"}, {-1, "*/*"},
    };
    for (auto [value, text] : notes)
        EXPECT_EQ (noteName (value), text) << value;
    // The sequencer's names must match the panel's outside 0 to 127 as well, hence the range from
    // -5 to 200.
    for (int v = -5; v <= 200; ++v)
        ASSERT_EQ (sequencerNoteName (v), noteName (v)) << v;

    const std::pair<int, const char*> categories[] = {
        {0, "- Not Assigned -"},
        {1, "Keys"},
        {18, "Vox"},
        {24, "Sound FX"},
        {25, "Arpeggiator"},
        {26, "*/*"},
        {127, "*/*"},
        {255, "*/*"},
        {-1, "*/*"},
    };
    for (auto [value, text] : categories)
        EXPECT_EQ (categoryName (value), text) << value;
    // Categories 0 to 25 must all differ, so 26 names go in and 26 must remain.
    std::set<juce::String> names;
    for (int v = 0; v < 26; ++v)
        names.insert (categoryName (v));
    EXPECT_EQ (names.size(), 26u);
}

TEST (ValueFormat, ValueMenusLeaveUnnamedValuesOut)
{
    // A value menu offers 0..maximum, without the values whose text is "*/*".
    const auto menu = [] (int code, int maximum)
    {
        std::vector<std::string> items;
        for (int v = 0; v <= maximum; ++v)
            if (format (code, v) != "*/*")
                items.push_back (format (code, v));
        return items;
    };
    // The maximum matters here. Values from 6 on give a plain number and not the marker, so the
    // marker test alone would let them into the menu.
    EXPECT_EQ (menu (191, 5),
               (std::vector<std::string>{"1 Voice", "2Voices", "3Voices", "4Voices", "5Voices", "Chord"}));
    // The list names 56 destinations, but a maximum of 54 ends the menu one before "Vintage Amt".
    const auto destinations = menu (7, 54);
    EXPECT_EQ (destinations.size(), 55u);
    EXPECT_EQ (destinations.back(), "Mod 16 Amt");
    // The maximum of 20 is beyond the list. Values 13 to 20 give the marker and drop out, which
    // leaves 0 to 12.
    EXPECT_EQ (menu (161, 20).size(), 13u);
}

TEST (ValueFormat, CallersOnManyThreadsAtOnce)
{
    // The host's threads and the message thread format at the same time,
    // from the very first call on.
    const int codes[] = {0,  2,  3,  4,  5,  6,   7,   9,   10,  11,  12,  13,  16, 17,
                         19, 20, 21, 22, 23, 161, 191, 223, 224, 400, 477, 478, 1};
    const auto pass = [&codes]
    {
        std::vector<std::string> texts;
        // Values 0 to 129 go past the last note and the last category, so each thread also asks
        // for names that do not exist.
        for (int code : codes)
            for (int v = 0; v < 130; ++v)
                texts.push_back (format (code, v) + "|" + categoryName (v).toStdString() + "|" +
                                 noteName (v).toStdString());
        return texts;
    };

    // All four results exist before the first thread starts, and the vector does not grow
    // afterwards. The references held by the threads therefore stay valid, and each thread writes
    // only to its own element.
    std::vector<std::vector<std::string>> seen (4);
    std::vector<std::thread> threads;
    for (auto& out : seen)
        threads.emplace_back ([&pass, &out] { out = pass(); });
    for (auto& t : threads)
        t.join();
    // The comparison run comes after the joins. Running it earlier would mean that this test's
    // first calls no longer came from several threads at once.
    for (const auto& texts : seen)
        EXPECT_EQ (texts, pass());
}
} // namespace
} // namespace value_format_tests
