/*
 * Plays a synthesizer on a virtual MIDI bus. Bytes the bus delivers run through receive, a byte
 * parser, into handlers that change the stored programs, edit buffer, globals and logs; requests
 * found there are answered with dumps. Answers and the public send calls become Outgoing items in
 * one queue, which a sending thread puts on the bus, paced if asked. Two mutexes split the state:
 * lock guards the synthesizer's memory and logs, queueLock the queue and its flags. A third,
 * readLock, only holds up reading.
 */
#include "SynthSimulator.h"

#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"
#include "params/ParameterModel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace vorlix::test
{
namespace
{
constexpr double wireMsPerByte = MidiOutScheduler::wireMsPerByte;
// Bounds how long stop() waits for a sender that is pacing on a real clock, since quit is looked
// at between waits.
constexpr double longestWaitMs = 10.0; // a paced wait looks for a stop this often
constexpr int seedBase = 0x5eed;
constexpr int nameDigits = 2;

constexpr juce::uint8 sysExStart = ProgramPacking::sysexStart;
constexpr juce::uint8 sysExEnd = ProgramPacking::sysexEnd;
constexpr juce::uint8 firstRealtime = 0xf8;
constexpr juce::uint8 songPositionStatus = 0xf2;
constexpr size_t songPositionSize = 3;
constexpr juce::uint8 statusBit = 0x80;
constexpr juce::uint8 globalsDumpType = 0x0f;
constexpr juce::uint8 programRequestType = 0x05;
constexpr juce::uint8 editBufferRequestType = 0x06;
constexpr juce::uint8 globalsRequestType = 0x0e;
// The four header bytes, then bank, program and the closing F7.
constexpr int programRequestSize = 7;
constexpr int headerSize = 4; // F0 01 35 type

constexpr int statusMask = 0xf0;
constexpr int channelMask = 0x0f;
constexpr int sevenBits = 0x7f;
constexpr int sevenBitRange = 128;
constexpr int highestChannel = 16;

enum Status
{
    noteOff = 0x80,
    noteOn = 0x90,
    polyPressure = 0xa0,
    controller = 0xb0,
    programChange = 0xc0,
    channelPressure = 0xd0,
    pitchBend = 0xe0
};

enum Controller
{
    dataEntryMsb = 6,
    volumeController = 7,
    bankSelect = 32,
    dataEntryLsb = 38,
    nrpnLsb = 98,
    nrpnMsb = 99,
    allSoundOff = 120,
    allNotesOff = 123
};

juce::uint8 statusFor (Status kind, int channel) noexcept
{
    // The channel is clamped to 1-16 before it becomes the low nibble: noteOn on channel 3 gives
    // 0x92, and channel 0 is sent as channel 1.
    return (juce::uint8) (kind | juce::jlimit (0, highestChannel - 1, channel - 1));
}

SynthSimulator::Bytes controllerMessage (int channel, int number, int value)
{
    return {statusFor (controller, channel), (juce::uint8) (number & sevenBits), (juce::uint8) (value & sevenBits)};
}

int dataBytesOf (int status) noexcept
{
    // Called with a running status, which is a channel status, so system messages need no case
    // here.
    switch (status & statusMask)
    {
    case programChange:
    case channelPressure:
        return 1;
    default:
        return 2;
    }
}

SynthSimulator::Bytes toBytes (const ByteArray& array)
{
    return SynthSimulator::Bytes (array.begin(), array.end());
}

// A piece that starts with a data byte and is this short would not pass as
// a MIDI message of its own; such a tail joins the piece before it.
constexpr size_t shortestDataPiece = 4;
} // namespace

//==============================================================================
struct SynthSimulator::Impl
{
    // One queue entry. Its pieces go out back to back with nothing from another entry between
    // them, so whatever must stay together has to be pushed as one item. notBefore is the earliest
    // clock time a paced send may begin; 0 sets no limit.
    struct Outgoing
    {
        std::vector<Bytes> pieces;
        double notBefore = 0.0;
    };

    // Fills the memory before any thread or device exists, so no lock is taken. The clock is the
    // one from the options if there is one, which must then outlive this object, and otherwise the
    // member realClock.
    Impl (VirtualMidiBus& b, Options o) : bus (b), options (o), clock (o.clock != nullptr ? *o.clock : realClock)
    {
        ParameterModel::initNrpnMap (nrpnOfParameter, parameterOfNrpn);
        store.resize ((size_t)(numBanks * programsPerBank));
        for (int bank = 0; bank < numBanks; ++bank)
            for (int program = 0; program < programsPerBank; ++program)
            {
                // The seed depends only on the slot, so a slot holds the same image in each run
                // and a test can compare against it.
                juce::Random random (seedBase + bank * programsPerBank + program);
                auto image = randomImage (random);
                const auto name = "SIM " + juce::String (bank).paddedLeft ('0', nameDigits) + "-" +
                                  juce::String (program).paddedLeft ('0', nameDigits);
                const auto codes = ProgramImage::encodeName (name);
                // Written over the random bytes, so that the slot can be told by its name: bank 1,
                // program 2 is called "SIM 01-02".
                std::copy (codes.begin(), codes.end(), image.begin() + ProgramImage::nameOffset);
                store[(size_t)(bank * programsPerBank + program)] = image;
            }
        editBuffer = ProgramImage::defaultProgramBytes();
        globals.assign ((size_t)defaultGlobalsSize, 0);
        // Receive channel 1. A 0 here would accept messages on all channels, see
        // handleChannelMessage.
        globals[(size_t)channelGlobal] = 1;
    }

    void start()
    {
        sender = std::thread ([this] { sendLoop(); });
    }

    void stop()
    {
        {
            // quit is set under queueLock so that the sender cannot miss it between testing its
            // wait condition and falling asleep. Items still queued are dropped, not sent.
            std::lock_guard<std::mutex> guard (queueLock);
            quit = true;
        }
        queueSignal.notify_all();
        if (sender.joinable())
            sender.join();
    }

    //==========================================================================
    // Sending.

    void enqueue (Bytes message)
    {
        // The faults are copied under lock and the lock is released before the push. Callers must
        // not hold lock, because the mutex is not recursive; code that already holds it calls
        // makeOutgoing and push itself.
        Faults f;
        {
            std::lock_guard<std::mutex> guard (lock);
            f = faults;
        }
        push (makeOutgoing (std::move (message), 0.0, f));
    }

    // Turns a message into the pieces that go on the bus. It takes the faults as an argument and
    // reads no locked state, so it works with or without lock held.
    Outgoing makeOutgoing (Bytes message, double notBefore, const Faults& f) const
    {
        Outgoing item;
        item.notBefore = notBefore;
        const bool isSysEx = !message.empty() && message.front() == sysExStart;
        if (isSysEx && !f.strayBytes.empty() && isDump (message))
        {
            // The stray bytes go in as a piece of their own between two parts of the dump. The
            // clamp keeps at least one byte on either side: for a 100-byte dump an offset of 0
            // becomes 1 and an offset of 500 becomes 99.
            const auto at = (size_t)juce::jlimit (1, (int)message.size() - 1, f.strayOffset);
            split (Bytes (message.begin(), message.begin() + (std::ptrdiff_t)at), item.pieces);
            item.pieces.push_back (f.strayBytes);
            split (Bytes (message.begin() + (std::ptrdiff_t)at, message.end()), item.pieces);
        }
        else if (isSysEx)
        {
            split (std::move (message), item.pieces);
        }
        else
        {
            // Anything that is not a SysEx goes out whole, whatever sysExPieceSize says.
            item.pieces.push_back (std::move (message));
        }
        return item;
    }

    void push (Outgoing item)
    {
        {
            std::lock_guard<std::mutex> guard (queueLock);
            queue.push_back (std::move (item));
        }
        queueSignal.notify_all();
    }

    // True for program and edit buffer dumps. A globals dump is left out, so stray bytes do not go
    // into it.
    static bool isDump (const Bytes& m)
    {
        return m.size() > headerSize &&
               (m[3] == ProgramPacking::programDumpType || m[3] == ProgramPacking::editBufferDumpType);
    }

    // Cuts a SysEx into the pieces a driver would hand over.
    void split (Bytes bytes, std::vector<Bytes>& pieces) const
    {
        // A piece size of 0 turns cutting off. With a size of 16, a 34-byte message gives 16, 16
        // and 2; the last two bytes start with a data byte, so they join the piece before and 16
        // and 18 are sent. With 33 bytes the tail is a lone F7, which has the status bit and stays
        // a piece of its own.
        const auto size = (size_t)options.sysExPieceSize;
        if (size == 0 || bytes.size() <= size)
        {
            pieces.push_back (std::move (bytes));
            return;
        }
        // Cut into a list of its own, so that a short tail can join only a piece of this message
        // and not one that was already in pieces, such as the stray bytes.
        std::vector<Bytes> cut;
        for (size_t at = 0; at < bytes.size(); at += size)
        {
            const auto end = std::min (bytes.size(), at + size);
            Bytes piece (bytes.begin() + (std::ptrdiff_t)at, bytes.begin() + (std::ptrdiff_t)end);
            if (!cut.empty() && piece.size() < shortestDataPiece && piece.front() < statusBit)
                cut.back().insert (cut.back().end(), piece.begin(), piece.end());
            else
                cut.push_back (std::move (piece));
        }
        for (auto& piece : cut)
            pieces.push_back (std::move (piece));
    }

    // Body of the sending thread: takes one item at a time, sends its pieces in order and signals
    // when the item is done. No lock is held while it waits on the clock or calls the bus, so
    // other threads can go on queueing.
    void sendLoop()
    {
        for (;;)
        {
            Outgoing item;
            {
                std::unique_lock<std::mutex> guard (queueLock);
                queueSignal.wait (guard, [this] { return quit || !queue.empty(); });
                if (quit)
                    return;
                item = std::move (queue.front());
                queue.pop_front();
                // Set in the same locked step as the pop. Otherwise waitUntilSent could find the
                // queue empty while this item had yet to go out.
                inFlight = true;
            }
            for (auto& piece : item.pieces)
            {
                if (options.paceAtWireSpeed)
                {
                    // A piece starts when the clock, the end of the piece before and notBefore all
                    // allow it, and is handed over only when its last byte would have crossed. If
                    // the wire is busy until 20 and the clock reads 15, a piece queued now starts
                    // at 20 and arrives at 20 plus its size times wireMsPerByte.
                    const auto begin = std::max ({clock.nowMs(), wireFreeAt, item.notBefore});
                    const auto end = begin + (double)piece.size() * wireMsPerByte;
                    while (clock.nowMs() < end)
                    {
                        if (stopping())
                            return;
                        // May return before end on a real clock, hence the loop around it.
                        clock.waitUntil (end, longestWaitMs);
                    }
                    wireFreeAt = end;
                }
                bus.sendToInput (inputId, juce::MidiMessage (piece.data(), (int)piece.size(), 0.0));
                // Counted after the bus has the piece, and piece by piece, so the count can rise
                // while an item is still in flight.
                sentBytes += (juce::int64)piece.size();
            }
            {
                std::lock_guard<std::mutex> guard (queueLock);
                inFlight = false;
            }
            // Wakes waitUntilSent and waitForRoom, which sleep on the same signal as this thread;
            // that is why notify_all is used, as notify_one might wake the wrong one.
            queueSignal.notify_all();
        }
    }

    bool stopping()
    {
        std::lock_guard<std::mutex> guard (queueLock);
        return quit;
    }

    //==========================================================================
    // Dumps as the simulator answers, faults included.

    Bytes withFaults (Bytes dump, const Faults& f) const
    {
        // Changes the length just before the closing F7, which stays last. A change of 3 adds
        // three zero bytes there; a change of -3 removes the last three bytes of data.
        if (f.dumpLengthChange > 0)
            dump.insert (dump.end() - 1, (size_t)f.dumpLengthChange, (juce::uint8)0);
        else if (f.dumpLengthChange < 0)
        {
            // At most everything between the four header bytes and the F7 is cut, so even a huge
            // negative change leaves a five-byte SysEx.
            const auto cut = std::min ((size_t)-f.dumpLengthChange, dump.size() - headerSize - 1);
            dump.erase (dump.end() - 1 - (std::ptrdiff_t)cut, dump.end() - 1);
        }
        return dump;
    }

    // Needs lock.
    Bytes programDump (int bank, int program) const
    {
        auto dump = toBytes (packProgramDump (store[(size_t)(bank * programsPerBank + program)], bank, program));
        // Bank and program are the two bytes right before the packed data. A fault value of 0 or
        // more replaces the true one, so the dump can claim another slot than its data came from;
        // a negative value leaves it alone.
        if (faults.bankByte >= 0)
            dump[ProgramPacking::programPackedOffset - 2] = (juce::uint8)faults.bankByte;
        if (faults.programByte >= 0)
            dump[ProgramPacking::programPackedOffset - 1] = (juce::uint8)faults.programByte;
        return withFaults (std::move (dump), faults);
    }

    Bytes editBufferDump() const { return withFaults (toBytes (packEditBufferDump (editBuffer)), faults); }

    Bytes globalsDump() const
    {
        // Unlike the other dumps, this one goes out as raw bytes without packing, and neither
        // length nor address faults touch it.
        Bytes dump{sysExStart, ProgramPacking::manufacturer, ProgramPacking::device, globalsDumpType};
        dump.insert (dump.end(), globals.begin(), globals.end());
        dump.push_back (sysExEnd);
        return dump;
    }

    //==========================================================================
    // Receiving: the bytes the plug-in's output sends, in whatever pieces.

    void receive (const juce::uint8* data, int size)
    {
        {
            // Blocks the bus's calling thread while reading is stopped. The wait is on readLock
            // and comes before lock is taken, so getters and send calls still work meanwhile.
            std::unique_lock<std::mutex> guard (readLock);
            readSignal.wait (guard, [this] { return !readingStopped; });
        }
        // A request is logged and its answer put on the wire in one step:
        // whoever sees the one finds the other.
        std::lock_guard<std::mutex> guard (lock);
        const auto arrived = clock.nowMs();
        // Bytes that come in while earlier ones are still crossing queue up behind them: with the
        // wire busy until 12, a piece that arrives at 10 starts at 12 and its first byte has
        // crossed at 12 plus wireMsPerByte.
        const auto wireStart = std::max (inWireFreeAt, arrived);
        if (options.paceAtWireSpeed)
            inWireFreeAt = wireStart + size * wireMsPerByte;
        // Collected during parsing and used after the last byte, so one piece may hold several
        // requests or only part of one. Parser state lives in the members and carries over to the
        // next piece.
        Answers answers;
        for (int i = 0; i < size; ++i)
        {
            byteCrossedAt = options.paceAtWireSpeed ? wireStart + (i + 1) * wireMsPerByte : arrived;
            receiveByte (data[i], answers);
        }
        // Pushed while lock is held, which takes queueLock second, the order this class keeps.
        // enqueue would not do here, because it locks lock again.
        for (auto& a : answers.dumps)
            push (makeOutgoing (std::move (a.first), a.second, faults));
        requestLog.insert (requestLog.end(), answers.requests.begin(), answers.requests.end());
    }

    struct Answers
    {
        std::vector<std::pair<Bytes, double>> dumps;
        std::vector<Request> requests;
    };

    // Needs lock.
    void receiveByte (juce::uint8 byte, Answers& answers)
    {
        // Realtime bytes may fall in the middle of any other message, so they are logged and leave
        // the parser state as it was. A dump with an F8 inside it still comes out complete.
        if (byte >= firstRealtime)
        {
            transportLog.push_back ({byte});
            arrivalLog.push_back ({byte});
            return;
        }
        // A new start drops whatever an unfinished SysEx had collected.
        if (byte == sysExStart)
        {
            inSysEx = true;
            sysEx.assign (1, byte);
            return;
        }
        if (byte == sysExEnd)
        {
            if (inSysEx)
            {
                sysEx.push_back (byte);
                handleSysEx (answers);
            }
            inSysEx = false;
            return;
        }
        if ((byte & statusBit) != 0)
        {
            inSysEx = false; // a status byte ends an unfinished SysEx
            // Only channel statuses, below F0, can run on. A system status sets 0, so the data
            // bytes behind it are dropped unless they belong to a song position.
            runningStatus = byte < sysExStart ? byte : 0;
            channelMessage.assign (1, byte);
            return;
        }
        if (inSysEx)
        {
            sysEx.push_back (byte);
            return;
        }
        if (runningStatus == 0)
        {
            // Song position has two data bytes and no running status: F2 10 02 is logged as one
            // message, and a third data byte would be ignored because channelMessage is empty
            // again.
            if (!channelMessage.empty() && channelMessage[0] == songPositionStatus)
            {
                channelMessage.push_back (byte);
                if (channelMessage.size() == songPositionSize)
                {
                    transportLog.push_back (channelMessage);
                    arrivalLog.push_back (channelMessage);
                    channelMessage.clear();
                }
            }
            return;
        }
        // Running status: the next message came without its status byte, so the last one is put in
        // front. 90 3C 40 3E 40 gives the notes 90 3C 40 and 90 3E 40.
        if (channelMessage.empty())
            channelMessage.assign (1, runningStatus);
        channelMessage.push_back (byte);
        if ((int)channelMessage.size() == 1 + dataBytesOf (runningStatus))
        {
            handleChannelMessage (channelMessage);
            channelMessage.clear();
        }
    }

    // Needs lock.
    void handleSysEx (Answers& answers)
    {
        // Works on the complete message, F0 and F7 included. Anything shorter than the header plus
        // F7, or with another manufacturer or device byte, is ignored and not logged.
        const auto& m = sysEx;
        if (m.size() < headerSize + 1 || m[1] != ProgramPacking::manufacturer || m[2] != ProgramPacking::device)
            return;
        const int type = m[3];
        // receive has already moved this to the end of the whole piece, so a paced answer cannot
        // start before the request has fully crossed. Without pacing it stays 0.
        const auto answerAt = inWireFreeAt;

        if (type == programRequestType && m.size() >= programRequestSize)
        {
            const int bank = m[4], program = m[5];
            answers.requests.push_back ({type, bank, program});
            // The request is logged before this test, so a test can see requests that the faults
            // leave unanswered or that name a slot outside the store.
            if (faults.answerRequests && bank < numBanks && program < programsPerBank)
                answers.dumps.emplace_back (programDump (bank, program), answerAt);
        }
        else if (type == editBufferRequestType)
        {
            answers.requests.push_back ({type, -1, -1});
            if (faults.answerRequests)
                answers.dumps.emplace_back (editBufferDump(), answerAt);
        }
        else if (type == globalsRequestType)
        {
            answers.requests.push_back ({type, -1, -1});
            if (faults.answerRequests)
                answers.dumps.emplace_back (globalsDump(), answerAt);
        }
        else if (type == ProgramPacking::programDumpType)
        {
            // The reference points into dumpLog and holds only until the next entry is added, so
            // it is filled in at once.
            auto& logged = logDump (type);
            logged.bank = m[4];
            logged.program = m.size() > 5 ? m[5] : -1;
            const int bank = logged.bank, program = logged.program;
            // A dump that is too short or names a slot outside the store stays in the log but
            // changes no memory.
            if ((int)m.size() >= ProgramPacking::programDumpSize && bank < numBanks && program >= 0 &&
                program < programsPerBank)
            {
                unpackInto (m.data() + ProgramPacking::programPackedOffset,
                            store[(size_t)(bank * programsPerBank + program)]);
                logged.stored = true;
            }
        }
        else if (type == ProgramPacking::editBufferDumpType)
        {
            auto& logged = logDump (type);
            if ((int)m.size() >= ProgramPacking::editBufferDumpSize)
            {
                unpackInto (m.data() + ProgramPacking::editBufferPackedOffset, editBuffer);
                logged.stored = true;
            }
        }
    }

    // Needs lock.
    ReceivedDump& logDump (int type)
    {
        ReceivedDump d;
        d.type = type;
        d.message = sysEx;
        // The byte being handled here is the closing F7, so this is the time the dump had crossed
        // completely.
        d.completedMs = byteCrossedAt;
        dumpLog.push_back (std::move (d));
        return dumpLog.back();
    }

    static void unpackInto (const juce::uint8* packed, ByteArray& image)
    {
        // unpack writes through a raw pointer, so the image must have its full size first.
        image.resize (ProgramImage::size);
        ProgramPacking::unpack (packed, ProgramPacking::packedSize, image.getRawDataPointer());
    }

    // Needs lock.
    void handleChannelMessage (const Bytes& m)
    {
        const int channel = (m[0] & channelMask) + 1;
        // 0 receives on all channels, any other value only on that one of 1-16. Messages on other
        // channels are left out of the logs as well.
        const int receiveChannel = globals[(size_t)channelGlobal];
        if (receiveChannel != 0 && receiveChannel != channel)
            return;
        channelLog.push_back (m);
        arrivalLog.push_back (m);

        switch (m[0] & statusMask)
        {
        case noteOn:
        case noteOff:
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it. sounding is a
            // set, so a note struck twice is ended by one note-off.
            if ((m[0] & statusMask) == noteOn && m[2] > 0)
                sounding.insert ({channel, m[1]});
            else
                sounding.erase ({channel, m[1]});
            break;
        case controller:
            if (m[1] == allSoundOff || m[1] == allNotesOff)
                endChannel (channel);
            handleController (m[1], m[2]);
            break;
        case programChange:
            // pendingBank keeps its value after use, so later program changes load from the same
            // bank until a new bank select. A bank or program outside the store leaves the edit
            // buffer as it is.
            if (pendingBank < numBanks && m[1] < programsPerBank)
                editBuffer = store[(size_t)(pendingBank * programsPerBank + m[1])];
            break;
        default:
            break;
        }
    }

    // Needs lock.
    void endChannel (int channel)
    {
        // Erasing from a set invalidates the erased iterator, so the loop goes on from the one
        // that erase returns.
        for (auto it = sounding.begin(); it != sounding.end();)
            it = it->first == channel ? sounding.erase (it) : std::next (it);
    }

    // Needs lock.
    void handleController (int number, int value)
    {
        switch (number)
        {
        case nrpnMsb:
            numberMsb = value;
            break;
        case nrpnLsb:
            numberLsb = value;
            break;
        case dataEntryMsb:
            valueMsb = value;
            break;
        case dataEntryLsb:
            // The low data byte completes an NRPN, so it has to come last; nothing happens until
            // both number halves have been seen. 99=1, 98=72, 6=2, 38=44 applies number 200 with
            // value 300. The halves are kept, so further data entry goes to the same number.
            if (numberMsb >= 0 && numberLsb >= 0)
                applyNrpn (numberMsb * sevenBitRange + numberLsb, valueMsb * sevenBitRange + value);
            break;
        case volumeController:
            volume = value;
            break;
        case bankSelect:
            pendingBank = value;
            break;
        default:
            break;
        }
    }

    // Needs lock.
    void applyNrpn (int number, int value)
    {
        // Logged before the number is looked at, so numbers that change nothing show up too.
        nrpnApplied.emplace_back (number, value);
        if (number == ParameterModel::sequencerPlayNrpn)
            sequencerPlaying = value != 0;
        else if (number == ParameterModel::sequencerRecNrpn)
            sequencerRecording = value != 0;
        else if (number >= firstGlobalNrpn && number <= lastGlobalNrpn)
        {
            // Numbers without a place in the globals give -1, and setGlobals may have made the
            // block shorter than the table expects, so both ends are checked.
            const int index = globalIndexOfNrpn (number);
            if (index >= 0 && index < (int)globals.size())
                globals[(size_t)index] = (juce::uint8)value;
        }
        else if (number >= 0 && number < ParameterModel::numNrpnNumbers)
        {
            // The table is indexed by NRPN number and gives a parameter id; an id outside the
            // program image is skipped. Only the edit buffer changes, not the stored program it
            // was loaded from.
            const int id = parameterOfNrpn[(size_t)number];
            if (id >= 0 && id < ProgramImage::size)
                ProgramImage::storeValue (editBuffer.getRawDataPointer(), id, value);
        }
    }

    //==========================================================================
    VirtualMidiBus& bus;
    const Options options;
    RealSimClock realClock;
    SimClock& clock;
    juce::String inputId, outputId;
    ParameterModel::NrpnOfParameter nrpnOfParameter{};
    ParameterModel::ParameterOfNrpn parameterOfNrpn{};

    mutable std::mutex lock; // everything below up to the queue; taken before queueLock, never after
    std::vector<ByteArray> store;
    ByteArray editBuffer;
    Bytes globals;
    Faults faults;
    int volume = 0, pendingBank = 0;
    bool sequencerPlaying = false, sequencerRecording = false;
    int numberMsb = -1, numberLsb = -1, valueMsb = 0;
    bool inSysEx = false;
    Bytes sysEx, channelMessage;
    juce::uint8 runningStatus = 0;
    // Clock time at which the wire towards the simulator is free again. wireFreeAt is its
    // counterpart for the other direction; the two do not hold each other up.
    double inWireFreeAt = 0.0;
    double byteCrossedAt = 0.0; // the byte being received: when it had crossed the wire
    std::vector<Request> requestLog;
    std::vector<ReceivedDump> dumpLog;
    std::vector<std::pair<int, int>> nrpnApplied;
    std::vector<Bytes> channelLog;
    std::vector<Bytes> transportLog;
    std::vector<Bytes> arrivalLog; // channel and transport messages
    std::set<std::pair<int, int>> sounding;

    // What stopReading holds up, apart from the rest.
    std::mutex readLock;
    std::condition_variable readSignal;
    bool readingStopped = false;

    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<Outgoing> queue;
    bool inFlight = false;
    bool quit = false;

    // The sending thread's own.
    double wireFreeAt = 0.0;
    // Atomic because other threads read it without a lock while the sender counts.
    std::atomic<juce::int64> sentBytes{0};
    std::thread sender;
};

//==============================================================================
SynthSimulator::SynthSimulator (VirtualMidiBus& b) : SynthSimulator (b, Options{}) {}

SynthSimulator::SynthSimulator (VirtualMidiBus& b, Options options)
    : impl (std::make_shared<Impl> (b, options)), bus (b)
{
    impl->inputId = bus.addInputDevice (inputName);
    // The bus may still be calling the receiver while this object goes; the
    // receiver keeps the state alive.
    std::weak_ptr<Impl> weak = impl;
    impl->outputId = bus.addOutputDevice (outputName,
                                          [weak] (const juce::uint8* data, int size)
                                          {
                                              if (auto state = weak.lock())
                                                  state->receive (data, size);
                                          });
    // Started last: the sending thread reads inputId without a lock, so it must be set before. A
    // request that arrives earlier just waits in the queue.
    impl->start();
}

SynthSimulator::~SynthSimulator()
{
    // Reading has to resume first, or a bus thread blocked in receive would stay there. stop()
    // then joins the sender, which still uses the bus and inputId, before the devices are removed.
    resumeReading();
    impl->stop();
    bus.removeDevice (impl->outputId);
    bus.removeDevice (impl->inputId);
}

juce::String SynthSimulator::inputIdentifier() const
{
    return impl->inputId;
}
juce::String SynthSimulator::outputIdentifier() const
{
    return impl->outputId;
}

ByteArray SynthSimulator::getProgram (int bank, int program) const
{
    // Programs lie bank after bank in one vector; at() throws std::out_of_range for an index
    // beyond it.
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->store.at ((size_t)(bank * programsPerBank + program));
}

void SynthSimulator::setProgram (int bank, int program, const ByteArray& image)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->store.at ((size_t)(bank * programsPerBank + program)) = image;
}

