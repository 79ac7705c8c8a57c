#pragma once

#include "core/Guarded.h"
#include "core/ProgramImage.h"
#include "core/SeqPolyChange_Listener.h"
#include "core/SeqPolyClass_Listener.h"
#include "core/SeqTrack_Listener.h"

#include <array>
#include <juce_core/juce_core.h>

struct ProgramStore;

// A note's name for the sequencer: "C", "C#" ... "B" by note % 12, then
// note / 12: 0 "C0", 60 "C5", 127 "G10"; empty when note % 12 is negative.
juce::String seqNoteName (int note);

// The sequencer model that the synth link holds for the sequencer window and
// the processor: where the sequence lives (the edit buffer of the host
// program list), who hears its changes and auditions, and the window's view
// state, kept here so that a reopened window looks as it was left.
//
// modelLock guards adding to and removing from the three listener arrays;
// the broadcasts run on the message thread and walk the arrays without it.
//
// The sequence itself (bytes 231-952 of the edit buffer) is read and written
// only under the lock of the link's store (attach): dumps replace the edit
// buffer on the MIDI input thread while the window edits it here.
// Every edit and read takes it for its own bytes and releases it before a
// listener is called. A track outside 0-4 or a step outside 0-63 has no
// bytes: it reads as an empty step and its edits change and announce nothing.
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

    // The sequence in a program image; offsets double as parameter ids.
    static constexpr int numTracks = ProgramImage::numTracks; // tracks with bytes
    static constexpr int numShownTracks = 6;                  // the window's TRACK 1-6
    static constexpr int numSteps = ProgramImage::numSteps;
    static constexpr int highestNote = 127;
    // The velocity bytes the editor writes for a new note (velocity 100) and
    // a deleted one (velocity 0), both with bit 7 set, passed on unchanged.
    static constexpr int newNoteVelocity = 0x80 | 100;
    static constexpr int deletedVelocity = 0x80;
    static constexpr int defaultGridTop = 58;
    static constexpr int numZoomSteps = 10;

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

    // The store whose host program list holds the sequence; until then, and
    // once the list is gone, the model reads an empty sequence and edits
    // nothing.
    void attach (Guarded<ProgramStore>& programStore) noexcept;

    std::array<int, 2> selectedTrack{};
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
    int gridTop = defaultGridTop;           // y of the note grid in the window

    //==========================================================================
    // Sequence data access (message thread). track 0-4, step 0-63, note 0-127.

    // Parameter ids of a step's bytes, -1 where the step has none.
    static int noteId (int track, int step) noexcept;     // 313 + 128 track + step
    static int velocityId (int track, int step) noexcept; // 377 + 128 track + step
    static int tieId (int track, int step) noexcept;      // 273 + 8 track + step / 8

    // Byte 231 - 1: the last step of the sequence (-1 for a length of 0).
    int lastStep() const;
    // lastStep 0-63: stores lastStep + 1 in byte 231 and announces it; any
    // other value changes nothing.
    void setLastStep (int lastStep);

    // Bits 0-6 of the note and velocity bytes.
    int stepNote (int track, int step) const;
    int stepVelocity (int track, int step) const;
    // Inside the sequence with a velocity other than 0.
    bool stepHasNote (int track, int step) const;

    // A new note: announces the note, then newNoteVelocity; the processor
    // stores both. A note outside 0-127 creates nothing.
    void setStepNote (int track, int step, int note);
    // A new pitch for a note: announces it; the processor stores it.
    void changeStepNote (int track, int step, int note);
    // value 0-255 into the velocity byte, then announced. Other values
    // change nothing: the byte could not keep what the synthesizer would get.
    void setStepVelocity (int track, int step, int value);
    // Deletes the note: deletedVelocity into the velocity byte, announced;
    // the note byte and the ties stay.
    void clearStepVelocity (int track, int step);
    // As setStepVelocity, without announcing.
    void storeStepVelocity (int track, int step, int value);

    // The step's tie bit (1: it continues the note of step - 1).
    int isTieSet (int track, int step) const;
    bool stepIsTied (int track, int step) const;
    // The number of tied steps that follow step (0 from step 63 on).
    int tieRunLength (int track, int step) const;
    // Sets (value 1-127) or clears (0) the tie bit of a step inside the
    // sequence and announces the tie byte. Nothing for a value outside
    // 0-127, a step past the last one, or a tie at step 0, which has no
    // note before it to continue (clearing one there is allowed).
    void setTie (int track, int step, int value);

    // UNISON ON (byte 35) is not 0.
    bool isUnisonOn() const;

    // Zoom steps 0-9 set noteRowHeight to 22, 20 ... 4; others change nothing.
    void setNoteRowHeight (int zoomStep);
    // Whole steps and note rows of the visible grid.
    int visibleSteps() const noexcept;
    int visibleRows() const noexcept;

    // The window's calls to the listeners, last registered first.
    // selectTrack: track 0-5 becomes selectedTrack[0] and every track
    // listener hears it; any other track selects nothing.
    // requestEditBuffer: every request listener asks the synthesizer for
    // its edit buffer, whose dump replaces ours (EditBufferReplaced).
    void selectTrack (int sourceId, int track);
    void requestEditBuffer();

private:
    // fn (the host program list) under the store's lock; without a store or
    // a list, fallback.
    template <typename Result, typename Fn> Result withEditBuffer (Result fallback, Fn&& fn) const;
    int readByte (int id) const;
    bool writeByte (int id, int value);

    Guarded<ProgramStore>* store = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SeqPolyModel)
};
