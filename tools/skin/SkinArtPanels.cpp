// Backgrounds of the editor page's groups, the bottom-strip tile, the
// outline logo and the About pictures. A group background is drawn by the
// editor at 0.8 of its size and clipped by its group, so its art is laid
// out in page units (times 1.25) around the controls that sit on it. The
// controls' places come from the parameter table, so the printed scales
// follow the controls wherever the table puts them.
#include "SkinArt.h"
#include "SkinStyle.h"
#include "params/ParameterModel.h"

#include <cmath>
#include <memory>

namespace
{
using namespace skin;

constexpr float pi = juce::MathConstants<float>::pi;

// The table is built on the first call and kept until the program ends, so the art functions share
// one set of control positions and pay for filling it once. The static local also makes that first
// fill happen only once if several threads draw at the same time.
const ParameterTable& panelTable()
{
    static const auto table = []
    {
        auto t = std::make_unique<ParameterTable>();
        // The defaults must be filled in before a box is read, since boxOf takes positions and
        // sizes straight from these arrays.
        ParameterModel::initPanelParameters (*t);
        return t;
    }();
    return *table;
}

// The box of a parameter's control in its group, moved by (dx, dy) units
// where one image carries several groups or slots.
juce::Rectangle<int> boxOf (int id, int dx = 0, int dy = 0)
{
    const auto& t = panelTable();
    // The id is the index into parallel arrays, so it must be non-negative and inside the table;
    // there is no range check here.
    const auto i = (size_t)id;
    return {t.x[i] + dx, t.y[i] + dy, t.width[i], t.height[i]};
}

// Knobs whose value reads signed (-127..+127, the pitch offset) mark the
// centre of their scale.
bool isBipolar (int id)
{
    const auto format = panelTable().valueFormat[(size_t)id];
    return format == 21 || format == 224;
}

// Where the controls put their parts, in units inside the group.
juce::Point<float> knobCentre (int x, int y, int width)
{
    // The margin is halved in whole numbers before the cast, so an odd difference rounds down. A
    // box at (15, 33) of width 66 gives 15 + 10 + 3 + 20 = 48 across and 33 + 22 = 55 down.
    return {(float)(x + (width - 46) / 2 + 3) + 20.0f, (float)y + 22.0f};
}

// The shift goes into the box before the centre is worked out, so marks placed around this point
// stay on a scale drawn by knobScaleOf with the same dx and dy.
juce::Point<float> knobCentreOf (int id, int dx = 0, int dy = 0)
{
    const auto b = boxOf (id, dx, dy);
    return knobCentre (b.getX(), b.getY(), b.getWidth());
}

juce::Point<float> switchOrigin (int x, int y, int width)
{
    // This is the top left corner of a part 21 units wide, centred in the box. At x 18 and width
    // 52 the margin is 31 / 2 = 15, rounded down, so the corner lies at x 33.
    return {(float)(x + (width - 21) / 2), (float)y};
}

// Takes a plain box, for knobs that are placed by hand; knobScaleOf comes here too after looking
// up its box, so both kinds share one placement rule.
void knobScale (juce::Graphics& g, int x, int y, int width, bool bipolar = false)
{
    const auto c = knobCentre (x, y, width);
    drawKnobScale (g, c.x, c.y, bipolar);
}

void switchRecess (juce::Graphics& g, int x, int y, int width)
{
    const auto p = switchOrigin (x, y, width);
    drawSwitchRecess (g, p.x, p.y);
}

// Whether the centre is marked follows from the parameter's value format, so a caller can't give a
// signed knob the wrong scale.
void knobScaleOf (juce::Graphics& g, int id, int dx = 0, int dy = 0)
{
    const auto b = boxOf (id, dx, dy);
    knobScale (g, b.getX(), b.getY(), b.getWidth(), isBipolar (id));
}

void switchRecessOf (juce::Graphics& g, int id, int dx = 0, int dy = 0)
{
    const auto b = boxOf (id, dx, dy);
    switchRecess (g, b.getX(), b.getY(), b.getWidth());
}

// Here h is the height of the box the text is placed in, while height is the size of the letters;
// changing one doesn't change the other.
void label (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h,
            juce::Justification justification = juce::Justification::centred, float height = 8.0f,
            juce::Colour colour = colours::printDim)
{
    drawText (g, text, {x, y, w, h}, height, colour, justification, true, 0.06f);
}

// The text is laid out level in a box of 80 units centred on (cx, cy), then turned a quarter turn
// anticlockwise about that point, so it reads upwards. The saved state puts the transform back, so
// later drawing stays level.
void verticalLabel (juce::Graphics& g, const juce::String& text, float cx, float cy, float height = 9.0f)
{
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, cx, cy));
    drawText (g, text, {cx - 40.0f, cy - height / 2.0f, 80.0f, height}, height, colours::print,
              juce::Justification::centred, true, 0.12f);
}

