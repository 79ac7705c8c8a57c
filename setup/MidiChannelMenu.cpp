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
    juce::Component::SafePointer<juce::Component> alive (target);
    const auto chosen = MenuRunner::showAttachedTo (buildMidiChannelMenu(), target);
    if (target != nullptr && alive == nullptr)
        return false;
    return link.chooseMidiChannel (chosen);
}
