// Bank transfers and edit-buffer sends against the synthesizer simulator,
// with the port layer on a virtual clock: what the synthesizer is asked
// for and what it receives, the progress bar, CANCEL, a missing or lost
// MIDI output, and an editor closed while a transfer runs.
#include "MenuTestSupport.h"
#include "controls/KeyBrd.h"
#include "library/BankNames.h"
#include "library/LibClass.h"
#include "library/LibraryWindowTestSupport.h"
#include "library/Plugin_Bank.h"

namespace main_comp_transfer_tests
{
namespace
{
namespace ui = vorlix::test;
using ui::SynthRig;
using ui::toBytes;
using Bytes = ui::SynthSimulator::Bytes;

constexpr double dumpWireMs = ProgramPacking::programDumpSize * MidiOutScheduler::wireMsPerByte;
constexpr const char* noOutputText = MidiCntrState::DumpSend::noOutputText;

std::vector<ui::SynthSimulator::Request> programRequests (const ui::SynthSimulator& sim)
{
    std::vector<ui::SynthSimulator::Request> out;
    for (const auto& r : sim.requests())
        if (r.type == MidiCntrState::programDumpRequest)
            out.push_back (r);
    return out;
}

bool barIsGone (SynthRig& rig)
{
    return rig.main().progressBar == nullptr;
}

// The synthesizer answers no request (the test sends the dumps it sends),
// and the user's own program is the edit buffer, current as bank/program:
// what dumps nobody asked for must leave alone. Returns that edit buffer.
// Sends the synthesizer's answer to the receive's request and waits, with
// the clock standing, until the receive has taken it: the dump's pacing
// moves the clock across the wire itself, and steps of the clock while a
// slow machine reads the dump would count as the silence that ends a
// receive.
bool answerAndWaitUntilTaken (SynthRig& rig, int bank, int program)
{
    rig.sim.sendProgramDump (bank, program);
    const auto end = juce::Time::getMillisecondCounterHiRes() + ui::eventuallyMs;
    while (!rig.posted->contains (LinkEvent::bulkReceiveProgress (bank, program)))
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        SynthRig::deliverQueuedMessages();
        ui::runMessageLoop (1);
    }
    return true;
}

ByteArray userProgramBeforeDumps (SynthRig& rig, int seed, int bank, int program)
{
    auto faults = rig.sim.getFaults();
    faults.answerRequests = false;
    rig.sim.setFaults (faults);
    auto& link = rig.link();
    link.storeReceivedProgram (false, 0, 0, juce::MemoryBlock (ui::randomProgram (seed).begin(), ProgramImage::size));
    link.setCurrentBank (bank);
    link.setCurrentProgram (program);
    rig.sim.clearLogs();
    return rig.editBuffer();
}

//==============================================================================
TEST (BankReceive, OneBankAsksForEachProgramAndShowsItsProgress)
{
    SynthRig rig;
    auto faults = rig.sim.getFaults();
    faults.answerRequests = false; // the test answers, one dump at a time
    rig.sim.setFaults (faults);
    rig.sim.clearLogs();
    auto& main = rig.main();

    MenuRunner::ScopedScript script (MenuRunner::choose ("Receive Program Bank /User 3"));
    main.showTransferMenu();
    ASSERT_NE (main.progressBar, nullptr);
    // The editor closes the bar itself once the last dump is in.
    juce::Component::SafePointer<ProgBar> bar (main.progressBar.get());
    EXPECT_TRUE (bar->isCurrentlyModal());
    EXPECT_EQ (bar->textLabel->getText(), "-");

    for (int program = 0; program < 16; ++program)
    {
        SCOPED_TRACE (program);
        ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == (size_t)program + 1; }));
        const auto request = programRequests (rig.sim).back();
        EXPECT_EQ (request.bank, 2);
        EXPECT_EQ (request.program, program);
        ASSERT_TRUE (answerAndWaitUntilTaken (rig, 2, program));
        const auto text = "USER 3: " + juce::String (program + 1);
        const auto last = program == 15;
        ASSERT_TRUE (rig.runUntil ([&] { return bar == nullptr ? last : bar->textLabel->getText() == text; }));
        if (bar != nullptr)
        {
            EXPECT_EQ (bar->bar->getWidth(), 25 * program);
        }
    }
    ASSERT_TRUE (rig.runUntil ([&] { return rig.posted->contains (LinkEvent::BulkReceiveDone); }));
    EXPECT_EQ (programRequests (rig.sim).size(), 16u);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ (rig.slot (2, p), rig.sim.getProgram (2, p)) << p;

    // The editor's answer to the end of the receive: the bar goes.
    ASSERT_TRUE (rig.runUntil ([&] { return bar == nullptr; }));
    EXPECT_EQ (main.progressBar, nullptr);
    EXPECT_FALSE (rig.link().transferRunning().load());
    EXPECT_FALSE (rig.link().bulkReceive().load());
    EXPECT_EQ (rig.link().transferMode().load(), MidiCntrState::noTransfer);
    EXPECT_EQ (main.getRoutingId(), 0);
    rig.runFor (100.0);
    EXPECT_EQ (programRequests (rig.sim).size(), 16u);
}

