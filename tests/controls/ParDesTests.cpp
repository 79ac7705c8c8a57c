// Popup menus built from (text, id) lists, and their colours.
#include "controls/ParDes.h"
#include "controls/PopupLookAndFeel.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace par_des_tests
{
namespace
{
TEST (PopupLookAndFeel, MenuColours)
{
    // Both looks must give the same colours. The values are compared as ARGB, so a colour that is
    // right but not fully opaque fails too.
    for (const auto& lf : {createPopupLookAndFeel(), createPanelPopupLookAndFeel()})
    {
        EXPECT_EQ (lf->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff000000u);
        EXPECT_EQ (lf->findColour (juce::PopupMenu::textColourId).getARGB(), 0xffffffffu);
        EXPECT_EQ (lf->findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xffffffffu);
        EXPECT_EQ (lf->findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff808080u);
        EXPECT_EQ (lf->findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    }
}

TEST (ParDes, ItemsAndSeparators)
{
    ParDes list;
    list.addItem (20, "Save Preset Bank as");
    // The id makes the separator, not the text: 0 gives one whatever the name says, so the dashes
    // never reach the menu.
    list.addItem (0, "----");
    list.addItem (21, "Load Preset Bank");
    list.addItem (-3, "negative id");
    // Adds a name only, which leaves the list of names longer than the list of ids. This entry and
    // the negative id before it must not become items that can be chosen; together they show up as
    // one separator.
    list.names.add ("text without an id");

    std::vector<std::pair<int, std::string>> seen; // id, text; separators as (0, "|")
    const auto menu = buildParDesMenu (list);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        seen.push_back (item.isSeparator ? std::make_pair (0, std::string ("|"))
                                         : std::make_pair (item.itemID, item.text.toStdString()));
    }
    // JUCE folds a separator that would follow another into one.
    EXPECT_EQ (seen, (std::vector<std::pair<int, std::string>>{
                         {20, "Save Preset Bank as"}, {0, "|"}, {21, "Load Preset Bank"}, {0, "|"}}));
}

TEST (ParDesOnScreen, ShowingReturnsTheChosenIdOrZero)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ParDes list;
    list.addItem (20, "Save Preset Bank as");
    list.addItem (0, "separator");

    juce::Component target;
    target.setBounds (100, 100, 50, 20);
    target.addToDesktop (0);
    target.setVisible (true);

    // Choose the first item with the keyboard once the menu is up.
    juce::MessageManager::callAsync (
        []
        {
            // The target is on the desktop too, so the modal test picks out the menu. Counting
            // down keeps the index valid if a window goes away during the loop.
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->isCurrentlyModal())
                {
                    c->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
                    c->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                }
        });
    EXPECT_EQ (showParDesMenu (list, &target), 20);

    // A menu closed without a choice returns 0, the id that marks separators, so 0 cannot be
    // mistaken for an item.
    juce::MessageManager::callAsync ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    EXPECT_EQ (showParDesMenu (list, &target), 0);
}
} // namespace
} // namespace par_des_tests
