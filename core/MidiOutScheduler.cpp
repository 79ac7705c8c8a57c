#include "core/MidiOutScheduler.h"

#include "core/AudioThread.h"
#include "core/MidiBytes.h"
#include "core/SchedulerRecord.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
class SystemClock : public MidiOutScheduler::Clock
{
public:
    double nowMs() const override { return juce::Time::getMillisecondCounterHiRes(); }
};

constexpr int maxSendsPerPass = 256;

using MidiBytes::isRealtime;
using MidiBytes::programChangeStatus;
using MidiBytes::statusMask;
using MidiBytes::sysExEnd;
using MidiBytes::sysExStart;
using MidiBytes::touchesDataEntry;

// A program change or a SysEx message (a dump, most likely) may set every
// parameter anew: a repeat of the value sent last is no longer a repeat. A
// dump sent in pieces takes effect with its last, which ends with F7.
bool replacesValues (const juce::uint8* data, int size) noexcept
{
    return size >= 1 && (data[0] == sysExStart || data[size - 1] == sysExEnd ||
                         (size >= 2 && (data[0] & statusMask) == programChangeStatus));
}

double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

constexpr double never = -std::numeric_limits<double>::infinity();
} // namespace

MidiOutScheduler::Clock& MidiOutScheduler::systemClock()
{
    static SystemClock clock;
    return clock;
}

MidiOutScheduler::MidiOutScheduler (Clock& c, Threading t, size_t fifoCells)
    : clock (c), threading (t), ring (*this, fifoCells, t == Threading::ownThread),
      backlogLimit (ring.capacity() * backlogRings), nrpnMemory (NrpnMemory::forDevice ({}))
{
    queue.reserve (ring.capacity());
    if (threading == Threading::ownThread)
    {
        thread = std::thread (
            [this]
            {
                while (!ring.isClosing())
                {
                    woken.store (false);
                    const auto sleepMs = runOnce();
                    if (sleepMs > 0.0)
                        sleepUntilDue (sleepMs);
                    // A lock is not fair: with work due at once this thread
                    // would take it again before a sender waiting for it wakes.
                    while (sendersWaiting.load() > 0 && !ring.isClosing())
                        std::this_thread::yield();
                }
            });
    }
}

void MidiOutScheduler::sleepUntilDue (double sleepMs)
{
    const bool blocks = ring.blocksAreExpected();
    {
        std::lock_guard<std::mutex> guard (workLock);
        const double t = clock.nowMs();
        if (std::exchange (handedOverSinceLook, false))
            lastHandOverMs = t;
        const bool lingering = output != nullptr && t - lastHandOverMs < lingerMs;
        if (lingering)
            sleepMs = std::min (sleepMs, busyPollMs);
        else if (blocks && output != nullptr)
            sleepMs = std::min (sleepMs, blockPollMs);
        ring.announceSleep (output != nullptr && !lingering ? t + sleepMs : -std::numeric_limits<double>::infinity(),
                            output != nullptr);
    }
    ring.prepareToSleep();
    bool handedOverMeanwhile;
    {
        std::lock_guard<std::mutex> guard (workLock);
        handedOverMeanwhile = !ring.isEmptyForReader();
    }
    // (A change of blocksExpected after the announcement wakes it.)
    if (handedOverMeanwhile || woken.load() || ring.isClosing() || blocks != ring.blocksAreExpected())
        ring.cancelSleep();
    else
        ring.sleep (std::min (sleepMs, clock.longestSleepMs()));
}

MidiOutScheduler::~MidiOutScheduler()
{
    ring.close();
    if (thread.joinable())
        thread.join();
    clearPending(); // frees what senders handed over on the heap
}

//==============================================================================
int MidiOutScheduler::drainForSender()
{
    // A sender that may block empties the ring itself instead of waiting
    // for the sending thread to: an audio thread that fills the ring faster
    // than the output takes it (a host rendering offline) would otherwise
    // win every race for the room, and keep this sender (the message thread,
    // say) waiting for as long as it runs. What it takes stays in order, as
    // any drain keeps it.
    ++sendersWaiting;
    const std::lock_guard<std::mutex> guard (workLock);
    --sendersWaiting;
    const auto taken = drainFifo();
    if (taken > 0)
        wakeSender(); // what it took may be due before the thread means to look
    return taken;
}