TEST (BankReceive, AllBanksEndAfterBankThirtyTwo)
{
    SynthRig rig;
    rig.sim.clearLogs();
    MenuRunner::ScopedScript script (MenuRunner::choose ("Receive All Banks"));
    rig.main().showTransferMenu();
    ASSERT_TRUE (rig.runUntil ([&] { return rig.posted->contains (LinkEvent::BulkReceiveDone); }));
    rig.main().closeTransferProgress();
    rig.runFor (200.0);

    const auto requests = programRequests (rig.sim);
    ASSERT_EQ (requests.size(), 32u * 16u);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ (requests[i].bank, (int)i / 16) << i;
        EXPECT_EQ (requests[i].program, (int)i % 16) << i;
    }
    for (int b = 0; b < 32; ++b)
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (rig.slot (b, p), rig.sim.getProgram (b, p)) << b << " " << p;
}

TEST (BankReceive, CancelStopsTheRequests)
{
    SynthRig rig;
    auto faults = rig.sim.getFaults();
    faults.answerRequests = false;
    rig.sim.setFaults (faults);
    rig.sim.clearLogs();
    auto& main = rig.main();
    main.startBankTransfer (0, 7);
    for (int program = 0; program < 3; ++program)
    {
        ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == (size_t)program + 1; }));
        ASSERT_TRUE (answerAndWaitUntilTaken (rig, 7, program));
    }
    ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == 4; }));
    main.closeTransferProgress();

    // The answer already on its way goes into its slot only; no further
    // program is asked for, and late progress changes nothing.
    rig.sim.sendProgramDump (7, 3);
    rig.runFor (500.0);
    EXPECT_EQ (programRequests (rig.sim).size(), 4u);
    EXPECT_EQ (rig.slot (7, 3), rig.sim.getProgram (7, 3));
    rig.link().postLinkEvent (LinkEvent::bulkReceiveProgress (7, 9));
    rig.runFor (50.0);
    EXPECT_EQ (main.progressBar, nullptr);
}

// The user's edit buffer and current program survive a receive that ends
// early, while the synthesizer still sends the rest of the bank it was asked
// for: those dumps go into their slots only, and no further bank is asked for.
TEST (BankReceive, AReceiveEndedEarlyNeverTouchesTheEditBufferOrTheCurrentProgram)
{
    struct Case
    {
        const char* what;
        std::function<void (SynthRig&)> end;
    };
    const Case cases[] = {
        {"CANCEL",
         [] (SynthRig& rig)
         {
             auto& cancel = *rig.main().progressBar->cancelButton;
             ui::click (cancel, 5.0f, 5.0f);
         }},
        {"editor closed and reopened",
         [] (SynthRig& rig)
         {
             rig.open.reset();
             rig.clock.step (20.0);
             ui::runMessageLoop (1);
             rig.open = std::make_unique<ui::OpenEditor> (*rig.processor);
             rig.open->settle();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        auto& link = rig.link();
        const auto editBuffer = userProgramBeforeDumps (rig, 71, 3, 4);

        {
            MenuRunner::ScopedScript script (MenuRunner::choose ("Receive All Banks"));
            rig.main().showTransferMenu();
        }
        for (int program = 0; program < 3; ++program)
        {
            ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == (size_t)program + 1; }));
            ASSERT_TRUE (answerAndWaitUntilTaken (rig, 0, program));
        }
        ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == 4; }));
        c.end (rig);
        EXPECT_EQ (rig.main().progressBar, nullptr);

        for (int program = 3; program < 16; ++program)
            rig.sim.sendProgramDump (0, program);
        rig.sim.sendProgramDump (1, 0);
        rig.runFor (3000.0);

        EXPECT_EQ (rig.editBuffer(), editBuffer);
        EXPECT_EQ (link.currentBank().load(), 3);
        EXPECT_EQ (link.currentProgram().load(), 4);
        EXPECT_EQ (programRequests (rig.sim).size(), 4u);
        for (int program = 0; program < 16; ++program)
            EXPECT_EQ (rig.slot (0, program), rig.sim.getProgram (0, program)) << program;
        EXPECT_FALSE (link.transferRunning().load());
        EXPECT_EQ (rig.main().progressBar, nullptr);
    }
}

