/*
 * Paints still pictures of the control panel, one group at a time or as a whole page, from the
 * skin's images and sample control values. Constant tables hold the controls, group boxes and
 * backgrounds in unscaled panel units; the drawing code multiplies them by the zoom z and cuts to
 * whole pixels. renderPageMockup calls renderGroupMockup for each box, and that runs paintGroup,
 * which lays down background, captions, table controls and then the extras that have no table row,
 * so later layers cover earlier ones. sampleValue works from the table row alone, so repeated runs
 * show the same settings.
 */
#include "GroupMockup.h"

#include <map>

namespace
{
// x and y count from the corner of the group, not of the page. type picks the drawing case in
// drawControl, format picks the wording in valueText, and minimum and maximum bound the raw value
// before it becomes text.
struct Row
{
    int id, group;
    const char* caption;
    int x, y, width, height, type, minimum, maximum, format;
};

// The panel layout: id, group, caption, bounds, control type, range, value format.
const Row rows[] = {
    {0, 1, "OCTAVE", 24, 1, 82, 90, 9, 0, 4, 223},
    {1, 1, "OCTAVE", 24, 86, 82, 90, 9, 0, 4, 223},
    {2, 1, "PITCH", 119, 27, 78, 68, 3, 0, 1400, 224},
    {3, 1, "PITCH", 119, 112, 78, 68, 3, 0, 1400, 224},
    {6, 1, "SHAPE", 239, 27, 78, 68, 3, 0, 255, 21},
    {7, 1, "SHAPE", 239, 112, 78, 68, 3, 0, 255, 21},
    {8, 16, "GLIDE 1", 25, 27, 65, 68, 3, 0, 127, 0},
    {9, 16, "GLIDE 2", 117, 27, 65, 68, 3, 0, 127, 0},
    {10, 1, "KEY FOLLOW", 312, 18, 84, 30, 101, 0, 1, 12},
    {11, 1, "KEY FOLLOW", 312, 103, 84, 30, 101, 0, 1, 12},
    {12, 1, "SYNC 2->1", 185, 77, 66, 46, 101, 0, 1, 12},
    {19, 16, "GLIDE MODE", 110, 141, 74, 36, 0, 0, 3, 9},
    {20, 16, "GLIDE", 25, 142, 65, 38, 101, 0, 1, 12},
    {21, 20, "P.B. RANGE", 620, 14, 90, 38, 0, 0, 12, 161},
    {22, 20, "", 620, 56, 90, 38, 0, 0, 24, 16},
    {23, 2, "OSC 1", 15, 27, 72, 68, 3, 0, 127, 0},
    {24, 2, "OSC 2", 15, 112, 72, 68, 3, 0, 127, 0},
    {25, 2, "OSC 1 SUB", 108, 27, 72, 68, 3, 0, 127, 0},
    {26, 2, "NOISE", 108, 112, 72, 68, 3, 0, 127, 0},
    {27, 4, "CUTOFF", 108, 29, 116, 150, 3, 0, 1023, 0},
    {29, 4, "RESONANCE", 11, 27, 80, 68, 3, 0, 255, 0},
    {30, 4, "DRIVE", 11, 112, 80, 68, 3, 0, 127, 0},
    {31, 3, "KEY>LPF FREQ", 156, 117, 80, 68, 3, 0, 127, 0},
    {34, 3, "PROGRAM VOL", 50, 117, 80, 68, 3, 0, 127, 0},
    {35, 17, "UNISON", 25, 142, 80, 38, 101, 0, 1, 12},
    {36, 17, "VOICES", 109, 27, 80, 65, 3, 0, 5, 191},
    {37, 17, "DETUNE", 16, 27, 80, 65, 3, 0, 7, 0},
    {43, 5, "VINTAGE", 15, 304, 65, 68, 3, 0, 127, 0},
    {44, 5, "OVERDRIVE", 15, 117, 66, 68, 3, 0, 127, 0},
    {45, 10, "ON", 14, 45, 40, 55, 101, 0, 1, 12},
    {46, 10, "TYPE", 62, 47, 80, 55, 0, 0, 12, 400},
    {47, 10, "DEPTH/MIX", 233, 33, 80, 68, 3, 0, 127, 0},
    {48, 10, "TIME", 148, 33, 80, 68, 3, 0, 255, 0},
    {49, 10, "FBACK/MISC", 318, 33, 80, 68, 3, 0, 255, 0},
    {50, 10, "SYNC", 401, 45, 80, 55, 101, 0, 1, 12},
    {51, 10, "SYNC RATE", 148, 33, 80, 68, 3, 0, 10, 0},
    {54, 11, "ON", 14, 32, 40, 55, 101, 0, 1, 12},
    {56, 11, "MIX", 64, 20, 80, 68, 3, 0, 127, 0},
    {57, 11, "SIZE", 148, 20, 80, 68, 3, 0, 255, 0},
    {58, 11, "PREDELAY", 233, 20, 80, 68, 3, 0, 255, 0},
    {59, 11, "DECAY", 318, 20, 80, 68, 3, 0, 255, 0},
    {60, 11, "TONE", 401, 20, 80, 68, 3, 0, 255, 0},
    {63, 12, "FREQUENCY", 54, 33, 72, 68, 3, 0, 255, 0},
    {64, 12, "FREQUENCY", 370, 33, 72, 68, 3, 0, 255, 0},
    {65, 12, "AMOUNT", 139, 33, 72, 68, 3, 0, 254, 21},
    {66, 12, "AMOUNT", 454, 33, 72, 68, 3, 0, 254, 21},
    {67, 12, "SHAPE", 12, 20, 40, 100, 40, 0, 4, 11},
    {68, 12, "SHAPE", 328, 20, 40, 100, 40, 0, 4, 11},
    {69, 12, "CLK SYNC", 74, 147, 60, 51, 101, 0, 1, 12},
    {70, 12, "CLK SYNC", 390, 147, 60, 51, 101, 0, 1, 12},
    {71, 12, "DESTINATION", 170, 147, 90, 38, 0, 0, 55, 7},
    {72, 12, "DESTINATION", 486, 147, 90, 38, 0, 0, 55, 7},
    {73, 12, "FREQUENCY", 54, 33, 72, 68, 3, 0, 14, 10},
    {75, 12, "RESET", 14, 147, 60, 51, 101, 0, 1, 12},
    {76, 12, "RESET", 330, 147, 60, 51, 101, 0, 1, 12},
    {77, 12, "SLEW", 224, 33, 72, 68, 3, 0, 127, 477},
    {78, 12, "SLEW", 539, 33, 72, 68, 3, 0, 127, 477},
    {83, 7, "AMOUNT", 380, 27, 65, 65, 3, 0, 255, 21},
    {84, 8, "AMOUNT", 380, 17, 65, 65, 3, 0, 127, 0},
    {86, 7, "VELOCITY", 441, 42, 80, 52, 101, 0, 1, 0},
    {87, 8, "VELOCITY", 441, 32, 80, 52, 101, 0, 1, 0},
    {89, 7, "ATTACK", 11, 27, 65, 65, 3, 0, 127, 0},
    {90, 8, "ATTACK", 11, 17, 65, 65, 3, 0, 127, 0},
    {92, 7, "DECAY", 104, 27, 65, 65, 3, 0, 127, 0},
    {93, 8, "DECAY", 104, 17, 65, 65, 3, 0, 127, 0},
    {95, 7, "SUSTAIN", 196, 27, 65, 65, 3, 0, 127, 0},
    {96, 8, "SUSTAIN", 196, 17, 65, 65, 3, 0, 127, 0},
    {98, 7, "RELEASE", 288, 27, 65, 65, 3, 0, 127, 0},
    {99, 8, "RELEASE", 288, 17, 65, 65, 3, 0, 127, 0},
    {100, 6, "", 8, 66, 80, 20, 0, 0, 54, 7},
    {107, 6, "ENV ROUTING", 12, 22, 76, 180, 51, 0, 2, 7},
    {109, 13, "SOURCE", 10, 38, 100, 38, 0, 0, 19, 17},
    {110, 13, "SOURCE", 144, 38, 100, 38, 0, 0, 19, 17},
    {111, 13, "SOURCE", 278, 38, 100, 38, 0, 0, 19, 17},
    {112, 13, "SOURCE", 412, 38, 100, 38, 0, 0, 19, 17},
    {113, 13, "SOURCE", 546, 38, 100, 38, 0, 0, 19, 17},
    {114, 13, "SOURCE", 680, 38, 100, 38, 0, 0, 19, 17},
    {115, 13, "SOURCE", 814, 38, 100, 38, 0, 0, 19, 17},
    {116, 13, "SOURCE", 948, 38, 100, 38, 0, 0, 19, 17},
    {117, 13, "SOURCE", 10, 238, 100, 38, 0, 0, 19, 17},
    {118, 13, "SOURCE", 144, 238, 100, 38, 0, 0, 19, 17},
    {119, 13, "SOURCE", 278, 238, 100, 38, 0, 0, 19, 17},
    {120, 13, "SOURCE", 412, 238, 100, 38, 0, 0, 19, 17},
    {121, 13, "SOURCE", 546, 238, 100, 38, 0, 0, 19, 17},
    {122, 13, "SOURCE", 680, 238, 100, 38, 0, 0, 19, 17},
    {123, 13, "SOURCE", 814, 238, 100, 38, 0, 0, 19, 17},
    {124, 13, "SOURCE", 948, 238, 100, 38, 0, 0, 19, 17},
    {125, 13, "AMOUNT", 30, 80, 63, 65, 3, 0, 254, 21},
    {126, 13, "AMOUNT", 164, 80, 63, 65, 3, 0, 254, 21},
    {127, 13, "AMOUNT", 298, 80, 63, 65, 3, 0, 254, 21},
    {128, 13, "AMOUNT", 432, 80, 63, 65, 3, 0, 254, 21},
    {129, 13, "AMOUNT", 566, 80, 63, 65, 3, 0, 254, 21},
    {130, 13, "AMOUNT", 700, 80, 63, 65, 3, 0, 254, 21},
    {131, 13, "AMOUNT", 834, 80, 63, 65, 3, 0, 254, 21},
    {132, 13, "AMOUNT", 968, 80, 63, 65, 3, 0, 254, 21},
    {133, 13, "AMOUNT", 30, 280, 63, 65, 3, 0, 254, 21},
    {134, 13, "AMOUNT", 164, 280, 63, 65, 3, 0, 254, 21},
    {135, 13, "AMOUNT", 298, 280, 63, 65, 3, 0, 254, 21},
    {136, 13, "AMOUNT", 432, 280, 63, 65, 3, 0, 254, 21},
    {137, 13, "AMOUNT", 566, 280, 63, 65, 3, 0, 254, 21},
    {138, 13, "AMOUNT", 700, 280, 63, 65, 3, 0, 254, 21},
    {139, 13, "AMOUNT", 834, 280, 63, 65, 3, 0, 254, 21},
    {140, 13, "AMOUNT", 968, 280, 63, 65, 3, 0, 254, 21},
    {157, 13, " DESTINATION", 10, 150, 100, 38, 0, 0, 54, 7},
    {158, 13, " DESTINATION", 144, 150, 100, 38, 0, 0, 54, 7},
    {159, 13, " DESTINATION", 278, 150, 100, 38, 0, 0, 54, 7},
    {160, 13, " DESTINATION", 412, 150, 100, 38, 0, 0, 54, 7},
    {161, 13, " DESTINATION", 546, 150, 100, 38, 0, 0, 54, 7},
    {162, 13, " DESTINATION", 680, 150, 100, 38, 0, 0, 54, 7},
    {163, 13, " DESTINATION", 814, 150, 100, 38, 0, 0, 54, 7},
    {164, 13, " DESTINATION", 948, 150, 100, 38, 0, 0, 54, 7},
    {165, 13, " DESTINATION", 10, 350, 100, 38, 0, 0, 54, 7},
    {166, 13, " DESTINATION", 144, 350, 100, 38, 0, 0, 54, 7},
    {167, 13, " DESTINATION", 278, 350, 100, 38, 0, 0, 54, 7},
    {168, 13, " DESTINATION", 412, 350, 100, 38, 0, 0, 54, 7},
    {169, 13, " DESTINATION", 546, 350, 100, 38, 0, 0, 54, 7},
    {170, 13, " DESTINATION", 680, 350, 100, 38, 0, 0, 54, 7},
    {171, 13, " DESTINATION", 814, 350, 100, 38, 0, 0, 54, 7},
    {172, 13, " DESTINATION", 948, 350, 100, 38, 0, 0, 54, 7},
    {173, 14, "BPM", 3, 33, 80, 68, 3, 30, 250, 6},
    {174, 17, "KEY MODE", 109, 100, 80, 36, 0, 0, 2, 19},
    {175, 17, "ENV RETRIG", 109, 142, 80, 36, 101, 0, 1, 0},
    {177, 2, "FM 2->1", 71, 77, 50, 46, 101, 0, 1, 12},
    {178, 7, "DELAY", 731, 27, 65, 65, 3, 0, 127, 0},
    {179, 8, "DELAY", 731, 17, 65, 65, 3, 0, 127, 0},
    {181, 20, "ENV REPEAT", 720, 14, 90, 38, 0, 0, 3, 478},
    {182, 1, "FILTER BYPASS", 312, 142, 84, 30, 101, 0, 1, 12},
    {218, 15, "ON", 16, 37, 54, 44, 101, 0, 1, 12},
    {219, 15, "MODE", 12, 148, 56, 43, 0, 0, 4, 2},
    {220, 15, "OCTAVE", 76, 27, 100, 80, 33, 0, 2, 3},
    {221, 15, "REPEAT", 76, 111, 100, 80, 33, 0, 3, 4},
    {222, 14, "CLK DIVIDE", 85, 33, 80, 68, 3, 0, 7, 5},
    {223, 15, "RELATCH", 16, 89, 54, 44, 101, 0, 1, 12},
    {228, 20, "-1 OCT", 462, 14, 70, 46, 101, 0, 1, 0},
    {229, 20, "SPLIT NOTE", 540, 14, 70, 48, 0, 0, 127, 13},
    {230, 20, "-2 OCT", 392, 14, 70, 46, 101, 0, 1, 0},
};

// Scans the table from the top, so the first row with the id would win if one were repeated. The
// ids have gaps, and an id in a gap gives nullptr, which callers must check. The pointer goes into
// the constant table and stays valid.
const Row* findRow (int id)
{
    for (const auto& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Position on the page and size of one group, in unscaled units.
struct GroupBox
{
    int x, y, width, height;
};

// Lookups use at(), which throws for a type that is not listed, such as 9. Group 20 has width 0
// because renderGroupMockup gives it the page width instead. A few neighbours overlap by one unit:
// group 6 ends at 1343 + 101 = 1444 while group 7 starts at 1443. The page is painted in key
// order, so the higher number covers the shared strip.
const std::map<int, GroupBox> groupBoxes = {
    {1, {476, 192, 404, 210}}, {2, {880, 192, 199, 210}},  {3, {726, 0, 292, 192}},   {4, {1079, 192, 264, 210}},
    {5, {0, 0, 96, 402}},      {6, {1343, 192, 101, 210}}, {7, {1443, 192, 807, 97}}, {8, {1443, 288, 807, 114}},
    {10, {1448, 0, 498, 98}},  {11, {1448, 98, 498, 94}},  {12, {96, 0, 630, 192}},   {13, {2250, 0, 1064, 402}},
    {14, {1018, 0, 171, 192}}, {15, {1189, 0, 174, 192}},  {16, {96, 192, 190, 210}}, {17, {286, 192, 190, 210}},
    {18, {1363, 0, 85, 192}},  {19, {1946, 0, 304, 192}},  {20, {0, 402, 0, 80}},
};

// dx and dy shift the image against the group's corner, in unscaled units; negative values bring a
// part further right or down into view.
struct Background
{
    const char* image;
    int dx, dy;
};

// Groups 6, 7 and 8 show different parts of one image. Group 7 shifts it left by 101, the width of
// group 6, and group 8 also shifts it up by 97, the height of group 7. Groups 13 and 20 have no
// entry because paintGroup builds their backgrounds from tiles.
const std::map<int, Background> backgrounds = {
    {1, {"skin_group_oscillators.png", 0, 0}},  {2, {"skin_group_mixer.png", 0, 0}},
    {3, {"skin_panel_tile.png", 0, 0}},         {4, {"skin_group_filter.png", 0, 0}},
    {5, {"skin_group_output.png", 0, 0}},       {6, {"skin_group_envelopes.png", 0, 0}},
    {7, {"skin_group_envelopes.png", -101, 0}}, {8, {"skin_group_envelopes.png", -101, -97}},
    {10, {"skin_group_effect.png", 0, 0}},      {11, {"skin_group_reverb.png", 0, 0}},
    {12, {"skin_group_lfo.png", 0, 0}},         {14, {"skin_group_clock.png", 0, 0}},
    {15, {"skin_group_arpeggiator.png", 0, 0}}, {16, {"skin_group_glide.png", 0, 0}},
    {17, {"skin_group_unison.png", 0, 0}},      {18, {"skin_group_step_seq.png", 0, 0}},
    {19, {"skin_group_filler.png", 0, 0}},
};

// The ways to place a caption: below sits under a knob, caption and centred sit 20 units below the
// control's top and differ by 2 units sideways, and textAt puts fixed text at a given point
// without a control.
enum class Op
{
    below,
    caption,
    centred,
    textAt
};
// id is used by the three kinds that belong to a control, extra by below alone, and text, centre
// and top by textAt alone. text is a bare pointer, so it must outlive the op; string literals do.
struct CaptionOp
{
    Op op;
    int id;
    int extra = 0;
    const char* text = nullptr;
    int centre = 0, top = 0;
};

using Ops = std::vector<CaptionOp>;

// extra moves the captions further down, for controls taller than a plain knob, and applies to
// each id in the list.
Ops below (std::initializer_list<int> ids, int extra = 0)
{
    Ops v;
    for (auto i : ids)
        v.push_back ({Op::below, i, extra});
    return v;
}

// For the kinds that need nothing but an id; extra stays 0.
Ops simple (Op op, std::initializer_list<int> ids)
{
    Ops v;
    for (auto i : ids)
        v.push_back ({op, i});
    return v;
}

// The id 0 is a filler here, though a row with id 0 exists. drawCaptionOp handles textAt before it
// looks up a row, so that row's caption is not picked up.
Ops textAt (const char* text, int c, int t)
{
    return {{Op::textAt, 0, 0, text, c, t}};
}

// Keeps the order of the parts, which is the order the captions are drawn in.
Ops join (std::initializer_list<Ops> parts)
{
    Ops v;
    for (const auto& p : parts)
        v.insert (v.end(), p.begin(), p.end());
    return v;
}

// Lists the captions painted on a group's background. A control whose id is not listed gets none
// from here, whatever its row says. Group 13 falls to the empty default because paintGroup
// generates its captions in a loop.
Ops captionsOf (int type)
{
    switch (type)
    {
    case 1:
        return join ({below ({1}, 26), below ({2, 3, 6, 7}), simple (Op::caption, {12, 10, 11, 182})});
    case 2:
        return join ({below ({23, 24, 25, 26}), simple (Op::caption, {177})});
    case 3:
        return below ({34, 31});
    case 4:
        return below ({27, 29, 30});
    case 5:
        // The volume knob has no table row, so its caption is fixed text set between the captions
        // of the two knobs that do.
        return join ({below ({44}), textAt ("VOLUME", 55, 82), below ({43})});
    case 7:
        return join ({below ({89, 92, 95, 98, 83}), simple (Op::caption, {86}), below ({178})});
    case 8:
        return join ({below ({90, 93, 96, 99, 84}), simple (Op::caption, {87}), below ({179})});
    case 10:
        // Ids 47 to 50 are left out because drawControl draws the captions of 47 to 51 inside the
        // controls themselves; listing them here would print them twice.
        return join ({simple (Op::caption, {45}), simple (Op::centred, {46})});
    case 11:
        return join ({simple (Op::caption, {54}), below ({56, 57, 58, 59, 60})});
    case 12:
        return join ({below ({63, 64, 65, 66}), simple (Op::caption, {69, 70}), simple (Op::centred, {71, 72}),
                      simple (Op::caption, {75, 76}), below ({77, 78})});
    case 14:
        return below ({173, 222});
    case 15:
        return join (
            {simple (Op::caption, {218, 223}), simple (Op::centred, {219}), below ({220}, 6), below ({221}, 7)});
    case 16:
        return join ({below ({8, 9}), simple (Op::caption, {20}), simple (Op::centred, {19})});
    case 17:
        return join (
            {simple (Op::caption, {35}), simple (Op::centred, {174}), simple (Op::caption, {175}), below ({36, 37})});
    case 18:
        // Both tops lie 38 units under the switches that paintGroup draws for this group: 45 + 38
        // = 83 and 130 + 38 = 168. Move the two together.
        return join ({textAt ("RECORD", 42, 83), textAt ("PLAY", 42, 168)});
    case 20:
        return join ({simple (Op::caption, {228}), simple (Op::centred, {229}), simple (Op::caption, {230}),
                      simple (Op::centred, {21, 22, 181}), textAt ("FACTORY", 844, 34)});
    default:
        return {};
    }
}

juce::String captionText (int id)
{
    // The effect captions as the effects group sets them for FX TYPE 1.
    if (id == 48)
        return "DELAY TIME";
    if (id == 47)
        return "MIX";
    if (id == 49)
        return "FEEDBACK";
    // An unknown id gives an empty string, as does row 22 with its empty caption, and
    // drawCaptionOp skips both.
    const auto* r = findRow (id);
    return r != nullptr ? juce::String (r->caption) : juce::String();
}

// Scales each of the four numbers by itself and cuts towards zero, so a right edge can fall a
// pixel short of the scaled edge. With x = 1, w = 1 and z = 1.5 the box is at 1 with width 1 and
// ends at 2, not 3.
juce::Rectangle<int> box (float x, float y, float w, float h, float z)
{
    return {(int)(x * z), (int)(y * z), (int)(w * z), (int)(h * z)};
}

// Draws in the font and colour the caller has set, with the origin at the group's corner.
void drawCaptionOp (juce::Graphics& g, const CaptionOp& op, float z)
{
    if (op.op == Op::textAt)
    {
        // The box is 200 units wide around the centre, so the text is centred on that point as
        // long as it fits.
        g.drawText (op.text, box ((float)op.centre - 100, (float)op.top, 200, 20, z), juce::Justification::centred,
                    false);
        return;
    }
    const auto* r = findRow (op.id);
    const auto text = captionText (op.id);
    // Must come before the switch below, which reads the row without checking it.
    if (r == nullptr || text.isEmpty())
        return;
    juce::Rectangle<int> b;
    switch (op.op)
    {
    case Op::caption:
        // The box reaches about 100 units past the control on both sides so that a caption wider
        // than its control is not cut. Starting at -102 instead of -100 puts the middle 2 units
        // left: id 20 at x 25, width 65, gives -77 to 188 with its middle at 55.5, while the
        // control's middle is 57.5.
        b = box ((float)r->x - 102, (float)r->y + 20, (float)r->width + 200, 20, z);
        break;
    case Op::centred:
        b = box ((float)r->x - 100, (float)r->y + 20, (float)r->width + 200, 20, z);
        break;
    default:
        // Handles below. Id 1 has y 86 and extra 26, so its caption starts at 86 + 26 + 50 = 162;
        // a plain knob at y 27 gets 77.
        b = box ((float)r->x - 100, (float)(r->y + op.extra + 50), (float)r->width + 200, 20, z);
        break;
    }
    g.drawText (text, b, juce::Justification::centred, false);
}

// Sample values and their texts.
int sampleValue (const Row& r)
{
    // Fixed picks for controls whose look depends on the exact position. Id 46 is 1, "DELAY", to
    // agree with the effect captions in captionText, and id 50 is 0 so that the time knob 48 is
    // the one to show, not 51. The values for 0, 1, 67, 68, 107, 220 and 221 pick LED positions in
    // drawControl.
    switch (r.id)
    {
    case 0:
        return 2;
    case 1:
        return 3;
    case 46:
        return 1;
    case 50:
        return 0;
    case 67:
        return 0;
    case 68:
        return 3;
    case 107:
        return 1;
    case 220:
        return 1;
    case 221:
        return 2;
    default:
        break;
    }
    // Since 7 leaves remainder 1 when divided by 3, this turns on the switches whose id is a
    // multiple of 3: 12 is on, 20 is off.
    if (r.type == 101)
        return (r.id * 7) % 3 == 0 ? 1 : 0;
    // Spreads the knobs over their ranges in a repeatable way. The fraction runs from 0 to 0.99,
    // so the value stays within the limits. Id 173 gives 173 * 37 = 6401, fraction 0.01, and 30 +
    // (int)(220 * 0.01) = 32, shown as "32 bpm".
    const auto fraction = (float)((r.id * 37) % 100) / 100.0f;
    return r.minimum + (int)((float)(r.maximum - r.minimum) * fraction);
}

// Turns a raw value into the text shown on the control. The plain arrays are indexed through a
// remainder because C++ does not check their bounds, so v must not be negative; a StringArray
// returns an empty string for an index out of range.
juce::String valueText (const Row& r, int v)
{
    static const char* fx[] = {"OFF",    "DELAY",     "BBD DELAY",  "TAPE 1",   "TAPE 2",     "CHORUS", "FLANGER",
                               "PHASER", "HP FILTER", "DISTORTION", "RING MOD", "ROTAR SPKR", "LO-FI"};
    static const char* sources[] = {"Off",         "Osc 2",      "Noise",        "LFO 1",      "LFO 2",
                                    "Envel 1",     "Envel 2",    "Voice Spread", "Pitch Bend", "Mod Wheel",
                                    "Pressure",    "Breath",     "Foot Pedal",   "Expression", "Velocity",
                                    "Note Number", "Filter Out", "Random",       "DC",         "Audio Out"};
    static const char* destinations[] = {"Off",          "Osc 1 Octave", "Osc 2 Octave", "Osc 1 Fine",    "Osc 2 Fine",
                                         "Osc All Fine", "Osc 1 Shape",  "Osc 2 Shape",  "Osc All Shape", "Osc 1 Level",
                                         "Osc 2 Level",  "Osc FM Lev",   "Osc Sub Lev",  "Noise",         "Drive",
                                         "Cutoff",       "Resonance",    "Overdrive",    "Panning",       "FX Mix"};
    static const char* clock[] = {"Half Note", "Quarter Note", "8th", "8 Triple", "16th", "16 Triplet", "32nd", "64th"};
    static const char* notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    switch (r.format)
    {
    case 2:
        return juce::StringArray ("Up", "Down", "Up+Down", "Random", "Assign")[v];
    case 3:
        return juce::StringArray ("1 Octave", "2 Octaves", "3 Octaves")[v];
    case 5:
        return clock[v % 8];
    case 6:
        return juce::String (v) + " bpm";
    case 7:
        // The destination ranges run past the twenty names, so larger values wrap round: 35 shows
        // entry 15, "Cutoff".
        return destinations[v % 20];
    case 9:
        return juce::StringArray ("Fixed Rate", "Fixed Rate A", "Fixed Time", "Fixed Time A")[v];
    case 13:
        // Twelve notes to the octave, counted from 0: value 92 is 92 % 12 = 8 and 92 / 12 = 7,
        // which gives "G#7".
        return juce::String (notes[v % 12]) + juce::String (v / 12);
    case 16:
    case 161:
        // 0 and 12 have their own words; 9 becomes "9 Semitones".
        return v == 0 ? juce::String ("OFF") : v == 12 ? juce::String ("1 Octave") : juce::String (v) + " Semitones";
    case 17:
        return sources[v % 20];
    case 19:
        return juce::StringArray ("Low Note", "High Note", "Last Note")[v];
    case 21:
        // The raw value is stored without a sign and 127 is the middle, so 0 to 254 reads as -127
        // to 127.
        return juce::String (v - 127);
    case 191:
        // The count is one more than the value, so 1 reads "2Voices"; the top value 5 is the chord
        // setting instead of a sixth count.
        return v == 0 ? juce::String ("1 Voice") : v == 5 ? juce::String ("Chord") : juce::String (v + 1) + "Voices";
    case 223:
        // Five positions centred on 2, shown as -2 to 2. The next case does the same around 700.
        return juce::String (v - 2);
    case 224:
        return juce::String (v - 700);
    case 400:
        return fx[v % 13];
    case 478:
        return juce::StringArray ("OFF", "Env 1", "Env 2", "Env1 + Env2 ")[v];
    default:
        // Formats without a case of their own, such as 0 and 12, show the bare number.
        return juce::String (v);
    }
}

// Rows 73 and 51 have the same bounds as 63 and 48, so drawing both of a pair would print one knob
// over the other.
bool hiddenInMockup (int id)
{
    return id == 73 || id == 51; // the alternates of 63 and 48 while their switches are off
}

// The height is in final pixels: callers multiply by z first.
juce::Font arial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

// Draws at the current origin, so placeAndDraw must have moved it to the control's corner.
// position counts from 0, with the control's minimum already taken off, and range is maximum minus
// minimum. The id matters just for choosing the large knob.
void drawKnobControl (juce::Graphics& g, const StsResor& skin, int id, int width, int range, int position,
                      const juce::String& text, const juce::String& ownCaption, float z)
{
    // drawImage takes its opacity from the current colour, so an opaque colour must be set before
    // the strip is drawn; the black itself does not tint the image.
    g.setColour (juce::Colours::black);
    if (id == 27)
    {
        const auto frame = StsResor::largeKnobFrame (range, position);
        const auto d = StsResor::scaled ((width - 97) / 2 + 3, 15, 96, 94, z);
        // The strip holds its frames side by side, 120 pixels apart with 96 by 94 used, so frame 3
        // starts at x 360. The small strip further down works the same way with a step of 70 and a
        // 52 pixel square.
        g.drawImage (skin.knobStripLarge, d.getX(), d.getY(), d.getWidth(), d.getHeight(), 120 * frame, 0, 96, 94);
        g.setColour (juce::Colours::white);
        g.setFont (arial (11.0f * z));
        g.drawText (text, StsResor::scaled (0, 60, width, 18, z), juce::Justification::centred, false);
        return;
    }
    const auto frame = StsResor::knobFrame (range, position);
    // The halving is in whole numbers: a 78 wide control gives (78 - 46) / 2 + 3 = 19.
    const auto d = StsResor::scaled ((width - 46) / 2 + 3, 2, 52, 52, z);
    g.drawImage (skin.knobStripSmall, d.getX(), d.getY(), d.getWidth(), d.getHeight(), 70 * frame, 0, 52, 52);
    g.setColour (juce::Colours::white);
    g.setFont (arial (11.0f * z));
    // The value is drawn after the knob because its box starts at 40, inside the knob's lower edge
    // at 54.
    g.drawText (text, StsResor::scaled (0, 40, width - 2, 18, z), juce::Justification::centred, false);
    if (ownCaption.isNotEmpty())
    {
        g.setFont (arial (12.0f * z));
        // The value's box and this one are equally high and 10 units apart, so the caption comes
        // out one line under the value.
        g.drawText (ownCaption, StsResor::scaled (0, 50, width, 18, z), juce::Justification::centred, false);
    }
}

// Draws one table control at the current origin. The value comes from sampleValue once and feeds
// both the picture and the text, so they agree. A type without a case draws nothing.
void drawControl (juce::Graphics& g, const StsResor& skin, const Row& r, float z)
{
    const auto v = sampleValue (r);
    // These five captions are absent from captionsOf, so the control has to draw its own.
    const bool ownCaption = r.id >= 47 && r.id <= 51;
    switch (r.type)
    {
    case 0:
        skin.drawBar (g, r.width, z);
        g.setColour (juce::Colour (0xfff7d8d2));
        g.setFont (arial (12.0f * z));
        g.drawText (valueText (r, v), StsResor::scaled (0, 0, r.width, 18, z), juce::Justification::centred, false);
        break;
    case 3:
        // Takes the minimum off before the frame is chosen: the tempo knob with limits 30 and 250
        // and value 32 becomes position 2 of 220.
        drawKnobControl (g, skin, r.id, r.width, r.maximum - r.minimum, v - r.minimum, valueText (r, v),
                         ownCaption ? captionText (r.id) : juce::String(), z);
        break;
    case 9:
    {
        // Five fixed positions with a hand-set frame for each, in place of knobFrame. The three
        // arrays are read with v unchecked, so it must be 0 to 4. Value 3 lights the LED at 52, 18
        // and shows frame 37, which starts at 70 * 37 = 2590 in the strip.
        const int ledX[] = {11, 22, 37, 52, 64}, ledY[] = {29, 18, 14, 18, 29}, frames[] = {18, 25, 31, 37, 43};
        skin.drawLed (g, (float)ledX[v], (float)ledY[v], z);
        const auto d = StsResor::scaled (21, 28, 52, 52, z);
        g.setColour (juce::Colours::black);
        g.drawImage (skin.knobStripSmall, d.getX(), d.getY(), d.getWidth(), d.getHeight(), 70 * frames[v], 0, 52, 52);
        break;
    }
    case 33:
    {
        // Id 221 has four positions and id 220 three, so each has its own arrays, and v must fit
        // the one chosen.
        const bool repeat = r.id == 221;
        const int repeatFrames[] = {1, 20, 40, 59}, octaveFrames[] = {1, 30, 59};
        const int repeatLeds[] = {0, 41, 24, 7}, octaveLeds[] = {41, 24, 7};
        const auto frame = repeat ? repeatFrames[v] : octaveFrames[v];
        const auto ledY = repeat ? repeatLeds[v] : octaveLeds[v];
        g.setColour (juce::Colours::black);
        skin.drawSmallKnob (g, (r.width - 50) / 2 + 6, frame, z);
        // A ledY of 0 marks the first repeat position, which has neither LED nor text. At the
        // sample value 2, repeat lights the LED at 24 and uses frame 40.
        if (ledY > 0)
        {
            skin.drawLed (g, 15.0f, (float)ledY, z);
            g.setColour (juce::Colours::white);
            g.setFont (arial (11.0f * z));
            g.drawText (valueText (r, v), StsResor::scaled (0, repeat ? 47 : 46, r.width, 18, z),
                        juce::Justification::centred, false);
        }
        break;
    }
    case 40:
        // The LEDs stand in a column 17 units apart, starting at 10, so value 3 lands at 61.
        skin.drawLed (g, 23.0f, 17.0f * (float)v + 10.0f, z);
        break;
    case 51:
    {
        g.setColour (juce::Colours::black);
        const auto d = StsResor::scaled (2, 150, 21, 19, z);
        g.drawImage (skin.switchOffImage, d.getX(), d.getY(), d.getWidth(), d.getHeight(), 0, 0, 21, 19);
        // Two LEDs are lit for each value, one from the upper set and one from the lower: value 1
        // lights 28 and 112. Values 1 and 2 share the upper LED and differ just in the lower one.
        // v must be 0 to 2.
        const int first[] = {10, 28, 28}, second[] = {95, 112, 130};
        skin.drawLed (g, 28.0f, (float)first[v], z);
        skin.drawLed (g, 28.0f, (float)second[v], z);
        break;
    }
    case 101:
        skin.drawSwitchState (g, r.width, v, z);
        // Among the switches this is true for id 50 alone.
        if (ownCaption)
        {
            g.setColour (juce::Colours::white);
            g.setFont (arial (12.0f * z));
            g.drawText (captionText (r.id), StsResor::scaled (0, 38, r.width, 18, z), juce::Justification::centred,
                        false);
        }
        break;
    default:
        break;
    }
}

// Runs draw with the origin at the corner of bounds and the drawing cut off at its edges, then
// restores the previous state, including font and colour. The callback runs before this returns,
// so it may capture locals by reference.
void placeAndDraw (juce::Graphics& g, juce::Rectangle<int> bounds, const std::function<void()>& draw)
{
    juce::Graphics::ScopedSaveState state (g);
    // Must come before setOrigin: bounds is in the parent's coordinates, and after the move the
    // clip would be shifted by the same offset a second time.
    g.reduceClipRegion (bounds);
    g.setOrigin (bounds.getPosition());
    draw();
}

// The text is fixed sample content. fillAll covers just the clip region, so this relies on
// placeAndDraw having limited it to the display.
void drawLcd (juce::Graphics& g, float z)
{
    const auto lcd = StsResor::loadImage ("skin_lcd.png");
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    g.drawImage (lcd, 0, 0, (int)(238 * z), (int)(64 * z), 0, 0, 238, 64);
    g.setColour (juce::Colour (0xffdddddd));
    g.setFont (arial (14.0f * z));
    g.drawText ("U-101", box (12, 9, 104, 14, z), juce::Justification::left, true);
    g.setFont (arial (18.0f * z));
    g.drawText ("Basic Program", box (12, 30, 170, 12, z), juce::Justification::left, true);
    g.setFont (arial (12.0f * z));
    g.drawText ("Keys", box (20, 9, 208, 13, z), juce::Justification::right, true);
}

void drawEnvelope (juce::Graphics& g, const StsResor& skin, float z, int attack, int decay, int sustain, int release)
{
    g.setColour (juce::Colours::black);
    g.drawImage (skin.envelopeBackground, 0, 0, (int)(202 * z), (int)(76 * z), 0, 0, 202, 76);
    // A stage value of 127 takes up 58 units, both across and up.
    const float k = 58.0f / 127.0f;
    // The points run along the time axis: start, peak, end of decay, end of sustain, end of
    // release. Sustain has no length of its own and gets a fixed 120 steps, about 55 units. For
    // 20, 45, 80, 40 they fall near 5, 14, 35, 89 and 108. With all times at 127 the last would be
    // near 234, past the 202 wide background, and the clip would cut it.
    const float x0 = 5, x1 = x0 + k * (float)attack, x2 = x1 + k * (float)decay, x3 = x2 + k * 120.0f,
                x4 = x3 + k * (float)release;
    // y grows downwards, so a higher sustain gives a smaller y2: 80 gives about 31.5. Full sustain
    // gives 10, still a little under the peak at 4.
    const float bottom = 68, top = 4, y2 = bottom - k * (float)sustain;
    juce::Path p;
    p.startNewSubPath (z * x0, z * bottom);
    p.lineTo (z * x1, z * top);
    p.lineTo (z * x2, z * y2);
    p.lineTo (z * x3, z * y2);
    p.lineTo (z * x4, z * bottom);
    p.closeSubPath();
    g.setColour (juce::Colour (0x66cdcdcd));
    // The half-transparent fill goes first so that the outline stays crisp on top. Closing the
    // path makes the baseline part of that outline.
    g.fillPath (p);
    g.setColour (juce::Colour (0xffcccccc));
    g.strokePath (p, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawSevenSegment (juce::Graphics& g, float z)
{
    const auto panel = StsResor::loadImage ("skin_seven_seg_panel.png");
    const auto glyphs = StsResor::loadImage ("skin_seven_seg_glyphs.png");
    g.setColour (juce::Colours::black);
    g.drawImage (panel, 0, 0, (int)(80 * z), (int)(40 * z), 0, 0, 144, 70);
    const int shown[] = {10, 0, 7}; // bank 9, program 6: A07
    const int x[] = {2, 25, 48};
    // The glyphs are stacked in one column, 35 pixels apart from y 1, so glyph 10 starts at 351.
    for (int i = 0; i < 3; ++i)
        g.drawImage (glyphs, (int)((float)x[i] * z), (int)(6 * z), (int)(24 * z), (int)(33 * z), 0, 1 + 35 * shown[i],
                     24, 33);
}

// Paints one group with its corner at the origin. z must be above 0, since the tile loop for group
// 20 advances by 98 * z. pixelWidth and pixelHeight are the finished image size and are used by
// that group alone.
void paintGroup (juce::Graphics& g, int type, float z, const StsResor& skin, int pixelWidth, int pixelHeight)
{
    g.setColour (juce::Colours::black);
    if (type == 13)
    {
        const auto tile = StsResor::loadImage ("skin_group_mod_slot.png");
        // Two rows of eight slots, 134 units apart across and 200 down, the same spacing as the
        // rows of this group in the table. A tile scaled by 0.8 is about 135 by 210, so it reaches
        // slightly under its neighbours, which are drawn later.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 8; ++i)
            {
                const auto x = (int)(134.0f * (float)i * z), y = (int)(200.0f * (float)row * z);
                g.setColour (juce::Colour (0xffeaeaea));
                g.drawImage (tile, x, y, (int)(169 * 0.8 * z), (int)(263 * 0.8 * z), 0, 0, 169, 263);
                g.setFont (arial (15.0f * z, true));
                // Numbers run on through the second row: row 1, i 0 gives "MOD 9".
                g.drawText ("MOD " + juce::String (i + 1 + 8 * row),
                            juce::Rectangle<int> (x, y + (int)(4 * z), (int)(134 * z), (int)(30 * z)),
                            juce::Justification::centred, true);
            }
    }
    else if (type == 20)
    {
        const auto tile = StsResor::loadImage ("skin_panel_tile.png");
        const auto logo = StsResor::loadImage ("skin_logo.png");
        // Tiles are 100 units wide but step by 98, so the overlap hides gaps that cutting to whole
        // pixels could leave. The loop runs 100 pixels past the right edge to be sure the last
        // part is covered.
        for (float x = 0; x < (float)pixelWidth + 100; x += 98 * z)
            g.drawImage (tile, (int)x, 0, (int)(100 * z), pixelHeight, 0, 0, 125, (int)(1.25 * pixelHeight));
        g.drawImage (logo, (int)(20 * z), (int)(10 * z), (int)(274 * 0.8 * z), (int)(55 * 0.8 * z), 0, 0, 274, 55);
    }
    else if (backgrounds.count (type) != 0)
    {
        const auto& b = backgrounds.at (type);
        const auto image = StsResor::loadImage (b.image);
        // The image is drawn at 0.8 of its own size at zoom 1: 125 image pixels cover 100 units.
        const auto w = (int)(image.getWidth() * 0.8 * z), h = (int)(image.getHeight() * 0.8 * z);
        g.drawImage (image, (int)((float)b.dx * z), (int)((float)b.dy * z), w, h, 0, 0, image.getWidth(),
                     image.getHeight());
        // The filler image is repeated 120 units to the right to cover more of this 304 wide
        // group.
        if (type == 19)
            g.drawImage (image, (int)(120 * z), 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }
    if (type != 6 && type != 19)
    {
        // drawCaptionOp sets neither font nor colour, so both must be in place before the first
        // caption.
        g.setFont (arial (12.0f * z));
        g.setColour (juce::Colours::white);
        if (type == 13)
            for (int s = 0; s < 16; ++s)
            {
                drawCaptionOp (g, {Op::caption, 109 + s}, z);
                drawCaptionOp (g, {Op::below, 125 + s}, z);
                drawCaptionOp (g, {Op::caption, 157 + s}, z);
            }
        for (const auto& op : captionsOf (type))
            drawCaptionOp (g, op, z);
    }

    for (const auto& r : rows)
    {
        if (r.group != type || r.type < 0 || hiddenInMockup (r.id))
            continue;
        // Each control gets its own clip and origin, so nothing it draws can spill outside its
        // bounds or change the state for the next one.
        placeAndDraw (g, box ((float)r.x, (float)r.y, (float)r.width, (float)r.height, z),
                      [&] { drawControl (g, skin, r, z); });
    }
    // For parts of the panel that have no table row; bounds are relative to the group, as in the
    // table.
    auto special = [&] (int x, int y, int w, int h, const std::function<void()>& draw)
    { placeAndDraw (g, box ((float)x, (float)y, (float)w, (float)h, z), draw); };
    switch (type)
    {
    case 3:
        special (28, 16, 238, 64, [&] { drawLcd (g, z); });
        break;
    case 5:
        // The id 1004 has no row. It merely has to differ from 27, so that the small knob is
        // drawn.
        special (15, 33, 66, 68, [&] { drawKnobControl (g, skin, 1004, 66, 127, 100, "100", {}, z); });
        break;
    case 7:
        special (524, 26, 202, 76, [&] { drawEnvelope (g, skin, z, 20, 45, 80, 40); });
        break;
    case 8:
        special (524, 16, 202, 76, [&] { drawEnvelope (g, skin, z, 5, 60, 30, 70); });
        break;
    case 18:
        // The lower switch is shown on and the upper one off; their captions come from captionsOf.
        special (18, 130, 52, 52, [&] { skin.drawSwitchState (g, 52, 1, z); });
        special (18, 45, 52, 52, [&] { skin.drawSwitchState (g, 52, 0, z); });
        break;
    case 20:
        special (820, 13, 52, 52, [&] { skin.drawSwitchState (g, 52, 0, z); });
        break;
    default:
        break;
    }
}
} // namespace

// Unscaled page position and size. Group 20 comes back with width 0, since its real width is the
// page's, and an unlisted type throws.
juce::Rectangle<int> mockupGroupBounds (int type)
{
    const auto& b = groupBoxes.at (type);
    return {b.x, b.y, b.width, b.height};
}

// pageWidth is in final pixels, not scaled by z, and matters for group 20 alone.
juce::Image renderGroupMockup (int type, float z, const StsResor& skin, int pageWidth)
{
    const auto& b = groupBoxes.at (type);
    const auto w = type == 20 ? pageWidth : (int)((float)b.width * z), h = (int)((float)b.height * z);
    // At least one pixel each way, so a tiny zoom or a page width of 0 still gives a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff141414));
    paintGroup (g, type, z, skin, w, h);
    return image;
}

// Draws the groups at their boxes, then the digits on top. pageWidth is in pixels and is not
// worked out from z: the panel reaches 2250 + 1064 = 3314 units, and whatever falls beyond the
// page is cut off.
juce::Image renderPageMockup (float z, const StsResor& skin, int pageWidth)
{
    constexpr int topBar = 24;
    // 482 is the 402 units of the panel plus the 80 of group 20 below it. The top bar is 24 pixels
    // at each zoom: z = 2 gives 964 + 24 = 988.
    const auto height = (int)(482.0f * z) + topBar;
    juce::Image page (juce::Image::ARGB, pageWidth, height, true);
    juce::Graphics g (page);
    g.fillAll (juce::Colour (0xff141414));
    for (const auto& [type, b] : groupBoxes)
    {
        const auto group = renderGroupMockup (type, z, skin, pageWidth);
        g.drawImageAt (group, type == 20 ? 0 : (int)((float)b.x * z), (int)((float)b.y * z + topBar));
    }
    const auto y1 = (int)(192.0f * z + topBar), h1 = (int)(210.0f * z);
    juce::Graphics::ScopedSaveState state (g);
    // y1 + h1 is the lower edge of the panel, where group 20 begins, so the digits sit 16 units
    // inside that strip: at z = 1 that is 192 + 24 + 210 + 16 = 442. This must follow the loop, or
    // group 20 would paint over them.
    g.setOrigin ((int)(900 * z), (int)((float)(y1 + h1) + 16 * z));
    // Here the clip follows the move, so it is given in local coordinates from 0, 0, the reverse
    // of placeAndDraw.
    g.reduceClipRegion (0, 0, (int)(80 * z), (int)(40 * z));
    drawSevenSegment (g, z);
    return page;
}
