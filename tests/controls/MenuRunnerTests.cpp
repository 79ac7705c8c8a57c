#include "controls/MenuRunner.h"
#include "controls/PopupLookAndFeel.h"
#include "controls/SkinLookAndFeel.h"
#include "support/TestHome.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace menu_runner_tests
{
TEST (MenuRunner, ScriptsReadTheItemsAndAnswer)
{
    juce::PopupMenu sub;
    sub.addItem (201, "Deep");
    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addSeparator();
    menu.addSubMenu ("More", sub);
    menu.addItem (2, "Second");

    const auto items = MenuRunner::items (menu);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_TRUE (items[1].isSeparator);
    EXPECT_TRUE (items[2].isSubMenu);
    EXPECT_EQ (items[3].path, "More/Deep");
    EXPECT_EQ (items[3].id, 201);
    EXPECT_EQ (MenuRunner::find (items, "Deep")->id, 201);
    EXPECT_EQ (MenuRunner::find (items, "Missing"), nullptr);

    {
        MenuRunner::ScopedScript outer (MenuRunner::choose ("Second"));
        EXPECT_EQ (MenuRunner::show (menu), 2);
        {
            MenuRunner::ScopedScript inner (MenuRunner::answer (0));
            EXPECT_EQ (MenuRunner::show (menu), 0);
            EXPECT_EQ (inner.menusShown(), 1);
        }
        EXPECT_EQ (MenuRunner::showAtMouse (menu), 2);
        EXPECT_EQ (outer.menusShown(), 2);
        EXPECT_EQ (outer.lastItems().size(), 5u);
    }
}

//==============================================================================
// A menu that closes has the windows under it repaint the area it covered:
// under X without a compositor the uncovered area's expose can wait unread,
// and the menu's picture stays on the page. The runner's look and the
// default look (the text boxes' own menus) both watch every popup window
// JUCE prepares; here a window on the desktop stands in for the menu, and
// goes as a menu goes (hidden, or deleted while shown).

namespace
{
// Records every area a component is asked to repaint (its own coordinates).
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& a) : areas (a) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back ({0, 0, 100000, 100000});
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

private:
    std::vector<juce::Rectangle<int>>& areas;
};

bool anyContains (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> area)
{
    return std::any_of (areas.begin(), areas.end(), [&] (auto a) { return a.contains (area); });
}
} // namespace

TEST (MenuRunner, AClosedMenuHasTheWindowUnderItRepaintItsArea)
{
    juce::SharedResourcePointer<SkinLookAndFeel> skin;
    const auto runnerLook = createPopupLookAndFeel();
    struct Case
    {
        const char* what;
        juce::LookAndFeel* look;
        bool hideFirst;
    };
    const Case cases[] = {{"the runner's look, menu deleted", runnerLook.get(), false},
                          {"the runner's look, menu hidden", runnerLook.get(), true},
                          {"the default look (text boxes), menu deleted", &skin.get(), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component page;
        page.setBounds (100, 100, 500, 400);
        page.setOpaque (true);
        page.addToDesktop (0);
        page.setVisible (true);
        std::vector<juce::Rectangle<int>> areas;
        page.setCachedComponentImage (new RepaintRecorder (areas));

        // Placed once prepared, as JUCE places a sub-menu.
        auto menu = std::make_unique<juce::Component> ("menu");
        menu->setBounds (200, 180, 120, 150);
        menu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c.look->preparePopupMenuWindow (*menu);
        menu->setBounds (220, 190, 120, 150);
        menu->setVisible (true);
        vorlix::test::pumpMessages (20);
        areas.clear();

        if (c.hideFirst)
        {
            menu->setVisible (false);
            EXPECT_TRUE (anyContains (areas, {120, 90, 120, 150})) << areas.size() << " areas";
            areas.clear();
        }
        menu.reset();
        if (!c.hideFirst)
        {
            EXPECT_TRUE (anyContains (areas, {120, 90, 120, 150})) << areas.size() << " areas";
        }
        // The area outside the menu is left alone.
        EXPECT_FALSE (anyContains (areas, page.getLocalBounds()));
        page.setCachedComponentImage (nullptr);
    }
}
} // namespace menu_runner_tests
