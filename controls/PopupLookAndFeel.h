#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of every popup menu of the editor: white on black, mid grey
// under the highlighted item. The caller owns the result and keeps it alive
// until its menu has returned.
std::unique_ptr<juce::LookAndFeel_V2> createPopupLookAndFeel();

// The same look for the panels' menus (MIDI settings, categories, item lists).
std::unique_ptr<juce::LookAndFeel_V2> createPanelPopupLookAndFeel();

// A popup window (a menu or one of its sub-menus) that closes leaves its
// picture on the windows under it where X runs without a compositor: the
// uncovered area's expose can wait unread until the next input. Watches the
// window and, when it is hidden or deleted, has every other window on the
// desktop repaint the area it covered. Each look that shows menus calls it
// from preparePopupMenuWindow.
void repaintUnderWhenClosed (juce::Component& popupWindow);