ByteArray SynthSimulator::getEditBuffer() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->editBuffer;
}

void SynthSimulator::setEditBuffer (const ByteArray& image)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->editBuffer = image;
}

SynthSimulator::Bytes SynthSimulator::getGlobals() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->globals;
}

void SynthSimulator::setGlobals (const Bytes& block)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->globals = block;
    // handleChannelMessage reads the receive channel without a range check, so the block must
    // reach at least that far. An empty block becomes zeros, which means all channels.
    if (impl->globals.size() <= (size_t)channelGlobal)
        impl->globals.resize ((size_t)channelGlobal + 1, 0);
}

void SynthSimulator::setGlobal (int index, juce::uint8 value)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    // An index outside the current block is ignored; the block does not grow.
    if (index >= 0 && (size_t)index < impl->globals.size())
        impl->globals[(size_t)index] = value;
}

int SynthSimulator::getVolume() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->volume;
}

bool SynthSimulator::isSequencerPlaying() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->sequencerPlaying;
}

bool SynthSimulator::isSequencerRecording() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->sequencerRecording;
}

ByteArray SynthSimulator::randomImage (juce::Random& random)
{
    ByteArray image;
    image.resize (ProgramImage::size);
    for (auto& byte : image)
        byte = (juce::uint8)random.nextInt (256);
    return image;
}