bool MidiOutScheduler::sendMessage (double dueMs, const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return true;
    sounding.follow (data, size);
    const auto due = finiteOrZero (dueMs);
    return sendOrdered (isRealtime (data, size) ? sourceOrder.realtimeDue (due) : sourceOrder.due (due), data, size);
}

bool MidiOutScheduler::sendOrdered (double due, const juce::uint8* data, int size)
{
    const size_t recordBytes = SchedulerRecord::oneMessageBytes (size);
    if (recordBytes > ring.largestRecord())
        return pushHeap (due, data, size, 0);

    constexpr size_t shortRecord = 64;
    if (recordBytes <= shortRecord)
    {
        // The usual channel message: the record is put together here and
        // copied into the ring in one piece.
        juce::uint8 record[shortRecord];
        SchedulerRecord::writeOneMessage (record, due, data, size);
        return ring.push (recordBytes, due, [&] (MidiEventFifo::Writer& w) { w.put (record, recordBytes); });
    }
    return ring.push (recordBytes, due,
                      [&] (MidiEventFifo::Writer& w) { SchedulerRecord::putOneMessage (w, due, data, size); });
}

void MidiOutScheduler::MessageRun::add (double dueMs, const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    owner.sounding.follow (data, size);
    const auto due = isRealtime (data, size) ? owner.sourceOrder.realtimeDue (finiteOrZero (dueMs))
                                             : owner.sourceOrder.due (finiteOrZero (dueMs));
    const size_t bytes = SchedulerRecord::messageBytes (size);
    if (SchedulerRecord::eventsHeaderBytes + bytes > capacityBytes)
    {
        // Too long for a run: on its own, behind what was gathered.
        flush();
        owner.sendOrdered (due, data, size);
        return;
    }
    if ((count == 0 ? SchedulerRecord::eventsHeaderBytes : used) + bytes > capacityBytes)
        flush();
    if (count == 0)
        used = SchedulerRecord::eventsHeaderBytes;
    used += SchedulerRecord::writeMessage (record + used, due, data, size);
    ++count;
    earliestDue = std::min (earliestDue, due);
}

void MidiOutScheduler::MessageRun::flush()
{
    if (count == 0)
        return;
    SchedulerRecord::writeEventsHeader (record, count);
    count = 0;
    const auto bytes = std::exchange (used, 0);
    const auto due = std::exchange (earliestDue, std::numeric_limits<double>::infinity());
    if (bytes <= owner.ring.largestRecord() &&
        owner.ring.push (
            bytes, due, [&] (MidiEventFifo::Writer& w) { w.put (record, bytes); }, false))
        return;

    // No room for the whole run: each message on its own, as sendMessage.
    SchedulerRecord::forEachMessage (record, bytes,
                                     [this] (double messageDue, const juce::uint8* data, int length)
                                     { owner.sendOrdered (messageDue, data, length); });
}

namespace
{
// A song position follows the real-time messages its source handed over
// before it, as a continue follows its song position: a synthesizer told
// a position while it still runs would jump there in mid-play, ahead of
// the stop and the ticks before it.
bool followsRealtime (const juce::uint8* data, int size) noexcept
{
    return isRealtime (data, size) || (size >= 1 && data[0] == MidiBytes::songPosition);
}

// An event's due time in a buffer handed over at startMs; the source's
// order holds it at after at least, a real-time message (and a song
// position) at realtimeAfter.
double eventDue (const juce::MidiMessageMetadata& event, double startMs, double samplesPerMs, double after,
                 double realtimeAfter) noexcept
{
    const auto floor = followsRealtime (event.data, event.numBytes) ? realtimeAfter : after;
    return std::max (finiteOrZero (startMs + juce::jmax (0, event.samplePosition) / samplesPerMs), floor);
}
} // namespace

