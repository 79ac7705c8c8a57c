#pragma once

#include "core/SeqPolyChange_Listener.h"
#include "core/SeqPolyClass_Listener.h"
#include "core/SeqTrack_Listener.h"

#include <juce_core/juce_core.h>

#include <array>

class Bank_Program;

// The sequencer model that the synth link holds for the sequencer window and
// the processor: where the sequence lives (the edit buffer of the host
// program list), who hears its changes and auditions, and the window's view
// state, kept here so that a reopened window looks as it was left.
//
// modelLock guards adding to and removing from the three listener arrays;
// the broadcasts run on the message thread and walk the arrays without it.
class SeqPolyModel
{
public:
    static constexpr int numNotes = 128;

    static constexpr int defaultNoteRowHeight = 18;
    static constexpr int defaultStepWidth = 30;
    static constexpr int defaultNoteAreaHeight = 484;
    static constexpr int defaultStepAreaWidth = 946;
    static constexpr int defaultLayoutOffset = 70;
    static constexpr int defaultWindowWidth = 1024;
    static constexpr int defaultWindowHeight = 748;

    SeqPolyModel() = default;

    // Tells every change listener, the last registered first, that the
    // sequencer editor changed a sequence byte.
    void notifyParameterChange (int id, int value);

    // Sounds a note through every request listener (last registered first)
    // and remembers it; auditionAllOff releases every remembered note.
    void auditionNoteOn (int note, int velocity);
    void auditionAllOff();

    // Registration under modelLock, without duplicates.
    void addRequestListener (SeqPolyClass_Listener* listener);
    void removeRequestListener (SeqPolyClass_Listener* listener);
    void addTrackListener (SeqTrack_Listener* listener);
    void removeTrackListener (SeqTrack_Listener* listener);
    void addChangeListener (SeqPolyChange_Listener* listener);
    void removeChangeListener (SeqPolyChange_Listener* listener);

    Bank_Program* holder = nullptr; // the host program list
    std::array<int, 2> selectedTrack {};
    juce::Array<SeqPolyClass_Listener*> requestListeners;
    juce::Array<SeqTrack_Listener*> trackListeners;
    juce::Array<SeqPolyChange_Listener*> changeListeners;
    juce::CriticalSection modelLock;
    int noteRowHeight = defaultNoteRowHeight;
    int stepWidth = defaultStepWidth;
    int noteAreaHeight = defaultNoteAreaHeight;
    int stepAreaWidth = defaultStepAreaWidth;
    int layoutOffset = defaultLayoutOffset;
    int noteScroll = 0;
    int stepScroll = 0;
    bool editing = false; // the sequencer editor is changing the length itself
    int windowWidth = defaultWindowWidth;
    int windowHeight = defaultWindowHeight;
    bool playSelectedNotes = false;
    juce::Array<juce::uint8> auditionNotes; // one flag per note, 128 once used

private:
    JUCE_DECLARE_NON_COPYABLE (SeqPolyModel)
};
