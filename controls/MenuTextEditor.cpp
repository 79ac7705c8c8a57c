/*
 * Builds the text box's own popup items, lets MenuRunner show them and performs the chosen action;
 * any other press goes to the base class.
 */
#include "controls/MenuTextEditor.h"

#include "controls/MenuRunner.h"

MenuTextEditor::MenuTextEditor (const juce::String& componentName) : juce::TextEditor (componentName) {}

void MenuTextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (!(isPopupMenuEnabled() && e.mods.isPopupMenu()))
    {
        juce::TextEditor::mouseDown (e);
        return;
    }

    juce::PopupMenu menu;
    addPopupMenuItems (menu, &e);
    // Taken before the menu opens, as only a live box can be tracked.
    const juce::Component::SafePointer<MenuTextEditor> self (this);
    const int chosen = MenuRunner::showAtMouse (menu);
    // The menu's loop may have closed the box's owner meanwhile.
    if (self == nullptr || chosen == 0)
        return;
    performPopupMenuAction (chosen);
}