// Only the program this instance asked for replaces the edit buffer; any
// other program dump (another instance's bank receive on the same port, one
// nobody asked for, one of another bank during this instance's receive) goes
// into its slot only and asks for nothing.
TEST (ProgramDumps, OnlyTheAskedForProgramReplacesTheEditBuffer)
{
    SynthRig rig;
    auto& link = rig.link();
    const auto editBuffer = userProgramBeforeDumps (rig, 72, 1, 2);

    // Unasked, with no receive running.
    rig.sim.sendProgramDump (5, 9);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.slot (5, 9) == rig.sim.getProgram (5, 9); }));
    EXPECT_EQ (rig.editBuffer(), editBuffer);
    EXPECT_EQ (link.currentBank().load(), 1);
    EXPECT_EQ (link.currentProgram().load(), 2);

    // During this instance's receive of bank 7: a dump of bank 12 (another
    // instance's receive) is stored, neither counted nor chained.
    rig.main().startBankTransfer (MidiCntrState::receiveOneBank, 7);
    ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == 1; }));
    rig.sim.sendProgramDump (12, 0);
    rig.sim.sendProgramDump (7, 5); // not the program asked for
    ASSERT_TRUE (rig.runUntil ([&] { return rig.slot (7, 5) == rig.sim.getProgram (7, 5); }));
    rig.runFor (200.0);
    EXPECT_EQ (rig.slot (12, 0), rig.sim.getProgram (12, 0));
    EXPECT_EQ (programRequests (rig.sim).size(), 1u);
    EXPECT_EQ (link.transferProgram().load(), 0);
    rig.sim.sendProgramDump (7, 0);
    ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == 2; }));
    EXPECT_EQ (programRequests (rig.sim).back().program, 1);
    rig.main().closeTransferProgress();
    EXPECT_EQ (rig.editBuffer(), editBuffer);
    EXPECT_EQ (link.currentBank().load(), 1);

    // Asked for by this instance: it becomes the current program, once.
    link.sendRequest (MidiCntrState::programDumpRequest, 6, 11);
    rig.sim.sendProgramDump (6, 11);
    ASSERT_TRUE (rig.runUntil ([&] { return link.currentBank().load() == 6; }));
    EXPECT_EQ (link.currentProgram().load(), 11);
    EXPECT_EQ (rig.editBuffer(), rig.sim.getProgram (6, 11));
    const auto taken = rig.editBuffer();
    rig.sim.sendProgramDump (6, 11);
    rig.sim.sendProgramDump (4, 4);
    rig.runFor (500.0);
    EXPECT_EQ (rig.editBuffer(), taken);
    EXPECT_EQ (link.currentBank().load(), 6);
    EXPECT_EQ (link.currentProgram().load(), 11);
}

// A receive whose bank sends nothing for 5 s ends by itself: the bar goes,
// what came stays, the status line says how many came, and "Receive All
// Banks" asks for no further bank.
TEST (BankReceive, SilenceEndsTheReceiveAfterFiveSeconds)
{
    struct Case
    {
        const char* what;
        const char* item;
        int bank, answered;
        const char* status;
    };
    const Case cases[] = {
        {"no answer at all", "Receive Program Bank /User 8", 7, 0, "USER 8: 0 of 16 programs received"},
        {"five programs, then silence", "Receive Program Bank /Factory 2", 17, 5,
         "FACTORY 2: 5 of 16 programs received"},
        {"all banks, silent in the first", "Receive All Banks", 0, 9, "USER 1: 9 of 16 programs received"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        auto faults = rig.sim.getFaults();
        faults.answerRequests = false;
        rig.sim.setFaults (faults);
        const auto editBuffer = rig.editBuffer();
        std::vector<ByteArray> before;
        for (int p = 0; p < 16; ++p)
            before.push_back (rig.slot (c.bank, p));
        rig.sim.clearLogs();
        {
            MenuRunner::ScopedScript script (MenuRunner::choose (c.item));
            rig.main().showTransferMenu();
        }
        ASSERT_NE (rig.main().progressBar, nullptr);
        for (int program = 0; program < c.answered; ++program)
        {
            ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == (size_t)program + 1; }));
            // Each answer comes well within the limit, later than the last.
            rig.runFor (4000.0);
            ASSERT_TRUE (answerAndWaitUntilTaken (rig, c.bank, program));
        }
        ASSERT_TRUE (rig.runUntil ([&] { return programRequests (rig.sim).size() == (size_t)c.answered + 1; }));
        const auto askedMs = rig.clock.nowMs();

        rig.runFor (4800.0);
        EXPECT_NE (rig.main().progressBar, nullptr) << "still within 5 s of the last request";
        ASSERT_TRUE (rig.runUntil ([&] { return barIsGone (rig); }));
        EXPECT_LE (rig.clock.nowMs() - askedMs, 5200.0);
        EXPECT_EQ (rig.main().keyboardStrip->getCaption(), c.status);
        EXPECT_FALSE (rig.link().transferRunning().load());
        EXPECT_FALSE (rig.link().bulkReceive().load());
        EXPECT_EQ (rig.link().transferMode().load(), MidiCntrState::noTransfer);
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (rig.slot (c.bank, p), p < c.answered ? rig.sim.getProgram (c.bank, p) : before[(size_t)p]) << p;
        EXPECT_EQ (rig.editBuffer(), editBuffer);

        // A late answer after the end asks for nothing more.
        rig.sim.sendProgramDump (c.bank, c.answered);
        rig.runFor (6000.0);
        EXPECT_EQ (programRequests (rig.sim).size(), (size_t)c.answered + 1);
        EXPECT_EQ (rig.editBuffer(), editBuffer);
    }
}

