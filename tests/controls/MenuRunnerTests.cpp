#include "controls/MenuRunner.h"

#include <gtest/gtest.h>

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
