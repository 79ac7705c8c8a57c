/*
 * Holds the fixed description of the front panel and copies it into the ParameterTable. Each row
 * of panelParameters carries one id's captions, range, box and control, which initPanelParameters
 * spreads over the table's columns after first blanking ids 0 to 230. The NRPN column is not
 * copied: initNrpnMap reads it straight from the rows, where -1 means no number. The name
 * characters and the category have no row and are filled by code at the end. The fill must run
 * before readers start, since the names and the integer columns are plain memory without a lock.
 */
#include "params/PanelParameters.h"

#include "params/ParameterModel.h"

namespace ParameterModel
{
// clang-format off
const std::array<PanelParameter, numPanelParameters> panelParameters { {
//     id  shortName        longName              grp sec min   max    x    y    w    h type  fmt  nrpn
    {   0, "OCTAVE",        "OSC 1 OCTAVE",         1,  2,  0,    4,  24,   1,  82,  90,   9, 223,   8 },
    {   1, "OCTAVE",        "OSC 2 OCTAVE",         1,  3,  0,    4,  24,  86,  82,  90,   9, 223,  13 },
    {   2, "PITCH",         "OSC 1 PITCH",          1,  2,  0, 1400, 119,  27,  78,  68,   3, 224,   9 },
    {   3, "PITCH",         "OSC 2 PITCH",          1,  3,  0, 1400, 119, 112,  78,  68,   3, 224,  14 },
    {   6, "SHAPE",         "OSC 1 SHAPE",          1,  2,  0,  255, 239,  27,  78,  68,   3,  21,  10 },
    {   7, "SHAPE",         "OSC 2 SHAPE",          1,  3,  0,  255, 239, 112,  78,  68,   3,  21,  15 },
    {   8, "GLIDE 1",       "OSC 1 GLIDE RATE",    16,  4,  0,  127,  25,  27,  65,  68,   3,   0,   2 },
    {   9, "GLIDE 2",       "OSC 2 GLIDE RATE",    16,  4,  0,  127, 117,  27,  65,  68,   3,   0,   3 },
    {  10, "KEY FOLLOW",    "OSC 1 KEY FOLLOW",     1,  2,  0,    1, 312,  18,  84,  30, 101,  12,   7 },
    {  11, "KEY FOLLOW",    "OSC 2 KEY FOLLOW",     1,  3,  0,    1, 312, 103,  84,  30, 101,  12,  12 },
    {  12, "SYNC 2->1",     "OSC SYNC 2->1",        1,  2,  0,    1, 185,  77,  66,  46, 101,  12,   6 },
    {  19, "GLIDE MODE",    "",                    16,  4,  0,    3, 110, 141,  74,  36,   0,   9,  -1 },
    {  20, "GLIDE",         "GLIDE ON",            16,  4,  0,    1,  25, 142,  65,  38, 101,  12,  -1 },
    {  21, "P.B. RANGE",    "P.B. RANGE UP",       20, 18,  0,   12, 620,  14,  90,  38,   0, 161,  75 },
    {  22, "",              "P.B. RANGE DOWN",     20, 18,  0,   24, 620,  56,  90,  38,   0,  16,  76 },
    {  23, "OSC 1",         "OSC 1 LEVEL",          2,  1,  0,  127,  15,  27,  72,  68,   3,   0,  36 },
    {  24, "OSC 2",         "OSC 2 LEVEL",          2,  1,  0,  127,  15, 112,  72,  68,   3,   0,  37 },
    {  25, "OSC 1 SUB",     "OSC 1 SUB LEVEL",      2,  1,  0,  127, 108,  27,  72,  68,   3,   0,  38 },
    {  26, "NOISE",         "",                     2,  1,  0,  127, 108, 112,  72,  68,   3,   0,  39 },
    {  27, "CUTOFF",        "",                     4,  5,  0, 1023, 108,  29, 116, 150,   3,   0,  29 },
    {  29, "RESONANCE",     "",                     4,  5,  0,  255,  11,  27,  80,  68,   3,   0,  31 },
    {  30, "DRIVE",         "",                     4,  5,  0,  127,  11, 112,  80,  68,   3,   0,  32 },
    {  31, "KEY>LPF FREQ",  "",                     3,  5,  0,  127, 156, 117,  80,  68,   3,   0,  33 },
    {  34, "PROGRAM VOL",   "",                     3,  1,  0,  127,  50, 117,  80,  68,   3,   0,   1 },
    {  35, "UNISON",        "UNISON ON",           17, 15,  0,    1,  25, 142,  80,  38, 101,  12,  56 },
    {  36, "VOICES",        "UNISON VOICES",       17, 15,  0,    5, 109,  27,  80,  65,   3, 191,  57 },
    {  37, "DETUNE",        "UNISON DETUNE",       17, 15,  0,    7,  16,  27,  80,  65,   3,   0,  58 },
    {  43, "VINTAGE",       "",                     5,  9,  0,  127,  15, 304,  65,  68,   3,   0,  34 },
    {  44, "OVERDRIVE",     "",                     5, 10,  0,  127,  15, 117,  66,  68,   3,   0,  35 },
    {  45, "ON",            "FX ON",               10, 11,  0,    1,  14,  45,  40,  55, 101,  12,  16 },
    {  46, "TYPE",          "FX TYPE",             10, 11,  0,   12,  62,  47,  80,  55,   0, 400,  17 },
    {  47, "DEPTH/MIX",     "FX DEPTH/MIX",        10, 11,  0,  127, 233,  33,  80,  68,   3,   0,  19 },
    {  48, "TIME",          "FX TIME",             10, 11,  0,  255, 148,  33,  80,  68,   3,   0,  18 },
    {  49, "FBACK/MISC",    "FX FBACK/MISC",       10, 11,  0,  255, 318,  33,  80,  68,   3,   0,  20 },
    {  50, "SYNC",          "FX SYNC",             10, 11,  0,    1, 401,  45,  80,  55, 101,  12,  21 },
    {  51, "SYNC RATE",     "FX SYNC RATE",        10, 11,  0,   10, 148,  33,  80,  68,   3,   0,  22 },
    {  54, "ON",            "REVERB ON",           11, 12,  0,    1,  14,  32,  40,  55, 101,  12,  23 },
    {  56, "MIX",           "REVERB MIX",          11, 12,  0,  127,  64,  20,  80,  68,   3,   0,  24 },
    {  57, "SIZE",          "REVERB SIZE",         11, 12,  0,  255, 148,  20,  80,  68,   3,   0,  25 },
    {  58, "PREDELAY",      "REVERB PREDELAY",     11, 12,  0,  255, 233,  20,  80,  68,   3,   0,  26 },
    {  59, "DECAY",         "REVERB DECAY",        11, 12,  0,  255, 318,  20,  80,  68,   3,   0,  27 },
    {  60, "TONE",          "REVERB TONE",         11, 12,  0,  255, 401,  20,  80,  68,   3,   0,  28 },
    {  63, "FREQUENCY",     "LFO 1 FREQUENCY",     12, 13,  0,  255,  54,  33,  72,  68,   3,   0,  61 },
    {  64, "FREQUENCY",     "LFO 2 FREQUENCY",     12, 14,  0,  255, 370,  33,  72,  68,   3,   0,  68 },
    {  65, "AMOUNT",        "LFO 1 AMOUNT",        12, 13,  0,  254, 139,  33,  72,  68,   3,  21,  62 },
    {  66, "AMOUNT",        "LFO 2 AMOUNT",        12, 14,  0,  254, 454,  33,  72,  68,   3,  21,  69 },
    {  67, "SHAPE",         "LFO 1 SHAPE",         12, 13,  0,    4,  12,  20,  40, 100,  40,  11,  63 },
    {  68, "SHAPE",         "LFO 2 SHAPE",         12, 14,  0,    4, 328,  20,  40, 100,  40,  11,  70 },
    {  69, "CLK SYNC",      "LFO 1 CLOCK SYNC",    12, 13,  0,    1,  74, 147,  60,  51, 101,  12,  64 },
    {  70, "CLK SYNC",      "LFO 2 CLOCK SYNC",    12, 14,  0,    1, 390, 147,  60,  51, 101,  12,  71 },
    {  71, "DESTINATION",   "LFO 1 DESTINATION",   12, 13,  0,   55, 170, 147,  90,  38,   0,   7,  67 },
    {  72, "DESTINATION",   "LFO 2 DESTINATION",   12, 14,  0,   55, 486, 147,  90,  38,   0,   7,  74 },
    {  73, "FREQUENCY",     "LFO 1 FREQUENCY",     12, 13,  0,   14,  54,  33,  72,  68,   3,  10,  -1 },
    {  75, "RESET",         "LFO 1 RESET",         12, 13,  0,    1,  14, 147,  60,  51, 101,  12,  66 },
    {  76, "RESET",         "LFO 2 RESET",         12, 14,  0,    1, 330, 147,  60,  51, 101,  12,  73 },
    {  77, "SLEW",          "LFO 1 SLEW",          12, 13,  0,  127, 224,  33,  72,  68,   3, 477, 127 },
    {  78, "SLEW",          "LFO 2 SLEW",          12, 14,  0,  127, 539,  33,  72,  68,   3, 477, 128 },
    {  83, "AMOUNT",        "ENV 1 AMOUNT",         7,  7,  0,  255, 380,  27,  65,  65,   3,  21,  46 },
    {  84, "AMOUNT",        "ENV 2 AMOUNT",         8,  8,  0,  127, 380,  17,  65,  65,   3,   0,  53 },
    {  86, "VELOCITY",      "ENV 1 VELOCITY",       7,  7,  0,    1, 441,  42,  80,  52, 101,   0,  47 },
    {  87, "VELOCITY",      "ENV 2 VELOCITY",       8,  8,  0,    1, 441,  32,  80,  52, 101,   0,  54 },
    {  89, "ATTACK",        "ENV 1 ATTACK",         7,  7,  0,  127,  11,  27,  65,  65,   3,   0,  42 },
    {  90, "ATTACK",        "ENV 2 ATTACK",         8,  8,  0,  127,  11,  17,  65,  65,   3,   0,  49 },
    {  92, "DECAY",         "ENV 1 DECAY",          7,  7,  0,  127, 104,  27,  65,  65,   3,   0,  43 },
    {  93, "DECAY",         "ENV 2 DECAY",          8,  8,  0,  127, 104,  17,  65,  65,   3,   0,  50 },
    {  95, "SUSTAIN",       "ENV 1 SUSTAIN",        7,  7,  0,  127, 196,  27,  65,  65,   3,   0,  44 },
    {  96, "SUSTAIN",       "ENV 2 SUSTAIN",        8,  8,  0,  127, 196,  17,  65,  65,   3,   0,  51 },
    {  98, "RELEASE",       "ENV 1 RELEASE",        7,  7,  0,  127, 288,  27,  65,  65,   3,   0,  45 },
    {  99, "RELEASE",       "ENV 2 RELEASE",        8,  8,  0,  127, 288,  17,  65,  65,   3,   0,  52 },
    { 100, "",              "ENV AUX DESTINATION",  6,  7,  0,   54,   8,  66,  80,  20,   0,   7,  40 },
    { 107, "ENV ROUTING",   "",                     6,  6,  0,    2,  12,  22,  76, 180,  51,   7,  55 },
    { 109, "SOURCE",        "MOD 1 SOURCE",        13, 17,  0,   19,  10,  38, 100,  38,   0,  17,  77 },
    { 110, "SOURCE",        "MOD 2 SOURCE",        13, 17,  0,   19, 144,  38, 100,  38,   0,  17,  78 },
    { 111, "SOURCE",        "MOD 3 SOURCE",        13, 17,  0,   19, 278,  38, 100,  38,   0,  17,  79 },
    { 112, "SOURCE",        "MOD 4 SOURCE",        13, 17,  0,   19, 412,  38, 100,  38,   0,  17,  80 },
    { 113, "SOURCE",        "MOD 5 SOURCE",        13, 17,  0,   19, 546,  38, 100,  38,   0,  17,  81 },
    { 114, "SOURCE",        "MOD 6 SOURCE",        13, 17,  0,   19, 680,  38, 100,  38,   0,  17,  82 },
    { 115, "SOURCE",        "MOD 7 SOURCE",        13, 17,  0,   19, 814,  38, 100,  38,   0,  17,  83 },
    { 116, "SOURCE",        "MOD 8 SOURCE",        13, 17,  0,   19, 948,  38, 100,  38,   0,  17,  84 },
    { 117, "SOURCE",        "MOD 9 SOURCE",        13, 17,  0,   19,  10, 238, 100,  38,   0,  17,  85 },
    { 118, "SOURCE",        "MOD 10 SOURCE",       13, 17,  0,   19, 144, 238, 100,  38,   0,  17,  86 },
    { 119, "SOURCE",        "MOD 11 SOURCE",       13, 17,  0,   19, 278, 238, 100,  38,   0,  17,  87 },
    { 120, "SOURCE",        "MOD 12 SOURCE",       13, 17,  0,   19, 412, 238, 100,  38,   0,  17,  88 },
    { 121, "SOURCE",        "MOD 13 SOURCE",       13, 17,  0,   19, 546, 238, 100,  38,   0,  17,  89 },
    { 122, "SOURCE",        "MOD 14 SOURCE",       13, 17,  0,   19, 680, 238, 100,  38,   0,  17,  90 },
    { 123, "SOURCE",        "MOD 15 SOURCE",       13, 17,  0,   19, 814, 238, 100,  38,   0,  17,  91 },
    { 124, "SOURCE",        "MOD 16 SOURCE",       13, 17,  0,   19, 948, 238, 100,  38,   0,  17,  92 },
    { 125, "AMOUNT",        "MOD 1 AMOUNT",        13, 17,  0,  254,  30,  80,  63,  65,   3,  21,  93 },
    { 126, "AMOUNT",        "MOD 2 AMOUNT",        13, 17,  0,  254, 164,  80,  63,  65,   3,  21,  94 },
    { 127, "AMOUNT",        "MOD 3 AMOUNT",        13, 17,  0,  254, 298,  80,  63,  65,   3,  21,  95 },
    { 128, "AMOUNT",        "MOD 4 AMOUNT",        13, 17,  0,  254, 432,  80,  63,  65,   3,  21,  96 },
    { 129, "AMOUNT",        "MOD 5 AMOUNT",        13, 17,  0,  254, 566,  80,  63,  65,   3,  21,  97 },
    { 130, "AMOUNT",        "MOD 6 AMOUNT",        13, 17,  0,  254, 700,  80,  63,  65,   3,  21,  98 },
    { 131, "AMOUNT",        "MOD 7 AMOUNT",        13, 17,  0,  254, 834,  80,  63,  65,   3,  21,  99 },
    { 132, "AMOUNT",        "MOD 8 AMOUNT",        13, 17,  0,  254, 968,  80,  63,  65,   3,  21, 100 },
    { 133, "AMOUNT",        "MOD 9 AMOUNT",        13, 17,  0,  254,  30, 280,  63,  65,   3,  21, 101 },
    { 134, "AMOUNT",        "MOD 10 AMOUNT",       13, 17,  0,  254, 164, 280,  63,  65,   3,  21, 102 },
    { 135, "AMOUNT",        "MOD 11 AMOUNT",       13, 17,  0,  254, 298, 280,  63,  65,   3,  21, 103 },
    { 136, "AMOUNT",        "MOD 12 AMOUNT",       13, 17,  0,  254, 432, 280,  63,  65,   3,  21, 104 },
    { 137, "AMOUNT",        "MOD 13 AMOUNT",       13, 17,  0,  254, 566, 280,  63,  65,   3,  21, 105 },
    { 138, "AMOUNT",        "MOD 14 AMOUNT",       13, 17,  0,  254, 700, 280,  63,  65,   3,  21, 106 },
    { 139, "AMOUNT",        "MOD 15 AMOUNT",       13, 17,  0,  254, 834, 280,  63,  65,   3,  21, 107 },
    { 140, "AMOUNT",        "MOD 16 AMOUNT",       13, 17,  0,  254, 968, 280,  63,  65,   3,  21, 108 },
    { 157, " DESTINATION",  "MOD 1 DESTINATION",   13, 17,  0,   54,  10, 150, 100,  38,   0,   7, 109 },
    { 158, " DESTINATION",  "MOD 2 DESTINATION",   13, 17,  0,   54, 144, 150, 100,  38,   0,   7, 110 },
    { 159, " DESTINATION",  "MOD 3 DESTINATION",   13, 17,  0,   54, 278, 150, 100,  38,   0,   7, 111 },
    { 160, " DESTINATION",  "MOD 4 DESTINATION",   13, 17,  0,   54, 412, 150, 100,  38,   0,   7, 112 },
    { 161, " DESTINATION",  "MOD 5 DESTINATION",   13, 17,  0,   54, 546, 150, 100,  38,   0,   7, 113 },
    { 162, " DESTINATION",  "MOD 6 DESTINATION",   13, 17,  0,   54, 680, 150, 100,  38,   0,   7, 114 },
    { 163, " DESTINATION",  "MOD 7 DESTINATION",   13, 17,  0,   54, 814, 150, 100,  38,   0,   7, 115 },
    { 164, " DESTINATION",  "MOD 8 DESTINATION",   13, 17,  0,   54, 948, 150, 100,  38,   0,   7, 116 },
    { 165, " DESTINATION",  "MOD 9 DESTINATION",   13, 17,  0,   54,  10, 350, 100,  38,   0,   7, 117 },
    { 166, " DESTINATION",  "MOD 10 DESTINATION",  13, 17,  0,   54, 144, 350, 100,  38,   0,   7, 118 },
    { 167, " DESTINATION",  "MOD 11 DESTINATION",  13, 17,  0,   54, 278, 350, 100,  38,   0,   7, 119 },
    { 168, " DESTINATION",  "MOD 12 DESTINATION",  13, 17,  0,   54, 412, 350, 100,  38,   0,   7, 120 },
    { 169, " DESTINATION",  "MOD 13 DESTINATION",  13, 17,  0,   54, 546, 350, 100,  38,   0,   7, 121 },
    { 170, " DESTINATION",  "MOD 14 DESTINATION",  13, 17,  0,   54, 680, 350, 100,  38,   0,   7, 122 },
    { 171, " DESTINATION",  "MOD 15 DESTINATION",  13, 17,  0,   54, 814, 350, 100,  38,   0,   7, 123 },
    { 172, " DESTINATION",  "MOD 16 DESTINATION",  13, 17,  0,   54, 948, 350, 100,  38,   0,   7, 124 },
    { 173, "BPM",           "TEMPO BPM",           14, 19, 30,  250,   3,  33,  80,  68,   3,   6,   0 },
    { 174, "KEY MODE",      "UNISON KEY MODE",     17, 15,  0,    2, 109, 100,  80,  36,   0,  19,  59 },
    { 175, "ENV RETRIG",    "UNISON ENV RETRIG",   17, 15,  0,    1, 109, 142,  80,  36, 101,   0,  60 },
    { 177, "FM 2->1",       "FM 2->1 ON",           2,  1,  0,    1,  71,  77,  50,  46, 101,  12,  11 },
    { 178, "DELAY",         "ENV 1 DELAY",          7,  7,  0,  127, 731,  27,  65,  65,   3,   0,  41 },
    { 179, "DELAY",         "ENV 2 DELAY",          8,  8,  0,  127, 731,  17,  65,  65,   3,   0,  48 },
    { 181, "ENV REPEAT",    "ENVELOPE REPEAT",     20, 18,  0,    3, 720,  14,  90,  38,   0, 478, 125 },
    { 182, "FILTER BYPASS", "OSC 2 FILTER BYPASS",  1,  0,  0,    1, 312, 142,  84,  30, 101,  12, 126 },
    { 218, "ON",            "ARP ON",              15, 20,  0,    1,  16,  37,  54,  44, 101,  12, 162 },
    { 219, "MODE",          "ARP MODE",            15, 20,  0,    4,  12, 148,  56,  43,   0,   2, 163 },
    { 220, "OCTAVE",        "ARP OCTAVE",          15, 20,  0,    2,  76,  27, 100,  80,  33,   3, 164 },
    { 221, "REPEAT",        "ARP REPEAT",          15, 20,  0,    3,  76, 111, 100,  80,  33,   4, 165 },
    { 222, "CLK DIVIDE",    "CLOCK DIVIDE",        14, 19,  0,    7,  85,  33,  80,  68,   3,   5, 166 },
    { 223, "RELATCH",       "ARP RELATCH",         15, 20,  0,    1,  16,  89,  54,  44, 101,  12, 167 },
    { 228, "-1 OCT",        "KEY -1 OCT ON",       20, 16,  0,    1, 462,  14,  70,  46, 101,   0, 168 },
    { 229, "SPLIT NOTE",    "KEY SPLIT NOTE",      20, 16,  0,  127, 540,  14,  70,  48,   0,  13, 169 },
    { 230, "-2 OCT",        "KEY -2 OCT ON",       20, 16,  0,    1, 392,  14,  70,  46, 101,   0, 170 },
} };
// clang-format on

namespace
{
// Lies above the page groups 1 to 20, so it cannot be mistaken for the group of a panel row.
constexpr int nameCharacterGroup = 100;
// 32 is the space, the first printable ASCII character, so the range admits a blank but no lower
// control code. An int, because the minValue column holds ints.
constexpr int nameCharacterMin = 32;
// 126 is the tilde, the last printable ASCII character; 127 is a control code and stays outside. A
// float, because MaximumColumn stores floats.
constexpr float nameCharacterMax = 126.0f;
// Differs from nameCharacterGroup, so the group alone tells the category from the 20 name
// characters.
constexpr int categoryGroup = 101;
// The category's range is 0 to 127; its lower end comes from writeVacant, as no minimum is set for
// it later.
constexpr float categoryMax = 127.0f;
// 0 cannot mean "no control", because rows such as GLIDE MODE and FX TYPE use control type 0.
constexpr int noControl = -1;

// Puts all twelve columns of one id into the state of an entry without a parameter. A fresh table
// is not in that state already, since its controlType cells start at 0, which is a real control
// type. The id is used as an index without a check, so it must lie in 0 to 1199.
void writeVacant (ParameterTable& t, int id)
{
    // For ids 47 to 49 this call also drops an effect type chosen earlier, so all three read their
    // written captions again.
    t.shortName.set (id, {});
    t.longName[(size_t)id] = {};
    t.group[(size_t)id] = 0;
    t.section[(size_t)id] = 0;
    t.minValue[(size_t)id] = 0;
    // Minimum and maximum are both 0, so a vacant id has an empty range. As the maximum is also
    // the divisor of host normalisation, code that normalises has to leave such ids out.
    t.maxValue.set (id, 0.0f);
    t.x[(size_t)id] = 0;
    t.y[(size_t)id] = 0;
    t.width[(size_t)id] = 0;
    t.height[(size_t)id] = 0;
    // Not 0 like the cells above: that would name a real control type, with a box of no size.
    t.controlType[(size_t)id] = noControl;
    t.valueFormat[(size_t)id] = ValueFormatCode::number;
}
} // namespace

// Builds ids 0 to 230 in layers, where a later layer overwrites an earlier one: blank rows, the
// 136 panel rows, the name characters, the category. That makes 157 described ids and leaves 74
// vacant. Running it again gives the same rows and puts 47 to 49 back on their written captions.
// storedPageWidth is left alone.
void initPanelParameters (ParameterTable& t)
{
    // Has to come first, because it would wipe whatever the later steps wrote. Ids without a row
    // keep this state, for example 4, 5 and 28, the high bytes of the values at 2, 3 and 27. Ids
    // 17 and 18 stay vacant here too, although initNrpnMap gives them numbers.
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
        writeVacant (t, id);

    // The id in the row decides its place, so the order of rows does not matter here, but with a
    // repeated id the later row would win. numPanelParameters has to match the rows: with one row
    // too few the last element is zero-filled, and its id 0 would overwrite OSC 1 OCTAVE; one too
    // many does not compile.
    for (const auto& p : panelParameters)
    {
        // The plain arrays take a size_t index, while the two column classes take the int id,
        // hence both forms below. Neither checks the bound; row ids end at 230, well inside the
        // 1200 cells.
        const auto i = (size_t)p.id;
        // For 47 to 49 this is the written caption, used until updateEffectCaptions picks a type.
        // It can be empty: id 22 has only its long name, P.B. RANGE DOWN.
        t.shortName.set (p.id, p.shortName);
        // Where this is empty, as for NOISE or CUTOFF, the host's name is shortName. It also tells
        // apart rows with one caption: ids 0 and 1 are both OCTAVE on the page, but OSC 1 OCTAVE
        // and OSC 2 OCTAVE for the host.
        t.longName[i] = p.longName;
        t.group[i] = p.group;
        // Independent of the group: OSC 1 LEVEL and PROGRAM VOL share section 1 but belong to
        // groups 2 and 3.
        t.section[i] = p.section;
        // 0 in every row except TEMPO BPM, which starts at 30, so code that maps a value to its
        // range cannot ignore the minimum.
        t.minValue[i] = p.minValue;
        // The largest is 1400, which a float holds exactly. For 47 and 49 these are only starting
        // values, 127 and 255, as updateEffectCaptions rewrites both.
        t.maxValue.set (p.id, (float)p.maxValue);
        // Boxes count inside their own group, so equal positions in different groups do not clash.
        // Two rows of one group can share a box: FX TIME (48) and FX SYNC RATE (51) both have 148,
        // 33, 80, 68, and so do the two LFO 1 FREQUENCY rows, 63 and 73, with 54, 33, 72, 68. Move
        // such a pair together to keep it in one place.
        t.x[i] = p.x;
        t.y[i] = p.y;
        t.width[i] = p.width;
        t.height[i] = p.height;
        // No row holds -1, so each panel row gets a control here, while the name characters and
        // the category keep noControl from the first loop.
        t.controlType[i] = p.controlType;
        t.valueFormat[i] = p.valueFormat;
    }

    // Only the cells that differ from a vacant entry are written, so this relies on the first loop
    // for the empty box and the missing control.
    for (int n = 1; n <= ParameterId::numNameCharacters; ++n)
    {
        // n counts from 1 for the caption, hence the minus 1: n = 1 gives id 195 and n = 20 gives
        // id 214, right below the category at 215.
        const auto id = ParameterId::firstNameCharacter + n - 1;
        // longName stays empty, so the host's names are these texts too, Name Char 1 to Name Char
        // 20.
        t.shortName.set (id, "Name Char " + juce::String (n));
        t.group[(size_t)id] = nameCharacterGroup;
        t.minValue[(size_t)id] = nameCharacterMin;
        t.maxValue.set (id, nameCharacterMax);
    }

    // Minimum 0, the empty long name and the missing control are again left over from writeVacant.
    t.shortName.set (ParameterId::category, "Category");
    t.group[(size_t)ParameterId::category] = categoryGroup;
    t.maxValue.set (ParameterId::category, categoryMax);
}
} // namespace ParameterModel
