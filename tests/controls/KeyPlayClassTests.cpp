// The key player: key translation for the listeners, computer-key playing
// with its status text, and the pointer events it forwards.
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace key_play_class_tests
{
namespace
{
using namespace vorlix::test;
using juce::KeyPress;
using juce::ModifierKeys;

// Tests the key player on its own, outside the strip, by handing it JUCE key presses and mouse
// events and recording what its listeners and the synthesizer receive. A key is translated and
// offered to the listeners first; it can play a note or change the octave or velocity only if no
// listener takes it. Listener writes to a log shared between instances, so the order among them
// can be checked, and keeps each key it heard as a Heard. Note releases depend on the rig's set of
// held keys, which must be changed before keyStateChanged is called.
struct Heard
{
    int source;
    int key;
    bool shift, alt, ctrl, command;
    bool operator== (const Heard& o) const
    {
        return source == o.source && key == o.key && shift == o.shift && alt == o.alt && ctrl == o.ctrl &&
               command == o.command;
    }
};

// The four modifiers print as digits in the order shift, alt, ctrl, command, so Ctrl+T from source
// 7 reads {7, 84, 0011}.
std::ostream& operator<< (std::ostream& os, const Heard& h)
{
    return os << "{" << h.source << ", " << h.key << ", " << h.shift << h.alt << h.ctrl << h.command << "}";
}

struct Listener : KeyPlayListener
{
    // The log is held by reference and has to outlive the listener. Giving several listeners the
    // same log is what makes their calling order visible.
    Listener (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}
    bool keyCommand (int source, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override
    {
        heard.push_back ({source, key, shift, alt, ctrl, command});
        log.push_back (name + " key");
        // True means the listener has taken the key: keyPressed then returns true and the key
        // plays no note.
        return handles;
    }
    void pointerDown (int x, int y) override
    {
        log.push_back (name + " down " + juce::String (x) + "," + juce::String (y));
    }
    void pointerUp (int x, int y) override
    {
        log.push_back (name + " up " + juce::String (x) + "," + juce::String (y));
    }
    void pointerDrag (int x, int y) override
    {
        log.push_back (name + " drag " + juce::String (x) + "," + juce::String (y));
    }

    std::vector<juce::String>& log;
    juce::String name;
    // False by default, so a listener merely watches until a test sets this.
    bool handles = false;
    std::vector<Heard> heard;
};

const ModifierKeys none, shift (ModifierKeys::shiftModifier), ctrl (ModifierKeys::ctrlModifier),
    alt (ModifierKeys::altModifier);

TEST (KeyPlayClass, TranslatesKeysIntoTheProgramsKeyCodes)
{
    KeyboardRig rig ({60, 100, 0});
    // The 7 is the routing id, which arrives as the source of each key heard below.
    KeyPlayClass player (&rig.link, 7);
    std::vector<juce::String> log;
    Listener listener (log, "l");
    player.addListener (&listener);

    struct Case
    {
        const char* what;
        KeyPress key;
        int code; // -1: not broadcast
        bool shift, alt, ctrl;
    };
    // Letters arrive as their upper-case code whichever case the key press carries: t with Ctrl
    // gives 84, like T. Function keys count up from 200, so F5 is 204 and F12 is 211. A letter
    // without a modifier is not broadcast at all, which leaves ordinary typing to other
    // components.
    const Case cases[] = {
        {"Home", KeyPress (KeyPress::homeKey), 1, false, false, false},
        {"End", KeyPress (KeyPress::endKey), 4, false, false, false},
        {"Insert", KeyPress (KeyPress::insertKey), 5, false, false, false},
        {"Backspace", KeyPress (KeyPress::backspaceKey), 8, false, false, false},
        {"Tab", KeyPress (KeyPress::tabKey), 9, false, false, false},
        {"Page Up", KeyPress (KeyPress::pageUpKey), 11, false, false, false},
        {"Page Down", KeyPress (KeyPress::pageDownKey), 12, false, false, false},
        {"Return", KeyPress (KeyPress::returnKey), 13, false, false, false},
        {"Escape", KeyPress (KeyPress::escapeKey), 27, false, false, false},
        {"Left", KeyPress (KeyPress::leftKey), 28, false, false, false},
        {"Right", KeyPress (KeyPress::rightKey), 29, false, false, false},
        {"Up", KeyPress (KeyPress::upKey), 30, false, false, false},
        {"Down", KeyPress (KeyPress::downKey), 31, false, false, false},
        {"Space", KeyPress (KeyPress::spaceKey), 32, false, false, false},
        {"Shift+Space: still 32, never the at sign", KeyPress (KeyPress::spaceKey, shift, ' '), 32, true, false, false},
        {"Delete", KeyPress (KeyPress::deleteKey), 127, false, false, false},
        {"F1", KeyPress (KeyPress::F1Key), 200, false, false, false},
        {"F5 without modifiers", KeyPress (KeyPress::F5Key), 204, false, false, false},
        {"Alt+F5", KeyPress (KeyPress::F5Key, alt, 0), 204, false, true, false},
        {"F12", KeyPress (KeyPress::F12Key), 211, false, false, false},
        {"Ctrl+T", KeyPress ('T', ctrl, 't'), 84, false, false, true},
        {"Ctrl+t (lower-case key code)", KeyPress ('t', ctrl, 't'), 84, false, false, true},
        {"Alt+1", KeyPress ('1', alt, '1'), 49, false, true, false},
        {"Shift+Z with computer keys off", KeyPress ('Z', shift, 'Z'), 90, true, false, false},
        {"Z without Shift", KeyPress ('Z', none, 'z'), -1, false, false, false},
        {"a plain letter", KeyPress ('a'), -1, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared for each case, so the comparison also catches a key that is broadcast twice.
        listener.heard.clear();
        EXPECT_FALSE (player.keyPressed (c.key)) << "unhandled keys stay with the parents";
        // Command is expected to equal Ctrl, because JUCE treats the two as the same modifier on
        // platforms other than macOS.
        if (c.code < 0)
            EXPECT_TRUE (listener.heard.empty());
        else
            EXPECT_EQ (listener.heard, (std::vector<Heard>{{7, c.code, c.shift, c.alt, c.ctrl, c.ctrl}}));
    }
    EXPECT_TRUE (rig.sounding().empty()) << "no key played a note";
}

TEST (KeyPlayClass, EveryListenerHearsTheKeyLastRegisteredFirst)
{
    KeyboardRig rig;
    KeyPlayClass player (&rig.link, 0);
    std::vector<juce::String> log;
    Listener first (log, "first"), second (log, "second");
    player.addListener (&first);
    player.addListener (&second);
    player.addListener (&first); // no duplicates
    // The second listener is asked first and declines, the first then accepts, and that one
    // acceptance makes keyPressed return true.
    first.handles = true;

    player.setTextColour (juce::Colours::white);
    rig.link.computerKeys().computerKeyPressed ('u'); // a status to clear
    ASSERT_FALSE (rig.link.computerKeys().statusText().isEmpty());
    EXPECT_TRUE (player.keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (log, (std::vector<juce::String>{"second key", "first key"}));
    EXPECT_TRUE (player.getStatusText().isEmpty()) << "a handled command clears the shown text";
    // The text is cleared at once while the timer is still running; emptying the status does not
    // depend on the next tick.
    EXPECT_TRUE (player.isTimerRunning());

    // The owner routes the keys elsewhere while an overlay is open.
    player.setRoutingId (105);
    player.keyPressed (KeyPress ('W', ctrl, 'w'));
    // The new id applies from the next key on, with no need to register the listeners again.
    EXPECT_EQ (first.heard.back(), (Heard{105, 'W', false, false, true, true}));

    // A listener that takes Shift+Z keeps it from playing.
    log.clear();
    EXPECT_TRUE (player.keyPressed (KeyPress ('Z', shift, 'Z')));
    EXPECT_TRUE (rig.sounding().empty());

    player.removeListener (&first);
    // Only the second listener is left and it takes nothing, so the same Escape that was handled
    // above now goes on to the parents.
    EXPECT_FALSE (player.keyPressed (KeyPress (KeyPress::escapeKey)));
}

TEST (KeyPlayClass, ShiftAndALetterPlaysAndShowsWhatItDid)
{
    KeyboardRig rig ({60, 100, 1});
    // Declared before the player, so the player is destroyed first and leaves a parent that still
    // exists.
    juce::Component parent;
    KeyPlayClass player (&rig.link, 0);
    parent.setSize (500, 40);
    parent.addAndMakeVisible (player);
    player.setBounds (0, 0, 300, 16);
    player.setTextColour (juce::Colours::white);
    std::vector<juce::String> log;
    Listener listener (log, "l");
    player.addListener (&listener);

    rig.pressComputerKey (player, 'Z');
    EXPECT_EQ (listener.heard, (std::vector<Heard>{{0, 'Z', true, false, false, false}})) << "offered first";
    // By the MIDI standard 0x90 is note-on and 0x80 note-off on channel 1, followed by note and
    // velocity. heard() hands over only what is new since the last call, so each check covers one
    // action.
    EXPECT_EQ (rig.heard(), (Messages{{0x90, 60, 100}}));
    // The octave in the name is the note divided by twelve: 60 / 12 gives C5, and 72 further down
    // gives 6.
    EXPECT_EQ (player.getStatusText(), "Play Chn: 1 Key: C5 Vel: 100");
    EXPECT_EQ (player.getTimerInterval(), KeyPlayClass::statusShownMs);
    // The player paints no background of its own, so any pixel that is not transparent belongs to
    // the text.
    EXPECT_TRUE (areaHasPixelOtherThan (paintComponent (player), {0, 0, 300, 16}, juce::Colours::transparentBlack))
        << "the status is drawn";

    // Auto-repeat sends nothing more; releasing the key stops the note.
    EXPECT_TRUE (player.keyPressed (KeyPress ('Z', shift, 'Z')));
    EXPECT_TRUE (rig.heard().empty());
    rig.releaseComputerKeys (player, {'Z'});
    EXPECT_EQ (rig.heard(), (Messages{{0x80, 60, 0}}));

    // Shift+V plays the base + 5 and its release stops it like every note key.
    rig.pressComputerKey (player, 'V');
    rig.releaseComputerKeys (player, {'V'});
    EXPECT_EQ (rig.heard(), (Messages{{0x90, 65, 100}, {0x80, 65, 0}}));

    // Octave and velocity keys show their status (the octave numbered as
    // the note names number it: base 72 is "C6"); the timer then clears it.
    // Held, the octave key's auto-repeat shifts no further.
    rig.pressComputerKey (player, 'P');
    EXPECT_EQ (player.getStatusText(), "Octave 6");
    for (int repeat = 0; repeat < 3; ++repeat)
        rig.pressComputerKey (player, 'P');
    EXPECT_EQ (player.getStatusText(), "Octave 6");
    rig.releaseComputerKeys (player, {'P'});
    rig.pressComputerKey (player, 'U');
    // One press of U lowers the velocity by five, from 100 to 95.
    EXPECT_EQ (player.getStatusText(), "Note Velocity: 95");
    // Called directly to avoid waiting for statusShownMs. The tick must both clear the text and
    // stop the timer.
    player.timerCallback();
    EXPECT_TRUE (player.getStatusText().isEmpty());
    EXPECT_FALSE (player.isTimerRunning());
    EXPECT_FALSE (areaHasPixelOtherThan (paintComponent (player), {0, 0, 300, 16}, juce::Colours::transparentBlack));

    // A key outside the map is not taken.
    EXPECT_FALSE (player.keyPressed (KeyPress ('Q', shift, 'Q')));
}

// X repeats a held key as a release and a press, which JUCE pairs only when
// both are queued already: a release on its own, its press coming after it,
// neither stops a held note nor starts it again, and an octave key's repeat
// steps no further. A real release stops the note once the key is still up
// a moment later.
TEST (KeyPlayClass, ALoneReleaseOfAKeyRepeatLeavesItsNoteAndOctaveAlone)
{
    KeyboardRig rig ({60, 100, 1});
    KeyPlayClass player (&rig.link, 0);
    // Plays out one lone release: the key leaves the held set and the watch starts, then the key
    // is back before the watch has run out. The set must be updated before each call, as the
    // player looks there for what is held.
    const auto repeatAfterALoneRelease = [&] (char key)
    {
        rig.keysDown.erase (key);
        player.keyStateChanged (false);
        EXPECT_TRUE (player.getReleaseWatch().releasePending());
        rig.keysDown.insert (key);
        player.keyStateChanged (true);
        player.keyPressed (KeyPress (key, shift, key));
        // Waiting until the watch has finished matters: a note-off sent wrongly at its end would
        // otherwise come after the test had looked.
        EXPECT_TRUE (pumpUntil ([&] { return !player.getReleaseWatch().releasePending(); }, linkTimeoutMs));
    };

    rig.pressComputerKey (player, 'Z');
    EXPECT_EQ (rig.heard(), (Messages{{0x90, 60, 100}}));
    for (int repeat = 0; repeat < 3; ++repeat)
        repeatAfterALoneRelease ('Z');
    EXPECT_TRUE (rig.heard().empty()) << "the held note stopped or started again";

    // The real release: the note stops once the moment has passed.
    rig.keysDown.erase ('Z');
    player.keyStateChanged (false);
    EXPECT_TRUE (player.getReleaseWatch().releasePending());
    EXPECT_TRUE (pumpUntil ([&] { return rig.sounding().empty(); }, linkTimeoutMs));
    // Polling sounding() has already used up the note-off, so nothing is left here; any entry
    // would be an extra message.
    EXPECT_EQ (rig.heard(), Messages{});

    // Shift+P held: one octave up however the repeat arrives.
    rig.pressComputerKey (player, 'P');
    repeatAfterALoneRelease ('P');
    EXPECT_EQ (player.getStatusText(), "Octave 6");
    // The stored base is checked as well as the text: a second step would have gone past 72.
    EXPECT_EQ (settingsByte (rig.link, SettingsBlock::keyOctave), 72);
}

TEST (KeyPlayClass, ForwardsPointerEventsInItsParentsCoordinates)
{
    KeyboardRig rig;
    KeyPlayClass player (&rig.link, 0);
    // The offset (400, 4) is added to each point: a press at (3, 5) is reported as 403,9. A drag
    // to (10, -30) becomes 410,-26, negative because a drag may leave the component. The strip
    // needs its own coordinates here to go on dragging its handle.
    player.setBounds (400, 4, 200, 12);
    std::vector<juce::String> log;
    Listener a (log, "a"), b (log, "b");
    player.addListener (&a);
    player.addListener (&b);
    mouseDown (player, 3, 5);
    mouseDrag (player, 3, 5, 10, -30);
    mouseUp (player, 3, 5, 10, -30);
    EXPECT_EQ (log, (std::vector<juce::String>{"b down 403,9", "a down 403,9", "b drag 410,-26", "a drag 410,-26",
                                               "b up 410,-26", "a up 410,-26"}));
}

// The listener destroys the player while keyPressed is still running on it. After the broadcast
// the player must therefore find out whether it still exists before it touches a member.
TEST (KeyPlayClass, AListenerMayCloseTheWindowOnAKey)
{
    KeyboardRig rig;
    auto player = std::make_unique<KeyPlayClass> (&rig.link, 0);
    struct Closer : KeyPlayListener
    {
        // Points at the test's unique_ptr and not at the player, so that resetting it destroys the
        // player and leaves a null the test can check.
        std::unique_ptr<KeyPlayClass>* owner = nullptr;
        bool keyCommand (int, juce::uint8, bool, bool, bool, bool) override
        {
            owner->reset();
            return false;
        }
    } closer;
    closer.owner = &player;
    player->addListener (&closer);
    // The result is true although the listener returned false: once the component is gone, the key
    // must not be passed on as unhandled.
    EXPECT_TRUE (player->keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (player, nullptr);
}
} // namespace
} // namespace key_play_class_tests
