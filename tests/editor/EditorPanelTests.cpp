// The editor page: where the groups land at each zoom and scroll offset,
// the scroll bar's range, the tabs, the bottom strip and the bank display
// that never scroll, enlarging a group on a small page and returning, the
// settings the page writes, a new program and the repaint of one parameter.
#include "EditorPageTestSupport.h"
#include "controls/Envel.h"
#include "controls/GroupImg.h"
#include "controls/LCD_Comp.h"
#include "controls/SevenSeg.h"
#include "controls/StSOtherCont.h"
#include "controls/StsBut.h"
#include "controls/StsCont.h"
#include "editor/AppBar.h"
#include "params/ValueFormat.h"

#include <map>

namespace editor_panel_tests
{
namespace
{
namespace ui = vorlix::test;
namespace coded = vorlix::test::coded;
using vorlix::test::OfflineProcessor;
using vorlix::test::PageRig;
using Panel = EditorPanel::Panel;

// The canvas boxes of the groups (the bottom strip's width is the page's).
const std::map<int, juce::Rectangle<int>> canvas = {
    {1, {476, 192, 404, 210}}, {2, {880, 192, 199, 210}},  {3, {726, 0, 292, 192}},   {4, {1079, 192, 264, 210}},
    {5, {0, 0, 96, 402}},      {6, {1343, 192, 101, 210}}, {7, {1443, 192, 807, 97}}, {8, {1443, 288, 807, 114}},
    {10, {1448, 0, 498, 98}},  {11, {1448, 98, 498, 94}},  {12, {96, 0, 630, 192}},   {13, {2250, 0, 1064, 402}},
    {14, {1018, 0, 171, 192}}, {15, {1189, 0, 174, 192}},  {16, {96, 192, 190, 210}}, {17, {286, 192, 190, 210}},
    {18, {1363, 0, 85, 192}},  {19, {1946, 0, 304, 192}},
};

// Mirrors the page's layout arithmetic: scroll offset off first, then zoom, then the 24-pixel top
// bar added unscaled. The four numbers are truncated separately, so a right edge may differ from
// the scaled canvas edge by a pixel. Group 1 at zoom 0.6 goes from {476, 192, 404, 210} to {285,
// 139, 242, 126}.
juce::Rectangle<int> placed (juce::Rectangle<int> r, float z, int offset = 0)
{
    return {(int)((float)(r.getX() - offset) * z), (int)((float)r.getY() * z + 24.0f), (int)((float)r.getWidth() * z),
            (int)((float)r.getHeight() * z)};
}

// Takes a canvas position, not page pixels, so the same value shifts the groups by less at a
// smaller zoom.
void scrollTo (EditorPanel& page, int position)
{
    auto& bar = page.getScrollBar();
    // Assigning the field moves nothing by itself. positionChanged announces it, and delivering
    // the pending messages lets callers read the new group bounds straight away.
    bar.position = position;
    bar.positionChanged();
    ui::dispatchPendingMessages();
}

// A group's enlarge request, as a click on a small page sends it.
void requestEnlarge (GroupClass& group)
{
    // A change message is delivered asynchronously, so without the dispatch below the page would
    // not have seen the request when the caller checks it.
    group.sendChangeMessage();
    ui::dispatchPendingMessages();
}

constexpr int enlargeWaitMs = 450; // the 200-ms move and the centre panel's hide

//==============================================================================
TEST (EditorPanelLayout, EveryGroupLandsAtItsCanvasBoxTimesTheZoomBelowTheBar)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto zoom : {1.0f, 0.6f, 0.438f})
    {
        // At 0.438 nearly all products are fractional, so this zoom catches a layout that rounds
        // where the expected boxes truncate.
        SCOPED_TRACE (zoom);
        auto& page = rig.make (1000, 540, zoom);
        for (const auto& [type, box] : canvas)
        {
            EXPECT_EQ (rig.group (type).getBounds(), placed (box, zoom)) << type;
            EXPECT_TRUE (rig.group (type).isVisible()) << type;
            // These static lookups answer in canvas units, whatever zoom the page has at the
            // moment.
            EXPECT_EQ (EditorPanel::groupX (type), box.getX());
            EXPECT_EQ (EditorPanel::groupWidth (type, 1000), box.getWidth());
        }
        // The bottom strip spans the page unscaled; group 9 never shows.
        EXPECT_EQ (rig.group (20).getBounds(),
                   juce::Rectangle<int> (0, (int)(402.0f * zoom + 24.0f), 1000, (int)(80.0f * zoom)));
        EXPECT_FALSE (rig.group (9).isVisible());
        // The bar's height of 24 is the same constant that placed() adds to each group's top;
        // neither it nor the corner button scales with the zoom.
        EXPECT_EQ (page.getTopBar().getBounds(), juce::Rectangle<int> (5, 0, 995, 24));
        EXPECT_EQ (page.getCornerButton().getBounds(), juce::Rectangle<int> (950, 526, 50, 14));
    }
    // Types outside the page have no box.
    for (const auto type : {-1, 0, 21})
        EXPECT_EQ (EditorPanel::groupX (type) + EditorPanel::groupY (type) + EditorPanel::groupWidth (type, 1000) +
                       EditorPanel::groupHeight (type),
                   0);
}

