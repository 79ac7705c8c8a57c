#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A list of (text, id) pairs that a popup menu is built from. A plain
// record: it only describes a menu.
class ParDes
{
public:
    ParDes() = default;

    void addItem (int id, juce::String text);

    juce::StringArray names;
    juce::Array<int> ids;
};

// The menu a ParDes describes: an item for every text whose id is above 0,
// a separator for every other text.
juce::PopupMenu buildParDesMenu (const ParDes& list);

// Shows that menu modally next to target; returns the chosen id, 0 when
// dismissed.
int showParDesMenu (const ParDes& list, juce::Component* target);
