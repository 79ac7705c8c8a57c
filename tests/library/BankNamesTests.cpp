/*
 * Checks the short and long bank names, including numbers outside the 32 banks, and the category
 * menu's items and return value. A scripted MenuRunner answers the menu, so each script must be in
 * place before showCategoryMenu is called.
 */
#include "controls/MenuRunner.h"
#include "library/BankNames.h"

#include <gtest/gtest.h>

namespace bank_names_tests
{
TEST (BankNames, ShortAndLongNamesOfEveryKindOfBank)
{
    struct Case
    {
        int bank;
        const char* shortName;
        const char* longName;
    };
    // Within a group the position counts from 1 to 9 and goes on with A to G: bank 25 is factory
    // position 9, hence A. Numbers from 32 up give empty names, while negative ones count on as
    // user banks, -5 + 1 = -4.
    const Case cases[] = {
        {0, "U-1", "USER 1"},     {8, "U-9", "USER 9"},     {9, "U-A", "USER A"},
        {15, "U-G", "USER G"},    {16, "F-1", "FACTORY 1"}, {24, "F-9", "FACTORY 9"},
        {25, "F-A", "FACTORY A"}, {31, "F-G", "FACTORY G"}, {32, "", ""},
        {1000, "", ""},           {-1, "U-0", "USER 0"},    {-5, "U--4", "USER -4"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (bankShortName (c.bank), c.shortName) << c.bank;
        EXPECT_EQ (bankLongName (c.bank), c.longName) << c.bank;
    }
}

TEST (BankNames, CategoryMenuOffersTheTwentySixCategoriesFromItemOne)
{
    MenuRunner::ScopedScript script (MenuRunner::choose ("Bells"));
    EXPECT_EQ (showCategoryMenu (nullptr), 20); // category 19 + 1
    const auto& items = script.lastItems();
    ASSERT_EQ (items.size(), 26u);
    EXPECT_EQ (items.front().text, "- Not Assigned -");
    EXPECT_EQ (items.front().id, 1);
    EXPECT_EQ (items.back().text, "Arpeggiator");
    EXPECT_EQ (items.back().id, 26);

    MenuRunner::ScopedScript dismissed (MenuRunner::answer (0));
    // A dismissed menu gives 0, which no item uses, since the ids start at 1.
    EXPECT_EQ (showCategoryMenu (nullptr), 0);
}
} // namespace bank_names_tests
