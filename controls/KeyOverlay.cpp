/*
 * Maps mouse positions on the pad to notes. keyAt turns a point into an index in keys; mouseDown
 * and mouseDrag start or stop that key's note, and mouseUp ends them all.
 */
#include "controls/KeyOverlay.h"

#include "controls/PianoKey.h"

namespace
{
constexpr int firstBlackKey = 1;
}

KeyOverlay::KeyOverlay()
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int KeyOverlay::keyAt (int x, int y) const
{
    if (keys.size() <= firstBlackKey)
        return -1;
    const auto fx = (float)x;
    // The scan keeps the last match, so keys must be ordered left to right.
    if (y < keys[firstBlackKey]->getHeight())
    {
        int found = 0;
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i]->hitLeftEdge <= fx)
                found = i;
        return found;
    }
    int found = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i]->getKind() == PianoKey::white && keys[i]->keyBounds.getX() <= fx)
            found = i;
    return found;
}

void KeyOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int k = keyAt (e.x, e.y);
    if (isKey (k))
        keys[k]->noteOn (e.y);
}

void KeyOverlay::mouseDrag (const juce::MouseEvent& e)
{
    const int k = keyAt (e.x, e.y);
    if (!isKey (k) || k == heldIndex)
        return;
    if (heldIndex < 0)
    {
        heldIndex = k;
        keys[k]->noteOn (e.y);
        return;
    }
    // Changing key takes two drag events: this one releases the held key, the next finds heldIndex
    // at -1 and sounds the new one.
    if (isKey (heldIndex))
        keys[heldIndex]->noteOff();
    heldIndex = -1;
}

void KeyOverlay::mouseUp (const juce::MouseEvent&)
{
    for (auto* key : keys)
        key->noteOff();
}