// Corners count across and then down: 0 is top left, 1 top right, 2 bottom left and 3 bottom
// right. Callers leave out a corner by not listing it.
void screws (juce::Graphics& g, float width, float height, std::initializer_list<int> corners = {0, 1, 2, 3})
{
    constexpr float inset = 6.5f, radius = 2.8f;
    for (auto corner : corners)
    {
        const auto x = (corner % 2 == 0) ? inset : width - inset;
        const auto y = (corner < 2) ? inset : height - inset;
        // The last value grows with the corner number, from 0.4 for corner 0 to 3.1 for corner 3,
        // so no two screws of a panel get the same one.
        drawScrew (g, x, y, radius, 0.4f + 0.9f * (float)corner);
    }
}

// A dark line with a fainter light one directly to its right reads as a groove cut into the panel.
// The pair takes 1.8 units from x on.
void verticalRule (juce::Graphics& g, float x, float top, float bottom)
{
    g.setColour (colours::panelEdgeDark.withAlpha (0.9f));
    g.fillRect (x, top, 1.0f, bottom - top);
    g.setColour (colours::panelEdgeLight.withAlpha (0.5f));
    g.fillRect (x + 1.0f, top, 0.8f, bottom - top);
}

// Brushed panel over the whole image, then art in units.
void paintPanel (juce::Graphics& g, int imageWidth, int imageHeight, juce::uint32 seed,
                 const std::function<void (juce::Graphics&)>& art)
{
    // The brushed fill takes its size in pixels, so it comes before the scaling; after it the same
    // numbers would count as units and cover too large an area. The art then draws on top in
    // units, and the saved state undoes the scale.
    fillBrushedPanel (g, {0, 0, imageWidth, imageHeight}, colours::panelTop, colours::panelBottom, seed);
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (unitsToPixels));
    art (g);
}

// The frame follows the group's size and not the image's. Where the image is larger, the frame
// still sits on the group's border and plain panel goes on outside it.
void sectionEdges (juce::Graphics& g, float width, float height)
{
    drawPanelEdges (g, {0.0f, 0.0f, width, height});
}

// ---------------------------------------------------------------- groups

void paintOscillators (juce::Graphics& g)
{
    // These are units: 404 x 210 come to 505 x 262.5 pixels, inside an image of 629 x 270.
    constexpr float w = 404, h = 210;
    sectionEdges (g, w, h);
    screws (g, w, h, {0, 2});
    drawTitle (g, "OSCILLATORS", 118, 4, 396);
    verticalLabel (g, "OSC 1", 11, 49);
    verticalLabel (g, "OSC 2", 11, 134);
    // Octave selectors: LED ring at the five positions, labels outside it.
    const char* octaves[] = {"-2", "-1", "0", "+1", "+2"};
    // Offsets of each LED's top left corner from the selector's box, in the same order as the
    // octave texts. The three arrays must keep equal lengths, since one index runs through them.
    const float ledX[] = {11, 22, 37, 52, 64}, ledY[] = {29, 18, 14, 18, 29};
    for (const auto id : {0, 1})
    {
        const auto box = boxOf (id);
        const auto left = (float)box.getX(), top = (float)box.getY();
        const juce::Point<float> centre (left + 41.0f, top + 48.0f); // the selector's knob
        for (int i = 0; i < 5; ++i)
        {
            const auto x = left + ledX[i], y = top + ledY[i];
            drawLedSocket (g, x, y);
            const auto led = juce::Point<float> (x + 4.8f, y + 4.8f);
            // Each label lies on the line from the knob through its LED, 1.42 times as far out.
            // For "0" the LED's centre is (0.8, -29.2) from the knob, so the label's centre is
            // about (1.1, -41.5) from it. Adding 4.8 above turns the LED's corner into its centre.
            const auto out = centre + (led - centre) * 1.42f;
            label (g, octaves[i], out.x - 8, out.y - 4.5f, 16, 9);
        }
    }
    for (const auto id : {2, 3, 6, 7})
        knobScaleOf (g, id);
    for (const auto id : {10, 11, 12, 182})
        switchRecessOf (g, id);
    verticalRule (g, 306, 22, 198);
}