//==============================================================================
void SynthSimulator::sendNoteOn (int channel, int note, int velocity)
{
    impl->enqueue (
        {statusFor (noteOn, channel), (juce::uint8) (note & sevenBits), (juce::uint8) (velocity & sevenBits)});
}

void SynthSimulator::sendNoteOff (int channel, int note)
{
    impl->enqueue ({statusFor (noteOff, channel), (juce::uint8) (note & sevenBits), 0});
}

void SynthSimulator::sendController (int channel, int number, int value)
{
    impl->enqueue (controllerMessage (channel, number, value));
}

void SynthSimulator::sendNrpn (int channel, int number, int value)
{
    // The four controllers leave as one item: a synthesizer puts nothing of
    // its own between them, whichever of our threads turns its knobs.
    Impl::Outgoing item;
    // High seven bits first, then low: value 300 goes out as 2 and 44. Pushed without enqueue,
    // which would make four separate items of them.
    item.pieces = {controllerMessage (channel, nrpnMsb, number / sevenBitRange),
                   controllerMessage (channel, nrpnLsb, number % sevenBitRange),
                   controllerMessage (channel, dataEntryMsb, value / sevenBitRange),
                   controllerMessage (channel, dataEntryLsb, value % sevenBitRange)};
    impl->push (std::move (item));
}

