/*
 * Turns track and step numbers into byte offsets of the edit buffer, reads and edits the sequence
 * there, and passes edits, auditions and track selections on to the registered listeners. Most
 * edits follow one path: check the range, write under the store's lock, release it, then notify
 * with the value written. New notes and pitch changes are only announced here, and a change
 * listener has to store them. The data methods lean on -1 ids and fallback values, so a bad
 * position or a detached store needs no special handling by callers.
 */
#include "core/SeqPolyModel.h"

#include "core/Bank_Program.h"
#include "core/ProgramStore.h"

namespace
{
template <typename Listener>
void addOnce (juce::CriticalSection& lock, juce::Array<Listener*>& list, Listener* listener)
{
    const juce::ScopedLock sl (lock);
    if (listener != nullptr)
        list.addIfNotAlreadyThere (listener);
}

template <typename Listener> void remove (juce::CriticalSection& lock, juce::Array<Listener*>& list, Listener* listener)
{
    const juce::ScopedLock sl (lock);
    list.removeFirstMatchingValue (listener);
}

// Last registered first; a listener that leaves during the walk is skipped.
template <typename Listener, typename Call> void callEach (const juce::Array<Listener*>& list, Call&& call)
{
    // juce::Array gives a null pointer for an index past its end, so the walk survives a list that
    // shrinks during a call. Going backwards, a listener that removes itself does not shift those
    // still to be called.
    for (int i = list.size(); --i >= 0;)
        if (auto* l = list[i])
            call (*l);
}
} // namespace

void SeqPolyModel::notifyParameterChange (int id, int value)
{
    callEach (changeListeners, [&] (SeqPolyChange_Listener& l) { l.sequencerValueChanged (id, value, true, false); });
}

void SeqPolyModel::auditionNoteOn (int note, int velocity)
{
    // The flags must exist before set is called: juce::Array::set appends when the index is past
    // the end, so on an empty array note 60 would land at index 0.
    if (auditionNotes.size() < numNotes)
        auditionNotes.resize (numNotes);
    if (note >= 0 && note < numNotes)
        auditionNotes.set (note, 1);
    callEach (requestListeners, [&] (SeqPolyClass_Listener& l) { l.noteOn (note, velocity); });
}

void SeqPolyModel::auditionAllOff()
{
    // The smaller bound covers a model that has not auditioned yet, whose flag array is still
    // empty.
    for (int note = 0; note < juce::jmin (numNotes, auditionNotes.size()); ++note)
    {
        if (auditionNotes[note] == 0)
            continue;
        callEach (requestListeners, [&] (SeqPolyClass_Listener& l) { l.noteOff (note); });
        auditionNotes.set (note, 0);
    }
}

void SeqPolyModel::addRequestListener (SeqPolyClass_Listener* l)
{
    addOnce (modelLock, requestListeners, l);
}
void SeqPolyModel::removeRequestListener (SeqPolyClass_Listener* l)
{
    remove (modelLock, requestListeners, l);
}
void SeqPolyModel::addTrackListener (SeqTrack_Listener* l)
{
    addOnce (modelLock, trackListeners, l);
}
void SeqPolyModel::removeTrackListener (SeqTrack_Listener* l)
{
    remove (modelLock, trackListeners, l);
}
void SeqPolyModel::addChangeListener (SeqPolyChange_Listener* l)
{
    addOnce (modelLock, changeListeners, l);
}
void SeqPolyModel::removeChangeListener (SeqPolyChange_Listener* l)
{
    remove (modelLock, changeListeners, l);
}

//==============================================================================
// Sequence data access.

namespace
{
constexpr int lowSevenBits = 0x7f;
constexpr int polyByteMask = 0xff;
constexpr int stepsPerTieByte = 8;
constexpr int tieBytesPerTrack = SeqPolyModel::numSteps / stepsPerTieByte;
constexpr int bytesPerTrack = 2 * SeqPolyModel::numSteps; // the notes, then the velocities
constexpr int highestVelocityByte = polyByteMask;
constexpr int highestTieValue = 127;
// Indexed by zoom step; step 2 gives 18, the default row height.
constexpr std::array<int, SeqPolyModel::numZoomSteps> rowHeightOfZoom{22, 20, 18, 16, 14, 12, 10, 8, 6, 4};

bool hasBytes (int track, int step) noexcept
{
    return juce::isPositiveAndBelow (track, SeqPolyModel::numTracks) &&
           juce::isPositiveAndBelow (step, SeqPolyModel::numSteps);
}

// step 0-63.
int tieBit (int step) noexcept
{
    // Step 10 is bit 2 of its byte, mask 4; tieId picks the byte.
    return 1 << (step % stepsPerTieByte);
}
} // namespace