void paintMixer (juce::Graphics& g)
{
    constexpr float w = 199, h = 210;
    sectionEdges (g, w, h);
    // The top left screw is left out: it would cover 3.7 to 9.3 units both ways and run into the
    // title, which starts at x 8.
    screws (g, w, h, {1, 2, 3});
    drawTitle (g, "MIXER", 8, 4, 184);
    const juce::Colour pink (0xffe98aa6);
    for (const auto id : {23, 24, 25, 26})
    {
        knobScaleOf (g, id);
        // Pink marks at both ends of the level scales.
        const auto c = knobCentreOf (id);
        for (int end = 0; end < 2; ++end)
        {
            // Steps 0 and 10 of 10 are the two ends of the knob's travel, so the loop gives one
            // mark at each end.
            const auto a = knobAngle (end * 10, 10);
            // Angle 0 points straight up and positive angles turn clockwise, because y grows
            // downwards. The cutoff and selector ticks use the same conversion.
            const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
            g.setColour (pink);
            // Drawn after the knob's scale, so the pink lies on top of whatever the scale has at
            // its ends.
            g.drawLine ({c + dir * 19.5f, c + dir * 23.7f}, 1.6f);
        }
    }
    switchRecessOf (g, 177);
}

void paintPlainTile (juce::Graphics& g, int imageWidth, int imageHeight)
{
    // The plain panel: the same in every column where the bottom strip tiles
    // it (its left 125 pixels, at most 100 rows). Below that the program
    // display's group finds the scales of its two knobs.
    fillBrushedPanel (g, {0, 0, imageWidth, imageHeight}, colours::panelTop, colours::panelBottom, 3);
    // Only the top row gets a highlight. A frame with sides would show as a line at each repeat of
    // the tile.
    g.setColour (colours::panelEdgeLight);
    g.fillRect (0, 0, imageWidth, 1);
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (unitsToPixels));
    knobScaleOf (g, 34); // PROGRAM VOL
    knobScaleOf (g, 31); // KEY>LPF FREQ
}

void paintFilter (juce::Graphics& g)
{
    constexpr float w = 264, h = 210;
    sectionEdges (g, w, h);
    screws (g, w, h, {1, 2, 3});
    drawTitle (g, "FILTER", 8, 4, 256);
    knobScaleOf (g, 29);
    knobScaleOf (g, 30);
    // The cutoff scale: 21 ticks, numbered 0 to 10, around the large knob's
    // centre (46, 45) in its frame at ((width - 97) / 2 + 3, 15).
    const auto cutoff = boxOf (27);
    const juce::Point<float> c ((float)(cutoff.getX() + (cutoff.getWidth() - 97) / 2 + 3) + 46.0f,
                                (float)cutoff.getY() + 15.0f + 45.0f);
    // Even steps get a longer tick and a number: step 14 is drawn from radius 45.5 to 51 and
    // labelled 7. Odd steps end at 48.5 without a number. The numbers are centred at radius 57.5,
    // outside both lengths.
    for (int i = 0; i <= 20; ++i)
    {
        const auto a = knobAngle (i, 20);
        const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
        const bool major = i % 2 == 0;
        g.setColour (colours::scale);
        g.drawLine ({c + dir * 45.5f, c + dir * (major ? 51.0f : 48.5f)}, major ? 1.4f : 0.9f);
        if (major)
        {
            const auto p = c + dir * 57.5f;
            label (g, juce::String (i / 2), p.x - 8, p.y - 4.5f, 16, 9, juce::Justification::centred, 8.0f,
                   colours::print);
        }
    }
}

void paintOutputStrip (juce::Graphics& g, int imageWidth, int imageHeight)
{
    // This painter does its own fill and scaling instead of going through paintPanel, which would
    // fill the image down to its last row.
    constexpr float w = 96, h = 402;
    // The strip is 402 units high; below that the image stays transparent.
    const auto bottom = (int)std::ceil (h * unitsToPixels);
    // 402 units are 502.5 pixels, rounded up to 503 so that the half-covered last row is filled as
    // well. The smaller of the two heights keeps the fill inside the image.
    fillBrushedPanel (g, {0, 0, imageWidth, juce::jmin (bottom, imageHeight)}, colours::panelTop, colours::panelBottom,
                      5);
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (unitsToPixels));
    sectionEdges (g, w, h);
    screws (g, w, h);
    // This knob's box is written out by hand, so it has to be changed here if the control moves.
    // Its centre comes out at x 48, the middle of the 96-unit strip.
    knobScale (g, 15, 33, 66); // the group's own volume knob, (15, 33, 66, 68)
    knobScaleOf (g, 44);       // OVERDRIVE
    knobScaleOf (g, 43);       // VINTAGE
    // Vent slots in the empty middle.
    for (int i = 0; i < 9; ++i)
    {
        // Nine slots at a pitch of 9 units run from y 208 to 280, and the last one ends at 283.2.
        // The light line under each makes its lower lip.
        const auto y = 208.0f + 9.0f * (float)i;
        g.setColour (juce::Colour (0xff0a0a0b));
        g.fillRoundedRectangle (22.0f, y, 52.0f, 3.2f, 1.6f);
        g.setColour (colours::panelEdgeLight.withAlpha (0.5f));
        g.fillRect (23.0f, y + 3.2f, 50.0f, 0.7f);
    }
}

