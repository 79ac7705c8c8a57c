#pragma once

#include "core/AudioThread.h"
#include "core/HandOverRing.h"
#include "core/HeldNotes.h"
#include "core/MidiBackend.h"
#include "core/MidiEventFifo.h"
#include "core/NrpnMemory.h"
#include "core/OutputDrops.h"
#include "core/PendingQueue.h"
#include "core/SchedulerRecord.h"
#include "core/SourceOrder.h"
#include "core/TrackedSysEx.h"
#include "core/WakeSignal.h"

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one road by which bytes leave for the synthesizer. Every sender, the
// audio thread included, hands its messages over with a due time; a single
// sending thread passes them to the output in order of due time (equal
// times in the order they were handed over), cuts long SysEx messages into
// chunks paced at the wire's speed, and decides the form of each NRPN
// parameter change at the moment it leaves, from what the device was sent
// last (by any sender to the same device: NrpnMemory).
//
// The ordering rule: messages from one source leave in the order that
// source made them. A source is an audio block's pass (an instance's blocks
// never overlap, whichever thread runs them) or any other thread (the
// message thread, a host's automation thread). A due time is never earlier
// than the due time of anything the same source handed over before: a
// message due sooner than its source's last one waits for it. Callers give
// every message its real due time (a block's messages their sample
// position, 0 included, plus the timing offset); the rule only ever delays.
// Real-time messages (clock, start, stop, continue) keep the rule towards
// what their source sent before them, real-time messages included (a
// continue follows its song position, a stop the ticks handed over before
// it) but hold back nothing it sends after them but real-time messages, and
// once due they wait for nothing but the wire: they go between a SysEx's
// pieces, ahead of any channel or SysEx message still queued. A song
// position in a buffer follows the real-time messages its source handed
// over before it (the stop, and the ticks before that), however far ahead
// of their time the buffers come.
//
// Nothing is dropped on the way: a sender that finds the hand-over ring
// full empties it into the sending thread's queue itself, under the lock;
// pending messages are dropped only by clearPending, which the port layer
// calls when no output is left to send them to. The one exception is a
// sender on an audio thread (AudioThread::isCurrent): it must not wait, so
// what finds the ring full, or would need the heap, is dropped and counted
// (droppedOnAudioThread). The last quarter of the ring is kept for it:
// other senders stop before they would take that part. And what it hands
// over while sixteen rings' worth already waits for the output is dropped
// and counted too: the output is far behind anyway (a host rendering faster
// than real time), and a late block, or memory growing for as long as the
// audio thread sends, would be worse for the host than a lost message.
// Nothing is dropped unsaid: the parameter changes and program messages
// among the drops are remembered (takeDropped), and once the output keeps
// up again the owner is told (setKeptUpHandler) so that it can say so and
// send their latest values.
class MidiOutScheduler
{
public:
    // Milliseconds on a monotonic clock; tests pass one they move by hand.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual double nowMs() const = 0;
        // Longest the sending thread sleeps while a message waits for its
        // time: a clock that can jump ahead (a test's) asks to be read again
        // this often; one that runs with real time never needs to.
        virtual double longestSleepMs() const { return std::numeric_limits<double>::infinity(); }
    };

    // juce::Time::getMillisecondCounterHiRes.
    static Clock& systemClock();

    // A DIN MIDI cable: 31,250 baud, 10 bits a byte.
    static constexpr double wireMsPerByte = 10.0 * 1000.0 / 31250.0;
    static constexpr size_t defaultFifoCells = 4096;
    // Rings' worth of records waiting for the output beyond which what an
    // audio thread hands over is dropped.
    static constexpr size_t backlogRings = 16;
    // How long the sending thread keeps looking for new records on its own
    // after the last hand-over, and how often: the same 1 ms as the audio
    // thread's latency has always had while traffic flows.
    static constexpr double lingerMs = 250.0;
    static constexpr double busyPollMs = 1.0;
    // The longest it sleeps while the host processes blocks (expectBlocks):
    // a wake left to the next block's end (WakeBatch::Wake::byNextPass) is
    // made no later than this should no block follow.
    static constexpr double blockPollMs = 50.0;

    enum class Threading
    {
        ownThread, // the scheduler's thread sends
        manual     // nothing runs by itself: the owner calls runOnce (tests)
    };

    explicit MidiOutScheduler (Clock& clock = systemClock(), Threading threading = Threading::ownThread,
                               size_t fifoCells = defaultFifoCells);
    ~MidiOutScheduler();

    double now() const { return clock.nowMs(); }

    //==========================================================================
    // Senders, on any thread. While the ring has room none of them allocates,
    // takes a lock or makes a system call (a message too big for the ring, a
    // quarter of it, is the exception: it is handed over on the heap). When the
    // ring is full (for senders off the audio thread: all but the audio
    // thread's quarter) they take a lock and empty it themselves. False only when the
    // scheduler is being destroyed (or, without its thread, is full), or
    // when a sender on an audio thread found no room (see above).

    // One MIDI message (or any bytes that leave in one piece).
    bool sendMessage (double dueMs, const juce::uint8* data, int size);
    // Every sender below hands over in the source's order (see the ordering
    // rule above): dueMs is the earliest the message may leave.

    // Each event of the buffer at startMs + its sample position / samplesPerMs;
    // the events of one buffer stay together and in order.
    bool sendBuffer (const juce::MidiBuffer& buffer, double startMs, double samplesPerMs);

    // A SysEx message sent in pieces of chunkSize bytes, each piece leaving
    // once the previous one has had its time on the wire. Only system
    // real-time messages (clock, start, stop) may go out between the pieces;
    // everything else waits for the last one.
    bool sendSysEx (double dueMs, const juce::uint8* data, int size, int chunkSize);

    // An NRPN parameter change; the form (99/98/6/38, 6/38, 38 or nothing)
    // is chosen when it leaves. Nothing is sent for a negative NRPN number.
    bool sendParameter (double dueMs, int parameterId, int nrpnNumber, int value, int channel);

    // Short messages of one sender, gathered and handed over as one record:
    // they leave as if each had been sent with sendMessage, one after the
    // other with nothing between them, for one hand-over instead of one
    // each (a block's thru traffic). add hands the run over first when it
    // is full; flush hands it over (the destructor too). A run the ring
    // cannot take is handed over message by message, so that a full ring
    // drops and counts exactly what sendMessage would.
    class MessageRun
    {
    public:
        static constexpr size_t capacityBytes = 512;

        explicit MessageRun (MidiOutScheduler& scheduler) noexcept : owner (scheduler) {}
        ~MessageRun() { flush(); }

        void add (double dueMs, const juce::uint8* data, int size);
        void flush();

        MessageRun (const MessageRun&) = delete;
        MessageRun& operator= (const MessageRun&) = delete;

    private:
        MidiOutScheduler& owner;
        juce::uint8 record[capacityBytes];
        size_t used = 0;
        juce::uint32 count = 0;
        double earliestDue = std::numeric_limits<double>::infinity();
    };

    // For the length of a block's pass on the sender's thread: whether the
    // sending thread must wake is decided once, when the scope ends, for
    // every record handed over meanwhile, not after each (the decision costs
    // a memory fence, more than a short record does). A wake is late by the
    // rest of the pass at most.
    //
    // On an audio thread the records themselves are gathered as well, and
    // enter the ring together when the scope ends, or sooner when they fill
    // the scope's room (see MidiEventFifo::Batch): a record handed over is
    // then late by the rest of the pass at most too. A gathered record counts
    // as handed over (true); should the ring have no room for the gathered
    // ones when they enter it, each goes on its own, and what finds the ring
    // full is dropped and counted just as it would have been at once.
    //
    // Scopes nest; an inner one of the same scheduler leaves the decision,
    // and the gathering, to the outer.
    //
    // Wake::byNextPass, for a thread that runs blocks, between two of them
    // (host automation): the records enter the ring when the scope ends,
    // but the wake, a system call, is left to the end of the next block's
    // pass (a scope of Wake::atEnd), which decides on one anyway. While the
    // host has stopped processing (see expectBlocks) no block may follow:
    // the scope decides itself.
    class WakeBatch : public HandOverRing::WakeBatch
    {
    public:
        explicit WakeBatch (MidiOutScheduler& scheduler, Wake wake = Wake::atEnd) noexcept
            : HandOverRing::WakeBatch (scheduler.ring, wake)
        {
        }
    };

    //==========================================================================
    // Message thread.

    // Where messages go from now on (nullptr: nowhere; they wait). Returns
    // once the sending thread no longer uses the previous output. A change
    // forgets the NRPN parameter sent last, and a SysEx caught between two
    // pieces starts again from its first byte on the new output.
    //
    // device names the device the output writes to, alike for every writer
    // to it (MidiBackend::sharingKey): every scheduler on the device, in
    // this process or another, shares one memory of the NRPN parameter it
    // was sent last (NrpnMemory), so that a short form never lands on a
    // parameter another sender selected meanwhile. Empty: a memory of this
    // scheduler's own.
    void setOutput (MidiOutputPort* output, const juce::String& device = {});

    // Drops every message waiting (those still in the ring included) and
    // forgets the NRPN parameter sent last. Returns the number dropped.
    // Called while no output is set (the output was lost), it also drops
    // whatever is handed over until the next output is set: a block's pass
    // in flight, a sender that found the output open just before. Those
    // were made for the lost output and must not leave on another.
    int clearPending();

    // Any thread but an audio thread: whether the host runs blocks from now
    // on (prepared), or has stopped (suspended). While it does the sending
    // thread sleeps blockPollMs at most.
    void expectBlocks (bool expected) noexcept;

    // Any thread. The synthesizer may hold other values than the parameter
    // changes sent so far left it with (it took a dump or changed program
    // by itself, or the channel moved): the next parameter change leaves in
    // its full form even when it repeats the one sent last. A program
    // change or a SysEx message that leaves here does the same by itself.
    void forgetSentParameter() noexcept { forgetRequested.store (true); }

    //==========================================================================
    // Tracked SysEx: program and edit-buffer dumps whose progress a caller
    // follows by what actually crossed the wire, and may withdraw. Not from
    // an audio thread (they take the scheduler's lock).
    //
    // A tracked message is always paced: it leaves in pieces of chunkSize (a
    // short one in one piece) once the wire is free, and counts as sent only
    // when its last byte has had its time on the wire. Tracked messages
    // leave in the order they were handed over.

    using Ticket = TrackedSysEx::Ticket; // 0: nothing was queued

    enum class TicketState
    {
        unknown,  // 0, or a ticket this scheduler never issued
        waiting,  // queued; none of its bytes has left
        sending,  // on the wire; its last byte has not yet crossed it
        sent,     // its last byte has crossed the wire
        cancelled // withdrawn before it was whole on the wire (cancelTracked,
                  // or dropped by clearPending)
    };

    // Queues one complete SysEx message; 0 on an audio thread, for an empty
    // message, or while the scheduler is being destroyed.
    Ticket sendTrackedSysEx (double dueMs, const juce::uint8* data, int size, int chunkSize);

    TicketState ticketState (Ticket ticket);

    // Tracked messages not yet sent (waiting or sending).
    int trackedPending();

    // Withdraws every tracked message that is not yet whole on the wire, and
    // returns how many. One caught between two pieces is cut short: F7 ends
    // it where it stands, so the receiver sees a short, invalid message and
    // stores nothing. One whose last piece has already been handed to the
    // device (always so for a message sent in one piece) can no longer be
    // withdrawn: it stays "sending" and becomes sent.
    int cancelTracked();

    // Withdraws one tracked message while none of its bytes has left; false
    // (nothing changes) once it is on the wire, sent or unknown.
    bool withdrawWaiting (Ticket ticket);

    // Withdraws one tracked message that is not yet whole on the wire, as
    // cancelTracked does for all of them (one caught between two pieces is
    // cut short with F7); the others stay queued. False when it is sent,
    // already handed to the device whole, cancelled or unknown.
    bool cancelTracked (Ticket ticket);

    // Returns once every untracked message due by dueMs has gone to the
    // output (true), at once when there is no output, or after timeoutMs
    // (false). Not from an audio thread: a closing instance's last
    // messages (a stop, note-offs) before its port closes.
    bool waitUntilSent (double dueMs, int timeoutMs);

    //==========================================================================
    // The sending thread's work: takes what the ring holds, sends what is
    // due, and returns how long (ms) it may sleep before the next call:
    // infinity when nothing waits for a time (a new message wakes it).
    double runOnce();

    // Times the sending thread has woken from a sleep.
    juce::uint64 wakeUps() const noexcept { return ring.wakeUps(); }
    // The sending thread sleeps until its next due time or a sender wakes
    // it, no longer lingering (tests wait for it).
    bool sleepsUntilWoken() const noexcept { return ring.sleepsUntilWoken(); }

    juce::uint64 messagesSent() const noexcept { return sent.load(); }
    juce::uint64 messagesDropped() const noexcept { return dropped.load(); }
    juce::uint64 sendersThatWaited() const noexcept { return ring.sendersThatWaited(); }
    // Messages an audio thread handed over that were dropped (see above).
    juce::uint64 droppedOnAudioThread() const noexcept { return drops.droppedOnAudioThread(); }

    //==========================================================================
    // What an audio thread's drops took, to be said and repaired.

    // messages dropped since the last take; among them the parameter
    // changes (each once), a program change or bank select, a volume
    // controller (7).
    using Dropped = OutputDrops::Dropped;

    // Any thread but an audio thread: what was dropped since the last call,
    // forgotten here. Dropped note-offs, hold pedals and channel-wide
    // endings are not among them: the sending thread sends them again
    // itself (OwedMessages), once the output keeps up and before anything
    // handed over after them on the same note or controller; and what was
    // handed over before them and would undo them (a note-on whose note-off
    // was dropped) never leaves. So are those dropped by clearPending, once
    // an output is set again.
    Dropped takeDropped();

    // A channel message that could not be handed over (no output was open):
    // owed as if it had been dropped, should it end a note or free a
    // controller. Any thread; no lock, no allocation.
    void oweUnsent (const juce::uint8* data, int size) noexcept
    {
        sounding.follow (data, size);
        drops.owe (data, (size_t)juce::jmax (0, size), ring.orderOfNext());
    }

    // The notes that may sound at the synthesizer: those whose last note
    // message handed over (or owed) by any sender was a note-on, whether it
    // has left yet, was dropped or still waits; and those the output was
    // sent to start and not (yet) to end. Ending each of them (a note-off to
    // a silent note is harmless) leaves nothing sounding. Any thread. (When
    // the output is lost, the notes it was sent to start and not to end are
    // owed a note-off for the next one.)
    const HeldNotes& notesThatMaySound() const noexcept { return sounding; }
    const HeldNotes& notesSentToSound() const noexcept { return sentSounding; }

    // Not on an audio thread: what the calling thread sends next is due no
    // earlier than what an audio block's pass handed over last, and its
    // real-time messages no earlier than the pass's. For what is sent again
    // on the pass's behalf, or ends what the pass started (the clock's
    // stop): it must not overtake the pass's messages still waiting.
    void followPass() noexcept { sourceOrder.followPass(); }

    // Called once on the sending thread, under its lock, when it finds the
    // output keeping up again (no more waiting than one ring's worth, the
    // ring emptied) after drops: it must neither block nor send, but hand
    // the repair to another thread. nullptr: nobody is told. Any thread but
    // an audio thread.
    using KeptUpHandler = OutputDrops::KeptUpHandler;
    void setKeptUpHandler (KeptUpHandler handler);

    // An audio thread early in its block: starts fetching the ring cells its
    // sends will take and what deciding on a wake reads (see Prefetch).
    void prefetchForSends() const noexcept { ring.prefetchForSends(); }
    // Cells fetched: a busy block's sends, gathered.
    static constexpr size_t prefetchCells = HandOverRing::prefetchCells;

