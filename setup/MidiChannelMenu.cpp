/*
 * Builds the channel popup with item ids equal to the channel numbers, so the menu's result
 * reaches the link unconverted; JUCE keeps id 0 for a dismissal.
 */
#include "setup/MidiChannelMenu.h"

#include "controls/MenuRunner.h"
#include "core/MidiCntrState.h"

juce::PopupMenu buildMidiChannelMenu()
{
    juce::PopupMenu menu;
    for (int channel = 1; channel <= MidiCntrState::highestChannel; ++channel)
        menu.addItem (channel, "Channel " + juce::String (channel));
    return menu;
}

bool chooseMidiChannel (MidiCntrState& link, juce::Component* target)
{
    const auto choice = MenuRunner::showAttachedTo (buildMidiChannelMenu(), target);
    return link.chooseMidiChannel (choice);
}