void SynthSimulator::sendPitchBend (int channel, int value)
{
    // Low seven bits first: the centre, 8192, goes out as 0 and 64.
    impl->enqueue ({statusFor (pitchBend, channel), (juce::uint8) (value & sevenBits),
                    (juce::uint8) ((value / sevenBitRange) & sevenBits)});
}

void SynthSimulator::sendProgramChange (int channel, int program)
{
    impl->enqueue ({statusFor (programChange, channel), (juce::uint8) (program & sevenBits)});
}

void SynthSimulator::sendProgramDump (int bank, int program)
{
    // Unlike getProgram, a bank or program out of range is ignored here and nothing is sent.
    if (bank < 0 || bank >= numBanks || program < 0 || program >= programsPerBank)
        return;
    Bytes dump;
    {
        // The dump is built under lock, as programDump requires, and queued after the lock is
        // released, because enqueue takes it again.
        std::lock_guard<std::mutex> guard (impl->lock);
        dump = impl->programDump (bank, program);
    }
    impl->enqueue (std::move (dump));
}

void SynthSimulator::sendEditBufferDump()
{
    Bytes dump;
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        dump = impl->editBufferDump();
    }
    impl->enqueue (std::move (dump));
}

void SynthSimulator::sendGlobalsDump()
{
    Bytes dump;
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        dump = impl->globalsDump();
    }
    impl->enqueue (std::move (dump));
}