//==============================================================================
// Transmits: every dump whole, in order, one after the other on the wire,
// a second between banks; the synthesizer ends up with the editor's banks.
TEST (BankTransmit, SendsEveryProgramOfItsBanksInOrder)
{
    struct Case
    {
        const char* what;
        int mode, bank;
        int firstBank, lastBank;
        bool largeChunks; // a dump leaves in one piece
        double stepMs;
    };
    const Case cases[] = {
        {"one bank", 100, 5, 5, 5, false, 10.0},
        {"all user banks", 107, 0, 0, 15, true, 50.0},
        {"all factory banks, whatever bank is given", 109, 3, 16, 31, true, 50.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        rig.sim.clearLogs();
        for (int b = c.firstBank; b <= c.lastBank; ++b)
            for (int p = 0; p < 16; ++p)
            {
                const auto store = rig.link().lockStore();
                store->bankHolders[b]->writeSlot (p, ui::randomProgram (b * 16 + p));
            }
        rig.link().midiPorts->setSysExBufferOption (c.largeChunks ? 1 : 0);
        auto& main = rig.main();
        main.startBankTransfer (c.mode, c.bank);
        ASSERT_NE (main.progressBar, nullptr);
        EXPECT_TRUE (main.progressBar->isCurrentlyModal());

        // The bar names each program as it goes and closes once the last
        // dump has left; never more than one dump waits at the port layer.
        std::vector<juce::String> texts;
        int mostPending = 0;
        ASSERT_TRUE (rig.runUntil (
            [&]
            {
                mostPending = std::max (mostPending, rig.link().midiPorts->trackedSysExPending());
                if (main.progressBar != nullptr &&
                    (texts.empty() || texts.back() != main.progressBar->textLabel->getText()))
                    texts.push_back (main.progressBar->textLabel->getText());
                return barIsGone (rig);
            },
            c.stepMs, 240000));
        EXPECT_EQ (mostPending, 1);
        EXPECT_EQ (rig.link().midiPorts->trackedSysExPending(), 0);
        EXPECT_FALSE (rig.link().transmitRunning().load());
        EXPECT_FALSE (rig.link().transferRunning().load());
        EXPECT_FALSE (main.isTimerRunning());

        // Each dump whole and in order; one after the other on the wire, with
        // a second's pause between two banks. The test's clock moves in
        // steps, so every piece of a dump may leave up to a step late, and
        // the editor sees a dump gone up to a step late. The clock steps
        // wait for the sending thread, but only so long: on a loaded machine
        // a step may pass before it looks, and each such step (counted by
        // the clock) may make what was due then a step later. A doubled
        // pause or a dump left behind is far outside.
        const int numBanks = c.lastBank - c.firstBank + 1;
        const double allowedMs = ((c.largeChunks ? 1 : 19) + 3) * c.stepMs;
        const auto log = rig.sim.receivedDumps();
        ASSERT_EQ (log.size(), (size_t)numBanks * 16);
        for (size_t i = 0; i < log.size(); ++i)
        {
            SCOPED_TRACE (i);
            const int bank = c.firstBank + (int)i / 16, program = (int)i % 16;
            EXPECT_EQ (log[i].type, ProgramPacking::programDumpType);
            EXPECT_EQ (log[i].bank, bank);
            EXPECT_EQ (log[i].program, program);
            EXPECT_TRUE (log[i].stored);
            EXPECT_EQ (log[i].message,
                       toBytes (packProgramDump (ui::randomProgram (bank * 16 + program), bank, program)));
            if (i == 0)
                continue;
            const double idle = log[i].completedMs - log[i - 1].completedMs - dumpWireMs;
            const double pause = program == 0 ? 1000.0 : 0.0;
            const auto unseen = rig.clock.unseenSteps (log[i - 1].completedMs - allowedMs, log[i].completedMs);
            EXPECT_GE (idle, pause - c.stepMs);
            EXPECT_LE (idle, pause + allowedMs + unseen * c.stepMs) << unseen << " steps unseen";
        }
        for (int b = c.firstBank; b <= c.lastBank; ++b)
            for (int p = 0; p < 16; ++p)
                EXPECT_EQ (rig.sim.getProgram (b, p), rig.slot (b, p)) << b << " " << p;
        ASSERT_FALSE (texts.empty());
        EXPECT_EQ (texts.back(), bankLongName (c.lastBank) + ": 16");
        EXPECT_NE (std::find (texts.begin(), texts.end(), bankLongName (c.firstBank) + ": 1"), texts.end());
    }
}

// "Transmit User 1 Bank to: User 5" puts User 1's programs into the
// synthesizer's bank 5 and nothing else anywhere; Vorlix's copy of bank 5
// then holds what the synthesizer was sent whole (after CANCEL, the dumps
// that crossed the wire), so that a row of it recalls what the synthesizer
// plays.
TEST (BankTransmit, TheSubMenuSendsTheBankItNamesIntoTheChosenBankAndItsCopyFollows)
{
    for (const int cancelAfter : {-1, 0, 3})
    {
        SCOPED_TRACE (cancelAfter);
        SynthRig rig;
        auto& link = rig.link();
        for (int p = 0; p < 16; ++p)
        {
            const auto store = link.lockStore();
            store->bankHolders[0]->writeSlot (p, ui::randomProgram (500 + p));
            store->bankHolders[4]->writeSlot (p, ui::randomProgram (600 + p));
        }
        std::vector<ByteArray> synthBank1, synthBank5;
        for (int p = 0; p < 16; ++p)
        {
            synthBank1.push_back (rig.sim.getProgram (0, p));
            synthBank5.push_back (rig.sim.getProgram (4, p));
        }
        link.setCurrentBank (0);
        rig.main().toggleBanksPanel();
        rig.sim.clearLogs();

        {
            MenuRunner::ScopedScript script (MenuRunner::choose ("Transmit User 1 Bank to:/User 5"));
            rig.main().showTransferMenu();
            ASSERT_EQ (script.menusShown(), 1);
        }
        ASSERT_NE (rig.main().progressBar, nullptr);
        int sent = 16;
        if (cancelAfter >= 0)
        {
            // CANCEL in the middle of dump cancelAfter + 1.
            ASSERT_TRUE (rig.runUntil (
                [&] {
                    return rig.storedDumps() == (size_t)cancelAfter &&
                           rig.link().transferProgram().load() == cancelAfter + 1;
                },
                5.0));
            rig.runFor (dumpWireMs / 2, 5.0);
            rig.main().closeTransferProgress();
            rig.runFor (5000.0);
            sent = cancelAfter;
        }
        ASSERT_TRUE (rig.runUntil ([&] { return barIsGone (rig); }, 10.0, 240000));

        const auto log = rig.sim.receivedDumps();
        ASSERT_EQ (rig.storedDumps(), (size_t)sent);
        for (int p = 0; p < 16; ++p)
        {
            SCOPED_TRACE (p);
            const bool arrived = p < sent;
            if (arrived)
            {
                EXPECT_EQ (log[(size_t)p].bank, 4);
                EXPECT_EQ (log[(size_t)p].program, p);
            }
            EXPECT_EQ (rig.sim.getProgram (4, p), arrived ? ui::randomProgram (500 + p) : synthBank5[(size_t)p]);
            EXPECT_EQ (rig.sim.getProgram (0, p), synthBank1[(size_t)p]);
            EXPECT_EQ (rig.slot (0, p), ui::randomProgram (500 + p));
            EXPECT_EQ (rig.slot (4, p), arrived ? ui::randomProgram (500 + p) : ui::randomProgram (600 + p));
        }

        // The banks panel's last row of User 5 that was sent recalls the
        // program the synthesizer loads from that slot.
        if (sent > 0)
        {
            auto& grid = *rig.main().banksPanel->programGrid;
            grid.fillRows (StsGrid::bankMode, 4);
            grid.selectRow (sent - 1);
            EXPECT_EQ (rig.editBuffer(), rig.sim.getProgram (4, sent - 1));
        }
    }
}

TEST (BankTransmit, CancelAfterKDumpsLeavesExactlyKAtTheSynthesizer)
{
    for (const int k : {0, 3})
    {
        SCOPED_TRACE (k);
        SynthRig rig;
        rig.sim.clearLogs();
        std::vector<ByteArray> before;
        for (int p = 0; p < 16; ++p)
            before.push_back (rig.sim.getProgram (6, p));
        auto& main = rig.main();
        main.startBankTransfer (100, 6);

        // In the middle of dump k + 1.
        ASSERT_TRUE (rig.runUntil (
            [&] { return rig.storedDumps() == (size_t)k && rig.link().transferProgram().load() == k + 1; }, 5.0));
        rig.runFor (dumpWireMs / 2, 5.0);
        main.closeTransferProgress();
        EXPECT_FALSE (main.isTimerRunning());
        rig.runFor (5000.0);

        EXPECT_EQ (rig.storedDumps(), (size_t)k);
        EXPECT_EQ (rig.link().midiPorts->trackedSysExPending(), 0);
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (rig.sim.getProgram (6, p), p < k ? rig.slot (6, p) : before[(size_t)p]) << p;
        EXPECT_EQ (main.progressBar, nullptr);
        EXPECT_EQ (rig.link().transferMode().load(), MidiCntrState::noTransfer);
    }
}

// A host program chosen while a bank is being transmitted queues its dump
// behind the transmit's: CANCEL withdraws the transmit's dump only, and the
// chosen sound still reaches the synthesizer.
TEST (BankTransmit, CancelWithdrawsOnlyTheTransmitsOwnDump)
{
    SynthRig rig;
    rig.sim.clearLogs();
    const auto before = rig.sim.getProgram (6, 1);
    {
        const auto store = rig.link().lockStore();
        store->hostPrograms->writeSlot (5, ui::randomProgram (93));
    }
    auto& main = rig.main();
    main.startBankTransfer (100, 6);
    ASSERT_TRUE (
        rig.runUntil ([&] { return rig.storedDumps() == 1 && rig.link().transferProgram().load() == 2; }, 5.0));
    ASSERT_TRUE (rig.processor->selectHostProgram (5).wasQueued());
    main.closeTransferProgress();
    rig.runFor (5000.0);

    EXPECT_EQ (rig.sim.getProgram (6, 1), before); // the transmit's dump was withdrawn
    EXPECT_EQ (rig.sim.getEditBuffer(), ui::randomProgram (93));
    EXPECT_EQ (rig.link().midiPorts->trackedSysExPending(), 0);
}

//==============================================================================
TEST (EditBufferSends, SendAndCtrlTMakeTheSynthesizersEditBufferEqualCopySendsNothing)
{
    SynthRig rig;
    auto& main = rig.main();
    auto& link = rig.link();
    const auto waitForDumps = [&] (size_t n)
    { return rig.runUntil ([&] { return rig.sim.receivedDumpCount() == n; }); };
    rig.sim.clearLogs();

    // EDIT's copy sends nothing.
    {
        MenuRunner::ScopedScript script (MenuRunner::answer (1));
        main.showEditMenu();
    }
    rig.runFor (3000.0);
    EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
    EXPECT_TRUE (main.clipboardFilled());

    // SEND item 1: the edit buffer as it is.
    link.storeReceivedProgram (false, 0, 0, juce::MemoryBlock (ui::randomProgram (81).begin(), ProgramImage::size));
    {
        MenuRunner::ScopedScript script (MenuRunner::answer (1));
        main.showSendMenu();
    }
    ASSERT_TRUE (waitForDumps (1));
    EXPECT_EQ (rig.sim.receivedDumps()[0].type, ProgramPacking::editBufferDumpType);
    EXPECT_EQ (rig.sim.getEditBuffer(), rig.editBuffer());

    // SEND item 2: host program 5 into the edit buffer, then out.
    {
        const auto store = link.lockStore();
        store->hostPrograms->writeSlot (5, ui::randomProgram (82));
    }
    link.setCurrentHostProgram (5);
    {
        MenuRunner::ScopedScript script (MenuRunner::answer (2));
        main.showSendMenu();
    }
    ASSERT_TRUE (waitForDumps (2));
    EXPECT_EQ (rig.editBuffer(), ui::randomProgram (82));
    EXPECT_EQ (rig.sim.getEditBuffer(), rig.editBuffer());

    // Ctrl+T.
    link.storeReceivedProgram (false, 0, 0, juce::MemoryBlock (ui::randomProgram (83).begin(), ProgramImage::size));
    rig.posted->take();
    main.sendEditBuffer();
    ASSERT_TRUE (waitForDumps (3));
    EXPECT_EQ (rig.sim.getEditBuffer(), rig.editBuffer());
    EXPECT_EQ (rig.sim.getEditBuffer(), ui::randomProgram (83));
    EXPECT_TRUE (rig.posted->contains (LinkEvent::EditBufferReplaced));
    EXPECT_FALSE (main.keyboardStrip->isShowingNotice());
}

// Without a MIDI output nothing is sent or asked for, no bar opens, the
// status line says why and the page is left as it was (SEND's host program
// too: refused, it loads nothing); the same whether the port file names no
// output or one that is gone.
TEST (EditBufferSends, WithoutAnOutputTransfersSendsAndRequestsAreRefusedOnTheStatusLine)
{
    struct Case
    {
        const char* what;
        std::function<void (MainComp&)> act;
    };
    const Case cases[] = {
        {"transmit one bank", [] (MainComp& m) { m.startBankTransfer (100, 4); }},
        {"transmit the user banks", [] (MainComp& m) { m.startBankTransfer (107, 0); }},
        {"transmit the factory banks", [] (MainComp& m) { m.startBankTransfer (109, 16); }},
        {"receive one bank",
         [] (MainComp& m)
         {
             MenuRunner::ScopedScript s (MenuRunner::choose ("Receive Program Bank /User 3"));
             m.showTransferMenu();
         }},
        {"receive all banks",
         [] (MainComp& m)
         {
             MenuRunner::ScopedScript s (MenuRunner::choose ("Receive All Banks"));
             m.showTransferMenu();
         }},
        {"RECV", [] (MainComp& m) { m.handleCommand (MainComp::receiveCode); }},
        {"Ctrl+R", [] (MainComp& m) { EXPECT_TRUE (m.keyCommand (0, 'R', false, false, true, true)); }},
        {"SEND current",
         [] (MainComp& m)
         {
             MenuRunner::ScopedScript s (MenuRunner::answer (1));
             m.showSendMenu();
         }},
        {"SEND host program",
         [] (MainComp& m)
         {
             MenuRunner::ScopedScript s (MenuRunner::answer (2));
             m.showSendMenu();
         }},
        {"Ctrl+T", [] (MainComp& m) { m.sendEditBuffer(); }},
    };
    for (const char* output : {"NONE", "Gone Out"})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (output) + ": " + c.what);
            ui::choosePorts (ui::SynthSimulator::inputName, output);
            VirtualMidiBus bus;
            ui::SynthSimulator sim (bus);
            auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
            ui::OpenEditor open (*processor);
            open.settle();
            auto& link = processor->synthLink;
            ASSERT_FALSE (link.midiPorts->outputOpen().load());
            ui::PostedEventLog posted (link);
            c.act (open.main());
            EXPECT_EQ (open.main().progressBar, nullptr);
            EXPECT_FALSE (link.transferRunning().load());
            EXPECT_FALSE (link.transmitRunning().load());
            EXPECT_EQ (link.transferMode().load(), MidiCntrState::noTransfer);
            EXPECT_EQ (open.main().keyboardStrip->getCaption(), noOutputText);
            EXPECT_FALSE (posted.contains (LinkEvent::EditBufferReplaced));
            EXPECT_TRUE (ui::pumpUntil ([&] { return ui::linkAndSimulatorQuiet (link, sim, bus); },
                                        ui::SynthRig::quietTimeoutMs));
            EXPECT_EQ (sim.receivedDumpCount(), 0u);
            EXPECT_EQ (sim.requestCount(), 0u);
            EXPECT_EQ (link.midiPorts->getScheduler().messagesSent(), 0u);
        }
}

