/*
 * Carries event codes and notices from the synth link to an editor, under one lock. Adding a code
 * or a notice tells the listeners before the lock is released; take() and takeNotices() swap the
 * lists out, so an entry goes to one drain. The helpers given a Road& expect the lock to be held
 * already. A notice from the last close moves from fromLastClose to saidFromLastClose when taken,
 * and stays there until forgetSaid().
 */
#include "core/LinkEventQueue.h"

#include "core/LinkEvent.h"

void LinkEventQueue::post (int code)
{
    road.with (
        [code] (Road& r)
        {
            bool keep = true;
            if (r.codes.size() >= maxEvents)
            {
                // With 4096 codes waiting, 4000 of them MIDI-shaped, 96 stay and the new code
                // makes 97. With none MIDI-shaped, the queue ends with one or two codes.
                r.codes.removeIf ([] (int queued) { return LinkEvent::isMidiShaped (queued); });
                if (r.codes.size() >= maxEvents)
                {
                    r.codes.clearQuick();
                    r.codes.add (LinkEvent::EditBufferReplaced);
                    // An EditBufferReplaced is already in the queue, so a second would add
                    // nothing.
                    keep = !LinkEvent::isMidiShaped (code) && code != LinkEvent::EditBufferReplaced;
                }
            }
            if (keep)
                r.codes.add (code);
            // Told even when code was not kept: last() then gives the EditBufferReplaced that took
            // its place.
            tellListeners (r);
        });
}

juce::Array<int> LinkEventQueue::take()
{
    return road.with (
        [] (Road& r)
        {
            juce::Array<int> codes;
            codes.swapWith (r.codes);
            return codes;
        });
}

int LinkEventQueue::size() const
{
    return road.with ([] (Road& r) { return r.codes.size(); });
}

std::optional<int> LinkEventQueue::last() const
{
    return road.with ([] (Road& r)
                      { return r.codes.isEmpty() ? std::nullopt : std::optional<int> (r.codes.getLast()); });
}

void LinkEventQueue::addListener (stateListener* listener)
{
    road.with (
        [listener] (Road& r)
        {
            if (listener != nullptr)
                r.listeners.addIfNotAlreadyThere (listener);
        });
}

void LinkEventQueue::removeListener (stateListener* listener)
{
    // Listeners are told under this same lock, so once this returns no other thread is still
    // calling the one removed.
    road.with ([listener] (Road& r) { r.listeners.removeFirstMatchingValue (listener); });
}

int LinkEventQueue::numListeners() const
{
    return road.with ([] (Road& r) { return r.listeners.size(); });
}

void LinkEventQueue::tellListeners (const Road& r)
{
    // A listener may remove itself as it is told.
    for (int i = r.listeners.size(); --i >= 0;)
        if (auto* l = r.listeners[i])
            l->linkEventQueued();
}

void LinkEventQueue::addNoticeHeld (Road& r, const juce::String& text)
{
    r.notices.addIfNotAlreadyThere (text);
    // An open editor takes it at its next drain, not at the next event.
    tellListeners (r);
}

void LinkEventQueue::addNotice (const juce::String& text)
{
    road.with ([&text] (Road& r) { addNoticeHeld (r, text); });
}

void LinkEventQueue::addDropNotice (Drop kind, juce::uint64 count, CountedText text)
{
    if (count == 0)
        return;
    const auto k = (size_t)(kind == Drop::output ? 1 : 0);
    road.with (
        [&] (Road& r)
        {
            // Still waiting for an editor: one notice with the sum, not one a drop.
            if (r.notices.contains (r.lastDropNotice[k]))
            {
                // A notice for 3 waits and 2 more are dropped: the old text goes and text (5)
                // joins the end. Had an editor taken it, the count would start again at 2.
                r.notices.removeString (r.lastDropNotice[k]);
                count += r.lastDropCount[k];
            }
            r.lastDropCount[k] = count;
            r.lastDropNotice[k] = text (count);
            addNoticeHeld (r, r.lastDropNotice[k]);
        });
}

void LinkEventQueue::addNoticesFromLastClose (const juce::StringArray& waiting)
{
    if (waiting.isEmpty())
        return;
    road.with (
        [&waiting] (Road& r)
        {
            juce::StringArray first;
            for (const auto& t : waiting)
                if (!r.saidFromLastClose.contains (t) && !r.notices.contains (t))
                {
                    first.add (t);
                    r.fromLastClose.addIfNotAlreadyThere (t);
                }
            first.addArray (r.notices);
            r.notices.swapWith (first);
        });
}

LinkEventQueue::TakenNotices LinkEventQueue::takeNotices()
{
    return road.with (
        [] (Road& r)
        {
            TakenNotices taken;
            taken.texts.swapWith (r.notices);
            taken.fromLastClose = !r.fromLastClose.isEmpty();
            // Remembered so that reading the file again before it forgets these texts does not
            // queue them twice.
            for (const auto& t : r.fromLastClose)
                r.saidFromLastClose.addIfNotAlreadyThere (t);
            r.fromLastClose.clearQuick();
            return taken;
        });
}

juce::StringArray LinkEventQueue::saidFromLastClose() const
{
    return road.with ([] (Road& r) { return r.saidFromLastClose; });
}

void LinkEventQueue::forgetSaid (const juce::StringArray& said)
{
    road.with (
        [&said] (Road& r)
        {
            for (const auto& t : said)
                r.saidFromLastClose.removeString (t);
        });
}
