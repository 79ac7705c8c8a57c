#pragma once

#include "controls/ListenerList.h"
#include "controls/MenuTextEditor.h"
#include "library/LibBut.h"
#include "library/textSetCurListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The set-current popup of the PRESET BANK tab: a name field (the edit
// buffer's name to begin with), a "Replace:" box naming the host program
// that is to receive the edit buffer (a press on it opens a menu of all 128)
// and OK and CANCEL. It stores nothing itself: it reports the chosen slot or
// the cancel; the listener reads the name from the field. Message thread;
// the host programs are read under the link's store lock.
class TextSetCurCont : public juce::Component, public LibButListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int okId = 1201;
    static constexpr int cancelId = 1202;
    static constexpr int firstSlotItem = 1000;
    static constexpr int boxY = 140, boxWidth = 280, boxHeight = 30;
    static constexpr int fieldWidth = 280, fieldHeight = 24, fieldY = 64;
    static constexpr int buttonY = 256, buttonWidth = 100, buttonHeight = 34, buttonPitch = 120;

    explicit TextSetCurCont (VorlixAudioProcessor* processor);
    ~TextSetCurCont() override;

    // Once per listener.
    void addListener (textSetCurListener* listener);

    // The edit buffer's name ("Untitled" for an empty one or one starting
    // "---") and the current host program (0 when none was chosen yet).
    void prepare();

    // "n    name" of host program slot (n = slot + 1).
    juce::String slotText (int slot) const;

    void libButClicked (LibBut* button, int buttonId) override;
    void libButEntered (LibBut*, int) override {}
    void libButExited (LibBut*, int) override {}

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void paint (juce::Graphics& g) override;
    void resized() override;

    MenuTextEditor nameField;
    juce::uint32 backgroundColour = 0xff191919;
    int boxX = 0;
    int chosenSlot = 0;
    LibBut okButton{"OK", okId, 12.0f};
    LibBut cancelButton{"CANCEL", cancelId, 12.0f};
    juce::String boxText;

private:
    VorlixAudioProcessor* processor;
    ListenerList<textSetCurListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSetCurCont)
};