bool MidiOutScheduler::sendEvents (const juce::MidiBuffer&, juce::MidiBufferIterator from, juce::MidiBufferIterator to,
                                   size_t recordBytes, double startMs, double samplesPerMs, double after,
                                   double realtimeAfter)
{
    juce::uint32 count = 0;
    for (auto it = from; it != to; ++it)
        ++count;
    // Events are in time order: the first is due first (or later, held by
    // the source's order, which only matters for waking the sender early).
    const double firstDue = finiteOrZero (startMs + juce::jmax (0, (*from).samplePosition) / samplesPerMs);
    return ring.push (recordBytes, firstDue,
                      [&] (MidiEventFifo::Writer& w)
                      {
                          SchedulerRecord::putEventsHeader (w, count);
                          for (auto it = from; it != to; ++it)
                          {
                              const auto event = *it;
                              SchedulerRecord::putMessage (
                                  w, eventDue (event, startMs, samplesPerMs, after, realtimeAfter), event.data,
                                  event.numBytes);
                          }
                      });
}

bool MidiOutScheduler::sendBuffer (const juce::MidiBuffer& buffer, double startMs, double samplesPerMs)
{
    if (!(samplesPerMs > 0.0) || !std::isfinite (samplesPerMs))
        samplesPerMs = std::numeric_limits<double>::infinity(); // every position counts as 0

    // The source's order: no event due before what it handed over last (a
    // real-time one before its real-time messages either), and the latest
    // of them is its last from now on (of the real-time ones, its last
    // real-time message).
    const double after = sourceOrder.due (never, false);
    const double realtimeAfter = sourceOrder.realtimeDue (never);
    double latest = after, latestRealtime = realtimeAfter;
    for (const auto event : buffer)
    {
        const bool realtime = isRealtime (event.data, event.numBytes);
        auto& last = realtime ? latestRealtime : latest;
        last = std::max (last, eventDue (event, startMs, samplesPerMs, after, realtimeAfter));
        if (!realtime)
            sounding.follow (event.data, event.numBytes);
    }
    sourceOrder.due (latest);
    sourceOrder.realtimeDue (latestRealtime);

    // Normally one record; a buffer too big for one is handed over in parts.
    constexpr size_t header = SchedulerRecord::eventsHeaderBytes;
    bool ok = true;
    auto groupStart = buffer.begin();
    size_t groupBytes = header;
    for (auto it = buffer.begin(); it != buffer.end(); ++it)
    {
        const auto event = *it;
        const size_t eventBytes = SchedulerRecord::messageBytes (event.numBytes);
        if (header + eventBytes > ring.largestRecord())
        {
            if (groupStart != it)
                ok = sendEvents (buffer, groupStart, it, groupBytes, startMs, samplesPerMs, after, realtimeAfter) && ok;
            ok = pushHeap (eventDue (event, startMs, samplesPerMs, after, realtimeAfter), event.data, event.numBytes,
                           0) &&
                 ok;
            groupStart = it;
            ++groupStart;
            groupBytes = header;
            continue;
        }
        if (groupBytes + eventBytes > ring.largestRecord())
        {
            ok = sendEvents (buffer, groupStart, it, groupBytes, startMs, samplesPerMs, after, realtimeAfter) && ok;
            groupStart = it;
            groupBytes = header;
        }
        groupBytes += eventBytes;
    }
    if (groupStart != buffer.end())
        ok = sendEvents (buffer, groupStart, buffer.end(), groupBytes, startMs, samplesPerMs, after, realtimeAfter) &&
             ok;
    return ok;
}

bool MidiOutScheduler::sendSysEx (double dueMs, const juce::uint8* data, int size, int chunkSize)
{
    if (data == nullptr || size <= 0)
        return true;
    chunkSize = juce::jmax (1, chunkSize);
    const auto due = sourceOrder.due (finiteOrZero (dueMs));
    const size_t recordBytes = SchedulerRecord::sysExBytes (size);
    if (recordBytes > ring.largestRecord())
        return pushHeap (due, data, size, chunkSize);

    return ring.push (recordBytes, due,
                      [&] (MidiEventFifo::Writer& w) { SchedulerRecord::putSysEx (w, due, chunkSize, data, size); });
}

