// The SysEx conversation end to end: the link on the in-process ports, the
// simulated synthesizer at the other end.
#include "SynthLinkTestSupport.h"
#include "core/BankDataFile.h"
#include "core/ProgramPacking.h"

#include <gtest/gtest.h>

namespace synth_link_sys_ex_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::SimulatorLink;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Codes = std::vector<int>;
using Request = SynthSimulator::Request;

// Base of the progress codes: bank * 256 + program is added to it, so bank 4, program 3 is
// reported as progress + 0x403.
constexpr int progress = LinkEvent::BulkReceiveProgress;

// Copies the block while holding the store lock and returns the copy, so callers compare bytes
// without keeping the link away from its store.
Bytes globalsOf (MidiCntrState& link)
{
    const auto store = link.lockStore();
    const auto* g = static_cast<const juce::uint8*> (store->globals.getData());
    return Bytes (g, g + store->globals.getSize());
}

// Puts the link into a bank receive starting at program 0 of the bank. Only the first program is
// requested here; the link asks for each following one itself when an answer has arrived.
void startBankReceive (MidiCntrState& link, int mode, int bank)
{
    link.setTransferRunning (true);
    link.setTransferMode (mode);
    link.setTransferBank (bank);
    link.setTransferProgram (0);
    link.setBulkReceive (true);
    // The request goes last: its answer is handled according to the mode, bank and flags, so those
    // must already be in place when it arrives.
    link.sendRequest (MidiCntrState::programDumpRequest, bank, 0);
}

TEST (SynthLink, AGlobalsRequestGoesOffLineUntilTheAnswer)
{
    SimulatorLink s;
    s.sim.setGlobals ({4, 5, 1, 7, 8, 9});
    s.link->requestGlobals();
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::LinkOffline, LinkEvent::LinkOnline}));
    // Request 14 carries neither a bank nor a program byte, which the simulator records as -1 for
    // both.
    EXPECT_EQ (s.sim.requests(), (std::vector<Request>{{14, -1, -1}}));

    Bytes expected (100, 0);
    // The six bytes land at the start of the 100-byte block and the rest stays zero. The temporary
    // vector lives until the end of the full expression, so its iterator is valid throughout the
    // copy.
    std::copy_n (Bytes{4, 5, 1, 7, 8, 9}.begin(), 6, expected.begin());
    EXPECT_EQ (globalsOf (*s.link), expected);
    EXPECT_EQ (s.link->synthChannel().load(), 1);
}

// Each case runs on a fresh link and checks three results together: the live channel, the channel
// byte in the stored settings, and whether ChannelChanged is raised between going off line and
// coming back.
TEST (SynthLink, TheSynthChannelFollowsTheGlobalBlock)
{
    struct Case
    {
        int byte;
        int channel;
        // True only where the channel ends up different from the starting one. Byte 1 with a start
        // of 1 is accepted but raises no event, while byte 200 reads as -56 and moves channel 9 to
        // channel 1.
        bool changed;
    };
    // Byte 2 read signed: anything negative means channel 1; 0 (every
    // channel) and 17 and up leave the channel chosen here.
    const Case cases[] = {{5, 5, true},   {16, 16, true}, {0, 9, false}, {1, 1, false},
                          {17, 1, false}, {20, 1, false}, {200, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.byte);
        SimulatorLink s;
        // Channel 9 where channel 1 would be a change.
        const int start = c.byte == 0 || c.byte == 200 ? 9 : 1;
        s.link->setSynthChannel (start);
        // The settings copy starts out equal to the live channel, so the check at the end shows
        // that both moved, or both stayed. The lock is a temporary and is released when this
        // statement ends.
        s.link->lockStore()->settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8)start);
        s.sim.setGlobal (SynthSimulator::channelGlobal, (juce::uint8)c.byte);
        s.link->requestGlobals();
        ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
        const Codes expected = c.changed
                                   ? Codes{LinkEvent::LinkOffline, LinkEvent::ChannelChanged, LinkEvent::LinkOnline}
                                   : Codes{LinkEvent::LinkOffline, LinkEvent::LinkOnline};
        EXPECT_EQ (s.events->take(), expected);
        EXPECT_EQ (s.link->synthChannel().load(), c.channel);
        EXPECT_EQ (s.link->lockStore()->settings.getSettingsByte (SettingsBlock::midiChannel), c.channel);
    }
}

