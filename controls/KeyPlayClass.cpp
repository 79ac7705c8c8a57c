/*
 * Takes key presses and mouse events for a window and passes them to the registered listeners. A
 * press runs from keyPressed through translateKey, which looks for a named key, then offers
 * modified keys to the listeners, and last lets a shifted key play a note through the link. A
 * press that was taken leaves its status text on show until the timer clears it. Listeners may
 * delete this object while handling a key, so the key path checks that it still exists before
 * touching members again.
 */
#include "controls/KeyPlayClass.h"

#include "controls/KeyboardSettings.h"

#include <iterator>

namespace
{
constexpr int initialSize = 10;
constexpr int lowByte = 0xff;
constexpr int characterOffset = 32; // upper-case key code + 32: the lower-case character
constexpr float statusWidth = 400.0f;
const juce::Justification leftCentred (juce::Justification::centredLeft);
} // namespace

KeyPlayClass::KeyPlayClass (MidiCntrState* l, int id) : link (l), releaseWatch (l), routingId (id)
{
    setWantsKeyboardFocus (true);
    setSize (initialSize, initialSize);
}

KeyPlayClass::~KeyPlayClass()
{
    stopTimer();
    // No key state change reaches this object once it is gone, so notes still held would have
    // nothing here to stop them.
    if (link != nullptr)
        link->computerKeys().releaseAllComputerNotes();
}

void KeyPlayClass::addListener (KeyPlayListener* listener)
{
    listeners.add (listener);
}

void KeyPlayClass::removeListener (KeyPlayListener* listener)
{
    listeners.remove (listener);
}

void KeyPlayClass::setBackgroundColour (juce::Colour c)
{
    backgroundColour = c;
    repaint();
}

void KeyPlayClass::setTextColour (juce::Colour c)
{
    textColour = c;
    repaint();
}

void KeyPlayClass::setTextHeight (float height)
{
    textHeight = height;
    repaint();
}

int KeyPlayClass::namedKeyCode (const juce::KeyPress& key)
{
    struct Named
    {
        int keyCode;
        juce::uint8 code;
    };
    static const Named named[] = {
        {juce::KeyPress::homeKey, homeCode},         {juce::KeyPress::endKey, endCode},
        {juce::KeyPress::insertKey, insertCode},     {juce::KeyPress::backspaceKey, backspaceCode},
        {juce::KeyPress::tabKey, tabCode},           {juce::KeyPress::pageUpKey, pageUpCode},
        {juce::KeyPress::pageDownKey, pageDownCode}, {juce::KeyPress::returnKey, returnCode},
        {juce::KeyPress::escapeKey, escapeCode},     {juce::KeyPress::leftKey, leftCode},
        {juce::KeyPress::rightKey, rightCode},       {juce::KeyPress::upKey, upCode},
        {juce::KeyPress::downKey, downCode},         {juce::KeyPress::spaceKey, spaceCode},
        {juce::KeyPress::deleteKey, deleteCode},
    };
    const int keyCode = key.getKeyCode();
    for (const auto& n : named)
        if (n.keyCode == keyCode)
            return n.code;

    const int functionKeys[] = {juce::KeyPress::F1Key,  juce::KeyPress::F2Key,  juce::KeyPress::F3Key,
                                juce::KeyPress::F4Key,  juce::KeyPress::F5Key,  juce::KeyPress::F6Key,
                                juce::KeyPress::F7Key,  juce::KeyPress::F8Key,  juce::KeyPress::F9Key,
                                juce::KeyPress::F10Key, juce::KeyPress::F11Key, juce::KeyPress::F12Key};
    // The code follows from the position in the table: F5 is at index 4 and gives 200 + 4 = 204.
    for (int i = 0; i < (int)std::size (functionKeys); ++i)
        if (functionKeys[i] == keyCode)
            return firstFunctionKeyCode + i;
    return -1;
}

bool KeyPlayClass::broadcastKey (juce::uint8 key, bool shift, bool alt, bool ctrl, bool command)
{
    bool handled = false;
    // A copy, so that the listeners all get the same id even if one of them changes routingId
    // during the call.
    const int id = routingId;
    // keyCommand stands left of the ||, so a listener is still called after an earlier one has
    // handled the key. With the operands swapped, the first true would skip the rest.
    listeners.call ([&] (KeyPlayListener& l)
                    { handled = l.keyCommand (id, key, shift, alt, ctrl, command) || handled; });
    return handled;
}