void paintEnvelopes (juce::Graphics& g)
{
    // Group 6 (routing) at (0, 0, 101, 210), group 7 (envelope 1) at
    // (101, 0, 807, 97) and group 8 (envelope 2) at (101, 97, 807, 114).
    drawPanelEdges (g, {0.0f, 0.0f, 101.0f, 210.0f});
    // The three frames meet at x 101 and y 97. These are also the shifts used for the knobs below,
    // so a frame and its controls have to move together.
    drawPanelEdges (g, {101.0f, 0.0f, 807.0f, 97.0f});
    drawPanelEdges (g, {101.0f, 97.0f, 807.0f, 114.0f});
    screws (g, 101, 210, {2, 3});

    drawTitle (g, "ENV ROUTING", 6, 4, 0, 9.5f);
    label (g, "ENV 1", 8, 36, 30, 10, juce::Justification::centredLeft, 8.0f, colours::print);
    label (g, "ENV 2", 8, 130, 30, 10, juce::Justification::centredLeft, 8.0f, colours::print);
    // The routing control's LEDs (x 28; y 10 and 28 for envelope 1, 95, 112
    // and 130 for envelope 2) and its step button at (2, 150).
    const auto routing = boxOf (107);
    const auto ledX = (float)routing.getX() + 28.0f;
    const struct
    {
        float y;
        const char* text;
    } leds[] = {{10, "FILTER"}, {28, "AUX"}, {95, "AMP"}, {112, "FILTER"}, {130, "AUX"}};
    for (const auto& led : leds)
    {
        const auto y = (float)routing.getY() + led.y;
        drawLedSocket (g, ledX, y);
        // The text starts 13 units from the LED's left side, which clears the 9.6-unit socket by
        // 3.4.
        label (g, led.text, ledX + 13.0f, y, 44, 9.6f, juce::Justification::centredLeft);
    }
    label (g, "SELECT", ledX, (float)routing.getY() + 150.0f, 50, 19, juce::Justification::centredLeft);

    drawTitle (g, "ENV 1", 108, 4, 612);
    drawCentredTitle (g, "ENVELOPES", 726, 4, 632, 822);
    drawTitle (g, "ENV 2", 108, 100, 612, 9.0f);
    const struct
    {
        // The table gives places inside a group, so each row adds its group's origin in this
        // image. A knob of envelope 2 at (x, y) is drawn at (x + 101, y + 97).
        int dy;
        // An initializer_list only refers to its numbers. They live as long as rows does, so the
        // rows can be used in this function but a copy must not outlive it.
        std::initializer_list<int> knobs;
        // This holds the id of a switch, so it gets a recess and is kept apart from the knobs,
        // which get scales.
        int velocity;
    } rows[] = {{0, {89, 92, 95, 98, 83, 178}, 86}, {97, {90, 93, 96, 99, 84, 179}, 87}};
    for (const auto& row : rows)
    {
        for (const auto id : row.knobs)
            knobScaleOf (g, id, 101, row.dy);
        switchRecessOf (g, row.velocity, 101, row.dy);
    }
}

void paintEffect (juce::Graphics& g)
{
    constexpr float w = 498, h = 98;
    sectionEdges (g, w, h);
    screws (g, w, h, {0, 1});
    drawTitle (g, "EFFECT", 14, 4, 484);
    for (const auto id : {48, 47, 49}) // 51, SYNC RATE, shares 48's place
        knobScaleOf (g, id);
    switchRecessOf (g, 45);
    switchRecessOf (g, 50);
}

void paintReverb (juce::Graphics& g)
{
    constexpr float w = 498, h = 94;
    sectionEdges (g, w, h);
    screws (g, w, h, {2, 3});
    drawTitle (g, "REVERB", 14, 3, 484, 9.0f);
    for (const auto id : {56, 57, 58, 59, 60})
        knobScaleOf (g, id);
    // The two texts keep the same gap from the knob: the low one is right-aligned and ends 22
    // units left of the centre, the high one starts 22 units right of it.
    auto endMarks = [&g] (int id, const char* low, const char* high)
    {
        const auto c = knobCentreOf (id);
        // Beside the ends of the scale, clear of the value shown below the knob.
        label (g, low, c.x - 47, c.y + 9, 25, 8, juce::Justification::centredRight, 7.0f);
        label (g, high, c.x + 22, c.y + 9, 25, 8, juce::Justification::centredLeft, 7.0f);
    };
    endMarks (56, "DRY", "WET");
    endMarks (60, "LPF", "HPF");
    switchRecessOf (g, 54);
}

