/*
 * Keeps ids and texts in parallel arrays and turns them, in index order, into a popup menu that
 * MenuRunner runs.
 */
#include "controls/ParDes.h"

#include "controls/MenuRunner.h"

void ParDes::addItem (int id, juce::String text)
{
    ids.add (id);
    names.add (std::move (text));
}

juce::PopupMenu buildParDesMenu (const ParDes& list)
{
    juce::PopupMenu menu;
    for (int i = 0; i < list.names.size(); ++i)
    {
        // Both arrays are public and may differ in length; a text without an id becomes a
        // separator.
        if (i < list.ids.size() && list.ids[i] > 0)
            menu.addItem (list.ids[i], list.names[i], true, false);
        else
            menu.addSeparator();
    }
    return menu;
}

int showParDesMenu (const ParDes& list, juce::Component* target)
{
    return MenuRunner::showAttachedTo (buildParDesMenu (list), target);
}
