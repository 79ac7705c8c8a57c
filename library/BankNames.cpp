/*
 * Turns bank numbers into panel names and offers the categories as a menu; both name functions
 * choose a prefix by half and share bankSuffix() for the rest.
 */
#include "library/BankNames.h"

#include "controls/MenuRunner.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int banksPerHalf = 16;
constexpr int numBanks = 32;
constexpr int numCategories = 26;

// "1" … "9" for 0-8, "A" … "G" for 9-15 of a half.
juce::String bankSuffix (int bank)
{
    // Handled before the remainder, which would be negative here; bank -1 gives "0".
    if (bank < 0)
        return juce::String (bank + 1);
    const auto inHalf = bank % banksPerHalf;
    // Bank 25 is 9 within its half, so it gets 'A' + 0 and reads "F-A".
    return inHalf < 9 ? juce::String (inHalf + 1) : juce::String::charToString ((juce::juce_wchar) ('A' + inHalf - 9));
}
} // namespace

juce::String bankShortName (int bank)
{
    if (bank >= numBanks)
        return {};
    return (bank >= banksPerHalf ? "F-" : "U-") + bankSuffix (bank);
}

juce::String bankLongName (int bank)
{
    if (bank >= numBanks)
        return {};
    return (bank >= banksPerHalf ? "FACTORY " : "USER ") + bankSuffix (bank);
}

int showCategoryMenu (juce::Component* target)
{
    juce::PopupMenu menu;
    for (int category = 0; category < numCategories; ++category)
        menu.addItem (category + 1, categoryName (category));
    return MenuRunner::showAttachedTo (menu, target);
}