// Sends 300 bytes without a request and expects only the first 100 to be kept. The values run from
// 1 to 100, so each is below 0x80 and may stand inside a SysEx.
TEST (SynthLink, ALongGlobalsDumpFillsTheBlockAndNoMore)
{
    SimulatorLink s;
    Bytes block (300);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (juce::uint8) (i % 100 + 1);
    // This is the channel byte, where the pattern would put 3. As the pattern repeats every 100
    // bytes, this is also the one place where a write wrapping round the block would show: byte
    // 102 would put the 3 back.
    block[2] = 1;
    s.sim.setGlobals (block);
    s.sim.sendGlobalsDump();
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
    EXPECT_EQ (globalsOf (*s.link), Bytes (block.begin(), block.begin() + 100));

    // A dump with no payload changes no byte, and still counts as an answer.
    s.events->take();
    // Header and dump code 0x0f followed directly by the end byte. The events were emptied just
    // before, so the wait below is met by this answer and not by the earlier one.
    s.sim.sendRaw ({0xf0, 0x01, 0x35, 0x0f, 0xf7});
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
    EXPECT_EQ (globalsOf (*s.link), Bytes (block.begin(), block.begin() + 100));
}

TEST (SynthLink, AnEditBufferDumpReplacesOnlyTheEditBuffer)
{
    SimulatorLink s;
    juce::Random random (11);
    const auto image = SynthSimulator::randomImage (random);
    s.sim.setEditBuffer (image);
    // A fresh link stands at bank 0, program 0. Other numbers are chosen so that a reset of the
    // current program by the edit-buffer dump would be noticed.
    s.link->setCurrentBank (5);
    s.link->setCurrentProgram (6);
    const auto bank5 = s.slot (5, 6);

    s.link->requestEditBuffer();
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::EditBufferReplaced));
    // The awaited event alone would not show a surplus one behind it. The fence lets whatever is
    // still under way arrive before the whole list is compared.
    s.fence();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::EditBufferReplaced}));
    EXPECT_EQ (s.editBuffer(), image);
    EXPECT_EQ (s.link->currentBank().load(), 5);
    EXPECT_EQ (s.link->currentProgram().load(), 6);
    EXPECT_EQ (s.slot (5, 6), bank5);
    EXPECT_EQ (s.sim.requests(), (std::vector<Request>{{6, -1, -1}}));
}

// An asked-for program dump outside a bank receive does three things: it fills the slot, copies
// the image to the edit buffer and makes bank and program current. The next slot is compared as
// well, to catch a write past the end of the image.
TEST (SynthLink, AProgramDumpStoresTheSlotAndMakesItCurrent)
{
    SimulatorLink s;
    const auto image = s.sim.getProgram (3, 7);
    const auto neighbour = s.slot (3, 8);
    s.link->sendRequest (MidiCntrState::programDumpRequest, 3, 7);
    // EditBufferReplaced comes after ProgramStored, so waiting for it covers both events.
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::EditBufferReplaced));
    s.fence();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::ProgramStored, LinkEvent::EditBufferReplaced}));
    EXPECT_EQ (s.slot (3, 7), image);
    EXPECT_EQ (s.slot (3, 8), neighbour);
    EXPECT_EQ (s.editBuffer(), image);
    EXPECT_EQ (s.link->currentBank().load(), 3);
    EXPECT_EQ (s.link->currentProgram().load(), 7);
    EXPECT_EQ (s.sim.requests(), (std::vector<Request>{{5, 3, 7}}));
}