juce::String seqNoteName (int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    constexpr int notesPerOctave = 12;
    // The remainder keeps the sign of note in C++, so -1 gives -1 and an empty name, while 61
    // gives 1 and "C#5".
    const int pitch = note % notesPerOctave;
    if (pitch < 0)
        return {};
    return juce::String (names[pitch]) + juce::String (note / notesPerOctave);
}

int SeqPolyModel::noteId (int track, int step) noexcept
{
    // Each track takes 128 bytes, 64 notes followed by 64 velocities: track 1, step 2 has its note
    // at 313 + 128 + 2 = 443 and its velocity 64 bytes on, at 507.
    return hasBytes (track, step) ? ProgramImage::stepNotesOffset + bytesPerTrack * track + step : -1;
}

int SeqPolyModel::velocityId (int track, int step) noexcept
{
    return hasBytes (track, step) ? ProgramImage::stepNotesOffset + bytesPerTrack * track + numSteps + step : -1;
}

int SeqPolyModel::tieId (int track, int step) noexcept
{
    if (!hasBytes (track, step))
        return -1;
    return ProgramImage::tieFlagsOffset + tieBytesPerTrack * track + step / stepsPerTieByte;
}

void SeqPolyModel::attach (Guarded<ProgramStore>& programStore) noexcept
{
    // Only the address is kept, so the store has to outlive its use by this model.
    store = &programStore;
}

template <typename Result, typename Fn> Result SeqPolyModel::withEditBuffer (Result fallback, Fn&& fn) const
{
    if (store == nullptr)
        return fallback;
    // The lock is held until fn has returned. fn must therefore not call listeners or come back
    // into readByte or writeByte; results leave by value and callers notify afterwards.
    const auto held = store->lock();
    if (held->hostPrograms == nullptr)
        return fallback;
    return fn (*held->hostPrograms);
}

int SeqPolyModel::readByte (int id) const
{
    if (id < 0)
        return 0;
    return withEditBuffer (0, [id] (const Bank_Program& h) { return (int)h.workImage[(size_t)id]; });
}

bool SeqPolyModel::writeByte (int id, int value)
{
    // False tells the caller that nothing was stored, so that it announces nothing either.
    if (id < 0)
        return false;
    return withEditBuffer (false,
                           [id, value] (Bank_Program& h)
                           {
                               h.setEditBufferParameter (id, value); // publishes it to the host's lock-free reads
                               return true;
                           });
}

int SeqPolyModel::lastStep() const
{
    return readByte (ProgramImage::sequenceLengthOffset) - 1;
}

void SeqPolyModel::setLastStep (int last)
{
    // Accepts 0-63, so the stored length is 1-64 and this method cannot make the sequence empty.
    if (!juce::isPositiveAndBelow (last, numSteps))
        return;
    if (writeByte (ProgramImage::sequenceLengthOffset, last + 1))
        notifyParameterChange (ProgramImage::sequenceLengthOffset, last + 1);
}

int SeqPolyModel::stepNote (int track, int step) const
{
    return readByte (noteId (track, step)) & lowSevenBits;
}

int SeqPolyModel::stepVelocity (int track, int step) const
{
    // Drops bit 7, which the editor's own velocity bytes carry: 228 (newNoteVelocity) reads as 100
    // and 128 (deletedVelocity) as 0.
    return readByte (velocityId (track, step)) & lowSevenBits;
}

bool SeqPolyModel::stepHasNote (int track, int step) const
{
    const int id = velocityId (track, step);
    if (id < 0)
        return false;
    // Length and velocity from one look at the edit buffer.
    return withEditBuffer (false,
                           [id, step] (const Bank_Program& h)
                           {
                               // Two separate reads could pair the length of one program with the
                               // velocity of another if a dump arrived in between.
                               const int last = h.workImage[(size_t)ProgramImage::sequenceLengthOffset] - 1;
                               return step <= last && (h.workImage[(size_t)id] & lowSevenBits) != 0;
                           });
}

void SeqPolyModel::setStepNote (int track, int step, int note)
{
    if (!hasBytes (track, step) || !juce::isPositiveAndNotGreaterThan (note, highestNote))
        return;
    // The pitch goes first: stepHasNote looks only at the velocity, so a listener that stores each
    // value as it comes has the new pitch in place before the step counts as a note.
    notifyParameterChange (noteId (track, step), note);
    notifyParameterChange (velocityId (track, step), newNoteVelocity);
}

void SeqPolyModel::changeStepNote (int track, int step, int note)
{
    if (!hasBytes (track, step) || !juce::isPositiveAndNotGreaterThan (note, highestNote))
        return;
    notifyParameterChange (noteId (track, step), note);
}

