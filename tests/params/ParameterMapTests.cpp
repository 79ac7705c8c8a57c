// The host parameter map and the NRPN maps.
#include "params/ParameterModel.h"

#include <gtest/gtest.h>
#include <set>

namespace parameter_map_tests
{
namespace
{
using namespace ParameterModel;

// Builds the parameter table and both pairs of maps by the same init functions for each test.
// Every map is indexed by the number it translates from: hostToParameter by host number,
// parameterToHost by id, and likewise for the NRPN pair.
struct Maps
{
    Maps()
    {
        initPanelParameters (table);
        initSequencerParameters (table);
        initHostParameterMap (hostToParameter, parameterToHost);
        initNrpnMap (nrpnOfParameter, parameterOfNrpn);
    }

    ParameterTable table;
    HostToParameter hostToParameter;
    ParameterToHost parameterToHost;
    NrpnOfParameter nrpnOfParameter;
    ParameterOfNrpn parameterOfNrpn;
};

// The tables live on the heap, so a test's stack holds just a pointer, and each test gets a fresh
// set.
std::unique_ptr<Maps> makeMaps()
{
    return std::make_unique<Maps>();
}

// Both ends of a range count: {4, 5} adds two ids and {28, 28} adds one. Overlapping ranges merge,
// since the result is a set.
std::set<int> idsIn (std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> ids;
    for (auto [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            ids.insert (id);
    return ids;
}

TEST (HostParameterMap, BijectionOntoTheVisibleIds)
{
    const auto m = makeMaps();
    std::set<int> seen;
    for (int h = 0; h < numHostParameters; ++h)
    {
        const int id = m->hostToParameter[(size_t)h];
        // insert reports false for an id already seen, so two host numbers for one parameter fail
        // here. The reverse lookup below then proves that the maps are inverses.
        EXPECT_TRUE (seen.insert (id).second) << "id " << id << " twice";
        ASSERT_LT (id, ParameterTable::size);
        EXPECT_EQ (m->parameterToHost[(size_t)id], h) << id;
        EXPECT_TRUE (isHostVisible (m->parameterToHost, id));
    }
    // The loop above shows that each host number has its own visible id. Equal counts then rule
    // out a visible id that no host number reaches.
    int visible = 0;
    for (int id = 0; id < ParameterTable::size; ++id)
        visible += isHostVisible (m->parameterToHost, id) ? 1 : 0;
    EXPECT_EQ (visible, numHostParameters);

    // 0 is BANK's host number, so it cannot mean "none".
    EXPECT_EQ (m->parameterToHost[1000], 0);
    EXPECT_TRUE (isHostVisible (m->parameterToHost, 1000));
    // Ids outside the table must be answered with false rather than used as an index.
    for (int id : {-1, -70000, ParameterTable::size, 70000})
        EXPECT_FALSE (isHostVisible (m->parameterToHost, id)) << id;
}

TEST (HostParameterMap, TheIdsWithoutAHostNumber)
{
    const auto m = makeMaps();
    std::set<int> hidden;
    for (int id = 0; id <= ParameterId::lastSequencer; ++id)
        if (!isHostVisible (m->parameterToHost, id))
            hidden.insert (id);
    const auto expected =
        idsIn ({{4, 5},     {13, 18},   {28, 28},   {32, 33},   {38, 42},   {52, 53},   {55, 55},  {61, 62},
                {74, 74},   {79, 82},   {85, 85},   {88, 88},   {91, 91},   {94, 94},   {97, 97},  {101, 106},
                {108, 108}, {141, 156}, {176, 176}, {180, 180}, {183, 217}, {224, 227}, {232, 232}});
    // This checks the list of ranges itself: a mistyped or overlapping range would change the
    // count. With 952 as the last sequence id, 953 - 96 visible ids and the five from 1000 make
    // 862 host numbers, 0 to 861.
    EXPECT_EQ (expected.size(), 96u);
    EXPECT_EQ (hidden, expected);

    // Past the sequence only 1000 to 1004 are visible; the ids between and after them must stay
    // hidden.
    for (int id = ParameterId::lastSequencer + 1; id < ParameterTable::size; ++id)
        EXPECT_EQ (isHostVisible (m->parameterToHost, id), id >= 1000 && id <= 1004) << id;
}

TEST (HostParameterMap, VisibleIdsFollowTheTable)
{
    // A panel entry is a host parameter when it has a name and is not part
    // of the program name or category; the sequence is, but for byte 232.
    const auto m = makeMaps();
    const auto& t = m->table;
    for (int id = 0; id <= ParameterId::lastSequencer; ++id)
    {
        // Either name is enough to make an entry count as named, so both have to be empty for it
        // to be hidden on that ground.
        const bool named = t.shortName[id].isNotEmpty() || t.longName[(size_t)id].isNotEmpty();
        const bool nameOrCategory = t.group[(size_t)id] == 100 || t.group[(size_t)id] == 101;
        // The condition is compared as a whole, so an id fails both when it is wrongly hidden and
        // when it is wrongly visible.
        EXPECT_EQ (isHostVisible (m->parameterToHost, id), named && !nameOrCategory && id != 232) << id;
        // No host normalises by a maximum of 0.
        if (isHostVisible (m->parameterToHost, id))
        {
            EXPECT_GT (t.maxValue[id], 0.0f) << id;
        }
    }
}

TEST (HostParameterMap, Anchors)
{
    const auto m = makeMaps();
    // Each pair is a host number and its id. Host numbers identify parameters to the host, so
    // inserting or reordering entries would shift the later ones and show up here.
    const std::pair<int, int> anchors[] = {
        {0, 1000},  {1, 1001},  {2, 1004},  {3, 34},    {4, 1002},  {5, 1003},  {6, 218},   {9, 23},
        {33, 0},    {46, 100},  {47, 107},  {77, 221},  {126, 35},  {133, 230}, {134, 21},  {135, 22},
        {136, 231}, {137, 233}, {216, 312}, {217, 313}, {218, 377}, {225, 825}, {226, 889}, {227, 314},
        {855, 888}, {856, 952}, {857, 77},  {858, 78},  {859, 181}, {860, 182}, {861, 73},
    };
    for (auto [h, id] : anchors)
        EXPECT_EQ (m->hostToParameter[(size_t)h], id) << "host " << h;

    // The sixteen modulation slots: source, amount, destination of each in turn.
    for (int k = 0; k < 16; ++k)
    {
        // Slot 0 has host numbers 78, 79 and 80 for ids 109, 125 and 157; slot 15 has 123, 124 and
        // 125 for ids 124, 140 and 172. The ids lie in three blocks, while the host numbers
        // interleave them.
        EXPECT_EQ (m->hostToParameter[(size_t)(78 + 3 * k)], 109 + k);
        EXPECT_EQ (m->hostToParameter[(size_t)(79 + 3 * k)], 125 + k);
        EXPECT_EQ (m->hostToParameter[(size_t)(80 + 3 * k)], 157 + k);
    }

    // The sequence runs step by step: notes and velocities of tracks 1-5, then the next step.
    int previous = 216; // the flag bytes end there
    // Ids are grouped by track, 64 notes then 64 velocities, but host numbers go by step. Step 0
    // of the first track has 217 and 218 (ids 313 and 377), and its step 1 comes ten numbers
    // later, at 227. The total is 216 + 64 * 5 * 2 = 856.
    for (int step = 0; step < 64; ++step)
        for (int track = 0; track < 5; ++track)
        {
            const int note = 313 + 128 * track + step;
            EXPECT_EQ (m->parameterToHost[(size_t)note], previous + 1) << note;
            EXPECT_EQ (m->parameterToHost[(size_t)(note + 64)], previous + 2) << note;
            previous += 2;
        }
    EXPECT_EQ (previous, 856);
}

TEST (NrpnMap, ForwardNumbers)
{
    const auto m = makeMaps();
    const auto& fwd = m->nrpnOfParameter;
    // Pairs of id and number, -1 meaning none. From 233 to 696 the sequence anchors fit id - 60,
    // from 697 to 824 id - 130 and from 825 on id - 188. Blocks therefore overlap: 627 and 697
    // both send 567, and 824 and 882 both send 694.
    const std::pair<int, int> anchors[] = {
        {0, 8},     {1, 13},    {173, 0},   {17, 5},    {18, 4},    {19, -1},   {20, -1},     {73, -1},     {63, 61},
        {4, -1},    {5, -1},    {28, -1},   {181, 125}, {230, 170}, {231, 171}, {232, -1},    {233, 173},   {272, 212},
        {273, 213}, {312, 252}, {313, 253}, {626, 566}, {627, 567}, {696, 636}, {697, 567},   {766, 636},   {824, 694},
        {825, 637}, {882, 694}, {952, 764}, {953, -1},  {1000, -1}, {1001, -1}, {1002, 4198}, {1003, 4199},
    };
    for (auto [id, n] : anchors)
        EXPECT_EQ (fwd[(size_t)id], n) << "id " << id;
    // 4198 and 4199 travel as 32/102 and 32/103 on controllers 99 and 98.
    EXPECT_EQ (std::make_pair (fwd[1002] / 128, fwd[1002] % 128), std::make_pair (32, 102));
    // A number splits into two 7-bit halves: 4199 = 32 * 128 + 103.
    EXPECT_EQ (std::make_pair (fwd[1003] / 128, fwd[1003] % 128), std::make_pair (32, 103));

    // Panel numbers are 0-170, none twice; exactly the named entries but
    // GLIDE MODE, GLIDE and the second LFO 1 FREQUENCY have one, plus 17 and 18.
    std::set<int> numbers;
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
    {
        const int n = fwd[(size_t)id];
        // Groups 1 to 20 stand for the named panel entries here. Ids 17 and 18 are added by hand
        // because they have numbers without being counted as named.
        const bool named = m->table.group[(size_t)id] >= 1 && m->table.group[(size_t)id] <= 20;
        const bool expectNumber = (named && id != 19 && id != 20 && id != 73) || id == 17 || id == 18;
        EXPECT_EQ (n >= 0, expectNumber) << id;
        if (n >= 0)
        {
            EXPECT_LE (n, 170) << id;
            EXPECT_TRUE (numbers.insert (n).second) << "number " << n << " twice";
        }
    }
    // Of the 171 numbers from 0 to 170, 36 are unused: 30, 65, 72 and 129 to 161, the same gaps
    // that the reverse test lists.
    EXPECT_EQ (numbers.size(), 135u);
    for (int id = 953; id <= 1001; ++id)
        EXPECT_EQ (fwd[(size_t)id], -1) << id;
}

TEST (NrpnMap, ReverseNumbers)
{
    const auto m = makeMaps();
    const auto& rev = m->parameterOfNrpn;
    const auto& fwd = m->nrpnOfParameter;

    EXPECT_EQ (rev[0], 173);
    EXPECT_EQ (rev[8], 0);
    // Id 0 is a real parameter, so an unused entry has to hold none. An entry left at zero would
    // send a stray number to id 0, and the count would exceed one.
    EXPECT_EQ (std::count (rev.begin(), rev.end(), 0), 1) << "only number 8 names id 0";
    EXPECT_EQ (rev[4], 18);
    EXPECT_EQ (rev[5], 17);

    // Numbers sent by two ids lead to the later one.
    EXPECT_EQ (rev[600], 730);
    // 660 - 60 and 730 - 130 both give 600, so the reverse map can keep only one of the two.
    EXPECT_EQ (fwd[660], 600);
    EXPECT_EQ (fwd[730], 600);
    // The two loops cover the whole overlap: 567 leads to 697 and not 627, and 637 leads to 825
    // and not 767.
    for (int n = 567; n <= 636; ++n)
        EXPECT_EQ (rev[(size_t)n], n + 130) << n;
    for (int n = 637; n <= 694; ++n)
        EXPECT_EQ (rev[(size_t)n], n + 188) << n;
    // These ids send a number but cannot be reached by it: the first 70 give way to 697-766, the
    // other 58 to 825-882.
    const auto unreachable = idsIn ({{627, 696}, {767, 824}});
    for (auto id : rev)
        EXPECT_EQ (unreachable.count (id), 0u) << id;

    // Every other number leads back to an id that sends it; these lead nowhere.
    const auto nowhere = idsIn ({{30, 30}, {65, 65}, {72, 72}, {129, 161}, {172, 172}, {765, 999}});
    // The sum is 3 single numbers, 33 from 129 to 161, then 172, then 235 from 765 to 999.
    EXPECT_EQ (nowhere.size(), 272u);
    for (int n = 0; n < numNrpnNumbers; ++n)
    {
        const int id = rev[(size_t)n];
        EXPECT_EQ (id == none, nowhere.count (n) == 1) << n;
        if (id != none)
        {
            // Only this direction holds throughout. Going from an id to its number and back may
            // end at a different id where two share a number.
            EXPECT_EQ (fwd[(size_t)id], n) << n;
        }
    }
}
} // namespace
} // namespace parameter_map_tests
