// The top bar: its children at their fixed places with their captions,
// codes and tooltips, the menu button's release, and a bar that no page
// width rearranges. The page takes the tabs, never the command buttons.
#include "controls/ParameterControlTestSupport.h"
#include "controls/SkinLookAndFeel.h"
#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"

#include <gtest/gtest.h>

namespace app_bar_tests
{
namespace
{
namespace ui = vorlix::test;
namespace coded = vorlix::test::coded;

struct BarRig
{
    BarRig() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend())) {}

    MidiCntrState& link() { return processor->synthLink; }

    juce::SharedResourcePointer<SkinLookAndFeel> look;
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

// Counts the change messages of one broadcaster.
struct Messages : juce::ChangeListener
{
    explicit Messages (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~Messages() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int take()
    {
        ui::dispatchPendingMessages();
        return std::exchange (count, 0);
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

struct ChildSpec
{
    const char* caption;
    int code;
    juce::Rectangle<int> bounds;
    const char* tooltip;
};

const ChildSpec commandTable[] = {
    {"BANKS", 99, {40, 3, 60, 16}, "Program Banks  ( F6 )"},
    {"FILE", 75, {100, 3, 60, 16}, ""},
    {"EDIT", 73, {160, 3, 60, 16}, ""},
    {"MIDI", 77, {220, 3, 60, 16}, "MIDI Settings  ( F7 )"},
    {"SEND", 701, {280, 3, 60, 16}, ""},
    {"RECV", 71, {340, 3, 60, 16}, ""},
    {"WRITE", 969, {400, 3, 60, 16}, "Write to VIRE 5  (Ctrl+ W)"},
    {"KEYS", 967, {460, 3, 60, 16}, ""},
};

const ChildSpec tabTable[] = {
    {"GLIDE", 2005, {606, 3, 76, 16}, ""},      {"OSC / LFO", 2001, {682, 3, 76, 16}, ""},
    {"MIXER", 2002, {758, 3, 76, 16}, ""},      {"ENVELOPES", 2006, {834, 3, 76, 16}, ""},
    {"MODULATION", 2013, {910, 3, 76, 16}, ""},
};

void expectChildren (const juce::OwnedArray<StsBut>& buttons, const ChildSpec* table, int count)
{
    ASSERT_EQ (buttons.size(), count);
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (table[i].caption);
        auto& b = *buttons[i];
        EXPECT_EQ (b.caption, table[i].caption);
        EXPECT_EQ (b.buttonId, table[i].code);
        EXPECT_EQ (b.getBounds(), table[i].bounds);
        EXPECT_EQ (b.getTooltip(), table[i].tooltip);
        EXPECT_EQ (b.fontHeight, 11.0f);
        EXPECT_TRUE (b.isVisible());
    }
}

//==============================================================================
TEST (AppBar, EveryChildHasItsCaptionCodePlaceAndTooltip)
{
    BarRig rig;
    AppBar bar (24, rig.link());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1024, 24));

    expectChildren (bar.commandButtons, commandTable, (int)std::size (commandTable));
    expectChildren (bar.panelTabs, tabTable, (int)std::size (tabTable));
    EXPECT_EQ (bar.commandButtons[bar.fileButtonIndex]->caption, "FILE");
    EXPECT_EQ (bar.commandButtons[bar.editButtonIndex]->caption, "EDIT");
    EXPECT_EQ (bar.commandButtons[bar.sendButtonIndex]->caption, "SEND");
    EXPECT_EQ (bar.fileButtonIndex, 1);
    EXPECT_EQ (bar.editButtonIndex, 2);
    EXPECT_EQ (bar.sendButtonIndex, 4);

    ASSERT_NE (bar.menuButton, nullptr);
    EXPECT_EQ (bar.menuButton->getBounds(), juce::Rectangle<int> (0, 0, 36, 36));
    EXPECT_EQ (bar.menuButton->getTooltip(), "Preset Manager  ( F5 )");

    ASSERT_NE (bar.statusLabel, nullptr);
    const auto& label = *bar.statusLabel;
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (528, 3, 70, 16));
    EXPECT_EQ (label.frameMode, StsLabel::framedBox);
    EXPECT_EQ (label.boxColour, 0xff000000u);
    EXPECT_EQ (label.frameColour, 0xff9f9f9fu);
    EXPECT_EQ (label.typefaceName, "Arial");
    EXPECT_EQ (label.fontHeight, 12.0f);
    EXPECT_TRUE (label.isOpaque());