TEST (EditorPanelLayout, PaintsThePageColourWhereNoGroupLies)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    // At zoom 1 the bottom strip ends at 426 + 80 = 506 and the scroll bar starts at 526, which
    // leaves 20 rows that the page has to fill itself.
    const auto image = ui::paintComponent (page);
    // The band between the bottom strip and the scroll bar.
    EXPECT_FALSE (ui::areaHasPixelOtherThan (image, {0, 506, 1000, 20}, juce::Colour (EditorPanel::pageColour)));
    // JUCE does not paint what lies behind an opaque component, so the page must cover its whole
    // area; a gap would show stale pixels.
    EXPECT_TRUE (page.isOpaque());
}

//==============================================================================
TEST (EditorPanelScrolling, TheBarRangesOverTheCanvasLeftOfThePage)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    auto& bar = page.getScrollBar();
    EXPECT_EQ (bar.getTooltip(), "Use keys F1, F2, F3 and F4 to shift to left");
    EXPECT_TRUE (bar.isVisible());
    // The canvas ends at 2250 + 1064 = 3314. The range is 3374 less the page width, here 3374 -
    // 1000, which lets the last group scroll 60 pixels clear of the right edge.
    EXPECT_EQ (bar.range, 2374);
    EXPECT_EQ (page.getScrollStep(), 1);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 526, 948, 14));

    scrollTo (page, 2374);
    // Group 13 starts at 2250 - 2374 = -124 and is 1064 wide, so it ends at 940, the 60 pixels
    // short of the page that the range allows for.
    EXPECT_EQ (rig.group (13).getRight(), 940);
    // Groups wholly left of the page are hidden and paint nothing.
    EXPECT_FALSE (rig.group (5).isVisible());
    EXPECT_FALSE (rig.group (5).isShown());

    // A wider page shrinks the range and leaves the position alone.
    page.setSize (2500, 540);
    // 3374 - 2500 = 874. The position may therefore lie beyond the range after a resize, and code
    // reading it must not assume otherwise.
    EXPECT_EQ (bar.range, 874);
    EXPECT_EQ (bar.position, 2374);
}