// Browsing (a library row, a preset bank row) puts the chosen program into
// the edit buffer whatever the output; SEND's host program does so only
// with an output, as a refused send touches nothing. The dump reaches the
// synthesizer when the output is open, and when none is (NONE, or a device
// pulled since) the refused send is said on the status line.
TEST (EditBufferSends, ABrowsedProgramIsSentOrItsRefusalSaid)
{
    constexpr int rowH = 34;
    struct Case
    {
        const char* what;
        // Chooses a program the way the user would; returns what it holds.
        std::function<ByteArray (SynthRig&)> browse;
        bool loadsWithoutOutput = true;
    };
    const Case cases[] = {
        {"library row",
         [] (SynthRig& rig)
         {
             ui::writeDefaultLibrary (ui::libraryFileBytes (ui::defaultRecords()));
             LibClass lib (rig.processor.get());
             lib.setBounds (0, 50, 1000, 528);
             lib.loadDefaultLibrary();
             ui::mouseDown (lib.list(), 100, 2 * rowH + 5);
             const auto record = lib.list().recordAt (2);
             return ByteArray (static_cast<const juce::uint8*> (record.getData()), ProgramImage::size);
         }},
        {"preset bank row",
         [] (SynthRig& rig)
         {
             {
                 const auto store = rig.link().lockStore();
                 store->hostPrograms->writeSlot (3, ui::randomProgram (91));
             }
             Plugin_Bank bank (rig.processor.get());
             bank.setBounds (0, 50, 1000, 528);
             ui::mouseDown (bank.list(), 100, 3 * rowH + 5);
             return ui::randomProgram (91);
         }},
        {"SEND host program",
         [] (SynthRig& rig)
         {
             {
                 const auto store = rig.link().lockStore();
                 store->hostPrograms->writeSlot (5, ui::randomProgram (92));
             }
             rig.link().setCurrentHostProgram (5);
             MenuRunner::ScopedScript s (MenuRunner::answer (2));
             rig.main().showSendMenu();
             return ui::randomProgram (92);
         },
         false},
    };
    enum class Output
    {
        open,
        none,
        pulled
    };
    const std::pair<Output, const char*> outputs[] = {
        {Output::open, "output open"}, {Output::none, "output NONE"}, {Output::pulled, "output pulled"}};
    for (const auto& [output, outputName] : outputs)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + outputName);
            SynthRig rig (output != Output::none);
            if (output == Output::pulled)
            {
                rig.bus.removeDevice (rig.sim.outputIdentifier());
                rig.link().midiPorts->refreshDeviceList (false);
                ASSERT_FALSE (rig.link().midiPorts->outputOpen().load());
            }
            rig.runFor (100.0);
            rig.sim.clearLogs();
            ASSERT_NE (rig.main().keyboardStrip->getCaption(), noOutputText);

            const auto before = rig.editBuffer();
            const auto chosen = c.browse (rig);
            EXPECT_EQ (rig.editBuffer(), output == Output::open || c.loadsWithoutOutput ? chosen : before);
            if (output == Output::open)
            {
                ASSERT_TRUE (rig.runUntil ([&] { return rig.sim.receivedDumpCount() == 1; }));
                EXPECT_EQ (rig.sim.receivedDumps()[0].type, ProgramPacking::editBufferDumpType);
                EXPECT_EQ (rig.sim.getEditBuffer(), chosen);
                EXPECT_FALSE (rig.main().keyboardStrip->isShowingNotice());
            }
            else
            {
                rig.runFor (200.0);
                EXPECT_EQ (rig.main().keyboardStrip->getCaption(), noOutputText);
                EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
                EXPECT_TRUE (rig.link().takeNotices().isEmpty()); // said once, not kept for later
            }
        }
}