    // Nothing else lives on the bar.
    EXPECT_EQ (bar.getNumChildComponents(), 1 + 8 + 1 + 5);
}

TEST (AppBar, MenuButtonDrawsThreeBarsAndSendsOneMessagePerRelease)
{
    BarRig rig;
    AppBar bar (24, rig.link());
    auto& menu = *bar.menuButton;
    Messages messages (menu);

    // Pressed on the button, released far outside it: still one message.
    ui::mouseDown (menu, 10.0f, 10.0f);
    EXPECT_EQ (messages.take(), 0);
    ui::mouseUp (menu, 10.0f, 10.0f, 300.0f, 90.0f);
    EXPECT_EQ (messages.take(), 1);
    ui::click (menu, 20.0f, 5.0f);
    EXPECT_EQ (messages.take(), 1);

    const auto image = ui::paintComponent (menu);
    const juce::Colour grey (0xff999999);
    for (const auto top : {4, 10, 16})
    {
        EXPECT_EQ (image.getPixelAt (4, top), grey);
        EXPECT_EQ (image.getPixelAt (23, top + 2), grey);
        EXPECT_EQ (image.getPixelAt (24, top).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (4, top + 3).getAlpha(), 0);
    }
}

// The page places the bar 5 pixels in and as wide as the rest of the page;
// a narrow page cuts its children off and moves none of them.
TEST (AppBar, APageOfAnyWidthMovesNothingOnTheBar)
{
    BarRig rig;
    juce::SharedResourcePointer<StsResor> skin;
    coded::fill (*skin);
    EditorPanel page (*rig.processor);
    auto& bar = page.getTopBar();
    std::vector<juce::Rectangle<int>> before;
    for (auto* child : bar.getChildren())
        before.push_back (child->getBounds());

    for (const auto width : {1000, 454, 2760})
    {
        SCOPED_TRACE (width);
        page.setSize (width, 540);
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (5, 0, width - 5, 24));
        std::vector<juce::Rectangle<int>> now;
        for (auto* child : bar.getChildren())
            now.push_back (child->getBounds());
        EXPECT_EQ (now, before);
    }
}

// At the width the editor first opens with, every child of the bar lies
// whole within its width (the menu button is taller than the bar, as drawn),
// and each caption fits its button in the button's font.
TEST (AppBar, AtTheOpeningWidthEveryButtonAndTabIsWhole)
{
    BarRig rig;
    juce::SharedResourcePointer<StsResor> skin;
    coded::fill (*skin);
    EditorPanel page (*rig.processor);
    page.setSize (SettingsBlock::defaultWindowWidth, 540);
    auto& bar = page.getTopBar();
    for (auto* child : bar.getChildren())
        EXPECT_TRUE (child->getX() >= 0 && child->getRight() <= bar.getWidth()) << child->getBounds().toString();
    for (auto* buttons : {&bar.commandButtons, &bar.panelTabs})
        for (auto* button : *buttons)
        {
            const juce::Font font ("Arial", button->fontHeight, juce::Font::plain);
            EXPECT_LE (font.getStringWidthFloat (button->caption), (float)button->getWidth()) << button->caption;
        }
}

// Clicking every command button leaves the page where it was; a tab moves it.
TEST (AppBar, ThePageHearsTheTabsOnly)
{
    BarRig rig;
    juce::SharedResourcePointer<StsResor> skin;
    coded::fill (*skin);
    EditorPanel page (*rig.processor);
    page.setSize (1000, 540);
    page.setZoom (1.0f);
    page.layoutGroups (0);
    auto& modulation = *page.getGroup (13);
    const auto start = modulation.getBounds();

    for (auto* button : page.getTopBar().commandButtons)
    {
        ui::click (*button, 30.0f, 8.0f);
        ui::dispatchPendingMessages();
        EXPECT_EQ (modulation.getBounds(), start) << button->caption;
    }
    ui::click (*page.getTopBar().panelTabs.getLast(), 40.0f, 8.0f);
    EXPECT_EQ (modulation.getX(), 0);
}
} // namespace
} // namespace app_bar_tests