// The range and step are updated while the bar is shown. Once the page is wide enough to hide it,
// both keep what they had, so the result depends on the widths the page went through before.
TEST (EditorPanelScrolling, APageAsWideAsTheCanvasHasNoBarAndKeepsRangeAndStep)
{
    struct Case
    {
        // Widths applied in order to one new page; the expected values hold after the last of
        // them.
        std::vector<int> widths;
        bool barShown;
        int range, step;
    };
    // The bar disappears between 3304 and 3305. A page that starts wide still has its initial 1150
    // and 200, while one that was 3304 wide first keeps 3374 - 3304 = 70 and step 1.
    const Case cases[] = {
        {{3305}, false, 1150, 200},   {{3314}, false, 1150, 200},     {{3304}, true, 70, 1},
        {{3304, 3314}, false, 70, 1}, {{1000, 4000}, false, 2374, 1},
    };
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.widths.back());
        // A new page for each case, because a range left over from the previous one is exactly
        // what would falsify the result. It is sized directly instead of through make(), which
        // would add a layout of its own.
        rig.page = std::make_unique<EditorPanel> (*p.processor);
        auto& page = *rig.page;
        for (const auto width : c.widths)
            page.setBounds (0, 0, width, 540);
        EXPECT_EQ (page.getScrollBar().isVisible(), c.barShown);
        EXPECT_EQ (page.getScrollBar().range, c.range);
        EXPECT_EQ (page.getScrollStep(), c.step);
    }
}

// A tab lays the groups out from its own offset without telling the scroll bar, so the bar's
// position and the visible offset differ until the bar next changes.
TEST (EditorPanelScrolling, TabsPutTheirGroupAtTheLeftEdgeAndLeaveTheThumb)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto zoom : {1.0f, 0.6f})
    {
        SCOPED_TRACE (zoom);
        auto& page = rig.make (1000, 540, zoom);
        // A position that is neither 0 nor a group's left edge, so a tab that moved the thumb
        // would be noticed.
        scrollTo (page, 100);
        for (auto* tab : page.getTopBar().panelTabs)
        {
            ui::click (*tab, 40.0f, 8.0f);
            // A tab's button id is 2000 plus the type of the group it leads to.
            EXPECT_EQ (rig.group (tab->buttonId - 2000).getX(), 0) << tab->caption;
            EXPECT_EQ (page.getScrollBar().position, 100);
        }
        // The loop ends on the tab of group 13, so the page is now laid out from 2250 although the
        // bar still says 100.
        EXPECT_EQ (rig.group (13).getX(), 0);
        // The next scroll-bar change takes over again.
        page.getScrollBar().stepPosition (1);
        ui::dispatchPendingMessages();
        // The step counts from the bar's 100, not from the tab's 2250: the offset becomes 101 and
        // group 13 lands at 2149 at zoom 1, or 1289 at zoom 0.6.
        EXPECT_EQ (rig.group (13).getX(), (int)((float)(2250 - 101) * zoom));
    }
}

TEST (EditorPanelScrolling, TheBottomStripAndTheBankDisplayStayPut)
{
    struct Case
    {
        float zoom;
        juce::Rectangle<int> display, strip;
    };
    // The display sits 16 canvas units below the strip's top. At 0.6 that is (402 + 16) * 0.6 + 24
    // = 274.8, cut to 274, while the strip starts at 265 and keeps the full page width.
    const Case cases[] = {
        {1.0f, {900, 442, 80, 40}, {0, 426, 1000, 80}},
        {0.6f, {540, 274, 48, 24}, {0, 265, 1000, 48}},
    };
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);
        auto& page = rig.make (1000, 540, c.zoom);
        for (const auto position : {0, 700, 2374})
        {
            // Position 2374 is the end of the range at this width, so both ends and a middle
            // position are covered.
            scrollTo (page, position);
            EXPECT_EQ (page.getSevenSeg().getBounds(), c.display);
            EXPECT_EQ (page.getSevenSeg().zoom, c.zoom);
            EXPECT_EQ (rig.group (20).getBounds(), c.strip);
        }
    }
}