// Returns an open line that is meant to be stroked, kept inside r. The shape numbers follow the
// rows of the LFO shape column from the top; a number outside 0 to 3 gives the random steps.
juce::Path waveIcon (int shape, juce::Rectangle<float> r)
{
    juce::Path p;
    const auto l = r.getX(), t = r.getY(), b = r.getBottom(), w = r.getWidth(), m = r.getCentreY();
    switch (shape)
    {
    // One full period: the peak is at a quarter of the width, the trough at three quarters, and
    // both ends lie on the middle line.
    case 0: // triangle
        p.startNewSubPath (l, m);
        p.lineTo (l + w * 0.25f, t);
        p.lineTo (l + w * 0.75f, b);
        p.lineTo (l + w, m);
        break;
    // Two periods side by side, each a slow rise; the upright drop at half the width separates
    // them. The last drop is left out, so the line ends at the top.
    case 1: // sawtooth
        p.startNewSubPath (l, b);
        p.lineTo (l + w * 0.5f, t);
        p.lineTo (l + w * 0.5f, b);
        p.lineTo (l + w, t);
        break;
    case 2: // reverse sawtooth
        p.startNewSubPath (l, t);
        p.lineTo (l + w * 0.5f, b);
        p.lineTo (l + w * 0.5f, t);
        p.lineTo (l + w, b);
        break;
    case 3: // square
        p.startNewSubPath (l, b);
        p.lineTo (l, t);
        p.lineTo (l + w * 0.5f, t);
        p.lineTo (l + w * 0.5f, b);
        p.lineTo (l + w, b);
        p.lineTo (l + w, t);
        break;
    default: // random steps (S&H)
    {
        // Levels are fractions of the height measured from the top, so 0.1 is a high step and 0.85
        // a low one.
        const float levels[] = {0.6f, 0.1f, 0.85f, 0.35f};
        p.startNewSubPath (l, t + (b - t) * levels[0]);
        for (int i = 0; i < 4; ++i)
        {
            const auto y = t + (b - t) * levels[i];
            // Each step first goes up or down to its new level and then runs level for a quarter
            // of the width. The first step needs no upright, as the path already starts at its
            // level.
            if (i > 0)
                p.lineTo (l + w * 0.25f * (float)i, y);
            p.lineTo (l + w * 0.25f * (float)(i + 1), y);
        }
        break;
    }
    }
    return p;
}

