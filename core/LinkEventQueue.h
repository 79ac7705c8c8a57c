#pragma once

#include "core/Guarded.h"
#include "core/stateListener.h"

#include <juce_core/juce_core.h>
#include <optional>

// The synth link's road to the user interface: the LinkEvent codes that
// wait for the editor's drain, the listeners told of each, and the short
// notices for the musician that wait for the status line. One re-entrant
// lock guards all of it (a listener is told under it and may read the
// queue again). Any thread but an audio thread: the link hands an audio
// thread's posts to its worker first.
class LinkEventQueue
{
public:
    // Codes kept while no editor drains the queue; past it, see post.
    static constexpr int maxEvents = 4096;

    // Appends code and tells every listener, the last registered first,
    // under the lock. The queue is bounded: when it is full the MIDI-shaped
    // codes are dropped first; if that frees nothing, the queue collapses to
    // one EditBufferReplaced (an editor that opens refreshes from the edit
    // buffer anyway) followed by code, unless code is MIDI-shaped.
    void post (int code);
    // Copies and empties the queue (the editor's drain).
    juce::Array<int> take();

    // What waits: the number of codes, and the last one queued (none while
    // empty). A listener reads the code it is told of with last().
    int size() const;
    bool isEmpty() const { return size() == 0; }
    std::optional<int> last() const;

    void addListener (stateListener* listener);
    void removeListener (stateListener* listener);
    int numListeners() const;

    // A notice once, however often it is added; the listeners are told, so
    // that an open editor takes it at its next drain.
    void addNotice (const juce::String& text);

    // Something dropped, counted: while the last such notice of the same
    // kind waits for an editor, it gives way to one with the sum.
    enum class Drop
    {
        work,
        output
    };
    using CountedText = juce::String (*) (juce::uint64 count);
    void addDropNotice (Drop kind, juce::uint64 count, CountedText text);

    // The notices that instances left as they closed (ClosingNotices), read
    // outside the lock: they go before those waiting, but for those waiting
    // already or said and still in their file.
    void addNoticesFromLastClose (const juce::StringArray& waiting);

    struct TakenNotices
    {
        juce::StringArray texts;
        // Some came from the last close: their file is to forget them
        // (saidFromLastClose).
        bool fromLastClose = false;
    };
    // Takes every notice waiting; those from the last close count as said.
    TakenNotices takeNotices();

    // Said notices from the last close still to be taken out of their file,
    // and those the file has forgotten.
    juce::StringArray saidFromLastClose() const;
    void forgetSaid (const juce::StringArray& said);

private:
    static constexpr int numDropKinds = 2;

    struct Road
    {
        juce::Array<int> codes;
        juce::Array<stateListener*> listeners;
        juce::StringArray notices;
        // Notices from the last close waiting to be said, and said and still
        // to be taken out of their file.
        juce::StringArray fromLastClose, saidFromLastClose;
        // The drop notices added last and their counts, while not yet taken.
        juce::String lastDropNotice[numDropKinds];
        juce::uint64 lastDropCount[numDropKinds]{};
    };

    static void tellListeners (const Road& road);
    static void addNoticeHeld (Road& road, const juce::String& text);

    mutable Guarded<Road> road;
};