//==============================================================================
TEST (EditorPanelEnlarge, OnlyAPageZoomBelow098Enlarges)
{
    struct Case
    {
        // Zoom in thousandths, as the settings keep it: 980 stands for 0.98, the first value that
        // no longer enlarges.
        int storedZoom;
        bool enlarges;
    };
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto& c : {Case{980, false}, Case{979, true}, Case{1000, false}, Case{600, true}})
    {
        SCOPED_TRACE (c.storedZoom);
        auto& page = rig.make (1000, 540, (float)c.storedZoom / 1000.0f);
        {
            // Written as an exact integer so that the limit between 979 and 980 does not hang on
            // how a float zoom is converted. The inner scope gives the store back before the page
            // handles the request.
            const auto store = p.link().lockStore();
            store->settings.setSettingsInt (SettingsBlock::zoomPermille, c.storedZoom);
        }
        requestEnlarge (rig.group (1));
        EXPECT_EQ (page.isGroupEnlarged(), c.enlarges);
        EXPECT_EQ (page.getPanel (Panel::left).isShown(), c.enlarges);
        // Lets a move that has started run out before the next case replaces the page.
        ui::runMessageLoop (enlargeWaitMs);
    }
}

TEST (EditorPanelEnlarge, TheGroupMovesFullSizeToTheMiddleOverDimming)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    // The page is 339 high so that centring has an odd remainder: (339 - 210) / 2 is cut to 64,
    // leaving 65 rows below the group.
    auto& page = rig.make (1000, 339, 0.6f);
    auto& oscillators = rig.group (1);
    const auto before = oscillators.getBounds();
    ASSERT_EQ (before, placed (canvas.at (1), 0.6f));

    requestEnlarge (oscillators);
    ASSERT_TRUE (page.isGroupEnlarged());
    // The zoom changes as soon as the request is handled; the bounds reach their target only when
    // the move ends, so they are checked after the wait.
    EXPECT_EQ (oscillators.getZoom(), 1.0f);
    // The four outer panels and the centre tile the page without overlap, since overlapping
    // translucent panels would dim twice. The sides are (1000 - 404) / 2 = 298 wide, and the
    // centre is the group's target box.
    EXPECT_EQ (page.getPanel (Panel::left).getBounds(), juce::Rectangle<int> (0, 0, 298, 339));
    EXPECT_EQ (page.getPanel (Panel::right).getBounds(), juce::Rectangle<int> (702, 0, 298, 339));
    EXPECT_EQ (page.getPanel (Panel::top).getBounds(), juce::Rectangle<int> (298, 0, 404, 64));
    EXPECT_EQ (page.getPanel (Panel::bottom).getBounds(), juce::Rectangle<int> (298, 274, 404, 65));
    EXPECT_EQ (page.getPanel (Panel::centre).getBounds(), juce::Rectangle<int> (298, 64, 404, 210));
    for (const auto panel : {Panel::left, Panel::right, Panel::top, Panel::bottom, Panel::centre})
    {
        EXPECT_TRUE (page.getPanel (panel).isShown());
        // Black with alpha 0x77, a little under half opaque, so the page stays visible through the
        // dimming.
        EXPECT_EQ (page.getPanel (panel).getColour(), 0x77000000u);
    }
    // The group's picture stays at its old place.
    auto& snapshot = page.getPanel (Panel::snapshot);
    // The picture has the group's scaled size, 242 by 126, so it fills the old place pixel for
    // pixel.
    EXPECT_EQ (snapshot.getBounds(), before);
    EXPECT_EQ (snapshot.getImage().getBounds(), before.withZeroOrigin());

    // A second request, or a click on the centre, changes nothing.
    requestEnlarge (rig.group (2));
    // Keeping 0.6 shows that group 2 was never enlarged; two groups at full size would compete for
    // the same panels.
    EXPECT_EQ (rig.group (2).getZoom(), 0.6f);
    ui::mouseDown (page.getPanel (Panel::centre), 10.0f, 10.0f);
    ui::dispatchPendingMessages();
    EXPECT_TRUE (page.isGroupEnlarged());

    ui::runMessageLoop (enlargeWaitMs);
    // The centre panel goes once the group fills its box; the outer four stay to dim the page and
    // to take the click that returns.
    EXPECT_EQ (oscillators.getBounds(), juce::Rectangle<int> (298, 64, 404, 210));
    EXPECT_FALSE (page.getPanel (Panel::centre).isShown());
    EXPECT_TRUE (page.getPanel (Panel::left).isShown());
    // In front of the dimming.
    const auto picture = ui::paintComponent (page);
    // Page pixel (310, 70) is (12, 6) inside a group placed at (298, 64). A panel lying over the
    // group would darken the colour.
    EXPECT_EQ (picture.getPixelAt (310, 70), ui::paintComponent (oscillators).getPixelAt (12, 6));

    // A click beside it returns to the page view.
    ui::mouseDown (page.getPanel (Panel::right), 10.0f, 10.0f);
    ui::dispatchPendingMessages();
    EXPECT_FALSE (page.isGroupEnlarged());
    EXPECT_EQ (oscillators.getZoom(), 0.6f);
    EXPECT_EQ (oscillators.getBounds(), before);
    // A group left always on top would stay in front of its siblings after the return.
    EXPECT_FALSE (oscillators.isAlwaysOnTop());
    for (const auto panel : {Panel::snapshot, Panel::left, Panel::right, Panel::top, Panel::bottom, Panel::centre})
        EXPECT_FALSE (page.getPanel (panel).isShown());
}

