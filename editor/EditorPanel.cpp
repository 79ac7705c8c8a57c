/*
 * Builds the parameter page, places its groups and routes the messages its children send. A
 * group's canvas box, less the scroll offset, goes to the group as base bounds, and the group
 * itself turns that into page pixels with its zoom. Clicks arrive as change messages or tab
 * callbacks and end in layoutGroups, zoomGroup or unzoomGroup. While a group is enlarged,
 * scrolling and zooming first finish its move and then undo the enlargement. Settings are read and
 * written under the store lock, held for short blocks.
 */
#include "editor/EditorPanel.h"

#include "controls/CorButton.h"
#include "controls/GroupImg.h"
#include "controls/HorScrollClass.h"
#include "controls/LCD_Comp.h"
#include "controls/SevenSeg.h"
#include "controls/StSOtherCont.h"
#include "controls/StsBut.h"
#include "controls/StsCont.h"
#include "controls/StsLabel.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/AppBar.h"
#include "editor/GroupClass.h"
#include "params/ValueFormat.h"
#include "setup/MidiChannelMenu.h"

namespace
{
struct CanvasBox
{
    int x, y, width, height;
};

// Canvas boxes of the group types 0-20. Group 0 holds the controls without
// a place on the page; group 9 holds nothing and is parked off the page;
// the bottom strip's width is the page's.
constexpr CanvasBox layout[EditorPanel::numGroups] = {
    {0, 0, 0, 0},        {476, 192, 404, 210},  {880, 192, 199, 210}, {726, 0, 292, 192},    {1079, 192, 264, 210},
    {0, 0, 96, 402},     {1343, 192, 101, 210}, {1443, 192, 807, 97}, {1443, 288, 807, 114}, {-1000, -1000, 100, 210},
    {1448, 0, 498, 98},  {1448, 98, 498, 94},   {96, 0, 630, 192},    {2250, 0, 1064, 402},  {1018, 0, 171, 192},
    {1189, 0, 174, 192}, {96, 192, 190, 210},   {286, 192, 190, 210}, {1363, 0, 85, 192},    {1946, 0, 304, 192},
    {0, 402, 0, 80},
};

// Type 0 and types outside the table give nullptr, which the accessors below turn into 0. Type 9
// does have a box, so its x is -1000.
const CanvasBox* boxOf (int type) noexcept
{
    return type >= 1 && type < EditorPanel::numGroups ? &layout[type] : nullptr;
}

constexpr int tabCodeBase = 2000;
// A button id the page is told of and leaves alone.
constexpr int ignoredButtonId = 761;

constexpr int sevenSegX = 900, sevenSegGap = 16, sevenSegWidth = 80, sevenSegHeight = 40;
// The seven-segment display sits below the oscillators.
constexpr int sevenSegAnchorGroup = 1;
constexpr int panelProgramDisplayGroup = 3;

constexpr int programCategory = 215;
constexpr int arpeggiatorOn = 218;

const juce::String scrollTooltip ("Use keys F1, F2, F3 and F4 to shift to left");
const juce::String channelPrefix ("Channel: ");
const juce::String arpeggiatorTag ("(A)");
} // namespace

//==============================================================================
int EditorPanel::groupX (int type) noexcept
{
    const auto* box = boxOf (type);
    return box != nullptr ? box->x : 0;
}

int EditorPanel::groupY (int type) noexcept
{
    const auto* box = boxOf (type);
    return box != nullptr ? box->y : 0;
}

int EditorPanel::groupWidth (int type, int pageWidth) noexcept
{
    // The strip's table entry holds width 0, so the page width has to be taken before the table is
    // consulted.
    if (type == bottomStripGroup)
        return pageWidth;
    const auto* box = boxOf (type);
    return box != nullptr ? box->width : 0;
}

int EditorPanel::groupHeight (int type) noexcept
{
    const auto* box = boxOf (type);
    return box != nullptr ? box->height : 0;
}