private:
    using Pending = PendingQueue::Pending;
    using Later = PendingQueue::Later;

    friend class HandOverRing; // the ring-full fallback, drops, a gathered run sent message by message
    void sleepUntilDue (double sleepMs);
    bool pushHeap (double dueMs, const juce::uint8* data, int size, int chunkSize);
    bool sendEvents (const juce::MidiBuffer& buffer, juce::MidiBufferIterator from, juce::MidiBufferIterator to,
                     size_t recordBytes, double startMs, double samplesPerMs, double after, double realtimeAfter);
    // sendMessage for a due time already in the source's order.
    bool sendOrdered (double due, const juce::uint8* data, int size);

    int drainFifo();
    int drainForSender();
    size_t waitingCount() const noexcept { return queue.size(); }
    // Keeping up with owed note-offs or controllers: they leave behind
    // everything waiting now (a note-on waiting for its time must not follow
    // its own note-off), and before anything later on the same note.
    void queueRepair (double t);
    // Before a message handed over at `at`: what is owed from before it on
    // its note, controller or channel (and, after it, what it would undo:
    // see OwedMessages::sendBefore).
    void sendOwedBefore (OwedMessages::Order at, const juce::uint8* data, int size);
    // Records the channel messages among the waiting ones as owed (they are
    // being dropped), and, once the output is lost, a note-off for every
    // note that may sound.
    void oweWaiting();
    void emit (const Pending& p);
    void emitParameter (const Pending& p);
    void write (const juce::uint8* data, int size);
    // Every message that reaches the output, but a parameter change's.
    void sendNow (const juce::uint8* data, int size);
    using WorkLock = TrackedSysEx::WorkLock; // workLock held
    void sendNextPiece (const WorkLock&, double t);
    void forgetParameter() noexcept;
    void cutActive();
    // One tracked message still queued whole, taken out (workLock held).
    bool withdrawPending (const WorkLock&, Ticket ticket);
    static bool isPaced (const Pending& p) noexcept;
    void wakeSender();

    Clock& clock;
    const Threading threading;
    HandOverRing ring;
    const size_t backlogLimit; // records waiting beyond which an audio thread's are dropped

    // The ordering rule's memory of what each source handed over last.
    SourceOrder sourceOrder;

    alignas (64) std::mutex workLock; // the sending thread's state below, and the output
    MidiOutputPort* output = nullptr;
    PendingQueue queue; // taken from the ring, waiting for their time
    // The output was lost: what is handed over until the next one is set
    // was made for it (see clearPending).
    bool discardUntilOutput = false;
    std::unique_ptr<Pending> activeSysEx;
    size_t activeOffset = 0;
    double nextPieceAt = 0.0;
    double wireFreeAt = 0.0;
    // The output's device's NRPN memory.
    std::shared_ptr<NrpnMemory> nrpnMemory;
    // Set by forgetSentParameter; the sending thread honours it before it
    // chooses the next form.
    std::atomic<bool> forgetRequested{false};
    TrackedSysEx tracked;

    std::atomic<int> sendersWaiting{0}; // in drainForSender, for workLock
    std::atomic<juce::uint64> sent{0}, dropped{0};
    // What the audio thread's drops took, and their repair.
    OutputDrops drops;
    HeldNotes sounding;     // see notesThatMaySound
    HeldNotes sentSounding; // what the output was sent to start and not to end (the sending thread's)
    // A repairRecord waits in pending: the owed note-offs and controllers
    // leave when it does (workLock).
    bool repairQueued = false;

    // For lingerMs after a hand-over the sending thread looks every
    // busyPollMs instead of asking to be woken for a due time: a steady
    // stream from the audio thread then costs it no system call per block.
    bool handedOverSinceLook = false;                                 // guarded by workLock
    double lastHandOverMs = -std::numeric_limits<double>::infinity(); // the sending thread's
    std::atomic<bool> woken{false}; // the output or the tracked queue changed: look again at once
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (MidiOutScheduler)
};