// Follows one receive from the first request to BulkReceiveDone. Each of the 16 answers gives a
// progress code and, except for the last, leads to the next request.
TEST (SynthLink, ABankReceiveWalksOneBank)
{
    SimulatorLink s;
    const auto editBuffer = s.editBuffer();
    startBankReceive (*s.link, MidiCntrState::receiveOneBank, 4);
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::BulkReceiveDone));
    s.fence();

    Codes expected;
    for (int p = 0; p < 16; ++p)
        expected.push_back (progress + 0x400 + p);
    // ProgramStored comes once for the whole receive, not once per program as with single dumps.
    expected.push_back (LinkEvent::ProgramStored);
    expected.push_back (LinkEvent::BulkReceiveDone);
    EXPECT_EQ (s.events->take(), expected);

    std::vector<Request> requests;
    for (int p = 0; p < 16; ++p)
        requests.push_back ({5, 4, p});
    EXPECT_EQ (s.sim.requests(), requests);

    for (int p = 0; p < 16; ++p)
        EXPECT_EQ (s.slot (4, p), s.sim.getProgram (4, p)) << p;
    // The bank after the requested one still differs from the simulator's. This shows that the
    // walk ended at program 15 of bank 4, and that the two stores do not simply start out equal.
    EXPECT_NE (s.slot (5, 0), s.sim.getProgram (5, 0));
    // Only slots change: the edit buffer, the current program and the
    // transfer flags (the editor clears them) stay.
    EXPECT_EQ (s.editBuffer(), editBuffer);
    EXPECT_EQ (s.link->currentBank().load(), 0);
    EXPECT_EQ (s.link->currentProgram().load(), 0);
    EXPECT_TRUE (s.link->transferRunning().load());
    EXPECT_TRUE (s.link->bulkReceive().load());
}

// Goes through 32 banks of 16 programs, 512 requests in all, in rising order. After program 15 the
// walk carries over to program 0 of the next bank, and it ends after bank 31.
TEST (SynthLink, ABankReceiveOfAllBanksMirrorsTheWholeStore)
{
    SimulatorLink s;
    startBankReceive (*s.link, MidiCntrState::receiveAllBanks, 0);
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::BulkReceiveDone, 4 * linkTimeoutMs));
    s.fence();

    const auto codes = s.events->take();
    // An assertion rather than an expectation, because the code below indexes up to 513.
    ASSERT_EQ (codes.size(), 512u + 2u);
    for (int b = 0; b < 32; ++b)
        for (int p = 0; p < 16; ++p)
            ASSERT_EQ (codes[(size_t)(b * 16 + p)], progress + b * 256 + p);
    EXPECT_EQ (codes[512], LinkEvent::ProgramStored);
    EXPECT_EQ (codes[513], LinkEvent::BulkReceiveDone);
    EXPECT_EQ (s.sim.requestCount(), 512u);
    EXPECT_EQ (s.link->transferBank().load(), 31);
    EXPECT_EQ (s.link->transferProgram().load(), 15); // the last program asked for

    const auto store = s.link->lockStore();
    for (int b = 0; b < 32; ++b)
    {
        // A bank holder keeps its 16 program images end to end in program order, so the expected
        // bank is built by appending them.
        ByteArray bank;
        for (int p = 0; p < 16; ++p)
            bank.addArray (s.sim.getProgram (b, p));
        EXPECT_EQ (store->bankHolders[b]->data, bank) << b;
    }
}

// The next request is triggered by an answer, so with a silent synthesizer the receive stays at
// its first request: no progress code, no completion event and no change to the slot.
TEST (SynthLink, ABankReceiveStopsWhereAnAnswerIsLost)
{
    SimulatorLink s;
    SynthSimulator::Faults silent;
    silent.answerRequests = false;
    s.sim.setFaults (silent);
    const auto before = s.slot (2, 0);
    startBankReceive (*s.link, MidiCntrState::receiveOneBank, 2);
    ASSERT_TRUE (s.waitForRequests (1));
    s.fence();
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_EQ (s.slot (2, 0), before);
    EXPECT_EQ (s.sim.requestCount(), 1u);
}