// A new zoom returns to the page view; so does a scroll (the keys F1-F4
// move the bar while a group is enlarged), even in the middle of the move.
TEST (EditorPanelEnlarge, ANewZoomOrAScrollReturnsToThePageViewFirst)
{
    struct Case
    {
        const char* what;
        bool waitForTheMove;
        std::function<void (EditorPanel&)> act;
        // The zoom and scroll offset that group 1 must be laid out with once the action is done.
        float zoom;
        int offset;
    };
    const Case cases[] = {
        {"zoom", true, [] (EditorPanel& page) { page.setZoom (0.5f); }, 0.5f, 0},
        {"zoom while moving", false, [] (EditorPanel& page) { page.setZoom (0.5f); }, 0.5f, 0},
        {"scroll", true, [] (EditorPanel& page) { scrollTo (page, 300); }, 0.6f, 300},
        {"scroll while moving", false, [] (EditorPanel& page) { scrollTo (page, 300); }, 0.6f, 300},
        {"tab", true, [] (EditorPanel& page) { page.layoutGroups (96); }, 0.6f, 96},
    };
    OfflineProcessor p;
    PageRig rig (*p.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& page = rig.make (1000, 339, 0.6f);
        // Without the wait below, the action arrives while the 200-ms move is still running, and
        // the move has to be abandoned, not merely finished early.
        requestEnlarge (rig.group (1));
        ASSERT_TRUE (page.isGroupEnlarged());
        if (c.waitForTheMove)
            ui::runMessageLoop (enlargeWaitMs);
        c.act (page);
        ui::runMessageLoop (enlargeWaitMs); // nothing still moving drags it back
        EXPECT_FALSE (page.isGroupEnlarged());
        EXPECT_EQ (rig.group (1).getZoom(), c.zoom);
        // After a scroll to 300 at zoom 0.6, for example, the group's left edge is (476 - 300) *
        // 0.6, cut to 105.
        EXPECT_EQ (rig.group (1).getBounds(), placed (canvas.at (1), c.zoom, c.offset));
        for (const auto panel : {Panel::snapshot, Panel::left, Panel::right, Panel::top, Panel::bottom, Panel::centre})
            EXPECT_FALSE (page.getPanel (panel).isShown());
        // And a group can be enlarged again.
        requestEnlarge (rig.group (2));
        EXPECT_TRUE (page.isGroupEnlarged());
        ui::runMessageLoop (enlargeWaitMs);
    }
}

//==============================================================================
juce::uint8 settingsByte (MidiCntrState& link, int offset)
{
    // The store is held for one byte at a time, so a number read through several calls is
    // consistent only while nothing else writes the settings.
    const auto store = link.lockStore();
    return store->settings.getSettingsByte (offset);
}