TEST (BankTransmit, AnOutputLostMidTransmitEndsItThere)
{
    SynthRig rig;
    rig.sim.clearLogs();
    auto& main = rig.main();
    main.startBankTransfer (100, 9);
    ASSERT_TRUE (
        rig.runUntil ([&] { return rig.storedDumps() == 2 && rig.link().transferProgram().load() == 3; }, 5.0));
    rig.runFor (300.0, 5.0);

    // The synthesizer's cable is pulled; the port layer finds its device gone.
    rig.bus.removeDevice (rig.sim.outputIdentifier());
    rig.link().midiPorts->refreshDeviceList (false);
    ASSERT_FALSE (rig.link().midiPorts->outputOpen().load());
    ASSERT_TRUE (rig.runUntil ([&] { return barIsGone (rig); }));
    EXPECT_EQ (main.keyboardStrip->getCaption(), noOutputText);
    EXPECT_FALSE (rig.link().transferRunning().load());
    EXPECT_FALSE (rig.link().transmitRunning().load());
    EXPECT_FALSE (main.isTimerRunning());
    rig.runFor (5000.0);
    EXPECT_EQ (rig.storedDumps(), 2u);
}

//==============================================================================
// The host closes the editor while a transfer runs: the bar goes with the
// editor, nothing is touched afterwards, and the next editor starts clean.
TEST (BankTransfers, ClosingTheEditorMidTransferIsClean)
{
    for (const int mode : {100, 107, 0, 7})
    {
        SCOPED_TRACE (mode);
        SynthRig rig;
        rig.main().startBankTransfer (mode, 0);
        ASSERT_TRUE (rig.runUntil (
            [&]
            {
                return rig.storedDumps() >= 1 || rig.link().transferProgram().load() >= 2 ||
                       rig.posted->contains (LinkEvent::bulkReceiveProgress (0, 1));
            },
            5.0));
        rig.open.reset();
        // The link goes on by itself (a receive chains on) while no editor drains.
        const auto end = rig.clock.nowMs() + 4000.0;
        while (rig.clock.nowMs() < end)
        {
            rig.clock.step (20.0);
            ui::runMessageLoop (1);
        }
        rig.open = std::make_unique<ui::OpenEditor> (*rig.processor);
        rig.open->settle();
        EXPECT_FALSE (rig.link().transferRunning().load());
        EXPECT_FALSE (rig.link().transmitRunning().load());
        EXPECT_EQ (rig.main().progressBar, nullptr);
        rig.runFor (2000.0);
    }
}
} // namespace
} // namespace main_comp_transfer_tests