void SynthSimulator::sendRaw (const Bytes& bytes)
{
    if (bytes.empty())
        return;
    // Goes out as one piece exactly as given: it is not cut to sysExPieceSize and gets no stray
    // bytes.
    Impl::Outgoing item;
    item.pieces.push_back (bytes);
    impl->push (std::move (item));
}

void SynthSimulator::sendUnterminatedSysEx (int dataBytes, int pieceSize)
{
    sendRaw ({sysExStart, ProgramPacking::manufacturer, ProgramPacking::device, globalsDumpType});
    // At least 1, or the loop below would not move on. Ten data bytes in pieces of 4 follow the
    // header as 4, 4 and 2, and no F7 is sent.
    const int size = juce::jmax (1, pieceSize);
    for (int sent = 0; sent < dataBytes; sent += size)
        sendRaw (Bytes ((size_t)juce::jmin (size, dataBytes - sent), (juce::uint8)0));
}

bool SynthSimulator::waitUntilSent (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (impl->queueLock);
    // True once the queue is empty and the last item has been handed to the bus, which may still
    // have to deliver it. A timeout of 0 only asks for the current state.
    return impl->queueSignal.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                       [this] { return impl->queue.empty() && !impl->inFlight; });
}

void SynthSimulator::waitForRoom (size_t maxWaiting)
{
    std::unique_lock<std::mutex> guard (impl->queueLock);
    // Counts waiting items, not the one in flight. quit ends the wait too, so a thread that feeds
    // the queue is not left hanging when the simulator stops.
    impl->queueSignal.wait (guard, [&] { return impl->quit || impl->queue.size() <= maxWaiting; });
}