TEST (EditorPanelSettings, ZoomAndPageSizeAreStoredBigEndian)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    page.setZoom (0.6f);
    // Zoom 0.6 is stored as 600 thousandths, which is 0x0258, high byte first.
    const std::vector<juce::uint8> zoomBytes{0, 0, 0x02, 0x58};
    std::vector<juce::uint8> stored;
    for (int i = 28; i < 32; ++i)
        stored.push_back (settingsByte (p.link(), i));
    EXPECT_EQ (stored, zoomBytes);

    struct Case
    {
        int width, height;
        // Two four-byte numbers, the width and then the height: 2760 is 0x0ac8 and 339 is 0x0153.
        std::vector<juce::uint8> bytes; // 36-43
        int storedPageWidth;
    };
    // The order matters: the last case expects the bytes that the second one stored, with neither
    // its width nor its height taken over. The parameter table's width follows even then.
    const Case cases[] = {
        {2760, 339, {0, 0, 0x0a, 0xc8, 0, 0, 0x01, 0x53}, 2760},
        {454, 540, {0, 0, 0x01, 0xc6, 0, 0, 0x02, 0x1c}, 454},
        // Too narrow to be a page: the settings keep the last one.
        {20, 300, {0, 0, 0x01, 0xc6, 0, 0, 0x02, 0x1c}, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        page.setSize (c.width, c.height);
        std::vector<juce::uint8> bytes;
        for (int i = 36; i < 44; ++i)
            bytes.push_back (settingsByte (p.link(), i));
        EXPECT_EQ (bytes, c.bytes);
        EXPECT_EQ (p.processor->parameterTable.storedPageWidth, c.storedPageWidth);
    }
}

//==============================================================================
TEST (EditorPanelProgram, TheDisplaysShowTheCurrentProgram)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    auto* lcd = page.getProgramDisplay();
    ASSERT_NE (lcd, nullptr);
    EXPECT_EQ (lcd->getFirstLine(), "U-101");
    EXPECT_EQ (lcd->getName().trimEnd(), "Basic Program");
    // The category is read from the edit buffer, so the test does not depend on which one the
    // initial program has.
    const auto category = p.link().readParameter (215);
    EXPECT_EQ (lcd->getCategory(), category);
    EXPECT_EQ (lcd->getCategoryName(), categoryName (category));
    auto& factory = *rig.group (20).getFactoryIndicator();
    EXPECT_EQ (factory.getValue(), 0);
    EXPECT_EQ (ui::paintComponent (factory).getPixelAt (25, 9), coded::switchOff);

    const auto display = page.getSevenSeg().getBounds();
    // Both areas are given relative to the display and moved by its position, because the pictures
    // compared are of the whole page.
    const auto bankGlyph = juce::Rectangle<int> (2, 6, 24, 33) + display.getPosition();
    const auto digits = juce::Rectangle<int> (25, 6, 47, 33) + display.getPosition();
    const auto first = ui::paintComponent (page);

    // Bank and program count from 0 here: program 15 is shown as 16, and bank 16 is shown as F-1,
    // where the indicator turns to 1.
    p.link().recallProgram (16, 15, false, false);
    page.refreshFromProgram();
    EXPECT_EQ (lcd->getFirstLine(), "F-116");
    EXPECT_EQ (factory.getValue(), 1);
    const auto lit = ui::paintComponent (factory);
    EXPECT_EQ (lit.getPixelAt (25, 9), coded::switchOn);

    // Bank glyph "1" both times; the program digits went from 01 to 16.
    const auto second = ui::paintComponent (page);
    EXPECT_EQ (first.getClippedImage (bankGlyph).createCopy().getPixelAt (12, 16),
               second.getClippedImage (bankGlyph).createCopy().getPixelAt (12, 16));
    // One differing pixel is enough, and the search stops there; which segments change is left to
    // the display's own drawing.
    bool digitsChanged = false;
    for (int y = digits.getY(); y < digits.getBottom() && !digitsChanged; ++y)
        for (int x = digits.getX(); x < digits.getRight() && !digitsChanged; ++x)
            digitsChanged = first.getPixelAt (x, y) != second.getPixelAt (x, y);
    EXPECT_TRUE (digitsChanged);
}

