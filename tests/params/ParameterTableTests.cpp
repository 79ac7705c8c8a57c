// The descriptor table: front-panel, sequencer and plug-in entries, and the
// effect captions that change while hosts read.
#include "params/ParameterModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace parameter_table_tests
{
namespace
{
using namespace ParameterModel;

// Runs the panel fill, then the sequencer fill, on one new table. The two write different ids, and
// a cell that neither writes keeps what construction gave it, which CellsNoFillWritesAreZero
// expects to be zero.
std::unique_ptr<ParameterTable> makeFilledTable()
{
    auto table = std::make_unique<ParameterTable>();
    initPanelParameters (*table);
    initSequencerParameters (*table);
    return table;
}

// The long name wins whenever there is one. That keeps the host names of entries 47 to 49 fixed
// while updateEffectCaptions changes their captions, and it lets entry 1000, which has no long
// name, answer with its caption "BANK".
std::string hostName (const ParameterTable& t, int id)
{
    const auto& longName = t.longName[(size_t)id];
    return (longName.isNotEmpty() ? longName : t.shortName[id]).toStdString();
}

// Groups 1 to 20 mark the entries that have a place and a control. Group 0 (vacant), 100 (name
// characters) and 101 (category) fall outside. The id is cast to an index unchecked, so it must
// not be negative.
bool isNamedPanelEntry (const ParameterTable& t, int id)
{
    return id <= ParameterId::lastPanel && t.group[(size_t)id] >= 1 && t.group[(size_t)id] <= 20;
}

std::vector<int> namedPanelIds (const ParameterTable& t)
{
    std::vector<int> ids;
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
        if (isNamedPanelEntry (t, id))
            ids.push_back (id);
    return ids;
}

// Counts the panel ids by group and by control type and compares whole maps, so a group or type
// that is not listed fails just as a wrong count does.
TEST (PanelParameters, GroupAndControlTypeCounts)
{
    const auto t = makeFilledTable();
    std::map<int, int> groups, types;
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
    {
        ++groups[t->group[(size_t)id]];
        ++types[t->controlType[(size_t)id]];
    }
    // The counts add up to 231, one for each id from 0 to 230. Groups 0, 100 and 101 hold 74 + 20
    // + 1 = 95 of them, the same 95 that have control type -1 below, which leaves 136 named
    // entries.
    const std::map<int, int> expectedGroups{
        {0, 74}, {1, 10},  {2, 5},   {3, 2},  {4, 3},  {5, 2},  {6, 2},  {7, 7},  {8, 7},    {10, 7},
        {11, 6}, {12, 15}, {13, 48}, {14, 2}, {15, 5}, {16, 4}, {17, 5}, {20, 6}, {100, 20}, {101, 1},
    };
    EXPECT_EQ (groups, expectedGroups);

    // 43 value lists, 21 switches, the special knobs and LED columns, the
    // rest plain knobs; everything unnamed has no control.
    const std::map<int, int> expectedTypes{{-1, 95}, {0, 43}, {3, 65}, {9, 2}, {33, 2}, {40, 2}, {51, 1}, {101, 21}};
    EXPECT_EQ (types, expectedTypes);

    // The totals above would still match if two ids swapped their control types, so the rare types
    // are also pinned to their ids.
    const std::map<int, std::set<int>> specialControls{
        {9, {0, 1}},
        {33, {220, 221}},
        {40, {67, 68}},
        {51, {107}},
    };
    for (const auto& [type, ids] : specialControls)
        for (int id : ids)
            EXPECT_EQ (t->controlType[(size_t)id], type) << id;

    // Control type 101 stands for a switch, which needs exactly the two values 0 and 1.
    for (int id : namedPanelIds (*t))
        if (t->controlType[(size_t)id] == 101)
        {
            EXPECT_TRUE (t->minValue[(size_t)id] == 0 && t->maxValue[id] == 1.0f) << "switch " << id;
        }
}

// Sorts the named entries by value format and compares host names, not ids. An entry moved to
// another format therefore shows up twice: missing from one set and extra in the other.
TEST (PanelParameters, EachFormatIsCarriedByItsParameters)
{
    const auto t = makeFilledTable();
    // A multiset, because two entries may share a host name. With a plain set, a name carried
    // twice by one format would go unnoticed.
    std::map<int, std::multiset<std::string>> carriers;
    for (int id : namedPanelIds (*t))
        carriers[t->valueFormat[(size_t)id]].insert (hostName (*t, id));

    // Builds the sixteen names of one modulation column: slots ("SOURCE") gives "MOD 1 SOURCE" to
    // "MOD 16 SOURCE".
    const auto slots = [] (const char* what)
    {
        std::multiset<std::string> names;
        for (int k = 1; k <= 16; ++k)
            names.insert ("MOD " + std::to_string (k) + " " + what);
        return names;
    };
    // Takes its first set by value, so the names are added to a copy and the result can be used
    // inside the initialiser below.
    const auto with = [] (std::multiset<std::string> a, std::initializer_list<std::string> b)
    {
        a.insert (b.begin(), b.end());
        return a;
    };

    const std::map<int, std::multiset<std::string>> expected{
        {2, {"ARP MODE"}},
        {3, {"ARP OCTAVE"}},
        {4, {"ARP REPEAT"}},
        {5, {"CLOCK DIVIDE"}},
        {6, {"TEMPO BPM"}},
        {7, with (slots ("DESTINATION"),
                  {"LFO 1 DESTINATION", "LFO 2 DESTINATION", "ENV AUX DESTINATION", "ENV ROUTING"})},
        {9, {"GLIDE MODE"}},
        {10, {"LFO 1 FREQUENCY"}},
        {11, {"LFO 1 SHAPE", "LFO 2 SHAPE"}},
        {12,
         {"OSC 1 KEY FOLLOW", "OSC 2 KEY FOLLOW", "OSC SYNC 2->1", "GLIDE ON", "UNISON ON", "FX ON", "FX SYNC",
          "REVERB ON", "LFO 1 CLOCK SYNC", "LFO 2 CLOCK SYNC", "LFO 1 RESET", "LFO 2 RESET", "FM 2->1 ON",
          "OSC 2 FILTER BYPASS", "ARP ON", "ARP RELATCH"}},
        {13, {"KEY SPLIT NOTE"}},
        {16, {"P.B. RANGE DOWN"}},
        {17, slots ("SOURCE")},
        {19, {"UNISON KEY MODE"}},
        {21, with (slots ("AMOUNT"), {"OSC 1 SHAPE", "OSC 2 SHAPE", "LFO 1 AMOUNT", "LFO 2 AMOUNT", "ENV 1 AMOUNT"})},
        {161, {"P.B. RANGE UP"}},
        {191, {"UNISON VOICES"}},
        {223, {"OSC 1 OCTAVE", "OSC 2 OCTAVE"}},
        {224, {"OSC 1 PITCH", "OSC 2 PITCH"}},
        {400, {"FX TYPE"}},
        {477, {"LFO 1 SLEW", "LFO 2 SLEW"}},
        {478, {"ENVELOPE REPEAT"}},
    };
    for (const auto& [code, names] : expected)
        EXPECT_EQ (carriers[code], names) << "format " << code;
    // Format 0 is checked by number only. The formats listed above account for 95 of the 136 named
    // entries, which leaves 41.
    EXPECT_EQ (carriers[0].size(), 41u);
    // The extra one is format 0. Any format that is neither 0 nor listed would have added a key of
    // its own while the entries were sorted, and would make this count too high.
    EXPECT_EQ (carriers.size(), expected.size() + 1);
    // Entries 63 and 73 have the same host name, so the name sets cannot tell which of them
    // carries format 10. The id settles it.
    EXPECT_EQ (t->valueFormat[73], 10) << "only the second LFO 1 FREQUENCY entry counts steps";
}

TEST (PanelParameters, EveryValueInRangeHasAText)
{
    // A value menu lists min..max; none of those values may be unnamed.
    const auto t = makeFilledTable();
    for (int id : namedPanelIds (*t))
    {
        const auto max = t->maxValue[id];
        // Maxima are floats, but the loop below steps through integers up to (int)max. A
        // fractional maximum would be cut off there without notice, so it is refused first.
        ASSERT_EQ (max, std::floor (max)) << id;
        ASSERT_LT (t->minValue[(size_t)id], max) << id;
        for (int v = t->minValue[(size_t)id]; v <= (int)max; ++v)
        {
            // Both kinds of missing text count as a failure: most lists answer an unknown value
            // with the marker, but a format such as 11 answers with an empty string.
            const auto text = ParameterTable::formatParameterValue (t->valueFormat[(size_t)id], v);
            EXPECT_TRUE (text.isNotEmpty() && text != unnamedValueText) << id << " value " << v;
        }
    }
}

TEST (PanelParameters, NamesAsWritten)
{
    const auto t = makeFilledTable();

    // Host names: the long name, else the caption.
    const std::pair<int, const char*> hostNames[] = {
        {19, "GLIDE MODE"},   {27, "CUTOFF"},          {34, "PROGRAM VOL"},
        {107, "ENV ROUTING"}, {22, "P.B. RANGE DOWN"}, {100, "ENV AUX DESTINATION"},
        {0, "OSC 1 OCTAVE"},  {230, "KEY -2 OCT ON"},
    };
    for (auto [id, name] : hostNames)
        EXPECT_EQ (hostName (*t, id), name) << id;
    // With their captions empty, entries 22 and 100 can get their host names from longName alone.
    EXPECT_TRUE (t->shortName[22].isEmpty() && t->shortName[100].isEmpty());

    // Captions repeat across groups; only the modulation destinations carry a leading space.
    std::map<std::string, std::set<int>> byCaption;
    std::set<int> leadingSpace;
    // Files each named id under its exact caption. The leading space counts, so " DESTINATION" and
    // "DESTINATION" become two separate keys below.
    for (int id : namedPanelIds (*t))
    {
        byCaption[t->shortName[id].toStdString()].insert (id);
        if (t->shortName[id].startsWithChar (' '))
            leadingSpace.insert (id);
    }
    // Four single amounts plus one for each of the 16 modulation slots: the slot amounts run from
    // 125 to 140 and the slot destinations from 157 to 172.
    std::set<int> amounts{65, 66, 83, 84}, destinations;
    for (int k = 0; k < 16; ++k)
    {
        amounts.insert (125 + k);
        destinations.insert (157 + k);
    }
    EXPECT_EQ (byCaption["OCTAVE"], (std::set<int>{0, 1, 220}));
    EXPECT_EQ (byCaption["SHAPE"], (std::set<int>{6, 7, 67, 68}));
    EXPECT_EQ (byCaption["ON"], (std::set<int>{45, 54, 218}));
    EXPECT_EQ (byCaption["AMOUNT"], amounts);
    EXPECT_EQ (byCaption[" DESTINATION"], destinations);
    EXPECT_EQ (byCaption["DESTINATION"], (std::set<int>{71, 72}));
    // Compares the complete set, so a stray space in front of any other caption fails here even if
    // that caption is not looked up above.
    EXPECT_EQ (leadingSpace, destinations);

    // Host names are unique but for LFO 1 FREQUENCY, which two entries share.
    std::map<std::string, std::set<int>> byHostName;
    for (int id : namedPanelIds (*t))
        byHostName[hostName (*t, id)].insert (id);
    // There are 136 named entries, and one name is shared by two of them, so 135 different names
    // remain.
    EXPECT_EQ (byHostName.size(), 135u);
    EXPECT_EQ (byHostName["LFO 1 FREQUENCY"], (std::set<int>{63, 73}));

    // Name characters count from 1, so n = 1 is entry 195 and n = 20 is entry 214. The category
    // follows at 215.
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ (t->shortName[194 + n], "Name Char " + juce::String (n));
    EXPECT_EQ (t->shortName[215], "Category");
}

// Splits the panel ids by group. Named entries must have a section, a box and a minimum; for the
// rest, every cell is compared with a fixed value.
TEST (PanelParameters, RangesBoxesAndVacantEntries)
{
    const auto t = makeFilledTable();
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
    {
        const auto i = (size_t)id;
        const auto g = t->group[i];
        if (g >= 1 && g <= 20)
        {
            // Groups 9, 18 and 19 lie inside the named range but have no entries.
            EXPECT_TRUE (g != 9 && g != 18 && g != 19) << id;
            EXPECT_TRUE (t->section[i] >= 0 && t->section[i] <= 20) << id;
            EXPECT_TRUE (t->width[i] > 0 && t->height[i] > 0 && t->x[i] >= 0 && t->y[i] >= 0) << id;
            // Entry 173 is the one named entry that does not start at 0. Its range is 30 to 250,
            // with the maximum checked further down.
            EXPECT_EQ (t->minValue[i], id == 173 ? 30 : 0) << id;
            continue;
        }
        // Name characters, the category and the vacant entries: no place, no control.
        EXPECT_TRUE (t->longName[i].isEmpty() && t->section[i] == 0 && t->x[i] == 0 && t->y[i] == 0 &&
                     t->width[i] == 0 && t->height[i] == 0 && t->controlType[i] == -1 && t->valueFormat[i] == 0)
            << id;
        // Three kinds of entry are left: name characters (195 to 214, range 32 to 126), the
        // category (215, range 0 to 127) and vacant ids, whose range is 0 to 0.
        const bool nameChar = id >= 195 && id <= 214;
        EXPECT_EQ (g, nameChar ? 100 : (id == 215 ? 101 : 0)) << id;
        EXPECT_EQ (t->minValue[i], nameChar ? 32 : 0) << id;
        EXPECT_EQ (t->maxValue[id], nameChar ? 126.0f : (id == 215 ? 127.0f : 0.0f)) << id;
        if (g == 0)
        {
            EXPECT_TRUE (t->shortName[id].isEmpty()) << id;
        }
    }

    EXPECT_EQ (t->maxValue[2], 1400.0f);
    EXPECT_EQ (t->maxValue[3], 1400.0f);
    EXPECT_EQ (t->maxValue[27], 1023.0f);
    EXPECT_EQ (t->maxValue[173], 250.0f);

    // Two pairs share one box; the group shows one of each at a time.
    const auto place = [&t] (size_t i) {
        return std::vector<int>{t->group[i], t->x[i], t->y[i], t->width[i], t->height[i]};
    };
    // The group is part of the comparison, so each pair must share its group as well as its
    // position and size.
    EXPECT_EQ (place (48), place (51));
    EXPECT_EQ (place (63), place (73));
}

// Every cell of a table set to a marker, so that a fill's reach shows.
void markEveryCell (ParameterTable& t)
{
    // Runs over the whole table and not just the ids a fill is meant to write, so a write outside
    // a fill's own range is noticed too.
    for (int id = 0; id < ParameterTable::size; ++id)
    {
        const auto i = (size_t)id;
        // The caption and the maximum go through set, unlike the other columns, which are assigned
        // directly. They are the two columns that updateEffectCaptions changes while other threads
        // may be reading.
        t.shortName.set (id, "marker");
        t.longName[i] = "marker";
        t.group[i] = t.section[i] = t.minValue[i] = t.x[i] = t.y[i] = t.width[i] = t.height[i] = 777;
        t.controlType[i] = t.valueFormat[i] = 777;
        t.maxValue.set (id, 777.0f);
    }
}

// True when the cells of an entry still hold the marker from markEveryCell. A single changed cell
// is enough for false. Passing false as the last argument ignores the caption, minimum and
// maximum, and asks only about the other nine cells.
bool isMarked (const ParameterTable& t, int id, bool shortNameMinMax = true)
{
    const auto i = (size_t)id;
    const bool rest = t.longName[i] == "marker" && t.group[i] == 777 && t.section[i] == 777 && t.x[i] == 777 &&
                      t.y[i] == 777 && t.width[i] == 777 && t.height[i] == 777 && t.controlType[i] == 777 &&
                      t.valueFormat[i] == 777;
    const bool named = t.shortName[id] == "marker" && t.minValue[i] == 777 && t.maxValue[id] == 777.0f;
    return rest && (named || !shortNameMinMax);
}

TEST (ParameterTableFills, EachFillWritesOnlyItsOwnCells)
{
    auto panel = std::make_unique<ParameterTable>();
    // The marking has to come before the fill. On a new table, a cell written with zero could not
    // be told from one that was never written.
    markEveryCell (*panel);
    initPanelParameters (*panel);
    // Checks both directions: every id up to lastPanel has been written somewhere, and beyond it
    // no cell has changed.
    for (int id = 0; id < ParameterTable::size; ++id)
        EXPECT_EQ (isMarked (*panel, id), id > ParameterId::lastPanel) << id;
    EXPECT_EQ (panel->maxValue[4], 0.0f) << "a vacant entry is written too";
    EXPECT_TRUE (panel->shortName[4].isEmpty());

    // A second table, so that cells written by the panel fill cannot be mistaken for the work of
    // the sequencer fill.
    auto sequencer = std::make_unique<ParameterTable>();
    markEveryCell (*sequencer);
    initSequencerParameters (*sequencer);
    for (int id = 0; id < ParameterTable::size; ++id)
    {
        const bool sequence = id >= ParameterId::firstSequencer && id <= ParameterId::lastSequencer;
        const bool plugin = id >= ParameterId::bank && id <= ParameterId::volume;
        EXPECT_EQ (isMarked (*sequencer, id), !sequence && !plugin) << id;
        if (plugin)
        {
            // Together with the check above, this says that something was written, and that it
            // lies within the caption, minimum and maximum.
            EXPECT_TRUE (isMarked (*sequencer, id, false)) << id << ": only the name and range are written";
        }
    }
}

TEST (ParameterTableFills, CellsNoFillWritesAreZero)
{
    const auto t = makeFilledTable();
    EXPECT_EQ (t->storedPageWidth, 1200);
    for (int id = 0; id < ParameterTable::size; ++id)
    {
        const auto i = (size_t)id;
        const bool plugin = id >= ParameterId::bank && id <= ParameterId::volume;
        // Ids up to lastSequencer belong to the two fills, and the plug-in entries are looked at
        // separately below. What remains is the gap between them and everything after the last
        // plug-in entry.
        if (id <= ParameterId::lastSequencer || plugin)
            continue;
        // The control type is 0 here, not the -1 that the fills write for an entry without a
        // control. Code that tests for -1 alone will not recognise an unused id.
        EXPECT_TRUE (t->shortName[id].isEmpty() && t->longName[i].isEmpty() && t->group[i] == 0 && t->section[i] == 0 &&
                     t->minValue[i] == 0 && t->maxValue[id] == 0.0f && t->x[i] == 0 && t->y[i] == 0 &&
                     t->width[i] == 0 && t->height[i] == 0 && t->controlType[i] == 0 && t->valueFormat[i] == 0)
            << id;
    }
    // The plug-in entries get a name and a range only.
    for (int id = ParameterId::bank; id <= ParameterId::volume; ++id)
        EXPECT_TRUE (t->longName[(size_t)id].isEmpty() && t->group[(size_t)id] == 0 && t->controlType[(size_t)id] == 0)
            << id;
}

TEST (SequencerParameters, NamesAndRanges)
{
    const auto t = makeFilledTable();
    struct Case
    {
        int id;
        const char* name;
        int min;
        float max;
    };
    // The ids follow from the layout. Rest flags take 5 x 8 ids from 233, tie flags 5 x 8 from
    // 273. From 313 on, each track has 64 notes and then 64 velocities, so the notes of track 5
    // start at 313 + 4 x 128 = 825 and its velocities end at 952.
    const Case cases[] = {
        {231, "Sequencer Length", 1, 64.0f},    {232, "eM_MainNull", 0, 1.0f},
        {233, "eM_Seq1RestFlags 1", 0, 255.0f}, {240, "eM_Seq1RestFlags 8", 0, 255.0f},
        {241, "eM_Seq2RestFlags 1", 0, 255.0f}, {272, "eM_Seq5RestFlags 8", 0, 255.0f},
        {273, "eM_Seq1TieFlags 1", 0, 255.0f},  {281, "eM_Seq2TieFlags 1", 0, 255.0f},
        {312, "eM_Seq5TieFlags 8", 0, 255.0f},  {313, "eM_Step1Note1_1", 0, 255.0f},
        {376, "eM_Step1Note1_64", 0, 255.0f},   {377, "eM_Step1Vel1_1", 0, 127.0f},
        {440, "eM_Step1Vel1_64", 0, 127.0f},    {441, "eM_StepNote2_1", 0, 255.0f},
        {505, "eM_StepVel2_1", 0, 127.0f},      {825, "eM_StepNote5_1", 0, 255.0f},
        {952, "eM_StepVel5_64", 0, 127.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (t->shortName[c.id], c.name) << c.id;
        EXPECT_EQ (t->minValue[(size_t)c.id], c.min) << c.id;
        EXPECT_EQ (t->maxValue[c.id], c.max) << c.id;
    }

    std::set<juce::String> names;
    std::map<std::string, int> families;
    for (int id = ParameterId::firstSequencer; id <= ParameterId::lastSequencer; ++id)
    {
        const auto i = (size_t)id;
        const auto& name = t->shortName[id];
        names.insert (name);
        // The families do not overlap: no sequencer name contains two of these words, so each name
        // is counted at most once.
        for (const char* family : {"RestFlags ", "TieFlags ", "Note", "Vel"})
            if (name.contains (family))
                ++families[family];
        // No control on the page, and the plain number as text.
        EXPECT_TRUE (t->longName[i].isEmpty() && t->group[i] == 0 && t->section[i] == 22 && t->x[i] == 0 &&
                     t->y[i] == 0 && t->width[i] == 0 && t->height[i] == 0 && t->controlType[i] == -1 &&
                     t->valueFormat[i] == 0)
            << id;
        EXPECT_EQ (t->minValue[i], id == 231 ? 1 : 0) << id;
        // The expected maximum is worked out from the name: 127 for a velocity, 255 for notes and
        // flags, with the length and eM_MainNull as the two exceptions.
        const float max = id == 231 ? 64.0f : (id == 232 ? 1.0f : (name.contains ("Vel") ? 127.0f : 255.0f));
        EXPECT_EQ (t->maxValue[id], max) << id;
    }
    // Ids 231 to 952 are 722 entries, so this number also proves that no name occurs twice. The
    // families below make up 720 of them; the length and eM_MainNull are the other two.
    EXPECT_EQ (names.size(), 722u);
    EXPECT_EQ (families,
               (std::map<std::string, int>{{"Note", 320}, {"RestFlags ", 40}, {"TieFlags ", 40}, {"Vel", 320}}));
}

TEST (SequencerParameters, PluginEntries)
{
    const auto t = makeFilledTable();
    struct Case
    {
        int id;
        const char* name;
        float max;
    };
    const Case cases[] = {
        {1000, "BANK", 15.0f},         {1001, "PROGRAM", 15.0f}, {1002, "SEQUENCER PLAY", 1.0f},
        {1003, "SEQUENCER REC", 1.0f}, {1004, "VOLUME", 127.0f},
    };
    for (const auto& c : cases)
    {
        // These entries have no long name, so hostName has to fall back to the caption.
        EXPECT_EQ (hostName (*t, c.id), c.name);
        EXPECT_TRUE (t->longName[(size_t)c.id].isEmpty());
        EXPECT_EQ (t->minValue[(size_t)c.id], 0);
        EXPECT_EQ (t->maxValue[c.id], c.max);
    }
}

// What may differ between effect types: the captions of entries 47, 48 and 49 and the maximum of
// 47. The maximum of 49 stays 255 and is therefore checked as a constant.
struct EffectState
{
    const char* depth;
    const char* time;
    const char* feedback;
    float depthMax;
};

void expectEffectState (const ParameterTable& t, const EffectState& e, const std::string& where)
{
    EXPECT_EQ (t.shortName[47], e.depth) << where;
    EXPECT_EQ (t.shortName[48], e.time) << where;
    EXPECT_EQ (t.shortName[49], e.feedback) << where;
    EXPECT_EQ (t.maxValue[47], e.depthMax) << where;
    EXPECT_EQ (t.maxValue[49], 255.0f) << where;
    // The host names never change.
    EXPECT_EQ (hostName (t, 47), "FX DEPTH/MIX") << where;
    EXPECT_EQ (hostName (t, 48), "FX TIME") << where;
    EXPECT_EQ (hostName (t, 49), "FX FBACK/MISC") << where;
}

TEST (EffectCaptions, FollowTheEffectTypeShown)
{
    auto t = makeFilledTable();
    // The fill is not the same as choosing type 0. The captions agree, but the depth maximum is
    // 127 after a fill and 255 after updateEffectCaptions (0).
    expectEffectState (*t, {"DEPTH/MIX", "TIME", "FBACK/MISC", 127.0f}, "as filled");

    const std::pair<int, EffectState> cases[] = {
        {0, {"DEPTH/MIX", "TIME", "FBACK/MISC", 255.0f}},
        {1, {"MIX", "DELAY TIME", "FEEDBACK", 127.0f}},
        {2, {"MIX", "DELAY TIME", "FEEDBACK", 127.0f}},
        {3, {"MIX", "TIME", "FEEDBACK", 127.0f}},
        {4, {"MIX", "TIME", "FEEDBACK", 127.0f}},
        {5, {"DEPTH", "RATE", "LPF CUTOFF", 127.0f}},
        {6, {"DEPTH", "RATE", "FEEDBACK", 127.0f}},
        {7, {"DEPTH", "RATE", "FEEDBACK", 127.0f}},
        {8, {"MIX", "FREQUENCY", "RESONANCE", 127.0f}},
        {9, {"LEVEL", "GAIN", "TONE", 127.0f}},
        {10, {"MIX", "FREQUENCY", "TRACK", 127.0f}},
        {11, {"DRIVE", "SPEED", "MIC DISTAN", 127.0f}},
        {12, {"WOW AMT", "WOW FREQ", "TAPE DRIVE", 127.0f}},
    };
    // One table is used for all types in turn, so every caption left over from the type before
    // must be replaced.
    for (const auto& [type, state] : cases)
    {
        t->updateEffectCaptions (type);
        expectEffectState (*t, state, "type " + std::to_string (type));
    }

    // A type without captions leaves the last one shown.
    t->updateEffectCaptions (0);
    // The type just past the last one, a large one and a negative one. Type 0 was set first
    // because its depth maximum of 255 is unique, so a switch to any other type would show.
    for (int type : {13, 255, -1})
    {
        t->updateEffectCaptions (type);
        expectEffectState (*t, {"DEPTH/MIX", "TIME", "FBACK/MISC", 255.0f}, "type " + std::to_string (type));
    }

    // Nothing else moves.
    const auto fresh = makeFilledTable();
    // Compares with an untouched table. Captions and maxima are the columns looked at, and the
    // three effect entries themselves are left out.
    for (int id = 0; id < ParameterTable::size; ++id)
        if (id < 47 || id > 49)
        {
            EXPECT_TRUE (t->shortName[id] == fresh->shortName[id] && t->maxValue[id] == fresh->maxValue[id]) << id;
        }

    // Filling again writes the panel's own captions and maxima.
    t->updateEffectCaptions (5);
    initPanelParameters (*t);
    expectEffectState (*t, {"DEPTH/MIX", "TIME", "FBACK/MISC", 127.0f}, "refilled");
}

TEST (EffectCaptions, ReadersOnOtherThreadsSeeWholeCaptions)
{
    // The editor rewrites the captions while a host reads names and
    // normalises on its own threads; every read must be one whole caption.
    auto t = makeFilledTable();
    // One set of possible captions for each of the entries 47, 48 and 49. They are complete before
    // the readers start and do not change afterwards, so the threads can share them without a
    // lock.
    std::set<juce::String> allowed[3];
    for (int type = 0; type < ParameterTable::numEffectTypes; ++type)
    {
        auto probe = makeFilledTable();
        probe->updateEffectCaptions (type);
        for (int k = 0; k < 3; ++k)
            allowed[k].insert (probe->shortName[47 + k]);
    }

    // The readers only count what went wrong. The test's one expectation runs on the main thread
    // after both have finished.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    const auto reader = [&]
    {
        while (!stop.load())
        {
            for (int k = 0; k < 3; ++k)
            {
                // Each caption is judged on its own. The writer may move on between two reads, so
                // the three need not belong to the same effect type. The copy makes sure that the
                // text looked up is the text that was read.
                const juce::String caption = t->shortName[47 + k];
                if (allowed[k].count (caption) == 0 || hostName (*t, 47 + k).rfind ("FX ", 0) != 0)
                    ++bad;
            }
            // Read once and then compared twice. With two reads, a change from 255 to 127 in
            // between would fail both comparisons although both values are valid.
            const auto depthMax = t->maxValue[47];
            if ((depthMax != 127.0f && depthMax != 255.0f) || t->maxValue[49] != 255.0f)
                ++bad;
        }
    };
    std::thread hostA (reader), hostB (reader);
    for (int round = 0; round < 2000; ++round)
        t->updateEffectCaptions (round % ParameterTable::numEffectTypes);
    // Must come before the joins: the readers loop until they see the flag, so joining first would
    // wait forever.
    stop = true;
    hostA.join();
    hostB.join();
    EXPECT_EQ (bad.load(), 0);
}
} // namespace
} // namespace parameter_table_tests
