#pragma once

#include <juce_core/juce_core.h>

// Told by a KeyPlayClass of the keys and pointer presses it receives.
class KeyPlayListener
{
public:
    virtual ~KeyPlayListener() = default;

    // A translated key (KeyPlayClass::translateKey). sourceId is the key
    // player's routing id; command carries the Ctrl state again. True when
    // the listener acted on it.
    virtual bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) = 0;

    // Mouse press, release and drag on the key player, in its parent's
    // coordinates.
    virtual void pointerDown (int x, int y) { juce::ignoreUnused (x, y); }
    virtual void pointerUp (int x, int y) { juce::ignoreUnused (x, y); }
    virtual void pointerDrag (int x, int y) { juce::ignoreUnused (x, y); }
};