//==============================================================================
EditorPanel::EditorPanel (VorlixAudioProcessor& p) : processor (p)
{
    auto& slots = processor.controlIndexOfParameter;
    // Sized before the groups are built, since each group stores the list positions of its
    // controls in this table.
    slots.resize (GroupClass::numControlSlots);

    scrollBar = std::make_unique<HorScrollClass> (0, initialScrollRange);
    scrollBar->setTooltip (scrollTooltip);
    addChildComponent (*scrollBar);
    scrollBar->addChangeListener (this);

    cornerButton = std::make_unique<CorButton>();
    addAndMakeVisible (*cornerButton);
    cornerButton->addChangeListener (this);

    topBar = std::make_unique<AppBar> (topBarHeight, processor.synthLink);
    addAndMakeVisible (*topBar);
    topBar->setBounds (topBarLeft, 0, 800, topBarHeight);
    topBar->statusLabel->addChangeListener (this);
    updateChannelLabel();
    for (auto* tab : topBar->panelTabs)
        tab->addListener (this);

    setBufferedToImage (true);
    setOpaque (true);

    const auto pageWidth = processor.parameterTable.storedPageWidth;
    for (int type = 0; type < numGroups; ++type)
    {
        auto& group = groups[(size_t)type];
        group = std::make_unique<GroupClass> (processor, type);
        addChildComponent (*group);
        // Its canvas box, placed at zoom 1; it shows from the first layout.
        group->setBaseBounds (groupX (type), groupY (type), groupWidth (type, pageWidth), groupHeight (type));
        // setBaseBounds makes a group visible unless its box lies left of the page, so hiding it
        // has to come second.
        group->setVisible (false);
        group->addChangeListener (this);
    }

    // Added after the groups so that it lies above the bottom strip, an order unzoomGroup relies
    // on when it puts a group back.
    sevenSeg = std::make_unique<SevenSeg> (processor);
    addAndMakeVisible (*sevenSeg);

    snapshotPanel = std::make_unique<GroupImg> (0);
    leftPanel = std::make_unique<GroupImg> (dimColour);
    rightPanel = std::make_unique<GroupImg> (dimColour);
    topPanel = std::make_unique<GroupImg> (dimColour);
    bottomPanel = std::make_unique<GroupImg> (dimColour);
    centrePanel = std::make_unique<GroupImg> (dimColour);
    for (auto* panel :
         {snapshotPanel.get(), leftPanel.get(), rightPanel.get(), topPanel.get(), bottomPanel.get(), centrePanel.get()})
        addChildComponent (*panel);
    for (auto* side : {leftPanel.get(), rightPanel.get(), topPanel.get(), bottomPanel.get()})
        side->addChangeListener (this);
}

EditorPanel::~EditorPanel()
{
    // A group still moving stops here; the animator goes after the groups.
    animator.cancelAllAnimations (false);
    centrePanel.reset();
    bottomPanel.reset();
    topPanel.reset();
    rightPanel.reset();
    leftPanel.reset();
    snapshotPanel.reset();
    cornerButton.reset();
    scrollBar.reset();
    for (auto& group : groups)
        group.reset();
    sevenSeg.reset();
    topBar.reset();
}

GroupClass* EditorPanel::getGroup (int type) const noexcept
{
    return juce::isPositiveAndBelow (type, numGroups) ? groups[(size_t)type].get() : nullptr;
}

LCD_Comp* EditorPanel::getProgramDisplay() const noexcept
{
    return groups[panelProgramDisplayGroup]->getProgramDisplay();
}

GroupImg& EditorPanel::getPanel (Panel panel) const noexcept
{
    switch (panel)
    {
    case Panel::snapshot:
        return *snapshotPanel;
    case Panel::left:
        return *leftPanel;
    case Panel::right:
        return *rightPanel;
    case Panel::top:
        return *topPanel;
    case Panel::bottom:
        return *bottomPanel;
    case Panel::centre:
    default:
        return *centrePanel;
    }
}

