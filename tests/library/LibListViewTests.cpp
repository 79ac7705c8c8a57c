// The two program lists: scrolling by track, thumb, wheel and row drag,
// selection and its report, the row pictures, and the preset bank list's
// right clicks and current row.
#include "LibraryWindowTestSupport.h"
#include "library/Plugin_File.h"
#include "library/StsFile.h"

#include <functional>

namespace lib_list_view_tests
{
namespace
{
using namespace vorlix::test;
constexpr int rowH = 34;
constexpr int trackX = 320; // in the scroll bar

struct Recorder : StsFileListener, PlugFileListener
{
    void stsFileEvent (int code, int arg) override { events.emplace_back (code, arg); }
    void stsFileDoubleClicked (int, int) override { ++doubleClicks; }
    void plugFileEvent (int code, int arg) override { events.emplace_back (code, arg); }
    void plugFileDoubleClicked (int, int) override { ++doubleClicks; }
    std::vector<std::pair<int, int>> events;
    int doubleClicks = 0;
};

// A library list set up as the LIBRARY tab sets it up, holding n records of
// category 3 (every third of category 5).
void fill (StsFile& list, int n)
{
    juce::MemoryBlock records;
    for (int i = 0; i < n; ++i)
    {
        const auto r = namedRecord (i + 10, "Program " + juce::String (i + 1), i % 3 == 2 ? 5 : 3);
        records.append (r.getData(), r.getSize());
    }
    list.setColumns ({50, 180, 0, 0});
    list.setRowStyle();
    list.setColours();
    list.setListBounds (15 * rowH);
    list.libraryBlock = std::move (records);
    list.rebuildRows (0);
}

// The first row shown, as a 1-based row number, from the picture: the row
// number drawn at the top.
int topRowNumber (StsFile& list)
{
    return list.firstVisibleRow + 1;
}

//==============================================================================
TEST (LibraryLists, ScrollingTable)
{
    struct Case
    {
        const char* what;
        int rows;
        std::function<void (StsFile&)> act;
        int expectedTopRow; // 1-based
    };
    const Case cases[] = {
        {"a held press in the track below the thumb pages down to rows 26-40 and stays", 40,
         [] (StsFile& l)
         {
             mouseDown (l, trackX, 400);
             EXPECT_EQ (l.firstVisibleRow, 1); // at once
             EXPECT_TRUE (l.isTimerRunning());
             for (int tick = 0; tick < 40; ++tick)
                 l.timerCallback();
             mouseUp (l, trackX, 400, trackX, 400);
             EXPECT_FALSE (l.isTimerRunning());
         },
         26},
        {"the thumb dragged to the bottom of the track shows rows 26-40", 40,
         [] (StsFile& l)
         {
             mouseDown (l, trackX, 10);
             EXPECT_TRUE (l.thumbDrag);
             mouseDrag (l, trackX, 10, trackX, 700);
         },
         26},
        {"the thumb dragged above the top shows rows 1-15 again", 40,
         [] (StsFile& l)
         {
             l.setFirstVisibleRow (20);
             l.updateThumb();
             mouseDown (l, trackX, (float)l.thumbY + 5);
             mouseDrag (l, trackX, 10, trackX, -300);
         },
         1},
        {"selectRow five rows below the view moves it one row only", 40, [] (StsFile& l) { l.selectRow (19); }, 2},
        {"selectRow above the view on the first page goes to the top", 40,
         [] (StsFile& l)
         {
             l.setFirstVisibleRow (10);
             l.selectRow (3);
         },
         1},
        {"a row drag below a list of 3 rows keeps row 1 on top", 3,
         [] (StsFile& l)
         {
             mouseDown (l, 100, 10);
             mouseDrag (l, 100, 10, 100, 900);
             mouseDrag (l, 100, 10, 100, 900);
         },
         1},
        {"a row drag below a long list moves one row per drag event", 40,
         [] (StsFile& l)
         {
             mouseDown (l, 100, 10);
             mouseDrag (l, 100, 10, 100, 900);
             mouseDrag (l, 100, 10, 100, 900);
         },
         3},
        {"wheel, category, wheel: the second wheel step is not lost", 40,
         [] (StsFile& l)
         {
             wheel (l, 100, 100, -1.0f);
             EXPECT_EQ (l.firstVisibleRow, 1);
             l.chosenCategory = 3; // 27 of the 40
             l.rebuildRows (1);
             EXPECT_EQ (l.firstVisibleRow, 0);
             wheel (l, 100, 100, -1.0f);
         },
         2},
        {"wheel up at the top, then down: one row", 40,
         [] (StsFile& l)
         {
             wheel (l, 100, 100, 1.0f);
             wheel (l, 100, 100, 1.0f);
             wheel (l, 100, 100, -1.0f);
         },
         2},
        {"a list that fits has no scroll bar: wheel and track presses do nothing", 15,
         [] (StsFile& l)
         {
             EXPECT_FALSE (l.needsScrollBar());
             wheel (l, 100, 100, -1.0f);
             mouseDown (l, trackX, 400);
             EXPECT_FALSE (l.isTimerRunning());
         },
         1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StsFile list;
        fill (list, c.rows);
        c.act (list);
        EXPECT_EQ (topRowNumber (list), c.expectedTopRow);
        EXPECT_GE (list.firstVisibleRow, 0);
        EXPECT_GE (list.scrollPosition, 0);
        EXPECT_LE (list.scrollPosition, juce::jmax (0, list.rowCount - 15));
    }
}

TEST (LibraryLists, ARowDragUnderThreeRowsPaintsRowsOneToThree)
{
    StsFile list;
    fill (list, 3);
    mouseDown (list, 100, 40); // selects row 2
    mouseDrag (list, 100, 40, 100, 900);
    const auto image = paintComponent (list);

    // Plates where rows 1-3 are, the selected one lit; nothing below.
    EXPECT_EQ (pixelAt (image, 150, 0 * rowH + 7), StsFile::rowFill);
    EXPECT_EQ (pixelAt (image, 150, 1 * rowH + 7), StsFile::selectedRowFill);
    EXPECT_EQ (pixelAt (image, 150, 2 * rowH + 7), StsFile::rowFill);
    EXPECT_EQ (pixelAt (image, 150, 3 * rowH + 7), list.backgroundColour);
    // Row numbers 1, 2, 3 drawn at x 7.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE (areaHasPixelOtherThan (image, {6, row * rowH + 8, 20, 12},
                                            juce::Colour (row == 1 ? StsFile::selectedRowFill : StsFile::rowFill)));
}

TEST (LibraryLists, PressesSelectAndReport)
{
    StsFile list;
    Recorder recorder;
    list.addListener (&recorder);
    fill (list, 40);
    list.setFirstVisibleRow (5);
    recorder.events.clear();

    mouseDown (list, 100, 2 * rowH + 5); // row 8 on screen: row index 7
    EXPECT_EQ (list.selectedRow, 7);
    EXPECT_EQ (list.firstVisibleRow, 5); // a press does not scroll
    // A right press selects its row too, reported as a row marked (203),
    // which the library loads nothing for.
    rightClick (list, 100, 3 * rowH + 5);
    EXPECT_EQ (list.selectedRow, 8);
    EXPECT_EQ (recorder.events, (std::vector<std::pair<int, int>>{{201, 7}, {203, 8}}));

    // Filtered: rows count 1, 2, 3 while records are 0, 1, 3...
    list.chosenCategory = 5;
    list.rebuildRows (1);
    recorder.events.clear();
    mouseDown (list, 100, rowH + 5);
    EXPECT_EQ (recorder.events, (std::vector<std::pair<int, int>>{{201, 5}}));
    doubleClick (list, 100, rowH + 5);
    EXPECT_EQ (recorder.doubleClicks, 1);

    // A press in an empty list selects nothing and tells nothing.
    StsFile empty;
    Recorder quiet;
    fill (empty, 0);
    empty.addListener (&quiet);
    mouseDown (empty, 100, 200);
    EXPECT_EQ (empty.selectedRow, -1);
    EXPECT_TRUE (quiet.events.empty());
    // A press below the last row of a short list selects the last row.
    StsFile shortList;
    fill (shortList, 3);
    mouseDown (shortList, 100, 200);
    EXPECT_EQ (shortList.selectedRow, 2);
}

TEST (LibraryLists, TheSelectedRowIsLitAndTheThumbFollowsTheScroll)
{
    StsFile list;
    fill (list, 40);
    list.selectRecordRow (2);
    auto image = paintComponent (list);
    EXPECT_EQ (pixelAt (image, 150, 2 * rowH + 7), 0xFF7B7F95u);
    EXPECT_EQ (pixelAt (image, 150, 1 * rowH + 7), 0xFF3B3B43u);
    // The thumb at the top of the track, then at the bottom.
    EXPECT_TRUE (areaHasPixelOtherThan (image, {306, 2, 20, 30}, juce::Colour (list.backgroundColour)));
    list.setFirstVisibleRow (25);
    image = paintComponent (list);
    EXPECT_NEAR (list.thumbY, 15 * rowH - 43, 1);
    EXPECT_TRUE (areaHasPixelOtherThan (image, {306, 15 * rowH - 30, 20, 20}, juce::Colour (list.backgroundColour)));
}

//==============================================================================
struct PresetList
{
    LibraryRig rig;
    Plugin_File list{&rig.processor};
    Recorder recorder;