bool MidiOutScheduler::pushHeap (double dueMs, const juce::uint8* data, int size, int chunkSize)
{
    if (AudioThread::isCurrent())
    {
        drops.noteDropped (nullptr, 0, 0); // a long message: nothing to send again
        return false;
    }
    auto* bytes = new std::vector<juce::uint8> (data, data + size);
    const auto due = finiteOrZero (dueMs);
    const bool ok = ring.push (SchedulerRecord::heapBytes, due,
                               [&] (MidiEventFifo::Writer& w) { SchedulerRecord::putHeap (w, due, chunkSize, bytes); });
    if (!ok)
        delete bytes;
    return ok;
}

bool MidiOutScheduler::sendParameter (double dueMs, int parameterId, int nrpnNumber, int value, int channel)
{
    if (nrpnNumber < 0)
        return true;
    const auto due = sourceOrder.due (finiteOrZero (dueMs));
    return ring.push (SchedulerRecord::parameterBytes, due,
                      [&] (MidiEventFifo::Writer& w)
                      { SchedulerRecord::putParameter (w, due, parameterId, nrpnNumber, value, channel); });
}

//==============================================================================
MidiOutScheduler::Dropped MidiOutScheduler::takeDropped()
{
    return drops.take();
}

void MidiOutScheduler::setKeptUpHandler (KeptUpHandler handler)
{
    std::lock_guard<std::mutex> guard (workLock);
    drops.setKeptUpHandler (guard, std::move (handler));
}

int MidiOutScheduler::drainFifo()
{
    // At most one ring's worth: everything handed over before this call is
    // taken, and senders that keep the ring full cannot hold the lock here
    // for ever (a port being changed waits for it).
    const auto oneRing = (int)std::min (ring.capacity(), (size_t)std::numeric_limits<int>::max());
    const int taken = ring.drain (
        [this] (MidiEventFifo::Reader& r)
        {
            const auto marked = r.get<juce::uint8>();
            if (discardUntilOutput)
            {
                // Made for the output that was lost: what it ends is owed to the next.
                drops.oweRecord (r, marked, r.order());
                ++dropped;
                return;
            }
            if (SchedulerRecord::isFromAudioThread (marked) && waitingCount() >= backlogLimit)
            {
                // The output is that far behind an audio thread (a host rendering
                // faster than real time, say): dropped and counted as if the ring
                // had been full, instead of memory growing for as long as it sends.
                // Short records are looked into for what they took.
                juce::uint8 record[MidiOutScheduler::MessageRun::capacityBytes];
                const auto size = SchedulerRecord::copy (r, marked, record, sizeof (record));
                drops.noteDropped (size > 0 ? record : nullptr, size, r.order());
                return;
            }
            // Into the queue, each message in its place of hand-over.
            queue.addRecord (r, marked, r.order());
        },
        oneRing);
    if (taken > 0)
        handedOverSinceLook = true;
    return taken;
}

//==============================================================================
void MidiOutScheduler::forgetParameter() noexcept
{
    // Taken by the next parameter change under the device's registers: the
    // thread that asks here (a host's, opening a port) never waits for them.
    forgetRequested.store (true);
}

void MidiOutScheduler::write (const juce::uint8* data, int size)
{
    if (touchesDataEntry (data, size) || replacesValues (data, size))
    {
        // Forgotten and sent together: another scheduler on the device never
        // chooses a form between the two.
        NrpnMemory::Hold hold (*nrpnMemory);
        hold.registers().number = -1;
        sendNow (data, size);
    }
    else
    {
        sendNow (data, size);
    }
}

void MidiOutScheduler::sendNow (const juce::uint8* data, int size)
{
    output->sendMessageNow (data, size);
    sentSounding.followWithEndings (data, size);
    ++sent;
}