bool SynthSimulator::waitForRoom (size_t maxWaiting, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (impl->queueLock);
    return impl->queueSignal.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                       [&] { return impl->quit || impl->queue.size() <= maxWaiting; });
}

//==============================================================================
void SynthSimulator::stopReading()
{
    std::lock_guard<std::mutex> guard (impl->readLock);
    // Holds up pieces that arrive from now on; one that is already past the check in receive is
    // still handled.
    impl->readingStopped = true;
}

void SynthSimulator::resumeReading()
{
    {
        std::lock_guard<std::mutex> guard (impl->readLock);
        impl->readingStopped = false;
    }
    impl->readSignal.notify_all();
}

//==============================================================================
void SynthSimulator::setFaults (const Faults& f)
{
    std::lock_guard<std::mutex> guard (impl->lock);
    // Faults are applied when a message is built, so items already in the queue keep the shape
    // they have.
    impl->faults = f;
}

SynthSimulator::Faults SynthSimulator::getFaults() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->faults;
}

std::vector<SynthSimulator::Request> SynthSimulator::requests() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->requestLog;
}

size_t SynthSimulator::requestCount() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->requestLog.size();
}

std::vector<std::pair<int, int>> SynthSimulator::nrpnLog() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->nrpnApplied;
}

std::vector<SynthSimulator::Bytes> SynthSimulator::channelMessages() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->channelLog;
}

