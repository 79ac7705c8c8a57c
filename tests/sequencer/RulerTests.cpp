// The step ruler above the note grid and the note column beside it.
#include "SequencerTestSupport.h"

namespace ruler_tests
{
namespace
{
using namespace vorlix::test;

// True when the area of a equals the same-sized area of b at (bx, by).
bool sameArea (const juce::Image& a, juce::Rectangle<int> area, const juce::Image& b, int bx, int by)
{
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (a.getPixelAt (area.getX() + x, area.getY() + y) != b.getPixelAt (bx + x, by + y))
                return false;
    return true;
}

struct RulerRig
{
    explicit RulerRig (int length)
    {
        rig.load (SequenceImage (length));
        ruler.setBounds (70, 38, 900, 19);
        ruler.setLastStep (length - 1);
    }
    SequencerRig rig;
    Sqp_Horizontal_Control ruler{&rig.model(), 0, 0};
};

TEST (Sqp_Horizontal_Control, TheNumbersScrollWithTheGrid)
{
    RulerRig r (64);
    const auto& numbers = r.ruler.rulerImage;
    ASSERT_EQ (numbers.getWidth(), 64 * 30);
    // Column 11 of the numbers holds "11": print on the ruler's colour.
    EXPECT_TRUE (areaHasPixelOtherThan (numbers, {301, 0, 29, 19}, juce::Colour (Sqp_Horizontal_Control::rulerColour)));

    // Right of the marker, the first step's column shows "1", then "11".
    auto image = paintComponent (r.ruler);
    EXPECT_TRUE (sameArea (image, {2, 0, 28, 19}, numbers, 2, 0));
    r.rig.model().stepScroll = 10;
    image = paintComponent (r.ruler);
    EXPECT_TRUE (sameArea (image, {2, 0, 28, 19}, numbers, 302, 0));
    EXPECT_FALSE (sameArea (image, {2, 0, 28, 19}, numbers, 2, 0));
}

TEST (Sqp_Horizontal_Control, NumbersBeyondTheSequenceAreDimmed)
{
    struct Case
    {
        int firstStep, firstDimmedColumn;
    };
    for (const auto c : {Case{0, 12}, Case{10, 2}})
    {
        SCOPED_TRACE (c.firstStep);
        RulerRig r (12);
        r.rig.model().stepScroll = c.firstStep;
        const auto image = paintComponent (r.ruler);
        for (int column = 0; column < 20; ++column)
        {
            const bool same =
                sameArea (image, {column * 30 + 2, 0, 28, 19}, r.ruler.rulerImage, (c.firstStep + column) * 30 + 2, 0);
            EXPECT_EQ (same, column < c.firstDimmedColumn) << column;
        }
    }
}

struct ScrollLog : sVer_Listener
{
    void verticalOffsetChanged (int row) override { calls.push_back ("row " + std::to_string (row)); }
    void verticalScrollBy (int delta) override { calls.push_back ("by " + std::to_string (delta)); }
    std::vector<std::string> calls;
};

struct ColumnRig
{
    explicit ColumnRig (int zoomStep)
    {
        rig.model().setNoteRowHeight (zoomStep);
        column.setBounds (0, 58, 70, 484);
        column.addListener (&log);
    }
    SequencerRig rig;
    Sqp_Vertical_Control column{&rig.model()};
    ScrollLog log;
};

TEST (Sqp_Vertical_Control, OctaveNamesSitAboveTheLowerEdgeOfTheirRow)
{
    ColumnRig c (2); // rows of 18
    const auto& keys = c.column.columnImage;
    ASSERT_EQ (keys.getHeight(), 128 * 18);
    const auto background = juce::Colour (Sqp_Vertical_Control::backgroundColour);
    // "C5" (note 60) in the 20 pixels above y 1224, from x 4; its line at 1224.
    EXPECT_TRUE (areaHasPixelOtherThan (keys, {4, 1204, 28, 20}, background));
    EXPECT_FALSE (areaHasPixelOtherThan (keys, {0, 1204, 4, 19}, background)); // the line starts at x 2
    EXPECT_TRUE (areaHasPixelOtherThan (keys, {4, 1204, 3, 20}, background));
    EXPECT_NE (pixelAt (keys, 20, 1224), Sqp_Vertical_Control::backgroundColour);
    EXPECT_FALSE (areaHasPixelOtherThan (keys, {0, 1226, 34, 150}, background));

    // With the view at note offset 48 it shows at y 1224 - 48 * 18.
    c.rig.model().noteScroll = 48;
    const auto view = paintComponent (c.column);
    EXPECT_NE (pixelAt (view, 20, 1224 - 48 * 18), Sqp_Vertical_Control::backgroundColour);
    EXPECT_TRUE (areaHasPixelOtherThan (view, {4, 1204 - 48 * 18, 28, 20}, background));
}

TEST (Sqp_Vertical_Control, TheRowHeightChoosesTheKeysShape)
{
    const auto background = Sqp_Vertical_Control::backgroundColour, outline = Sqp_Vertical_Control::keyOutlineColour;
    {
        ColumnRig c (4); // 14: square keys, a 1-pixel outline inside the key
        const auto& keys = c.column.columnImage;
        EXPECT_EQ (pixelAt (keys, 36, 0), outline);
        EXPECT_EQ (pixelAt (keys, 35, 7), background);
        EXPECT_EQ (pixelAt (keys, 50, 7), Sqp_Vertical_Control::whiteKeyColour); // G10
        EXPECT_EQ (pixelAt (keys, 50, 14 + 7), 0xff000000u);                     // F#10
    }
    {
        ColumnRig c (0); // 22: rounded keys, a 2-pixel outline across the edge
        const auto& keys = c.column.columnImage;
        EXPECT_NE (pixelAt (keys, 36, 0), outline);
        EXPECT_NE (pixelAt (keys, 35, 11), background);
        EXPECT_EQ (pixelAt (keys, 50, 11), Sqp_Vertical_Control::whiteKeyColour);
    }
}

TEST (Sqp_Vertical_Control, DraggingAndTheWheelAskToScrollTheNotes)
{
    ColumnRig c (2);
    c.rig.model().noteScroll = 30;
    mouseDown (c.column, 10, 100);
    mouseDrag (c.column, 10, 100, 10, 140); // 40 down at rows of 18: two rows
    mouseDrag (c.column, 10, 100, 10, 83);  // 17 up: not yet a row
    mouseDrag (c.column, 10, 100, 10, 82);  // 18 up
    wheel (c.column, 10, 10, 0.5f);         // up: higher notes
    wheel (c.column, 10, 10, -0.5f);
    wheel (c.column, 10, 10, 0.0f, 0.3f);
    wheel (c.column, 10, -1, 0.5f); // above the column: nothing
    EXPECT_EQ (c.log.calls, (std::vector<std::string>{"row 28", "row 30", "row 31", "by -2", "by 2", "by 0"}));
}
} // namespace
} // namespace ruler_tests