void MidiOutScheduler::emitParameter (const Pending& p)
{
    // The choice of form and its bytes go together: another sender to the
    // device sends nothing in between.
    NrpnMemory::Hold hold (*nrpnMemory);
    if (forgetRequested.load (std::memory_order_relaxed) && forgetRequested.exchange (false))
        hold.registers().number = -1;
    NrpnMemory::Form form;
    const int size = NrpnMemory::formFor (hold.registers(), p.nrpnNumber, p.value, p.channel, form);
    for (int offset = 0; offset < size; offset += NrpnMemory::controllerBytes)
    {
        sendOwedBefore (p.handedAt, form + offset, NrpnMemory::controllerBytes);
        output->sendMessageNow (form + offset, NrpnMemory::controllerBytes);
        ++sent;
    }
}

void MidiOutScheduler::emit (const Pending& p)
{
    if (p.kind == SchedulerRecord::parameterRecord)
    {
        emitParameter (p);
    }
    else if (p.kind == SchedulerRecord::repairRecord)
    {
        repairQueued = false;
        drops.sendAll ([this] (const juce::uint8* bytes, int n) { sendNow (bytes, n); });
    }
    else
    {
        sendOwedBefore (p.handedAt, p.bytes.data(), (int)p.bytes.size());
        write (p.bytes.data(), (int)p.bytes.size());
    }
}

void MidiOutScheduler::sendNextPiece (const WorkLock& lock, double t)
{
    auto& bytes = activeSysEx->bytes;
    const auto n = std::min ((size_t)activeSysEx->chunkSize, bytes.size() - activeOffset);
    write (bytes.data() + activeOffset, (int)n);
    activeOffset += n;
    nextPieceAt = t + (double)n * wireMsPerByte;
    if (activeOffset >= bytes.size())
    {
        wireFreeAt = nextPieceAt;
        if (activeSysEx->ticket != 0 && !activeSysEx->cut)
            tracked.lastPieceSent (lock, activeSysEx->ticket, nextPieceAt);
        activeSysEx.reset();
    }
}

bool MidiOutScheduler::isPaced (const Pending& p) noexcept
{
    return p.kind == SchedulerRecord::sysExRecord && (p.ticket != 0 || (int)p.bytes.size() > p.chunkSize);
}

double MidiOutScheduler::runOnce()
{
    std::lock_guard<std::mutex> guard (workLock);
    drainFifo();
    if (output == nullptr)
        return std::numeric_limits<double>::infinity(); // nothing leaves while no output is open

    const double t = clock.nowMs();
    // A record's messages that are due leave in one pass, past the budget if
    // need be: a message handed over before the next pass but due earlier
    // would otherwise go between them (between the four controllers of one
    // NRPN change, landing its value on another number).
    bool recordUnfinished = false;
    for (int budget = maxSendsPerPass; budget > 0 || recordUnfinished; --budget)
    {
        // Real-time messages wait for nothing but the wire: they go between
        // a SysEx's pieces and ahead of what is queued but cannot leave yet;
        // otherwise the order of due time and hand-over holds.
        const auto* nextRealtime = queue.nextRealtime();
        const bool realtimeDue = nextRealtime != nullptr && nextRealtime->due <= t && queue.realtimeMayLeave();
        if (activeSysEx != nullptr)
        {
            if (realtimeDue)
                emit (queue.popRealtime());
            else if (t >= nextPieceAt)
                sendNextPiece (guard, t);
            else
                break;
            continue;
        }
        const auto* head = queue.nextPending();
        const bool headDue = head != nullptr && head->due <= t && !(isPaced (*head) && t < wireFreeAt);
        if (realtimeDue && (!headDue || Later() (*head, *nextRealtime)))
        {
            emit (queue.popRealtime());
            continue;
        }
        if (!headDue)
            break;
        if (isPaced (*head))
        {
            activeSysEx = std::make_unique<Pending> (queue.popPending());
            activeOffset = 0;
            sendNextPiece (guard, t);
            continue;
        }
        const auto handedAt = head->handedAt;
        const bool fromEvents = head->kind == SchedulerRecord::eventsRecord;
        emit (queue.popPending());
        const auto* following = queue.nextPending();
        recordUnfinished = fromEvents && following != nullptr && following->kind == SchedulerRecord::eventsRecord &&
                           following->handedAt == handedAt && following->due <= t;
    }

    double next = std::numeric_limits<double>::infinity();
    if (const auto* nextRealtime = queue.nextRealtime(); nextRealtime != nullptr && queue.realtimeMayLeave())
        next = nextRealtime->due;
    if (activeSysEx != nullptr)
    {
        next = std::min (next, nextPieceAt);
    }
    else if (const auto* head = queue.nextPending())
    {
        next = std::min (next, isPaced (*head) ? std::max (head->due, wireFreeAt) : head->due);
    }
    drops.tellIfKeptUp (guard, output != nullptr && waitingCount() <= ring.capacity());
    if (drops.anyToSend() && !repairQueued && waitingCount() <= ring.capacity())
    {
        queueRepair (t);
        next = std::min (next, queue.nextPending()->due);
    }
    return std::max (0.0, next - t);
}

