#pragma once

#include "core/MidiCntrState.h"

// The keyboard strip's settings bytes (computer-key playing 220, base note
// 221, velocity 222), read and written under the link's store lock like
// every other access to the settings block.
namespace KeyboardSettings
{
inline int readSigned (MidiCntrState& link, int offset)
{
    const auto store = link.lockStore();
    return store->settings.getSignedByte (offset);
}

inline bool isOn (MidiCntrState& link, int offset)
{
    const auto store = link.lockStore();
    return store->settings.isOptionOn (offset);
}

inline void write (MidiCntrState& link, int offset, int value)
{
    const auto store = link.lockStore();
    store->settings.setSettingsByte (offset, (juce::uint8)value);
}

// The lowest top of the keyboard strip: just below the editor window's
// height as it opens on the display the link knows.
inline int keyboardTop (MidiCntrState& link)
{
    const auto store = link.lockStore();
    return store->settings.getKeyboardTop (link.editorState().displayArea.height);
}
} // namespace KeyboardSettings