void paintLfos (juce::Graphics& g)
{
    constexpr float w = 630, h = 192;
    sectionEdges (g, w, h);
    screws (g, w, h, {2, 3});
    drawTitle (g, "LFO 1: GLOBAL", 8, 4, 306);
    drawTitle (g, "LFO 2: PER VOICE", 326, 4, 620);
    verticalRule (g, 316, 6, 186);
    // One entry for each LFO. The table already places the controls of both halves within this one
    // group, so no shift is needed here, unlike the envelopes.
    const struct
    {
        int shape;
        std::initializer_list<int> knobs, switches;
    } halves[] = {{67, {63, 65, 77}, {75, 69}}, {68, {64, 66, 78}, {76, 70}}};
    for (const auto& half : halves)
    {
        // The shape column lights one LED at (23, 17 x shape + 10).
        const auto column = boxOf (half.shape);
        const auto left = (float)column.getX(), top = (float)column.getY();
        label (g, "SHAPE", left - 2.0f, top - 2.0f, 40, 9, juce::Justification::centred, 7.5f);
        for (int v = 0; v < 5; ++v)
        {
            // Rows are 17 units apart, so the five LEDs lie at 10, 27, 44, 61 and 78 below the top
            // of the column.
            const auto y = top + 10.0f + 17.0f * (float)v;
            drawLedSocket (g, left + 23.0f, y);
            g.setColour (colours::print);
            // The icon is 6 units high and starts 1.8 below the LED's top. That leaves 1.8 below
            // it too, so it is centred on the 9.6-unit LED.
            g.strokePath (waveIcon (v, {left + 3.0f, y + 1.8f, 14.0f, 6.0f}),
                          juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
        }
        for (const auto id : half.knobs) // 73, LFO 1's synced rate, shares 63's place
            knobScaleOf (g, id);
        for (const auto id : half.switches)
            switchRecessOf (g, id);
    }
}

void paintModSlot (juce::Graphics& g)
{
    // One of 16 slots, 135 x 210 units at a 134-unit pitch and a 200-unit
    // row pitch: the next row overlaps the bottom 10 units.
    constexpr float w = 135, h = 210;
    drawPanelEdges (g, {0.0f, 0.0f, w, h}, false, true, false, false);
    // The line stops at y 197, before the next row of slots begins at 200, so the overlap doesn't
    // cut it.
    verticalRule (g, 132.5f, 3, 197);
    g.setColour (juce::Colour (0xff141517));
    g.fillRoundedRectangle (8.0f, 7.0f, 117.0f, 24.0f, 3.0f);
    g.setColour (colours::accent);
    // The accent strip covers the last 1.5 units of the dark field, which ends at y 31, and
    // squares off its lower rounded corners.
    g.fillRect (8.0f, 29.5f, 117.0f, 1.5f);
    // Signal flow: source, through the amount, to the destination.
    g.setColour (colours::rule);
    g.fillRect (5.0f, 47.0f, 1.0f, 112.0f);
    g.fillRect (5.0f, 47.0f, 4.0f, 1.0f);
    juce::Path head;
    // The arrow head is centred on x 5.5, the middle of the line that is 1 unit wide from x 5. It
    // starts at y 156 and covers the line's end at 159, so no gap shows.
    head.addTriangle (3.0f, 156.0f, 8.0f, 156.0f, 5.5f, 161.0f);
    g.fillPath (head);
    knobScaleOf (g, 125); // the first slot's AMOUNT; every slot is the same
}

void paintClock (juce::Graphics& g)
{
    constexpr float w = 171, h = 192;
    sectionEdges (g, w, h);
    screws (g, w, h, {2, 3});
    drawTitle (g, "CLOCK", 8, 4, 163);
    knobScaleOf (g, 173);
    knobScaleOf (g, 222);
}

void paintArpeggiator (juce::Graphics& g)
{
    constexpr float w = 174, h = 192;
    sectionEdges (g, w, h);
    screws (g, w, h, {2, 3});
    drawTitle (g, "ARPEGGIATOR", 8, 4, 166);
    switchRecessOf (g, 218);
    switchRecessOf (g, 223);
    for (const auto id : {220, 221})
    {
        // The selector's LED at x 15, y 7, 24 or 41, and its knob at
        // (width - 50) / 2 + 6.
        const auto box = boxOf (id);
        for (int i = 0; i < 3; ++i)
        {
            const auto y = (float)(box.getY() + 7 + 17 * i);
            drawLedSocket (g, (float)box.getX() + 15.0f, y);
            // The numbers count upwards from the bottom: the LED at y 7 is 3, the one at 24 is 2
            // and the one at 41 is 1.
            label (g, juce::String (3 - i), (float)box.getX() + 4.0f, y, 10, 9.6f);
        }
        // Ticks at the knob positions the selector uses.
        const juce::Point<float> c ((float)(box.getX() + (box.getWidth() - 50) / 2 + 6) + 20.0f,
                                    (float)box.getY() + 22.0f);
        // Parameter 220 gets three ticks and 221 four, as positions out of 60. Both lists begin at
        // 1 and end at 59, the same distance from either end of the range; they must be changed
        // along with the positions the knobs stop at.
        const std::vector<int> frames = id == 220 ? std::vector<int>{1, 30, 59} : std::vector<int>{1, 20, 40, 59};
        for (auto f : frames)
        {
            const auto a = knobAngle (f, 60);
            const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
            g.setColour (colours::scale);
            g.drawLine ({c + dir * 19.5f, c + dir * 23.5f}, 1.3f);
        }
    }
}

void paintGlide (juce::Graphics& g)
{
    // The group takes 237.5 x 262.5 pixels of an image of 267 x 309. The edges and screws go by
    // the group's size, or they would fall in the part that is clipped away.
    constexpr float w = 190, h = 210;
    sectionEdges (g, w, h);
    screws (g, w, h);
    knobScaleOf (g, 8);
    knobScaleOf (g, 9);
    switchRecessOf (g, 20);
}

void paintUnison (juce::Graphics& g)
{
    constexpr float w = 190, h = 210;
    sectionEdges (g, w, h);
    screws (g, w, h);
    knobScaleOf (g, 37);
    knobScaleOf (g, 36);
    switchRecessOf (g, 35);
    switchRecessOf (g, 175);
}

void paintStepSequencer (juce::Graphics& g)
{
    constexpr float w = 85, h = 192;
    sectionEdges (g, w, h);
    screws (g, w, h, {2, 3});
    drawTitle (g, "STEP SEQ", 6, 4, 0);
    // The centring rounds 15.5 down to 15, so this recess starts at (33, 45). The one for PLAY
    // lies straight below it at (33, 130).
    switchRecess (g, 18, 45, 52);  // the group's own RECORD switch, (18, 45, 52, 52)
    switchRecess (g, 18, 130, 52); // and PLAY, (18, 130, 52, 52)
    g.setColour (colours::rule);
    // The line lies in the gap between the two switches, whose boxes cover y 45 to 97 and 130 to
    // 182.
    g.fillRect (10.0f, 112.0f, 65.0f, 1.0f);
}

void paintFiller (juce::Graphics& g, int imageWidth, int imageHeight)
{
    // Drawn twice, 150 pixels apart: the grille repeats every 10 pixels
    // across, and nothing marks the left or right edge, so the copies meet
    // without a seam.
    fillBrushedPanel (g, {0, 0, imageWidth, imageHeight}, colours::panelTop, colours::panelBottom, 19);
    g.setColour (colours::panelEdgeLight);
    g.fillRect (0, 0, imageWidth, 1);
    // The pitch has to divide the 150 pixels between the two copies. With 10, the hole at x 150 of
    // the first copy falls exactly on the hole at x 0 of the second.
    constexpr int pitch = 10;
    for (int row = 0; row < 20; ++row)
    {
        const auto y = 24.0f + 10.0f * (float)row;
        // Odd rows move by half a pitch, 5 pixels, which staggers the holes.
        const auto shift = (row % 2) * pitch / 2;
        // The row starts before the left edge and runs past the right one, so holes that cross an
        // edge are drawn in part instead of being left out. In odd rows this gives the hole at x
        // 265, cut at 267.
        for (int x = shift - pitch; x < imageWidth + pitch; x += pitch)
        {
            const juce::Rectangle<float> hole ((float)x, y, 4.2f, 4.2f);
            g.setColour (colours::panelEdgeLight.withAlpha (0.55f));
            // The light circle goes first and 0.7 pixels lower. The dark hole then covers all but
            // a thin rim at the bottom, which looks like a lit edge.
            g.fillEllipse (hole.translated (0.0f, 0.7f));
            g.setColour (juce::Colour (0xff060607));
            g.fillEllipse (hole);
        }
    }
}

void paintLogo (juce::Graphics& g)
{
    // The synthesizer's name in outline letters.
    const auto f = font (50.0f, true, 0.14f);
    juce::GlyphArrangement glyphs;
    // The box leaves 2 pixels free on each side of the 274 x 55 image. The outline is 1.6 wide and
    // reaches 0.8 beyond the letters, so it isn't cut off.
    glyphs.addFittedText (f, "VIRE 5", 2.0f, 2.0f, 270.0f, 51.0f, juce::Justification::centred, 1);
    juce::Path letters;
    glyphs.createPath (letters);
    // No panel is painted behind the letters, so the background shows through around them and
    // through this faint fill.
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillPath (letters);
    g.setColour (juce::Colours::white);
    g.strokePath (letters, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered));
}