void MidiOutScheduler::sendOwedBefore (OwedMessages::Order at, const juce::uint8* data, int size)
{
    drops.sendBefore (at, data, size, [this] (const juce::uint8* bytes, int n) { sendNow (bytes, n); });
}

void MidiOutScheduler::queueRepair (double t)
{
    Pending p;
    p.kind = SchedulerRecord::repairRecord;
    p.due = queue.latestDue (t);
    repairQueued = true;
    queue.add (std::move (p));
}

void MidiOutScheduler::oweWaiting()
{
    // Whatever is handed over from now on comes after them.
    const auto at = ring.orderOfNext();
    queue.forEach (
        [this, at] (const Pending& p)
        {
            if (p.kind == SchedulerRecord::eventsRecord)
                drops.owe (p.bytes.data(), p.bytes.size(), at);
        });
    repairQueued = false;
    if (output != nullptr)
        return;
    // The output is lost: what it was sent to start and not to end ends on
    // the next.
    sentSounding.endAll (
        [this, at] (int channel, int note)
        {
            sounding.set (channel, note, false);
            const juce::uint8 noteOff[] = {(juce::uint8) (MidiBytes::noteOffStatus | channel), (juce::uint8)note, 0};
            drops.owe (noteOff, sizeof (noteOff), at);
        });
}

//==============================================================================
void MidiOutScheduler::setOutput (MidiOutputPort* newOutput, const juce::String& device)
{
    std::lock_guard<std::mutex> guard (workLock);
    if (newOutput == output)
        return;
    output = newOutput;
    if (newOutput != nullptr)
    {
        nrpnMemory = NrpnMemory::forDevice (device);
        if (discardUntilOutput)
        {
            drainFifo(); // what was handed over since the loss is dropped
            discardUntilOutput = false;
        }
    }
    forgetParameter();
    if (activeSysEx != nullptr && !activeSysEx->cut)
    {
        // The new device never saw its start: send it whole again, in its place.
        queue.putBack (std::move (*activeSysEx));
    }
    activeSysEx.reset(); // a cut one was withdrawn already: nothing of it is owed
    wireFreeAt = 0.0;
    wakeSender();
}

void MidiOutScheduler::expectBlocks (bool expected) noexcept
{
    ring.expectBlocks (expected);
}

void MidiOutScheduler::wakeSender()
{
    woken = true;
    ring.wake();
}

int MidiOutScheduler::clearPending()
{
    std::lock_guard<std::mutex> guard (workLock);
    drainFifo();
    discardUntilOutput = output == nullptr;
    // The repair waiting is no message of its own.
    const int n = (int)waitingCount() + (activeSysEx != nullptr ? 1 : 0) - (repairQueued ? 1 : 0);
    auto tickets = queue.tickets();
    if (activeSysEx != nullptr && activeSysEx->ticket != 0 && !activeSysEx->cut)
        tickets.push_back (activeSysEx->ticket);
    tracked.cancelled (guard, std::move (tickets));
    oweWaiting();
    queue.clear();
    activeSysEx.reset();
    forgetParameter();
    dropped += (juce::uint64)n;
    return n;
}