bool KeyPlayClass::translateKey (const juce::KeyPress& key)
{
    if (link != nullptr)
        link->computerKeys().clearStatusText();

    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();

    // A named key ends here even when no listener takes it, so Shift plus Space is not tried as a
    // note.
    const int named = namedKeyCode (key);
    if (named >= 0)
        return broadcastKey ((juce::uint8)named, shift, alt, ctrl, ctrl);

    // A letter counts as its upper-case character, whichever the system gave.
    int keyCode = key.getKeyCode();
    // 'a' is 97 and becomes 97 + (65 - 97) = 65, 'A'. The note step below relies on this form, as
    // it adds 32 to get back to lower case.
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode += 'A' - 'a';

    if (shift || ctrl || alt)
    {
        juce::Component::SafePointer<KeyPlayClass> alive (this);
        if (broadcastKey ((juce::uint8) (keyCode & lowByte), shift, alt, ctrl, ctrl))
            return true;
        // The listener that closed this window may still have returned false, so this check must
        // come before link is read below.
        if (alive == nullptr)
            return false;
    }

    // The whole key code is tested here, not the low byte sent to the listeners, so a code above
    // 255 cannot pass for a character. Shift plus A arrives as 65 and is played as 65 + 32 = 97,
    // 'a'.
    if (link != nullptr && keyCode <= lowByte && shift &&
        KeyboardSettings::isOn (*link, SettingsBlock::playNotesWithKeys))
        return link->computerKeys().computerKeyPressed (keyCode + characterOffset);
    return false;
}

bool KeyPlayClass::keyPressed (const juce::KeyPress& key)
{
    juce::Component::SafePointer<KeyPlayClass> alive (this);
    const bool taken = translateKey (key);
    if (alive == nullptr)
        return true; // a listener closed this window on the key
    if (!taken)
        return false;

    // translateKey cleared the link's text before handling the key, so a message from an earlier
    // key is not shown again.
    statusText = link != nullptr ? link->computerKeys().statusText() : juce::String();
    repaint();
    // Starting a running timer restarts its interval, so a new key gets the full time on show.
    startTimer (statusShownMs);
    return true;
}

bool KeyPlayClass::keyStateChanged (bool)
{
    return releaseWatch.keyStateChanged();
}

void KeyPlayClass::focusLost (FocusChangeType)
{
    // The key's release would go to whoever has the focus now.
    if (link != nullptr)
        link->computerKeys().releaseAllComputerNotes();
}

template <typename Call> void KeyPlayClass::forwardPointer (const juce::MouseEvent& e, Call call)
{
    // Event positions are relative to this component; adding its own position gives parent
    // coordinates. A press at (5, 3) in a key player placed at (10, 2) is reported as (15, 5).
    const auto at = e.getPosition() + getPosition();
    listeners.call ([&] (KeyPlayListener& l) { call (l, at.x, at.y); });
}

void KeyPlayClass::mouseDown (const juce::MouseEvent& e)
{
    forwardPointer (e, [] (KeyPlayListener& l, int x, int y) { l.pointerDown (x, y); });
}

void KeyPlayClass::mouseDrag (const juce::MouseEvent& e)
{
    forwardPointer (e, [] (KeyPlayListener& l, int x, int y) { l.pointerDrag (x, y); });
}

void KeyPlayClass::mouseUp (const juce::MouseEvent& e)
{
    forwardPointer (e, [] (KeyPlayListener& l, int x, int y) { l.pointerUp (x, y); });
}

void KeyPlayClass::timerCallback()
{
    // JUCE timers repeat until stopped; this makes it fire once per key.
    stopTimer();
    statusText.clear();
    repaint();
}

void KeyPlayClass::paint (juce::Graphics& g)
{
    // The default background colour has zero alpha, so what lies behind shows through until a
    // visible colour is set.
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    g.setFont (juce::Font ("Arial", textHeight, juce::Font::plain));
    g.drawText (statusText, juce::Rectangle<float> (0.0f, 0.0f, statusWidth, (float)getHeight()), leftCentred, true);
}