void paintAboutBackground (juce::Graphics& g)
{
    // This picture is laid out directly in pixels, with no scaling, so the screws and knobs here
    // take their sizes in pixels too.
    fillBrushedPanel (g, {0, 0, 640, 384}, juce::Colour (0xff2e3034), juce::Colour (0xff161719), 41);
    drawPanelEdges (g, {0.0f, 0.0f, 640.0f, 384.0f});
    screws (g, 640, 384);
    // Wordmark.
    drawText (g, "VORLIX", {40, 44, 560, 70}, 64.0f, colours::print, juce::Justification::centredLeft, true, 0.22f);
    g.setColour (colours::accent);
    g.fillRect (42.0f, 120.0f, 120.0f, 3.0f);
    drawText (g, "Editor, librarian and remote control for the VIRE 5", {42, 132, 560, 22}, 17.0f, colours::printDim,
              juce::Justification::centredLeft);
    // A slice of front panel: a row of knobs on their scales.
    const float knobY = 236.0f;
    // One angle for each knob, so the count must match the loop. The knobs stand at x 80 to 560,
    // which leaves 80 pixels on both sides.
    const float angles[] = {-1.9f, -0.6f, 0.4f, 1.5f, -1.2f, 0.9f};
    for (int i = 0; i < 6; ++i)
    {
        const auto x = 80.0f + 96.0f * (float)i;
        // The scale goes down before its knob, so the knob lies on top. Only the third one marks
        // its centre.
        drawKnobScale (g, x, knobY, i == 2, 19.5f);
        paintSmallKnob (g, x, knobY, angles[i]);
    }
    drawText (g, "Quenlow", {42, 330, 300, 30}, 15.0f, colours::printDim, juce::Justification::centredLeft, true, 0.1f);
}

