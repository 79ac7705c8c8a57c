#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Bank names as the panels show them: banks 0-15 are the user banks, 16-31
// the factory banks; within each half banks 0-8 carry the digits 1-9 and
// 9-15 the letters A-G. Banks 32 and above have no name; a negative bank
// reads as a user bank numbered bank + 1.
juce::String bankShortName (int bank); // "U-1" … "U-G", "F-1" … "F-G"
juce::String bankLongName (int bank);  // "USER 1" … "USER G", "FACTORY 1" … "FACTORY G"

// The 26 category names as items 1-26 (item k + 1 is category k), shown at
// the target through the menu runner. Returns the chosen item, 0 when
// dismissed; the caller subtracts 1 for the category.
int showCategoryMenu (juce::Component* target);