    PresetList()
    {
        list.addListener (&recorder);
        list.setColumns ({50, 180, 0, 0});
        list.setRowStyle();
        list.setColours();
        list.setListBounds (15 * rowH);
    }
};

// A right click marks its row and reports only its column: a selection
// report would load the row.
TEST (PresetBankList, RightClicksMarkTheRowAndReportOnlyTheColumn)
{
    PresetList p;
    EXPECT_EQ (p.list.rowCount, 128);
    rightClick (p.list, 100, rowH + 5);
    EXPECT_EQ (p.recorder.events, (std::vector<std::pair<int, int>>{{90, 0}}));
    EXPECT_EQ (p.list.selectedRecord, 1);
    p.recorder.events.clear();
    rightClick (p.list, 200, 2 * rowH + 5);
    EXPECT_EQ (p.recorder.events, (std::vector<std::pair<int, int>>{{88, 0}}));
    EXPECT_EQ (p.list.selectedRecord, 2);
    p.recorder.events.clear();
    click (p.list, 100, 5);
    EXPECT_EQ (p.recorder.events, (std::vector<std::pair<int, int>>{{65, 0}}));
}

TEST (PresetBankList, CurrentRowComesToTheTopWithoutATell)
{
    PresetList p;
    p.list.setCurrentRow (40);
    EXPECT_EQ (p.list.selectedRow, 40);
    EXPECT_EQ (p.list.firstVisibleRow, 40);
    p.list.setCurrentRow (127);
    EXPECT_EQ (p.list.firstVisibleRow, 128 - 15); // the last page
    p.list.setCurrentRow (3);
    EXPECT_EQ (p.list.firstVisibleRow, 0);
    // Already selected: nothing, also when scrolled away from it.
    p.list.setFirstVisibleRow (50);
    p.list.setCurrentRow (3);
    EXPECT_EQ (p.list.firstVisibleRow, 50);
    p.list.setCurrentRow (128);
    p.list.setCurrentRow (-1);
    EXPECT_EQ (p.list.selectedRow, 3);
    EXPECT_TRUE (p.recorder.events.empty());

    // The row drag below goes to the top while the selection is on the first page.
    p.list.setFirstVisibleRow (30);
    mouseDown (p.list, 100, 5); // selects the top row, index 30
    mouseDrag (p.list, 100, 5, 100, 900);
    EXPECT_EQ (p.list.firstVisibleRow, 31);
}

TEST (PresetBankList, RowsShowTheHostProgramsNamesAndCategories)
{
    PresetList p;
    {
        const auto store = p.rig.link().lockStore();
        store->hostPrograms->setProgramName (0, "Zebra Lead");
        store->hostPrograms->setCategory (0, 5);
    }
    const auto image = paintComponent (p.list);
    // Name text right of x 44 on row 1, category text near the right end.
    EXPECT_TRUE (areaHasPixelOtherThan (image, {44, 10, 60, 14}, juce::Colour (StsFile::rowFill)));
    EXPECT_TRUE (areaHasPixelOtherThan (image, {220, 14, 60, 12}, juce::Colour (StsFile::rowFill)));
}
} // namespace
} // namespace lib_list_view_tests