// A complete program dump is 4695 bytes. One byte less is dropped whole, while 4695, 4696 and 4735
// bytes are accepted and the surplus does not reach the image.
TEST (SynthLink, DumpLengthsDecideWhatIsStored)
{
    struct Case
    {
        int change;
        bool stored;
    };
    for (const auto c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{40, true}})
    {
        SCOPED_TRACE (c.change);
        SimulatorLink s;
        SynthSimulator::Faults faults;
        faults.dumpLengthChange = c.change;
        s.sim.setFaults (faults);
        const auto slot = s.slot (9, 2);
        const auto editBuffer = s.editBuffer();

        s.link->sendRequest (MidiCntrState::programDumpRequest, 9, 2);
        ASSERT_TRUE (s.waitForRequests (1));
        s.fence();
        if (c.stored)
        {
            EXPECT_EQ (s.events->take(), (Codes{LinkEvent::ProgramStored, LinkEvent::EditBufferReplaced}));
            EXPECT_EQ (s.slot (9, 2), s.sim.getProgram (9, 2));
            EXPECT_EQ (s.link->currentBank().load(), 9);
        }
        else
        {
            EXPECT_TRUE (s.events->take().empty());
            EXPECT_EQ (s.slot (9, 2), slot);
            EXPECT_EQ (s.editBuffer(), editBuffer);
            EXPECT_EQ (s.link->currentBank().load(), 0);
        }

        // The edit-buffer dump by the same rule, 4693 bytes and up.
        s.link->requestEditBuffer();
        // The count includes the program request above, so the edit-buffer request is the second.
        ASSERT_TRUE (s.waitForRequests (2));
        s.fence();
        EXPECT_EQ (s.events->take(), c.stored ? Codes{LinkEvent::EditBufferReplaced} : Codes{});
        // In the rejected case both dumps were too short, so the edit buffer must still be the one
        // saved at the start of the case.
        EXPECT_EQ (s.editBuffer(), c.stored ? s.sim.getEditBuffer() : editBuffer);
    }
}

// The requests themselves name valid slots, and the simulator puts the wrong number into the
// answer. This shows that the link checks the numbers in the dump and does not rely on what it
// asked for.
TEST (SynthLink, ADumpForABankOrProgramItCannotHoldChangesNothing)
{
    struct Case
    {
        const char* what;
        int bankByte;
        int programByte;
        // -1 here means a single program request, just as -1 in the two byte fields leaves that
        // byte of the dump as it is.
        int mode;
    };
    const Case cases[] = {
        {"bank 32", 32, -1, -1},
        {"bank 127", 127, -1, -1},
        {"program 16", -1, 16, -1},
        {"bank 32 in a bank receive", 32, -1, MidiCntrState::receiveOneBank},
        {"program 16 in a receive of all banks", -1, 16, MidiCntrState::receiveAllBanks},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatorLink s;
        SynthSimulator::Faults faults;
        faults.bankByte = c.bankByte;
        faults.programByte = c.programByte;
        s.sim.setFaults (faults);
        s.link->setCurrentBank (2);
        s.link->setCurrentProgram (3);
        // An image of all banks is kept, not just one slot, because a bad bank or program number
        // could write anywhere in the store. The lock is held only in the inner scope, so the link
        // can use its store while the dump is handled.
        juce::MemoryBlock before;
        {
            const auto store = s.link->lockStore();
            before = BankDataFile::buildBankDataImage (store->bankHolders);
        }
        const auto editBuffer = s.editBuffer();

        if (c.mode >= 0)
            startBankReceive (*s.link, c.mode, 15);
        else
            s.link->sendRequest (MidiCntrState::programDumpRequest, 15, 15);
        ASSERT_TRUE (s.waitForRequests (1));
        s.fence();

        EXPECT_TRUE (s.events->take().empty());
        EXPECT_EQ (s.sim.requestCount(), 1u); // no next request
        EXPECT_EQ (s.link->currentBank().load(), 2);
        EXPECT_EQ (s.link->currentProgram().load(), 3);
        EXPECT_EQ (s.editBuffer(), editBuffer);
        const auto store = s.link->lockStore();
        EXPECT_TRUE (
            BankDataFile::buildBankDataImage (store->bankHolders).matches (before.getData(), before.getSize()));
    }
}

