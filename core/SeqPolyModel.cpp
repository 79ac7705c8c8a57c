#include "core/SeqPolyModel.h"

namespace
{
template <typename Listener>
void addOnce (juce::CriticalSection& lock, juce::Array<Listener*>& list, Listener* listener)
{
    const juce::ScopedLock sl (lock);
    if (listener != nullptr)
        list.addIfNotAlreadyThere (listener);
}

template <typename Listener>
void remove (juce::CriticalSection& lock, juce::Array<Listener*>& list, Listener* listener)
{
    const juce::ScopedLock sl (lock);
    list.removeFirstMatchingValue (listener);
}

// Last registered first; a listener that leaves during the walk is skipped.
template <typename Listener, typename Call>
void callEach (const juce::Array<Listener*>& list, Call&& call)
{
    for (int i = list.size(); --i >= 0;)
        if (auto* l = list[i])
            call (*l);
}
}

void SeqPolyModel::notifyParameterChange (int id, int value)
{
    callEach (changeListeners, [&] (SeqPolyChange_Listener& l) { l.sequencerValueChanged (id, value, true, false); });
}

void SeqPolyModel::auditionNoteOn (int note, int velocity)
{
    if (auditionNotes.size() < numNotes)
        auditionNotes.resize (numNotes);
    if (note >= 0 && note < numNotes)
        auditionNotes.set (note, 1);
    callEach (requestListeners, [&] (SeqPolyClass_Listener& l) { l.noteOn (note, velocity); });
}

void SeqPolyModel::auditionAllOff()
{
    for (int note = 0; note < juce::jmin (numNotes, auditionNotes.size()); ++note)
    {
        if (auditionNotes[note] == 0)
            continue;
        callEach (requestListeners, [&] (SeqPolyClass_Listener& l) { l.noteOff (note); });
        auditionNotes.set (note, 0);
    }
}

void SeqPolyModel::addRequestListener (SeqPolyClass_Listener* l) { addOnce (modelLock, requestListeners, l); }
void SeqPolyModel::removeRequestListener (SeqPolyClass_Listener* l) { remove (modelLock, requestListeners, l); }
void SeqPolyModel::addTrackListener (SeqTrack_Listener* l) { addOnce (modelLock, trackListeners, l); }
void SeqPolyModel::removeTrackListener (SeqTrack_Listener* l) { remove (modelLock, trackListeners, l); }
void SeqPolyModel::addChangeListener (SeqPolyChange_Listener* l) { addOnce (modelLock, changeListeners, l); }
void SeqPolyModel::removeChangeListener (SeqPolyChange_Listener* l) { remove (modelLock, changeListeners, l); }
