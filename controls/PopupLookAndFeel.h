#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of every popup menu of the editor: white on black, mid grey
// under the highlighted item. The caller owns the result and keeps it alive
// until its menu has returned.
std::unique_ptr<juce::LookAndFeel_V2> createPopupLookAndFeel();

// The same look for the panels' menus (MIDI settings, categories, item lists).
std::unique_ptr<juce::LookAndFeel_V2> createPanelPopupLookAndFeel();