// A message is accepted by its device byte at index 2 and then by its dump code at index 3. The
// messages sent before the first fence fail one of these, and the last one differs only in the
// maker byte, which is not compared.
TEST (SynthLink, MessagesThatAreNotItsDumpsAreDropped)
{
    SimulatorLink s;
    const auto editBuffer = s.editBuffer();
    const auto dump = packEditBufferDump (s.sim.getProgram (0, 1));
    Bytes otherDevice (dump.begin(), dump.end());
    otherDevice[2] = 0x36;
    Bytes otherMaker (dump.begin(), dump.end());
    otherMaker[1] = 0x02; // only the device byte counts

    s.sim.sendRaw (
        {0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x01, 0x35, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0xf7}); // identity reply
    // This reply has 0x35 where the device byte is expected and so gets past that check. It is
    // dropped at the next byte, because 0x06 is a request code and not a dump.
    s.sim.sendRaw ({0xf0, 0x7e, 0x35, 0x06, 0x02, 0x01, 0x35, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0xf7});
    s.sim.sendRaw (otherDevice);
    // The end byte stands where the device byte would be, so there is nothing after the header to
    // read.
    s.sim.sendRaw ({0xf0, 0x01, 0xf7});
    s.sim.sendRaw ({0xf0, 0x01, 0x35, 0x06, 0xf7}); // a request echoed back
    s.fence();
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_EQ (s.editBuffer(), editBuffer);
    EXPECT_EQ (globalsOf (*s.link), Bytes (100, 0));

    // Sent after the empty result has been checked, so its event cannot be mixed up with one from
    // the dropped messages. It also shows that the link still receives after them.
    s.sim.sendRaw (otherMaker);
    s.fence();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::EditBufferReplaced}));
    EXPECT_EQ (s.editBuffer(), s.sim.getProgram (0, 1));
}

TEST (SynthLink, DumpsInDriverPiecesWithStrayRealtimeBytesArriveIntact)
{
    SynthSimulator::Options options;
    options.sysExPieceSize = 512;
    SimulatorLink s (options);
    SynthSimulator::Faults faults;
    faults.strayBytes = {0xf8}; // a clock tick in the middle of the dump
    // Just past 2048, the end of the fourth 512-byte piece, so joining the pieces and removing the
    // stray byte are tested close together.
    faults.strayOffset = 2049;
    s.sim.setFaults (faults);

    s.link->sendRequest (MidiCntrState::programDumpRequest, 20, 1);
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::EditBufferReplaced));
    EXPECT_EQ (s.slot (20, 1), s.sim.getProgram (20, 1));

    // Real-time bytes inside one piece, too.
    auto dump = packProgramDump (s.sim.getProgram (21, 2), 21, 2);
    dump.insert (100, 0xfe);
    dump.insert (3000, 0xf8);
    // Side by side, and just before the end.
    dump.insert (4000, 0xf8);
    dump.insert (4000, 0xfe);
    // Inserting at size - 1 puts the tick directly before the closing F7. The size is read after
    // the earlier insertions, so it already counts them.
    dump.insert (dump.size() - 1, 0xf8);
    s.sim.sendRaw (Bytes (dump.begin(), dump.end()));
    s.fence();
    // Dumps that are too long are accepted, so the event alone would prove little. A real-time
    // byte left inside would shift the data after it, and only comparing the image reveals that.
    EXPECT_EQ (s.slot (21, 2), s.sim.getProgram (21, 2));
    // Unasked: into its slot only; the asked-for program stays current.
    EXPECT_EQ (s.link->currentBank().load(), 20);
}

