#pragma once

#include "controls/Check_But.h"
#include "controls/ListenerList.h"
#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "controls/stsbutListener.h"
#include "setup/Global_Container.h"
#include "setup/Global_Listener.h"
#include "setup/MIDI_SetupListener.h"
#include "setup/MIDI_Sync.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MidiCntrState;

// The MIDI settings overlay: port choice, SysEx chunk size, the MIDI
// options, the link state, the advice on the synthesizer's own global
// settings, the computer-key table and, in the instrument, the latency
// panel. It changes two things itself (the port layer's large-chunk flag
// and the computer-key byte 220 of the settings block); every other choice
// goes to its listeners as a code, and its owner fills in what it shows
// (port names and indices, lamps, option boxes, status text).
//
// A listener may delete the panel while it is told (OK closes it): the
// panel touches nothing of itself after a notification.
class MIDI_Setup : public juce::Component,
                   public Global_Listener,
                   public juce::Timer,
                   public stsbutListener,
                   public juce::ChangeListener
{
public:
    // The codes sent to the listeners.
    static constexpr int inputChosen = 300;
    static constexpr int outputChosen = 302;
    static constexpr int clockToggled = 206;
    static constexpr int programChangeToggled = 212;
    static constexpr int hostThruToggled = 202;
    static constexpr int inputThruToggled = 210;
    static constexpr int okPressed = 203;
    // The globals panel opened (1) or closed (0): the owner makes room for
    // it below the frame, and gives the room back.
    static constexpr int globalsShown = 998;

    static constexpr int okButtonId = 1111;
    static constexpr int globalsButtonId = 999;
    static constexpr int closeDelayMs = 100;

    // The status texts the owner shows for the link events.
    static constexpr const char* offlineText = "OFF-LINE";
    static constexpr const char* onlineText = "TALVERIN: VIRE 5 ON-LINE";

    explicit MIDI_Setup (MidiCntrState* link);
    ~MIDI_Setup() override;

    // "NONE" followed by the given device names, for each list.
    void setPortNames (const juce::StringArray& inputDevices, const juce::StringArray& outputDevices);

    // Each once, under the list's lock; told from the last added to the first.
    void addListener (MIDI_SetupListener* listener);
    void removeListener (MIDI_SetupListener* listener);

    // The option box that sends code, or nullptr where this kind has none.
    Check_But* optionBox (int code);
    // Sets a box as the owner does: no change message, no code.
    void setOption (int code, bool on);

    // The status text for a link event (LinkOffline, LinkOnline), shown;
    // other events leave it; a global dump received (LinkOnline) shows on
    // an open globals panel. What the owner calls for each link event while
    // the panel is open.
    void showLinkEvent (int code);
    // A refusal or short notice on the panel's status line (the editor's
    // own lies under the panel), until the next link event.
    void showNotice (const juce::String& text);

    // The text a port box shows: the selected entry of its list, empty for
    // an index outside it.
    juce::String portBoxText (bool isInput) const;

    bool isGlobalsOpen() const noexcept { return globalsOpen; }
    Global_Container* getGlobals() const noexcept { return globals.get(); }
    // Each tells the listeners (globalsShown) when it opened or closed the
    // panel.
    void openGlobals();
    // Idempotent; stops a pending close.
    void closeGlobals();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override {}

    void stsbutClicked (StsBut* button, int buttonId) override;
    void globalEvent (int code, int value) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Written by the owner (no notification): the port lists and the
    // entries selected in them (0 "NONE", n device n - 1), and whether the
    // ports are open (the lamps).
    juce::StringArray inputNames{"NONE"};
    juce::StringArray outputNames{"NONE"};
    int selectedInput = 0;
    int selectedOutput = 0;
    bool inputOpen = false;
    bool outputOpen = false;

    MidiCntrState* const link;
    const bool isInstrument;

    StsLabel statusLabel;
    StsLabel sysExLabel;
    std::unique_ptr<MIDI_Sync> latencyPanel;                        // instrument only
    std::unique_ptr<Check_But> clockBox, hostThruBox, inputThruBox; // instrument only
    Check_But programChangeBox;
    Check_But computerKeysBox;
    StsBut okButton{"OK", okButtonId};
    StsBut globalsButton{"GLOBALS", globalsButtonId};
    juce::Label adviceLabel;

    // The panel's frame, the port boxes and the key table, in the overlay's
    // coordinates (the owner gives the overlay its whole area).
    static constexpr int frameX = 20, frameY = 30, frameWidth = 740, frameHeight = 240;
    static constexpr int portBoxX = 40, portBoxWidth = 290, portBoxHeight = 24;
    static constexpr int inputBoxTop = 70, outputBoxTop = 120;
    static constexpr int keyTableX = 420, keyTableY = 290;
    // The globals panel, 15 px under the frame; the overlay size that shows
    // it whole with the same margin around it as the frame has.
    static constexpr int globalsY = frameY + frameHeight + 15, globalsHeight = 400;
    static constexpr int widthWithGlobals = frameX + frameWidth + frameX;
    static constexpr int heightWithGlobals = globalsY + globalsHeight + frameX;

private:
    void layoutChildren();
    void setupCheckBox (Check_But& box, const juce::String& caption, juce::Rectangle<int> bounds, float fontHeight);
    void showPortMenu (bool isInput);
    void showSysExMenu();
    void updateSysExLabel();
    // Tells the listeners; false when one of them deleted this panel.
    bool notify (int code, int value);
    void paintPortBox (juce::Graphics& g, int top, const juce::String& name, bool open) const;
    void paintKeyTable (juce::Graphics& g) const;

    ListenerList<MIDI_SetupListener> listeners;
    std::unique_ptr<Global_Container> globals;
    bool globalsOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_Setup)
};
