#pragma once

#include "core/MidiCntrState.h"

// The keyboard strip's settings bytes (computer-key playing 220, base note
// 221, velocity 222), read and written under the link's store lock like
// every other access to the settings block.
namespace KeyboardSettings
{
inline int readSigned (MidiCntrState& link, int offset)
{
    const juce::ScopedLock sl (link.storeLock);
    return link.settings.getSignedByte (offset);
}

inline bool isOn (MidiCntrState& link, int offset)
{
    const juce::ScopedLock sl (link.storeLock);
    return link.settings.isOptionOn (offset);
}

inline void write (MidiCntrState& link, int offset, int value)
{
    const juce::ScopedLock sl (link.storeLock);
    link.settings.setSettingsByte (offset, (juce::uint8)value);
}

// The lowest top of the keyboard strip: just below the editor window's
// height as it opens on the display the link knows.
inline int keyboardTop (MidiCntrState& link)
{
    const juce::ScopedLock sl (link.storeLock);
    return link.settings.getKeyboardTop (link.displayArea.height);
}
} // namespace KeyboardSettings
