/*
 * Builds the keys, hands the overlay the same key pointers and lays everything out for a zoom.
 * layoutKeys works in two passes, white keys first, because the black pass corrects hit edges that
 * the white pass has set.
 */
#include "controls/PianoPad.h"

namespace
{
// One octave from C: kind (0 white, 1 black), and a black key's left edge.
constexpr int octaveKinds[PianoPad::keysPerOctave] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
constexpr int octaveValues[PianoPad::keysPerOctave] = {25, 15, 25, 44, 25, 25, 90, 25, 116, 25, 142, 25};
constexpr float blackKeyGap = 2.0f; // right of a black key its zone goes on this far

// setAlwaysOnTop does nothing when the flag is unchanged, so it is cleared first; setting it again
// raises the component above its siblings.
void bringToFront (juce::Component& c)
{
    c.setAlwaysOnTop (false);
    c.setAlwaysOnTop (true);
}
} // namespace

PianoPad::PianoPad (MidiCntrState* l) : link (l), overlay (std::make_unique<KeyOverlay>())
{
    setOpaque (true);
    addChildComponent (*overlay);
    for (int i = 0; i < numKeys; ++i)
    {
        auto* key = keys.add (new PianoKey (link, *skin, i, kindOf (i)));
        addAndMakeVisible (*key);
        overlay->keys.add (key);
    }
    overlay->setVisible (true);
}

PianoPad::~PianoPad()
{
    // Needs the keys and link still alive. The overlay goes before the keys because it holds
    // pointers to them.
    releaseAllKeys();
    removeAllChildren();
    overlay.reset();
    keys.clear();
}

int PianoPad::kindOf (int index) noexcept
{
    // The second modulo keeps a negative index in the table: -1 becomes 11.
    return octaveKinds[((index % keysPerOctave) + keysPerOctave) % keysPerOctave];
}

int PianoPad::valueOf (int index) noexcept
{
    return octaveValues[((index % keysPerOctave) + keysPerOctave) % keysPerOctave];
}

void PianoPad::layoutKeys (float z)
{
    zoom = z;
    // Truncated once and used for every step, so white keys meet without gaps: at zoom 0.7 each is
    // 17 wide and the pad 646.
    const int d = (int)(PianoKey::whiteWidth * z);
    setBounds ((int)(stripX * z), (int)(stripY * z), numWhiteKeys * d, (int)(padHeight * z));

    for (auto* key : keys)
        key->setZoom (z);

    int x = 0;
    for (auto* key : keys)
    {
        if (key->getKind() != PianoKey::white)
            continue;
        key->setBounds (x, 0, d, (int)(PianoKey::whiteHeight * z));
        key->keyBounds = key->getBounds().toFloat();
        key->hitLeftEdge = (float)x;
        x += d;
    }

    for (int i = 0; i < keys.size(); ++i)
    {
        auto* key = keys[i];
        if (key->getKind() != PianoKey::black)
            continue;
        const int left = (int)((float)((i / keysPerOctave) * whiteKeysPerOctave * d) + (float)valueOf (i) * z);
        key->setBounds (left, 0, (int)(PianoKey::blackWidth * z), (int)(PianoKey::blackHeight * z));
        key->keyBounds = key->getBounds().toFloat();
        key->hitLeftEdge = (float)left;
        // The white key after a black one starts its zone later: at zoom 1 key 2 moves from 25 to
        // 15 + 16 + 2 = 33.
        if (i + 1 < keys.size())
            keys[i + 1]->hitLeftEdge = (float)left + (float)key->getWidth() + blackKeyGap * z;
        bringToFront (*key);
    }

    overlay->setBounds (0, 0, getWidth(), (int)(PianoKey::whiteHeight * z));
    bringToFront (*overlay);
    overlay->keyCount = keys.size();
}

void PianoPad::releaseAllKeys()
{
    // Keys that are not held ignore this, so it may be called at any time.
    for (auto* key : keys)
        key->noteOff();
}

void PianoPad::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

void PianoPad::visibilityChanged()
{
    // A press in progress gets no mouse-up once the pad is hidden.
    if (!isVisible())
        releaseAllKeys();
}
