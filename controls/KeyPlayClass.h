#pragma once

#include "controls/KeyPlayListener.h"
#include "controls/KeyReleaseWatch.h"
#include "controls/ListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The keyboard entry of a window: it takes the keyboard focus, turns each key
// press into a one-byte key code for its listeners (with its routing id and
// the modifier states), plays the synthesizer from Shift plus a letter while
// computer-key playing is on, forwards its own mouse presses as pointer
// events, and shows what the last computer key did for a moment.
//
// Notes started from the computer keys stop when their key is released (the
// poll on every key state change asks KeyState; see KeyReleaseWatch), when
// the focus leaves, and when the key player goes.
class KeyPlayClass : public juce::Component, public juce::Timer
{
public:
    static constexpr int statusShownMs = 750;
    static constexpr float defaultTextHeight = 12.0f;

    // Key codes of the named keys.
    static constexpr juce::uint8 homeCode = 1;
    static constexpr juce::uint8 endCode = 4;
    static constexpr juce::uint8 insertCode = 5;
    static constexpr juce::uint8 backspaceCode = 8;
    static constexpr juce::uint8 tabCode = 9;
    static constexpr juce::uint8 pageUpCode = 11;
    static constexpr juce::uint8 pageDownCode = 12;
    static constexpr juce::uint8 returnCode = 13;
    static constexpr juce::uint8 escapeCode = 27;
    static constexpr juce::uint8 leftCode = 28;
    static constexpr juce::uint8 rightCode = 29;
    static constexpr juce::uint8 upCode = 30;
    static constexpr juce::uint8 downCode = 31;
    static constexpr juce::uint8 spaceCode = 32;
    static constexpr juce::uint8 deleteCode = 127;
    static constexpr juce::uint8 firstFunctionKeyCode = 200; // F1; F12 is 211

    KeyPlayClass (MidiCntrState* link, int routingId);
    // Stops the notes the computer keys still hold.
    ~KeyPlayClass() override;

    // No duplicates; called last registered first.
    void addListener (KeyPlayListener* listener);
    void removeListener (KeyPlayListener* listener);

    void setRoutingId (int id) { routingId = id; }
    int getRoutingId() const noexcept { return routingId; }
    void setBackgroundColour (juce::Colour c);
    void setTextColour (juce::Colour c);
    void setTextHeight (float height);
    const juce::String& getStatusText() const noexcept { return statusText; }

    // The named key's code, or -1 for any other key.
    static int namedKeyCode (const juce::KeyPress& key);

    // Handles one key press: named keys go to the listeners whatever the
    // modifiers; any other key with Shift, Ctrl or Alt goes as the low 8 bits
    // of its key code (letters upper-case); with computer-key playing on,
    // Shift plus a key the listeners left alone plays. False when nothing
    // took the key. Clears the link's status text first.
    bool translateKey (const juce::KeyPress& key);
    // keyCommand on every listener, last registered first; true when any
    // acted on it.
    bool broadcastKey (juce::uint8 key, bool shift, bool alt, bool ctrl, bool command);

    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    const KeyReleaseWatch& getReleaseWatch() const noexcept { return releaseWatch; }
    void focusLost (FocusChangeType cause) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    template <typename Call> void forwardPointer (const juce::MouseEvent& e, Call call);

    MidiCntrState* link;
    KeyReleaseWatch releaseWatch;
    ListenerList<KeyPlayListener> listeners;
    juce::Colour backgroundColour{0x000a0a0a};
    juce::Colour textColour{0xffffffff};
    float textHeight = defaultTextHeight;
    juce::String statusText;
    int routingId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPlayClass)
};
