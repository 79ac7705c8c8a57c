/*
 * Splits the bank number into a half and a symbol within it: bank 24 is the factory half with 24 %
 * 16 = 8, so 9, and bank 31 gives 'A' + 15 - 9, so G.
 */
#include "core/BankName.h"

juce::String bankName (int bank, bool longForm, bool upperCase)
{
    constexpr int banksPerHalf = 16;
    constexpr int digitBanks = 9; // 1-9, then A-G

    if (bank < 0 || bank >= 2 * banksPerHalf)
        return {};

    const bool factory = bank >= banksPerHalf;
    const int inHalf = bank % banksPerHalf;
    const auto symbol = inHalf < digitBanks
                            ? juce::String (inHalf + 1)
                            : juce::String::charToString ((juce::juce_wchar) ('A' + inHalf - digitBanks));

    // The short form returns first, so upperCase has no effect on it.
    if (!longForm)
        return juce::String (factory ? "F-" : "U-") + symbol;
    if (upperCase)
        return juce::String (factory ? "FACTORY " : "USER ") + symbol;
    return juce::String (factory ? "Factory " : "User ") + symbol;
}