//==============================================================================
// Tracked SysEx.

MidiOutScheduler::Ticket MidiOutScheduler::sendTrackedSysEx (double dueMs, const juce::uint8* data, int size,
                                                             int chunkSize)
{
    if (data == nullptr || size <= 0 || AudioThread::isCurrent() || ring.isClosing())
        return 0;
    Pending p;
    p.kind = SchedulerRecord::sysExRecord;
    p.chunkSize = juce::jmax (1, chunkSize);
    p.bytes.assign (data, data + size);
    const auto due = sourceOrder.due (finiteOrZero (dueMs));
    {
        std::lock_guard<std::mutex> guard (workLock);
        if (discardUntilOutput)
            return 0; // the output is lost: nothing would carry it
        drainFifo();  // what this thread handed over before goes first
        p.ticket = tracked.issue (guard, due, p.due);
        const auto ticket = p.ticket;
        queue.add (std::move (p));
        wakeSender();
        return ticket;
    }
}

MidiOutScheduler::TicketState MidiOutScheduler::ticketState (Ticket ticket)
{
    std::lock_guard<std::mutex> guard (workLock);
    if (!tracked.isIssued (guard, ticket))
        return TicketState::unknown;
    if (activeSysEx != nullptr && activeSysEx->ticket == ticket)
        return activeSysEx->cut ? TicketState::cancelled : TicketState::sending;
    if (queue.holdsTicket (ticket))
        return TicketState::waiting;
    if (tracked.crossingWire (guard, ticket, clock.nowMs()))
        return TicketState::sending;
    return tracked.wasCancelled (guard, ticket) ? TicketState::cancelled : TicketState::sent;
}

int MidiOutScheduler::trackedPending()
{
    std::lock_guard<std::mutex> guard (workLock);
    int n = queue.trackedCount();
    if (activeSysEx != nullptr && activeSysEx->ticket != 0 && !activeSysEx->cut)
        ++n;
    if (tracked.crossingWire (guard, 0, clock.nowMs()))
        ++n;
    return n;
}

int MidiOutScheduler::cancelTracked()
{
    std::lock_guard<std::mutex> guard (workLock);
    auto tickets = queue.takeTracked();

    if (activeSysEx != nullptr && activeSysEx->ticket != 0 && !activeSysEx->cut)
    {
        tickets.push_back (activeSysEx->ticket);
        cutActive();
    }
    const auto n = (int)tickets.size();
    dropped += (juce::uint64)n;
    tracked.cancelled (guard, std::move (tickets));
    return n;
}

void MidiOutScheduler::cutActive()
{
    // Its pieces so far have left; what remains is the F7 that closes it.
    activeSysEx->cut = true;
    activeSysEx->bytes.resize (activeOffset);
    activeSysEx->bytes.push_back (sysExEnd);
}

bool MidiOutScheduler::cancelTracked (Ticket ticket)
{
    std::lock_guard<std::mutex> guard (workLock);
    if (ticket == 0)
        return false;
    if (activeSysEx != nullptr && activeSysEx->ticket == ticket && !activeSysEx->cut)
    {
        cutActive();
        ++dropped;
        tracked.cancelled (guard, {ticket});
        return true;
    }
    return withdrawPending (guard, ticket);
}

bool MidiOutScheduler::withdrawWaiting (Ticket ticket)
{
    std::lock_guard<std::mutex> guard (workLock);
    return ticket != 0 && withdrawPending (guard, ticket);
}

bool MidiOutScheduler::withdrawPending (const WorkLock& lock, Ticket ticket)
{
    if (!queue.withdraw (ticket))
        return false;
    ++dropped;
    tracked.cancelled (lock, {ticket});
    return true;
}

bool MidiOutScheduler::waitUntilSent (double dueMs, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard (workLock);
            const bool taken = drainFifo() > 0;
            const auto waiting = queue.anyUntrackedDueBy (dueMs) || drops.anyToSend();
            if (output == nullptr || !waiting)
                return true;
            if (taken)
                wakeSender(); // what it took may be due before the thread means to look
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