void SeqPolyModel::setStepVelocity (int track, int step, int value)
{
    if (!juce::isPositiveAndNotGreaterThan (value, highestVelocityByte))
        return;
    const int id = velocityId (track, step);
    // A position without bytes has id -1, which writeByte refuses, so no separate check of track
    // and step is needed.
    if (writeByte (id, value))
        notifyParameterChange (id, value);
}

void SeqPolyModel::clearStepVelocity (int track, int step)
{
    const int id = velocityId (track, step);
    if (writeByte (id, deletedVelocity))
        notifyParameterChange (id, deletedVelocity);
}

void SeqPolyModel::storeStepVelocity (int track, int step, int value)
{
    if (juce::isPositiveAndNotGreaterThan (value, highestVelocityByte))
        writeByte (velocityId (track, step), value);
}

int SeqPolyModel::isTieSet (int track, int step) const
{
    const int id = tieId (track, step);
    if (id < 0)
        return 0;
    return (readByte (id) & tieBit (step)) != 0 ? 1 : 0;
}

bool SeqPolyModel::stepIsTied (int track, int step) const
{
    return isTieSet (track, step) > 0;
}

int SeqPolyModel::tieRunLength (int track, int step) const
{
    if (!hasBytes (track, step))
        return 0;
    return withEditBuffer (0,
                           [track, step] (const Bank_Program& h)
                           {
                               int run = 0;
                               // Counts up to the first clear tie bit or step 63, whatever the
                               // sequence length. With steps 5, 6 and 7 tied and 8 not, step 4
                               // gives 3. Each k is below numSteps and the track is checked above,
                               // so tieId cannot return -1 here.
                               for (int k = step + 1;
                                    k < numSteps && (h.workImage[(size_t)tieId (track, k)] & tieBit (k)) != 0; ++k)
                                   ++run;
                               return run;
                           });
}

void SeqPolyModel::setTie (int track, int step, int value)
{
    const int id = tieId (track, step);
    if (id < 0 || !juce::isPositiveAndNotGreaterThan (value, highestTieValue) || (step == 0 && value != 0))
        return;
    // Read, change and write the byte in one hold of the lock: the tie bytes
    // carry eight steps, and a dump may replace them between two holds.
    const int written =
        withEditBuffer (-1,
                        [id, step, value] (Bank_Program& h)
                        {
                            const int last = h.workImage[(size_t)ProgramImage::sequenceLengthOffset] - 1;
                            if (step > last)
                                return -1;
                            const int old = h.workImage[(size_t)id];
                            // Only this step's bit changes, the other seven keep their state: for
                            // step 10, an old byte of 1 becomes 5 when set, and 5 becomes 1 when
                            // cleared.
                            const int byte = value != 0 ? (old | tieBit (step)) : (old & ~tieBit (step) & polyByteMask);
                            h.setEditBufferParameter (id, byte);
                            return byte;
                        });
    // Tested against -1 and not for truth, because 0 is a valid result: clearing the last tie in a
    // byte leaves 0, which still has to be announced.
    if (written >= 0)
        notifyParameterChange (id, written);
}

bool SeqPolyModel::isUnisonOn() const
{
    return readByte (ProgramImage::unisonOnOffset) != 0;
}

void SeqPolyModel::setNoteRowHeight (int zoomStep)
{
    if (juce::isPositiveAndBelow (zoomStep, numZoomSteps))
        noteRowHeight = rowHeightOfZoom[(size_t)zoomStep];
}

int SeqPolyModel::visibleSteps() const noexcept
{
    // Integer division drops a partly visible step: 946 / 30 gives 31 at the default sizes. The
    // test keeps a width of 0 from dividing.
    return stepWidth > 0 ? stepAreaWidth / stepWidth : 0;
}

int SeqPolyModel::visibleRows() const noexcept
{
    return noteRowHeight > 0 ? noteAreaHeight / noteRowHeight : 0;
}

void SeqPolyModel::selectTrack (int sourceId, int track)
{
    // Checked against the six shown tracks, not the five with bytes: track 5 can be selected, and
    // its steps read as empty.
    if (!juce::isPositiveAndBelow (track, numShownTracks))
        return;
    // Set before the walk, so a listener that looks at selectedTrack[0] finds the new track.
    selectedTrack[0] = track;
    callEach (trackListeners, [&] (SeqTrack_Listener& l) { l.trackChanged (sourceId, track); });
}

void SeqPolyModel::requestEditBuffer()
{
    callEach (requestListeners, [] (SeqPolyClass_Listener& l) { l.requestEditBuffer(); });
}
