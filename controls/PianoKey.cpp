/*
 * Turns a press into a note on and its release into the matching note off. noteOn takes velocity
 * and base note from the settings at that moment, held lets only one note sound per key, and both
 * calls start the timer whose single tick repaints the key.
 */
#include "controls/PianoKey.h"

#include "controls/KeyboardSettings.h"
#include "controls/StsResor.h"

namespace
{
constexpr int lowestFixedVelocity = 6; // below it the press height sets the velocity
constexpr int whiteDeadZone = 52;      // the top of a white key plays the softest
constexpr int blackBottomVelocity = 127;
constexpr int otherKindVelocity = 100;
// Both kinds have 100 pixels of travel, black 0-100 and white 52-152, so a depth of 100 reaches
// 127.
constexpr double heightToVelocity = 1.27;
constexpr int softestVelocity = 5;
constexpr int loudestVelocity = 127;
constexpr int highestNote = 127;
} // namespace

PianoKey::PianoKey (MidiCntrState* l, const StsResor& s, int index, int k)
    : link (l), skin (s), kind (k), keyIndex (index)
{
    setOpaque (true);
}

PianoKey::~PianoKey()
{
    stopTimer();
}

int PianoKey::velocityFromY (int y) const
{
    return velocityFromY (kind, y);
}

int PianoKey::velocityFromY (int kind, int y)
{
    if (y > whiteHeight)
        return noNote;
    int depth;
    if (kind == black)
        depth = y <= blackHeight ? y : blackBottomVelocity;
    else if (kind == white)
        depth = juce::jmax (0, y - whiteDeadZone);
    else
        depth = otherKindVelocity;
    // A white key at y = 102 has depth 50, and 63.5 is cut to 63; at y = 52 the 0 is raised to 5.
    return juce::jlimit (softestVelocity, loudestVelocity, (int)(depth * heightToVelocity));
}

void PianoKey::noteOn (int y)
{
    if (held || link == nullptr)
        return;
    const int fixedVelocity = KeyboardSettings::readSigned (*link, SettingsBlock::keyVelocity);
    int v = fixedVelocity;
    if (fixedVelocity < lowestFixedVelocity)
    {
        v = velocityFromY (y);
        if (v == noNote)
            return;
    }
    velocity = v;
    const int note = KeyboardSettings::readSigned (*link, SettingsBlock::keyOctave) + keyIndex;
    // With base 72, keys from index 56 up stay silent, since 72 + 56 = 128.
    if (note < 0 || note > highestNote)
        return;

    sentNote = note;
    sentChannel = link->synthChannel();
    link->sendNoteOn (sentChannel, sentNote, velocity);
    held = true;
    startTimer (showOnMs);
}

void PianoKey::noteOff()
{
    if (!held)
        return;
    velocity = 0;
    if (link != nullptr)
        link->sendNoteOff (sentChannel, sentNote);
    held = false;
    // Restarts the timer, replacing a note-on repaint that is still pending.
    startTimer (showOffMs);
}

void PianoKey::paint (juce::Graphics& g)
{
    const juce::Image* image = nullptr;
    int w = 0, h = 0;
    if (kind == black)
    {
        image = held ? &skin.blackKeyDown : &skin.blackKeyUp;
        w = blackWidth;
        h = blackHeight;
    }
    else if (kind == white)
    {
        image = held ? &skin.whiteKeyDown : &skin.whiteKeyUp;
        w = whiteWidth;
        h = whiteHeight;
    }
    if (image == nullptr)
        return;
    g.drawImage (*image, 0, 0, (int)((float)w * zoom), (int)((float)h * zoom), 0, 0, w, h);
}

void PianoKey::timerCallback()
{
    // JUCE timers repeat, so it is stopped after one tick; paint then reads held as it is now.
    stopTimer();
    repaint();
}