// The state of every dependent part of the page, to show that a repaint
// brought nothing up to date.
struct DependentState
{
    // Flattened group by group in control order, so two states compare position by position. Each
    // type from 0 to numGroups - 1 must have a group, as the pointer is used unchecked.
    std::vector<bool> visible;
    juce::StringArray captions;
    std::vector<float> stages;

    static DependentState of (EditorPanel& page, const ParameterTable& table)
    {
        DependentState s;
        for (int type = 0; type < EditorPanel::numGroups; ++type)
            for (int i = 0; i < page.getGroup (type)->getNumControls(); ++i)
                s.visible.push_back (page.getGroup (type)->getControl (i)->isVisible());
        for (const auto id : {47, 48, 49})
            s.captions.add (table.shortName[id]);
        const auto& envelope = *page.getGroup (7)->getEnvelopeDisplay();
        s.stages = {envelope.attack, envelope.decay, envelope.sustain, envelope.release};
        return s;
    }

    bool operator== (const DependentState& o) const
    {
        // Exact float comparison is right here, since a display that was not touched holds the
        // very same values.
        return visible == o.visible && captions == o.captions && stages == o.stages;
    }
};

TEST (EditorPanelProgram, RepaintingAParameterBringsOnlyItsGroupUpToDate)
{
    OfflineProcessor p;
    PageRig rig (*p.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    // Held by reference, so the captions read below are the live ones, including names changed by
    // a later repaint.
    const auto& table = p.processor->parameterTable;
    for (const auto& [id, value] : std::vector<std::pair<int, int>>{{46, 1}, {50, 1}, {69, 0}, {107, 0}, {95, 20}})
        p.link().storeParameter (id, value);
    page.refreshFromProgram();

    // The edit buffer moves on without the page.
    for (const auto& [id, value] : std::vector<std::pair<int, int>>{{46, 5}, {69, 1}, {107, 1}, {95, 90}})
        p.link().storeParameter (id, value);
    // The page still shows the first set of values, so bringing any of these groups up to date
    // would show as a difference from this state.
    const auto stale = DependentState::of (page, table);
    // Ids that none of the compared parts may react to, with a negative and a very large one among
    // them, which must be accepted without effect.
    for (const auto id : {195, 215, 231, 861, 1000, 1004, -1, 4000})
    {
        page.repaintParameter (id);
        EXPECT_TRUE (DependentState::of (page, table) == stale) << id;
    }

    // A wrong slot does not hide the control: the group's list decides.
    p.processor->controlIndexOfParameter.set (46, 0);
    page.repaintParameter (46);
    // Type 5 takes effect only now: the time knob is renamed, and control 50, which was stored as
    // 1 earlier, is hidden while 48 stays.
    EXPECT_EQ (table.shortName[48], "RATE");
    EXPECT_FALSE (rig.group (10).controlOf (50)->isVisible());
    EXPECT_TRUE (rig.group (10).controlOf (48)->isVisible());

    page.repaintParameter (69);
    // Parameter 69 went from 0 to 1, which swaps control 63 for 73 within group 12.
    EXPECT_FALSE (rig.group (12).controlOf (63)->isVisible());
    EXPECT_TRUE (rig.group (12).controlOf (73)->isVisible());
    page.repaintParameter (95);
    // The envelope takes the parameter's value unscaled, so 20 becomes 90.
    EXPECT_EQ (rig.group (7).getEnvelopeDisplay()->sustain, 90.0f);
    page.repaintParameter (107);
    EXPECT_TRUE (rig.group (6).controlOf (100)->isVisible());
}
} // namespace
} // namespace editor_panel_tests