TEST (SynthLink, AnUnfinishedSysExIsReplacedByTheNextAndCapped)
{
    SimulatorLink s;

    // An F0 that never ends, then a dump: the dump wins.
    s.sim.sendUnterminatedSysEx (1000, 500);
    s.sim.sendProgramDump (6, 6);
    s.fence();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::ProgramStored})); // unasked: its slot only
    EXPECT_EQ (s.slot (6, 6), s.sim.getProgram (6, 6));

    // An F0 that runs on past the cap is thrown away: the F7 that follows
    // completes nothing.
    s.sim.sendUnterminatedSysEx (SynthInput::maxSysExBytes + 1000, 1000);
    s.sim.sendRaw ({0x11, 0x22, 0xf7});
    s.fence();
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_EQ (globalsOf (*s.link), Bytes (100, 0));

    // Below the cap the pieces are kept and completed by a later F7.
    s.sim.sendUnterminatedSysEx (20, 4);
    s.sim.sendRaw ({0x11, 0x22, 0xf7});
    s.fence();
    // LinkOnline shows that the joined message was taken as a globals dump. The 20 unterminated
    // data bytes fill globals 0 to 19, so 0x11, the first byte of the closing piece, lands at
    // index 20.
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::LinkOnline}));
    EXPECT_EQ (globalsOf (*s.link)[20], 0x11);
}

// Sends random images in both directions and compares them byte for byte after packing and
// unpacking. The seed is fixed, so a failing round can be repeated.
TEST (SynthLink, ProgramImagesSurviveTheRoundTrip)
{
    SimulatorLink s;
    juce::Random random (20240611);
    s.link->midiPorts->setSysExBufferOption (1); // dumps back in one piece

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        const int bank = random.nextInt (32), program = random.nextInt (16);
        const auto image = SynthSimulator::randomImage (random);
        s.sim.setProgram (bank, program, image);
        s.link->sendRequest (MidiCntrState::programDumpRequest, bank, program);
        ASSERT_TRUE (s.events->waitForCode (LinkEvent::EditBufferReplaced));
        // Clears this round's events, so the wait in the next round cannot be met by an old
        // EditBufferReplaced.
        s.events->take();
        ASSERT_EQ (s.slot (bank, program), image);

        // Back into another slot of the simulator, and through its edit buffer.
        const int otherBank = (bank + 1) % 32;
        // The packed array is a temporary that lives until the end of this call, and MemoryBlock
        // copies the bytes from it. The length is 4695 here and 4693 below because only the
        // program dump carries a bank and a program byte.
        s.link->midiPorts->sendSysEx (
            juce::MemoryBlock (packProgramDump (s.slot (bank, program), otherBank, program).begin(), 4695));
        s.link->midiPorts->sendSysEx (juce::MemoryBlock (packEditBufferDump (s.editBuffer()).begin(), 4693));
        // The edit-buffer dump is sent second, so once it has arrived the program dump before it
        // has too, and the slot can be compared without another wait.
        ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return s.sim.getEditBuffer() == image; }, linkTimeoutMs));
        EXPECT_EQ (s.sim.getProgram (otherBank, program), image);
    }
}

TEST (SynthLink, NrpnFromTheSynthesizerReachesTheProcessor)
{
    SimulatorLink s;
    vorlix::test::HostQueueDrain drain (*s.link);
    // A reference, so the condition below sees the list grow while the queue is drained.
    const auto& pairs = drain.pairs;

    s.sim.sendNrpn (1, s.link->nrpnOfParameter[27], 1023);
    // Controller 38 replaces only the low seven bits of the value. 1023 is 7 * 128 + 127, so the
    // high part 7 stays and the result is 7 * 128 + 5 = 901, still for parameter 27.
    s.sim.sendController (1, 38, 5); // the short form: same number, new low byte
    s.sim.sendController (1, 7, 90);
    s.sim.sendNrpn (1, 4198, 1);
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return pairs.size() == 4; }, linkTimeoutMs));
    EXPECT_EQ (pairs, (std::vector<std::pair<int, int>>{{27, 1023}, {27, 7 * 128 + 5}, {1004, 90}, {1002, 1}}));
}