std::vector<std::pair<int, int>> SynthSimulator::soundingNotes() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    // Sorted by channel and then note, as the set keeps them, not in the order they were struck.
    return {impl->sounding.begin(), impl->sounding.end()};
}

std::vector<SynthSimulator::Bytes> SynthSimulator::transportMessages() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->transportLog;
}

std::vector<SynthSimulator::Bytes> SynthSimulator::receivedInOrder() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->arrivalLog;
}

std::vector<SynthSimulator::ReceivedDump> SynthSimulator::receivedDumps() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->dumpLog;
}

size_t SynthSimulator::receivedDumpCount() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->dumpLog.size();
}

void SynthSimulator::clearLogs()
{
    std::lock_guard<std::mutex> guard (impl->lock);
    impl->requestLog.clear();
    impl->nrpnApplied.clear();
    impl->channelLog.clear();
    impl->dumpLog.clear();
}

int SynthSimulator::globalIndexOfNrpn (int number)
{
    // Indexed by number - firstGlobalNrpn.
    static constexpr int indexOf[lastGlobalNrpn - firstGlobalNrpn + 1] = {1,  0,  2,  3,  4,  5,  6,  7,  8,  9, -1,
                                                                          10, -1, 12, -1, 11, 13, 14, 15, 16, 17};
    if (number < firstGlobalNrpn || number > lastGlobalNrpn)
        return -1;
    // The stored order differs from the number order: offset 0 maps to index 1 and offset 1 to
    // index 0, while offset 13 gives 12 and offset 15 gives 11. Offsets 10, 12 and 14 have no
    // place in the block and give -1.
    return indexOf[number - firstGlobalNrpn];
}

juce::int64 SynthSimulator::bytesSent() const
{
    return impl->sentBytes.load();
}

double SynthSimulator::wireTimeMs() const
{
    // Time the bytes sent so far take on the wire, without the gaps between messages and whether
    // or not pacing is on.
    return (double)bytesSent() * wireMsPerByte;
}
} // namespace vorlix::test