float EditorPanel::getPageZoom() const
{
    auto& link = processor.synthLink;
    const auto store = link.lockStore();
    return store->settings.getUiScale();
}

//==============================================================================
void EditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));
}

void EditorPanel::resized()
{
    const auto width = getWidth(), height = getHeight();
    topBar->setBounds (topBar->getX(), topBar->getY(), width - topBar->getX(), topBarHeight);
    updateScrollBar();

    // Comes after updateScrollBar, since both children are always on top and the one brought
    // forward last lies above. On a page 1200 wide the scroll bar ends at 1148 and the corner
    // control starts at 1150.
    cornerButton->setAlwaysOnTop (true);
    cornerButton->toFront (false);
    cornerButton->setBounds (width - cornerWidth, height - cornerHeight, cornerWidth, cornerHeight);
    cornerButton->setVisible (true);
    cornerButton->pageWidth = width;
    cornerButton->pageHeight = height;

    // A width of 0 leaves the last one in place. layoutGroups takes the bottom strip's width from
    // here, so the strip follows at the next layout.
    if (width > 0)
        processor.parameterTable.storedPageWidth = width;
    if (width >= topBarHeight)
    {
        auto& link = processor.synthLink;
        const auto store = link.lockStore();
        store->settings.setSettingsInt (SettingsBlock::pageWidth, width);
        store->settings.setSettingsInt (SettingsBlock::pageHeight, height);
    }
}

void EditorPanel::updateScrollBar()
{
    const auto width = getWidth(), height = getHeight();
    const auto barBounds = juce::Rectangle<int> (0, height - HorScrollClass::barHeight, width - scrollBarRightGap,
                                                 HorScrollClass::barHeight);
    // The zoom plays no part, as the range is in canvas units. A width of 1200 gives 2114, stored
    // as 2174 with the overrun; 3304 gives 10 and still shows the bar, 3305 gives 9 and hides it.
    const auto range = (int)((double)canvasWidth - (double)width);
    if (range < minScrollRange)
    {
        scrollBar->setBounds (barBounds);
        scrollBar->setVisible (false);
        return;
    }
    scrollBar->range = range + scrollOverrun;
    scrollBar->repaint();
    // From here on one bar position is one canvas unit; until the bar is first shown the step
    // stays at its initial 200.
    scrollStep = 1;
    scrollBar->setBounds (barBounds);
    scrollBar->setAlwaysOnTop (true);
    scrollBar->setVisible (true);
}

void EditorPanel::layoutGroups (int offset)
{
    if (groupEnlarged)
    {
        // The keys scroll while a group is enlarged: back to the page view
        // first, or the group would land full size behind the dimming.
        finishGroupMove();
        // Does nothing while the animator is running, which is why the move is finished first.
        unzoomGroup();
    }
    // At offset 2250 group 13 starts at the left edge of the page, while group 12, with x 96 and
    // width 630, lands at -2154 and hides itself.
    for (int type = 0; type < bottomStripGroup; ++type)
        groups[(size_t)type]->setBaseBounds (groupX (type) - offset, groupY (type), groupWidth (type, 0),
                                             groupHeight (type));
    groups[bottomStripGroup]->setBaseBounds (0, groupY (bottomStripGroup), processor.parameterTable.storedPageWidth,
                                             groupHeight (bottomStripGroup));
    for (auto& group : groups)
    {
        if (!group->isVisible())
            continue;
        for (int i = 0; i < group->getNumControls(); ++i)
            if (auto* control = group->getControl (i); control->isVisible())
                control->repaint();
    }
}

