#pragma once

// Placeholders for the panels and windows that MainComp owns but that are
// built elsewhere: the banks panel, the write dialog, the program search,
// the MIDI settings and the sequencer window. Each holds only the members
// the editor reaches and does nothing else; MainComp keeps their places, so
// that each real class takes over by dropping the "StandIn::" of its type
// in MainComp and deleting its entry here. The namespace keeps them apart
// from the real classes while both exist.
#include "controls/LCD_Comp.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "controls/StsLabel.h"
#include "controls/SwitchLED.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;
class VorlixAudioProcessor;

namespace StandIn
{
// The banks panel (created once, shown and hidden).
class BankComp : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit BankComp (VorlixAudioProcessor* p) : processor (p), programGrid (p) {}

    void layoutChildren (int, int y, int width, int height) { setBounds (0, y, width, height); }

    VorlixAudioProcessor* const processor;
    StsBut okButton{"OK", 0};
    StsBut fileButton{"FILE", 890}, midiButton{"MIDI", 891}, presetsButton{"PRESETS", 201};
    StsGrid programGrid;
    SwitchLED useLoadedDataSwitch{"Use Loaded Data", 10.0f};
    int messageCode = 0;
};

// The write dialog (one per opening).
class WriteSnd : public juce::Component
{
public:
    explicit WriteSnd (VorlixAudioProcessor* p) : processor (p), programGrid (p), slotDisplay (*p, 0) {}

    void layoutChildren (int, int y, int width, int height) { setBounds (0, y, width, height); }

    VorlixAudioProcessor* const processor;
    StsGrid programGrid;
    StsBut writeButton{"WRITE", 999}, cancelButton{"CANCEL", 0};
    LCD_Comp slotDisplay;
    juce::String programName;
    bool renameOpen = false;
};

// The program search (one per opening); a change message asks to close it.
class ContainerClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    void rebuildResults() {}

    int searchMode = 0;
    juce::TextEditor numberField, searchField;
};

// Told by the MIDI settings of each choice they leave to their owner.
class MIDI_SetupListener
{
public:
    virtual ~MIDI_SetupListener() = default;
    virtual void midiSetupChanged (int code, int value) = 0;
};

// The MIDI settings overlay (one per opening), with the link state line.
class MIDI_Setup : public juce::Component
{
public:
    StsLabel statusLabel;
};

// The sequencer window's content and the window.
class SeqEditCon : public juce::Component
{
public:
    void refreshFromProgram() { ++refreshCount; }

    juce::Component playSwitch; // bound to SEQUENCER PLAY (1002)
    int refreshCount = 0;
};

class SQP_win : public juce::Component
{
public:
    SeqEditCon& getContent() noexcept { return content; }

private:
    SeqEditCon content;
};
} // namespace StandIn