TEST (SynthLink, PlayedNotesWheelsAndBendBecomeDisplayCodes)
{
    SimulatorLink s;
    s.sim.sendNoteOn (1, 60, 100);
    s.sim.sendNoteOff (1, 60);
    s.sim.sendController (16, 1, 64);
    // 8192 is the centre of the 14-bit bend range. The display code carries its upper seven bits,
    // 8192 / 128 = 64.
    s.sim.sendPitchBend (2, 8192);
    s.fence();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::NoteOn (1, 60, 100), LinkEvent::NoteOff (1, 60),
                                        LinkEvent::ModWheel (16, 64), LinkEvent::PitchBend (2, 64)}));
}

TEST (SynthLink, RequestsLeaveAsTheirExactBytesAndOnlyWithAnOutput)
{
    VirtualMidiBus bus;
    // The recorder and its mutex are declared before the link, so they are destroyed after it and
    // the callback never reaches a dead object.
    std::mutex lock;
    std::vector<Bytes> sent;
    bus.addOutputDevice ("Recorder",
                         [&] (const juce::uint8* data, int size)
                         {
                             std::lock_guard<std::mutex> guard (lock);
                             sent.emplace_back (data, data + size);
                         });
    // The ports must be chosen before the link is built, since it opens its output while being
    // constructed.
    vorlix::test::choosePorts ("NONE", "Recorder");
    MidiCntrState link (PluginKind::control, bus.createBackend());
    ASSERT_TRUE (link.midiPorts->outputOpen().load());

    link.sendRequest (5, 4, 7);
    link.sendRequest (6, 0, 0);
    link.requestEditBuffer();
    link.sendRequest (14, 0, 0);
    link.requestGlobals();
    // This code produces no message either: the eight calls here lead to only six entries in the
    // expected list.
    link.sendRequest (100, 0, 0);
    link.sendRequest (3, 0, 0);       // no such request: nothing, not a header without its end
    // Both numbers are cut to seven bits: 0x84 becomes 4 and 0x90 becomes 0x10. Program 16 is sent
    // as it is, so this step keeps the bytes legal but does not limit them to existing slots.
    link.sendRequest (5, 0x84, 0x90); // only data bytes inside a SysEx
    const std::vector<Bytes> expected{
        {0xf0, 0x01, 0x35, 0x05, 4, 7, 0xf7}, {0xf0, 0x01, 0x35, 0x06, 0xf7}, {0xf0, 0x01, 0x35, 0x06, 0xf7},
        {0xf0, 0x01, 0x35, 0x0e, 0xf7},       {0xf0, 0x01, 0x35, 0x0e, 0xf7}, {0xf0, 0x01, 0x35, 0x05, 4, 0x10, 0xf7},
    };
    // Everything handed over has left (the output's receiver runs as each leaves).
    ASSERT_TRUE (link.midiPorts->waitUntilSent (linkTimeoutMs));
    // Taken only after the wait, because the callback needs the same mutex and could not record
    // the remaining messages while it is held here.
    std::lock_guard<std::mutex> guard (lock);
    EXPECT_EQ (sent, expected);
}

// Going off line belongs to the globals request itself and does not depend on a message leaving.
// The program request that follows raises no event, so exactly one code is expected.
TEST (SynthLink, RequestsWithoutAnOutputSendNothingButGoOffLine)
{
    VirtualMidiBus bus;
    vorlix::test::choosePorts ("NONE", "NONE");
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    vorlix::test::LinkEvents events (link);
    ASSERT_FALSE (link.midiPorts->outputOpen().load());
    link.requestGlobals();
    link.sendRequest (5, 0, 0);
    EXPECT_EQ (events.take(), (Codes{LinkEvent::LinkOffline}));
}
} // namespace
} // namespace synth_link_sys_ex_tests