// The enlargement is undone under the old stored zoom first; only then is the new one written and
// passed on to the groups.
void EditorPanel::setZoom (float zoom)
{
    finishGroupMove();
    unzoomGroup();
    {
        auto& link = processor.synthLink;
        const auto store = link.lockStore();
        store->settings.setUiScale (zoom);
    }
    for (auto& group : groups)
        group->setZoom (zoom);
    updateScrollBar();
    cornerButton->toFront (false);

    // Read after the groups were rescaled, as the display hangs from the anchor's actual lower
    // edge. At zoom 0.5 group 1 has y 120 and height 105, so the display goes to x 450, y 233, at
    // 40 by 20.
    const auto& anchor = *groups[sevenSegAnchorGroup];
    sevenSeg->zoom = zoom;
    sevenSeg->setBounds ((int)((float)sevenSegX * zoom),
                         (int)((float)(anchor.getY() + anchor.getHeight()) + (float)sevenSegGap * zoom),
                         (int)((float)sevenSegWidth * zoom), (int)((float)sevenSegHeight * zoom));
}

//==============================================================================
void EditorPanel::zoomGroup (GroupClass* group)
{
    if (group == nullptr || (double)getPageZoom() >= noEnlargeZoom || animator.isAnimating())
        return;
    groupEnlarged = true;
    enlargedGroup = group;

    // Taken before the zoom changes, so the picture has the size and place the group leaves
    // behind.
    snapshotPanel->showSnapshot (group->getBounds(),
                                 group->createComponentSnapshot (group->getLocalBounds(), true, 1.0f));
    // Brings the group to full size at once, at its unzoomed canvas place; the animation below
    // then changes its position and not its size.
    group->setZoom (1.0f);

    const auto pageWidth = getWidth(), pageHeight = getHeight();
    const auto width = group->getWidth(), height = group->getHeight();
    const auto base = group->getBaseBounds();
    // A page 1200 wide and a group 404 wide leave 398 on each side; a group larger than the page
    // starts at 0.
    const auto left = juce::jmax (0, (pageWidth - base.getWidth()) / 2);
    const auto top = juce::jmax (0, (pageHeight - base.getHeight()) / 2);
    // The sides take the full height, top and bottom just the group's width, so the translucent
    // panels do not overlap and darken a strip twice.
    leftPanel->setBounds (0, 0, left, pageHeight);
    rightPanel->setBounds (left + width, 0, pageWidth - left - width, pageHeight);
    topPanel->setBounds (left, 0, width, top);
    bottomPanel->setBounds (left, top + height, width, pageHeight - top - height);
    centrePanel->setBounds (left, top, width, height);
    for (auto* side : {leftPanel.get(), rightPanel.get(), topPanel.get(), bottomPanel.get()})
        side->showOnTop (0);
    centrePanel->showOnTop (enlargeMoveMs);

    // Above the dimming, which stays on top of everything else.
    group->setAlwaysOnTop (true);
    group->toFront (false);
    animator.animateComponent (group, {left, top, width, height}, 1.0f, enlargeMoveMs, false, 1.0, 1.0);
}

void EditorPanel::unzoomGroup()
{
    // A click on the dimming during the 200 ms of the move therefore has no effect; callers that
    // cannot wait call finishGroupMove first.
    if (animator.isAnimating() || !groupEnlarged)
        return;
    // Cleared before setZoom below, which calls this method again; the second call then returns at
    // once instead of recursing.
    groupEnlarged = false;
    snapshotPanel->hideOffscreen();
    for (auto* side : {leftPanel.get(), rightPanel.get(), topPanel.get(), bottomPanel.get()})
        side->hideOffscreen();
    // Its own timer hides it too; a move cut short leaves it up before then.
    centrePanel->hideOffscreen();
    if (auto* group = enlargedGroup.getComponent())
    {
        group->setAlwaysOnTop (false);
        // Back among the groups, below the display that overlies the bottom strip.
        group->toBehind (sevenSeg.get());
    }
    enlargedGroup = nullptr;
    // The move altered the component's bounds but not its base bounds, so rescaling every group
    // with the stored zoom also puts this one back in its place.
    setZoom (getPageZoom());
}