void paintAboutInset (juce::Graphics& g)
{
    // The plate stays 2 pixels inside the image. Its 2-pixel outline is centred on the edge and
    // reaches 1 pixel out, so it fits.
    const juce::Rectangle<float> plate (2.0f, 2.0f, 385.0f, 158.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff34373c), 0, 0, juce::Colour (0xff17181b), 0, 162, false));
    g.fillRoundedRectangle (plate, 10.0f);
    g.setColour (colours::panelEdgeLight);
    g.drawRoundedRectangle (plate, 10.0f, 2.0f);
    // The maker's mark: one period of a wave inside a ring, and the name.
    const juce::Point<float> c (80.0f, 81.0f);
    g.setColour (colours::accent);
    // The ring's line is centred on radius 42, so its inner side is at 38.5. The wave reaches 28
    // pixels to each side plus 3.5 for its round ends, which keeps it clear of the ring.
    g.drawEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (c), 7.0f);
    juce::Path wave;
    for (int i = 0; i <= 48; ++i)
    {
        const auto t = (float)i / 48.0f;
        // The sine is subtracted because y grows downwards, so the wave rises first. At i = 12, t
        // is 0.25 and the point is (66, 63), the crest.
        const juce::Point<float> p (c.x - 28.0f + 56.0f * t, c.y - 18.0f * std::sin (2.0f * pi * t));
        // The first point has to open the path; a line added to an empty path would start from (0,
        // 0).
        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }
    g.strokePath (wave, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    drawText (g, "QUENLOW", {142, 48, 235, 50}, 44.0f, colours::print, juce::Justification::centredLeft, true, 0.08f);
    drawText (g, "VST2 plug-in for Linux", {144, 100, 235, 22}, 17.0f, colours::printDim,
              juce::Justification::centredLeft);
}

SkinImageSpec groupImage (const char* name, int width, int height, juce::uint32 seed,
                          std::function<void (juce::Graphics&)> art)
{
    // The size, seed and art are captured by value, because the painter is called after this
    // function has returned. Passing the same size to the spec and to paintPanel keeps the fill
    // and the image equal.
    return {name, width, height, {}, [width, height, seed, art] (juce::Graphics& g) {
                paintPanel (g, width, height, seed, art);
            }};
}
} // namespace

// Adds to the end of the list and leaves earlier entries alone. Nothing is drawn here: each spec
// carries a function that paints when it is called. Sizes are in pixels, while the group painters
// work in units.
void addPanelImages (std::vector<SkinImageSpec>& specs)
{
    specs.push_back (groupImage ("skin_group_oscillators.png", 629, 270, 1, paintOscillators));
    specs.push_back (groupImage ("skin_group_mixer.png", 259, 270, 2, paintMixer));
    // The last rectangle is the part the bottom strip repeats, 125 x 100 pixels or 100 x 80 units.
    // It has to agree with paintPlainTile, and the knob scales there must stay out of it.
    specs.push_back ({"skin_panel_tile.png",
                      366,
                      249,
                      {},
                      [] (juce::Graphics& g) { paintPlainTile (g, 366, 249); },
                      {{0, 0, 125, 100}}});
    specs.push_back (groupImage ("skin_group_filter.png", 342, 270, 4, paintFilter));
    specs.push_back (
        {"skin_group_output.png", 120, 742, {}, [] (juce::Graphics& g) { paintOutputStrip (g, 120, 742); }});
    specs.push_back (groupImage ("skin_group_envelopes.png", 1136, 270, 6, paintEnvelopes));
    specs.push_back (groupImage ("skin_group_effect.png", 1188, 141, 10, paintEffect));
    specs.push_back (groupImage ("skin_group_reverb.png", 1249, 162, 11, paintReverb));
    specs.push_back (groupImage ("skin_group_lfo.png", 788, 242, 12, paintLfos));
    specs.push_back (groupImage ("skin_group_mod_slot.png", 169, 263, 13, paintModSlot));
    specs.push_back (groupImage ("skin_group_clock.png", 214, 249, 14, paintClock));
    specs.push_back (groupImage ("skin_group_arpeggiator.png", 218, 251, 15, paintArpeggiator));
    specs.push_back (groupImage ("skin_group_glide.png", 267, 309, 16, paintGlide));
    specs.push_back (groupImage ("skin_group_unison.png", 266, 309, 17, paintUnison));
    specs.push_back (groupImage ("skin_group_step_seq.png", 107, 262, 18, paintStepSequencer));
    // The filler and the logo and About pictures bypass groupImage, as their painters work in
    // pixels and would come out too large under its scaling.
    specs.push_back ({"skin_group_filler.png", 267, 249, {}, [] (juce::Graphics& g) { paintFiller (g, 267, 249); }});
    specs.push_back ({"skin_logo.png", 274, 55, {}, paintLogo});
    specs.push_back ({"about_background.png", 640, 384, {}, paintAboutBackground});
    specs.push_back ({"about_inset.png", 389, 162, {}, paintAboutInset});
}