void EditorPanel::finishGroupMove()
{
    // Passing true sets the group on its final bounds and empties the animator, so unzoomGroup no
    // longer refuses.
    if (groupEnlarged && animator.isAnimating())
        animator.cancelAllAnimations (true);
}

//==============================================================================
void EditorPanel::stsbutClicked (StsBut* button, int buttonId)
{
    if (buttonId == ignoredButtonId)
        return;
    // Only the tabs' ids stand for groups here. Id 2013 means group 13, whose x is 2250, so the
    // page scrolls to offset 2250.
    if (topBar->panelTabs.contains (button))
        layoutGroups (groupX (buttonId - tabCodeBase));
}

void EditorPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == cornerButton.get())
        return; // the editor's business
    if (source == scrollBar.get())
    {
        layoutGroups (scrollStep * scrollBar->position);
        return;
    }
    for (auto& group : groups)
        if (source == group.get())
        {
            // An enlarged group can still send its request, for instance on a right click; it is
            // dropped here until the page view is back.
            if (!groupEnlarged)
                zoomGroup (group.get());
            return;
        }
    if (source == leftPanel.get() || source == rightPanel.get() || source == topPanel.get() ||
        source == bottomPanel.get())
    {
        unzoomGroup();
        return;
    }
    if (source == topBar->statusLabel.get())
    {
        // The menu runs a loop of its own: the host may close the editor
        // meanwhile.
        const juce::Component::SafePointer<EditorPanel> self (this);
        chooseMidiChannel (processor.synthLink, topBar->statusLabel.get());
        if (self == nullptr)
            return;
        updateChannelLabel();
    }
}

void EditorPanel::updateChannelLabel()
{
    topBar->statusLabel->setText (channelPrefix + juce::String (processor.synthLink.synthChannel().load()));
}

//==============================================================================
void EditorPanel::refreshFromProgram()
{
    auto& link = processor.synthLink;
    juce::String name;
    int category = 0;
    bool arpeggiator = false;
    {
        // One hold of the lock covers all three reads, so a program change made under it cannot
        // mix the name of one program with the category of another.
        const auto store = link.lockStore();
        name = store->hostPrograms->getEditBufferName();
        category = link.readParameter (programCategory);
        arpeggiator = link.readParameter (arpeggiatorOn) != 0;
    }
    if (auto* display = getProgramDisplay())
        display->showProgram (link.currentBank().load(), link.currentProgram().load(), category, name,
                              categoryName (category), {}, arpeggiator ? arpeggiatorTag : juce::String());
    sevenSeg->repaint();
    for (auto& group : groups)
        group->refreshAll();
    // This indicator is not one of the group's parameter controls, so refreshAll does not reach
    // it.
    if (auto* factory = groups[bottomStripGroup]->getFactoryIndicator())
        factory->repaint();
}

StsCont* EditorPanel::findControl (GroupClass& group, int index) const
{
    // The slot is a shortcut; the group's own list decides.
    if (auto* control = group.controlOf (index))
        return control;
    for (int i = 0; i < group.getNumControls(); ++i)
        if (auto* control = group.getControl (i); control->getIndex() == index)
            return control;
    return nullptr;
}

void EditorPanel::repaintParameter (int index)
{
    const auto& table = processor.parameterTable;
    if (!juce::isPositiveAndBelow (index, ParameterTable::size))
        return;
    const auto type = table.group[(size_t)index];
    // Group 0 has no place on the page, and a type past the last would index outside the groups
    // array.
    if (type < 1 || type >= numGroups)
        return;
    auto& group = *groups[(size_t)type];
    auto* control = findControl (group, index);
    if (control == nullptr)
        return;
    control->repaint();
    // Set by the group for parameters on which its other parts depend: a new effect type, for
    // example, also changes captions and shows or hides controls.
    if (control->notifyGroup)
        group.refreshParameter (index);
}
