// The processor's host parameters against the simulator: what the host
// reads, what its writes store, send and announce, BANK and PROGRAM with and
// without automated program changes, reports to the host inside change
// gestures, the audio thread's road, and many senders at once.
#include "AllocationGuard.h"
#include "LockGuard.h"
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "core/AudioThread.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace host_parameter_tests
{
namespace
{
using vorlix::test::AllocationGuard;
using vorlix::test::linkTimeoutMs;
using vorlix::test::LockGuard;
using vorlix::test::ManualClock;
using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;
using Codes = std::vector<int>;

constexpr int osc1Level = 23; // 0-127, NRPN 36, host number 9
constexpr int osc1Pitch = 2;  // 0-1400, NRPN 9, 16-bit
constexpr int tempo = 173;    // 30-250
constexpr int velocity = 900; // a sequence id past 861, 0-127
constexpr int hostBank = 0, hostProgram = 1, hostVolume = 2, hostPlay = 4, hostRec = 5;
constexpr int osc1LevelNrpn = 36;

// The host's side of the wrapper: gestures and automated values, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Call
    {
        char kind; // 'b' begin, 'v' value, 'e' end
        int h;
        float value;
        double ms;
        bool operator== (const Call& o) const { return kind == o.kind && h == o.h && value == o.value; }
    };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int h, float v) override { add ('v', h, v); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int h) override { add ('b', h, 0.0f); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int h) override { add ('e', h, 0.0f); }

    std::vector<Call> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (calls, {});
    }

    size_t count (char kind)
    {
        std::lock_guard<std::mutex> guard (lock);
        return (size_t)std::count_if (calls.begin(), calls.end(), [kind] (const Call& c) { return c.kind == kind; });
    }

private:
    void add (char kind, int h, float v)
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back ({kind, h, v, juce::Time::getMillisecondCounterHiRes()});
    }

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<Call> calls;
};

Messages fullNrpn (int number, int value)
{
    return {{0xb0, 99, (juce::uint8) (number / 128)},
            {0xb0, 98, (juce::uint8) (number % 128)},
            {0xb0, 6, (juce::uint8) (value / 128)},
            {0xb0, 38, (juce::uint8) (value % 128)}};
}

// The value the link holds for an id, read the locked way.
int storedValue (MidiCntrState& link, int id)
{
    switch (id)
    {
    case ParameterId::bank:
        return link.currentBank().load();
    case ParameterId::program:
        return link.currentProgram().load();
    case ParameterId::sequencerPlay:
        return link.sequencerPlay().load();
    case ParameterId::sequencerRec:
        return link.sequencerRec().load();
    case ParameterId::volume:
        return link.volume().load();
    default:
        return link.readParameter (id);
    }
}

std::vector<HostRecorder::Call> valuesOnly (std::vector<HostRecorder::Call> calls)
{
    calls.erase (std::remove_if (calls.begin(), calls.end(), [] (const auto& c) { return c.kind != 'v'; }),
                 calls.end());
    return calls;
}

Codes parameterEvents (const Codes& codes)
{
    Codes out;
    std::copy_if (codes.begin(), codes.end(), std::back_inserter (out),
                  [] (int c) { return (c & 0xff000000) == LinkEvent::ParameterChanged; });
    return out;
}

TEST (HostParameters, TheHostReadsNamesValuesAndTexts)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    link.storeParameter (osc1Level, 64);
    link.storeParameter (osc1Pitch, 700);
    link.storeParameter (tempo, 120);
    link.storeParameter (velocity, 100);
    link.setSequencerPlay (1);
    link.setHostOnlyBank (3);
    link.setHostOnlyProgram (12);
    link.setCurrentBank (9);
    link.setCurrentProgram (5);
    const auto program5 = link.lockStore()->bankHolders[9]->getProgramName (5);
    const auto& table = p.parameterTable;
    const auto format = [&] (int id, int value)
    { return ParameterTable::formatParameterValue (table.valueFormat[(size_t)id], value); };
    const int hVelocity = p.parameterToHost[velocity];

    struct Case
    {
        const char* what;
        int h;
        juce::String name;
        float value;
        juce::String text;
    };
    const Case shadows[] = {
        {"BANK: the host-only bank", hostBank, "BANK", 0.2f, "U-A: "},
        {"PROGRAM: the host-only program", hostProgram, "PROGRAM", 0.8f, "05 " + program5},
        {"VOLUME", hostVolume, "VOLUME", (float)(100.0 / 127.0), "100"},
        {"SEQUENCER PLAY", hostPlay, "SEQUENCER PLAY", 1.0f, "ON"},
        {"SEQUENCER REC", hostRec, "SEQUENCER REC", 0.0f, "OFF"},
        {"a panel parameter", 9, table.longName[osc1Level], 64.0f / 127.0f, format (osc1Level, 64)},
        {"a 16-bit parameter", (int)p.parameterToHost[osc1Pitch], table.longName[osc1Pitch], 0.5f,
         format (osc1Pitch, 700)},
        {"a sequence velocity past 861", hVelocity, "eM_StepVel5_12", 100.0f / 127.0f, format (velocity, 100)},
        {"862: past the list", 862, "", 0.0f, ""},
        {"-1", -1, "", 0.0f, ""},
    };
    for (const auto& c : shadows)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (p.getParameterName (c.h), c.name);
        EXPECT_EQ (p.getParameter (c.h), c.value);
        EXPECT_EQ (p.getParameterText (c.h), c.text);
    }

    // With automated program changes BANK and PROGRAM read the current pair;
    // a factory bank reads as the top of the host's range.
    link.setProgramChangeWithAutomation (true);
    EXPECT_EQ (p.getParameter (hostBank), 0.6f);
    EXPECT_EQ (p.getParameter (hostProgram), 5.0f / 15.0f);
    link.setCurrentBank (25);
    link.setCurrentProgram (12);
    EXPECT_EQ (p.getParameter (hostBank), 1.0f);
    EXPECT_EQ (p.getParameterText (hostBank), "F-A: ");
    EXPECT_EQ (p.getParameterText (hostProgram), "12 " + link.lockStore()->bankHolders[25]->getProgramName (12));
}

TEST (HostParameters, AWriteStoresSendsAndAnnouncesUnlessAProgramValueIsUnchanged)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    s.sentToSynthesizer();
    s.events->take();

    const auto event = [] (int id) { return Codes{LinkEvent::parameterChanged (id)}; };
    const int velocityNrpn = link.nrpnOfParameter[velocity];
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto hOf = [&p] (int id) { return (int)p.parameterToHost[(size_t)id]; };

    struct Case
    {
        const char* what;
        int h;
        float x;
        int id;
        int stored;
        Messages sent;
        Codes events;
    };
    const Case cases[] = {
        {"a new value", 9, 10.0f / 127.0f, osc1Level, 10, fullNrpn (osc1LevelNrpn, 10), event (osc1Level)},
        {"the same value: nothing", 9, 10.0f / 127.0f, osc1Level, 10, {}, {}},
        {"NaN counts as 0", 9, nan, osc1Level, 0, {{0xb0, 38, 0}}, event (osc1Level)},
        {"above 1 is the maximum", 9, 3.0f, osc1Level, 127, {{0xb0, 38, 127}}, event (osc1Level)},
        {"below 0 is the minimum", 9, -2.0f, osc1Level, 0, {{0xb0, 38, 0}}, event (osc1Level)},
        {"+inf", 9, std::numeric_limits<float>::infinity(), osc1Level, 127, {{0xb0, 38, 127}}, event (osc1Level)},
        {"the descriptor's minimum", hOf (tempo), nan, tempo, 30, fullNrpn (link.nrpnOfParameter[tempo], 30),
         event (tempo)},
        {"16-bit", hOf (osc1Pitch), 0.25f, osc1Pitch, 350, fullNrpn (9, 350), event (osc1Pitch)},
        {"a sequence id past 861", hOf (velocity), 1.0f, velocity, 127, fullNrpn (velocityNrpn, 127), event (velocity)},
        {"VOLUME unchanged still goes",
         hostVolume,
         100.0f / 127.0f,
         ParameterId::volume,
         100,
         {{0xb0, 7, 100}},
         event (ParameterId::volume)},
        {"SEQUENCER PLAY: halves to even", hostPlay, 0.5f, ParameterId::sequencerPlay, 0, fullNrpn (4198, 0),
         event (ParameterId::sequencerPlay)},
        {"SEQUENCER PLAY unchanged still goes",
         hostPlay,
         0.0f,
         ParameterId::sequencerPlay,
         0,
         {},
         event (ParameterId::sequencerPlay)},
        {"SEQUENCER REC", hostRec, 1.0f, ParameterId::sequencerRec, 1, fullNrpn (4199, 1),
         event (ParameterId::sequencerRec)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setParameter (c.h, c.x);
        EXPECT_EQ (storedValue (link, c.id), c.stored);
        EXPECT_EQ (s.sentToSynthesizer().messages, c.sent);
        EXPECT_EQ (s.events->take(), c.events);
    }
    // The synthesizer holds what the plug-in holds.
    for (const int id : {osc1Level, osc1Pitch, tempo, velocity})
        EXPECT_EQ (ProgramImage::readValue (s.sim.getEditBuffer().getRawDataPointer(), ProgramImage::size, id),
                   link.readParameter (id))
            << id;
    EXPECT_EQ (s.sim.getVolume(), 100);
    EXPECT_TRUE (s.sim.isSequencerRecording());

    // Past the list nothing happens at all.
    const auto before = s.editBuffer();
    p.setParameter (862, 1.0f);
    p.setParameter (-1, 1.0f);
    EXPECT_EQ (s.editBuffer(), before);
    EXPECT_TRUE (s.sentToSynthesizer().empty());
    EXPECT_TRUE (s.events->take().empty());
}

TEST (HostParameters, BankAndProgramFollowTheAutomationOption)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        SimulatorProcessor s (kind);
        auto& p = *s.processor;
        auto& link = s.link();
        s.sentToSynthesizer();
        s.events->take();
        const auto start = s.editBuffer();

        // Off: the shadows take the value and nothing else happens.
        link.setHostOnlyBank (3);
        EXPECT_FLOAT_EQ (p.getParameter (hostBank), 0.2f);
        p.setParameter (hostBank, 0.4f);
        p.setParameter (hostProgram, 0.5f); // halves to even: 8
        EXPECT_EQ (link.hostOnlyBank().load(), 6);
        EXPECT_EQ (link.hostOnlyProgram().load(), 8);
        EXPECT_EQ (link.currentBank().load(), 0);
        EXPECT_EQ (link.currentProgram().load(), 0);
        EXPECT_EQ (s.editBuffer(), start);
        EXPECT_TRUE (s.sentToSynthesizer().empty());
        EXPECT_TRUE (s.events->take().empty());

        // On: the current bank is no change; another one recalls.
        link.setProgramChangeWithAutomation (true);
        link.setCurrentBank (3);
        link.setCurrentProgram (2);
        p.setParameter (hostBank, 0.2f);
        EXPECT_EQ (s.editBuffer(), start);
        EXPECT_TRUE (s.sentToSynthesizer().empty());
        EXPECT_TRUE (s.events->take().empty());

        p.setParameter (hostBank, 0.4f);
        EXPECT_EQ (link.currentBank().load(), 6);
        EXPECT_EQ (link.currentProgram().load(), 2);
        EXPECT_EQ (s.editBuffer(),
                   ByteArray (link.lockStore()->bankHolders[6]->readSlot (2).begin(), ProgramImage::size));
        EXPECT_EQ (s.sentToSynthesizer().messages, (Messages{{0xb0, 32, 6}, {0xc0, 2}}));
        EXPECT_EQ (s.events->take(), Codes{LinkEvent::EditBufferReplaced});

        p.setParameter (hostProgram, 1.0f);
        EXPECT_EQ (link.currentProgram().load(), 15);
        EXPECT_EQ (s.editBuffer(),
                   ByteArray (link.lockStore()->bankHolders[6]->readSlot (15).begin(), ProgramImage::size));
        EXPECT_EQ (s.sentToSynthesizer().messages, (Messages{{0xb0, 32, 6}, {0xc0, 15}}));
        EXPECT_EQ (s.events->take(), Codes{LinkEvent::EditBufferReplaced});

        // Host values that are no numbers or lie outside 0..1 stay inside the store.
        p.setParameter (hostBank, std::numeric_limits<float>::quiet_NaN());
        p.setParameter (hostProgram, 40.0f);
        EXPECT_EQ (link.currentBank().load(), 0);
        EXPECT_EQ (link.currentProgram().load(), 15);
        link.setProgramChangeWithAutomation (false);
        p.setParameter (hostBank, -3.0f);
        p.setParameter (hostProgram, 1e9f);
        EXPECT_EQ (link.hostOnlyBank().load(), 0);
        EXPECT_EQ (link.hostOnlyProgram().load(), 15);
    }
}

// A factory bank chosen with automated program changes on is reported to
// the host as 1.0; taking that back would recall bank 15 instead.
TEST (HostParameters, AFactoryBankReportedToTheHostStaysCurrent)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    HostRecorder host (p);
    link.setProgramChangeWithAutomation (true);

    link.recallProgram (20, 3, true, true);
    ASSERT_TRUE (pumpUntil ([&] { return host.count ('e') == 2; }, linkTimeoutMs));
    EXPECT_EQ (link.currentBank().load(), 20);
    EXPECT_EQ (link.currentProgram().load(), 3);
    EXPECT_EQ (s.editBuffer(), ByteArray (link.lockStore()->bankHolders[20]->readSlot (3).begin(), ProgramImage::size));
    using Call = HostRecorder::Call;
    EXPECT_EQ (host.take(), (std::vector<Call>{{'b', hostBank, 0.0f, 0},
                                               {'v', hostBank, 1.0f, 0},
                                               {'e', hostBank, 0.0f, 0},
                                               {'b', hostProgram, 0.0f, 0},
                                               {'v', hostProgram, 0.2f, 0},
                                               {'e', hostProgram, 0.0f, 0}}));
    EXPECT_EQ (p.getParameter (hostBank), 1.0f);
    EXPECT_EQ (s.sentToSynthesizer().messages, (Messages{{0xb0, 32, 20}, {0xc0, 3}}));

    // The host writing 1.0 itself does mean bank 15.
    p.setParameter (hostBank, 1.0f);
    EXPECT_EQ (link.currentBank().load(), 15);
}

// Programs chosen on the synthesizer faster than the message thread tells
// the host: each report is of a pair the synthesizer chose already, and
// taking an older one back would recall it (and pairs nobody chose, an old
// bank with a new program) and send it to the synthesizer.
TEST (HostParameters, ProgramsTheSynthesizerChoseReachTheHostLateWithoutComingBack)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    HostRecorder host (p);
    link.setProgramChangeWithAutomation (true);
    s.sentToSynthesizer();
    s.events->take();

    // As the input thread takes them; the message thread reports none yet.
    link.selectProgramFromMidi (2, link.currentProgram().load());
    link.selectProgramFromMidi (2, 5);
    link.selectProgramFromMidi (3, 5);
    link.selectProgramFromMidi (3, 7);
    ASSERT_TRUE (pumpUntil ([&] { return host.count ('e') == 8; }, linkTimeoutMs));
    EXPECT_EQ (link.currentBank().load(), 3);
    EXPECT_EQ (link.currentProgram().load(), 7);
    EXPECT_EQ (s.editBuffer(), ByteArray (link.lockStore()->bankHolders[3]->readSlot (7).begin(), ProgramImage::size));
    EXPECT_EQ (s.sentToSynthesizer().messages, Messages{});
    EXPECT_EQ (p.getParameter (hostProgram), 7.0f / 15.0f);
}

TEST (HostGestures, ChangesFromTheSynthesizerReachTheHostInsideOneGesture)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    HostRecorder host (p);
    s.sentToSynthesizer();
    s.events->take();
    s.sim.clearLogs();

    for (const int value : {10, 11, 12})
        s.sim.sendNrpn (1, osc1LevelNrpn, value);
    ASSERT_TRUE (pumpUntil ([&] { return host.count ('v') == 3; }, linkTimeoutMs));
    EXPECT_EQ (host.count ('b'), 1u);
    EXPECT_EQ (host.count ('e'), 0u);
    EXPECT_EQ (p.gestureEndsPending(), juce::Array<juce::uint16> ({9, 9, 9}));
    EXPECT_EQ (p.openGestureFlags()[9], 1);
    // The gesture ends when the processor's timer next fires, a whole
    // gesture-end delay after the last value (each value starts it anew).
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), VorlixAudioProcessor::gestureEndDelayMs);

    ASSERT_TRUE (pumpUntil ([&] { return host.count ('e') == 1; }, linkTimeoutMs));
    using Call = HostRecorder::Call;
    EXPECT_EQ (host.take(), (std::vector<Call>{{'b', 9, 0.0f, 0},
                                               {'v', 9, 10.0f / 127.0f, 0},
                                               {'v', 9, 11.0f / 127.0f, 0},
                                               {'v', 9, 12.0f / 127.0f, 0},
                                               {'e', 9, 0.0f, 0}}));
    EXPECT_TRUE (p.gestureEndsPending().isEmpty());
    EXPECT_EQ (p.openGestureFlags()[9], 0);

    // Each value was stored, announced, and echoed to the synthesizer once.
    EXPECT_EQ (s.link().readParameter (osc1Level), 12);
    EXPECT_EQ (parameterEvents (s.events->take()), Codes (3, LinkEvent::parameterChanged (osc1Level)));
    EXPECT_TRUE (s.waitUntilQuiet());
    EXPECT_EQ (s.sim.nrpnLog(), (std::vector<std::pair<int, int>>{{36, 10}, {36, 11}, {36, 12}}));

    // A later tick ends nothing further.
    p.timerCallback();
    EXPECT_TRUE (host.take().empty());
    EXPECT_EQ (p.openGestureFlags()[9], 0);
}

TEST (HostGestures, EachKindOfIdIsReportedAsItShould)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    HostRecorder host (p);
    s.sentToSynthesizer();
    s.events->take();
    const int hVelocity = p.parameterToHost[velocity];

    using Call = HostRecorder::Call;
    struct Case
    {
        const char* what;
        int id, value;
        std::vector<Call> host;
        bool open;
        Messages sent;
    };
    const Case cases[] = {
        {"VOLUME ends at once",
         ParameterId::volume,
         127,
         {{'b', hostVolume, 0, 0}, {'v', hostVolume, 1.0f, 0}, {'e', hostVolume, 0, 0}},
         false,
         {{0xb0, 7, 127}}},
        {"SEQUENCER PLAY",
         ParameterId::sequencerPlay,
         1,
         {{'b', hostPlay, 0, 0}, {'v', hostPlay, 1.0f, 0}, {'e', hostPlay, 0, 0}},
         false,
         fullNrpn (4198, 1)},
        {"17 has no host number: stored only", 17, 3, {}, false, {}},
        {"18 likewise", 18, 250, {}, false, {}},
        {"an id outside the program: nothing", 999, 1, {}, false, {}},
        // Last: its gesture ends by the timer, while the loop pumps messages.
        {"a sequence id past 861 stays open",
         velocity,
         64,
         {{'b', hVelocity, 0, 0}, {'v', hVelocity, 64.0f / 127.0f, 0}},
         true,
         fullNrpn (link.nrpnOfParameter[velocity], 64)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.parameterChanged (c.id, c.value);
        EXPECT_EQ (host.take(), c.host);
        if (!c.host.empty())
        {
            EXPECT_EQ (p.openGestureFlags()[c.host.front().h] != 0, c.open);
        }
        if (c.id != 999)
        {
            EXPECT_EQ (storedValue (link, c.id), c.value);
            EXPECT_EQ (parameterEvents (s.events->take()), Codes{LinkEvent::parameterChanged (c.id)});
        }
        EXPECT_EQ (s.sentToSynthesizer().messages, c.sent);
    }
    EXPECT_TRUE (s.events->take().empty());

    // NRPN 5 and 4 from the synthesizer land on 17 and 18 the same way.
    s.sim.sendNrpn (1, 5, 7);
    s.sim.sendNrpn (1, 4, 9);
    ASSERT_TRUE (pumpUntil ([&] { return link.readParameter (18) == 9; }, linkTimeoutMs));
    EXPECT_EQ (link.readParameter (17), 7);
    EXPECT_EQ (parameterEvents (s.events->take()),
               (Codes{LinkEvent::parameterChanged (17), LinkEvent::parameterChanged (18)}));
    EXPECT_EQ (valuesOnly (host.take()).size(), 0u);
}

TEST (HostParameters, SequencerChangesAreHeardAtOnceAndReportedAsAsked)
{
    ManualClock clock;
    SimulatorProcessor s (PluginKind::instrument, &clock);
    auto& p = *s.processor;
    auto& link = s.link();
    HostRecorder host (p);
    link.timing().setTimingOffsets ({30, 30, 30, 30, 30, 30, 30});
    s.sentToSynthesizer();
    s.events->take();
    constexpr int step = 400; // a velocity of track 1, 0-127
    const int number = link.nrpnOfParameter[step];
    const int h = p.parameterToHost[step];

    // The sequencer model's own call: stored, heard once at once, reported
    // without being applied again (no copy behind the timing offset), not
    // announced twice.
    p.sequencerValueChanged (step, 60, true, false);
    EXPECT_EQ (link.readParameter (step), 60);
    EXPECT_EQ (s.sentToSynthesizer().messages, fullNrpn (number, 60));
    clock.advance (30.0);
    EXPECT_TRUE (s.sentToSynthesizer().empty()); // the same value again leaves nothing
    auto calls = host.take();
    if (calls.size() > 2) // the gesture's end may follow, by the timer
        calls.erase (calls.begin() + 2, calls.end());
    EXPECT_EQ (calls, (std::vector<HostRecorder::Call>{{'b', h, 0, 0}, {'v', h, 60.0f / 127.0f, 0}}));
    EXPECT_EQ (parameterEvents (s.events->take()), Codes{LinkEvent::parameterChanged (step)});

    // Stored, sent at once and announced, the host not told.
    p.sequencerValueChanged (step, 61, false, true);
    EXPECT_EQ (link.readParameter (step), 61);
    EXPECT_EQ (s.sentToSynthesizer().messages, (Messages{{0xb0, 38, 61}}));
    EXPECT_TRUE (valuesOnly (host.take()).empty());
    EXPECT_EQ (parameterEvents (s.events->take()), Codes{LinkEvent::parameterChanged (step)});
}

// The instrument holds a change back by the timing offset. A later change
// of the same parameter, made once the offset has shrunk or on the
// sequencer's road that is heard at once, must not overtake it: the
// synthesizer would end on the older value while the plug-in holds the new.
TEST (HostParameters, ALaterChangeNeverOvertakesAnEarlierOneOfTheSameParameter)
{
    constexpr int step = 400; // a velocity of track 1, 0-127
    struct Case
    {
        const char* name;
        int id;
        bool secondFromSequencer; // else from the host, the offset shrunk to 0
    };
    const Case cases[] = {
        {"a program parameter", osc1Level, false},
        {"VOLUME", ParameterId::volume, false},
        {"SEQUENCER PLAY", ParameterId::sequencerPlay, false},
        {"a sequence step, then the sequencer", step, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        SimulatorProcessor s (PluginKind::instrument, &clock);
        auto& p = *s.processor;
        auto& link = s.link();
        // The offsets last in the settings file, for the tests that follow.
        const auto offsetsBefore = link.timing().getTimingOffsets();
        link.timing().setTimingOffsets ({500, 500, 500, 500, 500, 500, 500});
        s.sentToSynthesizer();
        const int h = p.parameterToHost[(size_t)c.id];
        const float top = p.parameterTable.maxValue[c.id];
        const int first = c.id == ParameterId::sequencerPlay ? 1 : 10,
                  second = c.id == ParameterId::sequencerPlay ? 0 : 20;

        p.setParameter (h, (float)first / top);
        if (c.secondFromSequencer)
        {
            p.sequencerValueChanged (c.id, second, true, false);
        }
        else
        {
            link.timing().setTimingOffsets ({0, 0, 0, 0, 0, 0, 0});
            p.setParameter (h, (float)second / top);
        }
        clock.advance (500.0);
        s.sentToSynthesizer();

        EXPECT_EQ (p.currentParameterValue (c.id), second);
        const auto synth = s.sim.getEditBuffer();
        const int heard = c.id == ParameterId::volume ? s.sim.getVolume()
                          : c.id == ParameterId::sequencerPlay
                              ? (s.sim.isSequencerPlaying() ? 1 : 0)
                              : ProgramImage::readValue (synth.getRawDataPointer(), ProgramImage::size, c.id);
        EXPECT_EQ (heard, second);
        link.timing().setTimingOffsets (offsetsBefore);
    }
}

// A change that repeats the value sent last leaves nothing on the wire (a
// host may write the same value every block); once the synthesizer's
// values moved without a change of ours, the same value must reach it.
TEST (HostParameters, AWriteReachesTheSynthesizerAfterItsValuesMovedWithoutUs)
{
    constexpr int written = 41, elsewhere = 14;
    const auto with = [] (ByteArray image, int value)
    {
        ProgramImage::storeValue (image.getRawDataPointer(), osc1Level, value);
        return image;
    };
    const auto heard = [] (SimulatorProcessor& s)
    { return ProgramImage::readValue (s.sim.getEditBuffer().getRawDataPointer(), ProgramImage::size, osc1Level); };

    struct Case
    {
        const char* what;
        std::function<void (SimulatorProcessor&)> moveBehind;
    };
    const Case cases[] = {
        {"its edit buffer received",
         [&] (SimulatorProcessor& s)
         {
             s.sim.setEditBuffer (with (s.sim.getEditBuffer(), elsewhere));
             s.link().requestEditBuffer();
             EXPECT_TRUE (pumpUntil ([&] { return s.link().readParameter (osc1Level) == elsewhere; }, linkTimeoutMs));
         }},
        {"a program recalled on both sides",
         [&] (SimulatorProcessor& s)
         {
             const auto image = with (s.sim.getProgram (0, 1), elsewhere);
             s.sim.setProgram (0, 1, image);
             {
                 const auto store = s.link().lockStore();
                 store->bankHolders[0]->writeSlot (1, image);
             }
             s.link().recallProgram (0, 1, true, false);
             EXPECT_TRUE (pumpUntil ([&] { return heard (s) == elsewhere; }, linkTimeoutMs));
         }},
        {"its edit buffer sent",
         [&] (SimulatorProcessor& s)
         {
             s.link().storeParameter (osc1Level, elsewhere); // a paste, say: nothing sent
             EXPECT_TRUE (s.link().sendEditBufferDump().wasQueued());
             EXPECT_TRUE (pumpUntil ([&] { return heard (s) == elsewhere; }, linkTimeoutMs));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatorProcessor s;
        auto& p = *s.processor;
        const int h = p.parameterToHost[(size_t)osc1Level];
        p.setParameter (h, (float)written / 127.0f);
        s.sentToSynthesizer();
        ASSERT_EQ (heard (s), written);

        c.moveBehind (s);
        s.sentToSynthesizer(); // what the event itself sent
        ASSERT_EQ (heard (s), elsewhere);
        ASSERT_EQ (s.link().readParameter (osc1Level), elsewhere);

        p.setParameter (h, (float)written / 127.0f);
        EXPECT_EQ (s.sentToSynthesizer().messages, fullNrpn (osc1LevelNrpn, written));
        EXPECT_EQ (heard (s), written);
    }
}

// Host automation on the audio thread crossing the synthesizer's own change
// of the same parameter, reported on the message thread: the audio thread's
// value is published at once and settles in the edit buffer later, over the
// synthesizer's, while the synthesizer's echo leaves last. Whatever the
// order, what the synthesizer ends with is what the plug-in keeps.
TEST (HostParameters, AHostWriteCrossingTheSynthesizersOwnChangeEndsTheSameOnBothSides)
{
    constexpr int fromHost = 100, fromSynthesizer = 50;
    SimulatorProcessor s;
    auto& p = *s.processor;
    const int h = p.parameterToHost[(size_t)osc1Level];
    s.sentToSynthesizer();
    {
        // Held: the audio thread's store waits to settle, as it does while
        // the worker is busy.
        const auto held = s.link().lockStore();
        std::thread audio (
            [&]
            {
                const AudioThread::Scope scope;
                p.setParameter (h, (float)fromHost / 127.0f);
            });
        audio.join();
        p.parameterChanged (osc1Level, fromSynthesizer); // as the host queue's flush does
    }
    s.link().runAudioJobs();
    s.sentToSynthesizer();
    const int kept = s.link().readParameter (osc1Level);
    EXPECT_EQ (ProgramImage::readValue (s.sim.getEditBuffer().getRawDataPointer(), ProgramImage::size, osc1Level),
               kept);
    EXPECT_EQ (p.valueFromHost (osc1Level, p.getParameter (h)), kept);
}

// The host recalls a program and automates one of its values in the same
// block. The recall's copy reaches the edit buffer later, on the worker; the
// automated value stays all the same, in the edit buffer the editor shows,
// for the host and on the synthesizer: also the value the edit buffer held
// before the recall, which looks like no change until the copy lands.
TEST (HostParameters, AValueAutomatedRightAfterARecallStays)
{
    struct Case
    {
        const char* what;
        bool heldBefore; // else a value neither program holds
    };
    const Case cases[] = {{"the value held before the recall", true}, {"a new value", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatorProcessor s;
        auto& p = *s.processor;
        auto& link = s.link();
        link.setProgramChangeWithAutomation (true);
        const int h = p.parameterToHost[(size_t)osc1Level];
        // The recalled program's level differs from the one held before, and
        // the synthesizer holds the programs the plug-in holds.
        const int before = link.readParameter (osc1Level);
        const int inRecalled = (before + 40) % 128;
        auto recalled = ByteArray (link.lockStore()->bankHolders[1]->readSlot (0).begin(), ProgramImage::size);
        ProgramImage::storeValue (recalled.getRawDataPointer(), osc1Level, inRecalled);
        {
            const auto store = link.lockStore();
            store->bankHolders[1]->writeSlot (0, recalled);
        }
        s.sim.setProgram (1, 0, recalled);
        int automated = before;
        if (!c.heldBefore)
            while (automated == before || automated == inRecalled)
                automated = (automated + 1) % 128;
        s.sentToSynthesizer();
        {
            // Held: the recall's copy waits on the worker, as it does while
            // the worker is busy.
            const auto held = link.lockStore();
            std::thread audio (
                [&]
                {
                    const AudioThread::Scope scope;
                    p.setParameter (hostBank, 1.0f / 15.0f);
                    p.setParameter (h, (float)automated / 127.0f);
                });
            audio.join();
        }
        link.runAudioJobs();
        EXPECT_EQ (link.currentBank().load(), 1);
        EXPECT_EQ (link.currentProgram().load(), 0);
        auto expected = recalled;
        ProgramImage::storeValue (expected.getRawDataPointer(), osc1Level, automated);
        EXPECT_EQ (s.editBuffer(), expected);
        EXPECT_EQ (p.valueFromHost (osc1Level, p.getParameter (h)), automated);
        s.sentToSynthesizer();
        EXPECT_EQ (s.sim.getEditBuffer(), expected);
    }
}

// Host automation on the audio thread: reads and writes of every kind take
// no lock and allocate nothing, and the work handed over lands.
TEST (HostParameters, TheAudioThreadWritesWithoutLocksOrAllocations)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    s.sentToSynthesizer();
    link.setProgramChangeWithAutomation (true);
    const int hPitch = p.parameterToHost[osc1Pitch];
    std::atomic<size_t> allocations{0}, locks{0};
    std::atomic<int> mismatches{0};
    constexpr int rounds = 64;

    std::thread audio (
        [&]
        {
            const AudioThread::Scope scope;
            {
                AllocationGuard allocated;
                LockGuard locked;
                p.setParameter (hostBank, 1.0f / 15.0f); // a recall
                p.setParameter (hostProgram, 0.0f);      // the current program: nothing
                allocations += allocated.count();
                locks += locked.count();
            }
            // The stores below follow the recall at once: they stay over its copy.
            for (int i = 0; i < rounds; ++i)
            {
                const auto level = (float)(i % 128) / 127.0f;
                AllocationGuard allocated;
                LockGuard locked;
                p.setParameter (9, level);
                p.setParameter (hPitch, (float)i / 64.0f);
                p.setParameter (hostVolume, 0.5f);
                p.setParameter (hostPlay, (float)(i & 1));
                // The wrapper reads back before it writes; a read sees the write.
                if (p.getParameter (9) != level)
                    ++mismatches;
                allocations += allocated.count();
                locks += locked.count();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    audio.join();
    EXPECT_EQ (allocations.load(), 0u);
    if (LockGuard::available())
    {
        EXPECT_EQ (locks.load(), 0u);
    }
    EXPECT_EQ (mismatches.load(), 0);

    link.runAudioJobs();
    EXPECT_EQ (link.readParameter (osc1Level), rounds - 1);
    EXPECT_EQ (link.readParameter (osc1Pitch), (int)std::nearbyint ((float)(rounds - 1) / 64.0f * 1400.0f));
    EXPECT_EQ (link.currentBank().load(), 1);
    EXPECT_EQ (link.volume().load(), 64);
    EXPECT_EQ (s.editBuffer(),
               [&]
               {
                   auto image = ByteArray (link.lockStore()->bankHolders[1]->readSlot (0).begin(), ProgramImage::size);
                   ProgramImage::storeValue (image.getRawDataPointer(), osc1Level, rounds - 1);
                   ProgramImage::storeValue (image.getRawDataPointer(), osc1Pitch, link.readParameter (osc1Pitch));
                   return image;
               }());
    s.sentToSynthesizer();
    EXPECT_EQ (s.sim.getVolume(), 64);
    EXPECT_EQ (link.midiPorts->getScheduler().droppedOnAudioThread(), 0u);
}

// Editor, host automation (on the audio thread), sequencer and global sends
// at once, behind a 30 ms timing offset: whatever form each NRPN takes on
// the wire, no parameter receives another's value and the synthesizer ends
// holding the plug-in's edit buffer.
TEST (HostParameters, ConcurrentSendersNeverCrossParameters)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    link.timing().setTimingOffsets ({30, 30, 30, 30, 30, 30, 30});
    s.sentToSynthesizer();
    s.sim.clearLogs();

    // Ids with a host number and an NRPN number of their own, dealt out to
    // the three program senders in turn.
    std::vector<int> editorIds, hostIds, sequencerIds;
    for (int id = 0; id <= ParameterId::lastSequencer; ++id)
    {
        const int number = link.nrpnOfParameter[(size_t)id];
        if (!ParameterModel::isHostVisible (p.parameterToHost, id) || number < 0 ||
            link.parameterOfNrpn[(size_t)number] != id)
            continue;
        if (id >= ParameterId::firstSequencer && sequencerIds.size() <= hostIds.size())
            sequencerIds.push_back (id);
        else if (hostIds.size() <= editorIds.size())
            hostIds.push_back (id);
        else
            editorIds.push_back (id);
    }
    ASSERT_GT (sequencerIds.size(), 100u);
    ASSERT_GT (editorIds.size(), 100u);

    const auto& table = p.parameterTable;
    const auto randomValue = [&table] (juce::Random& r, int id)
    {
        const int lowest = table.minValue[(size_t)id], highest = (int)table.maxValue[id];
        return lowest + r.nextInt (highest - lowest + 1);
    };

    // Each sender drags one parameter through a few values before it takes
    // another, so that the short forms have every chance to go wrong.
    struct Drag
    {
        const std::vector<int>& ids;
        int id = 0, left = 0;
        int next (juce::Random& r)
        {
            constexpr int maxDragSteps = 8;
            if (--left < 0)
            {
                id = ids[(size_t)r.nextInt ((int)ids.size())];
                left = r.nextInt (maxDragSteps);
            }
            return id;
        }
    };

    // Every value meant for each NRPN number, and the last one each id got.
    std::mutex sentLock;
    std::map<int, std::set<int>> meant;
    std::map<int, int> last;
    const auto note = [&] (int number, int id, int value)
    {
        std::lock_guard<std::mutex> guard (sentLock);
        meant[number].insert (value);
        if (id >= 0)
            last[id] = value;
    };

    constexpr int hostChanges = 2000, editorChanges = 1200, sequencerChanges = 1200, globalChanges = 300;
    // Global NRPNs 1027-1042: the simulator's receive channel (1026) must
    // stay as it is.
    constexpr int pauseEvery = 16, numGlobals = 16, firstGlobal = 3;

    std::thread host (
        [&]
        {
            const AudioThread::Scope scope;
            juce::Random r (1);
            Drag drag{hostIds};
            for (int i = 0; i < hostChanges; ++i)
            {
                const int id = drag.next (r);
                const int value = randomValue (r, id);
                note (link.nrpnOfParameter[(size_t)id], id, value);
                p.setParameter (p.parameterToHost[(size_t)id], (float)value / table.maxValue[id]);
                // A host automates block by block; the link's worker keeps up.
                if (i % pauseEvery == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    std::thread globals (
        [&]
        {
            juce::Random r (2);
            for (int i = 0; i < globalChanges; ++i)
            {
                const int number = SynthSimulator::firstGlobalNrpn + firstGlobal + r.nextInt (numGlobals);
                const int value = r.nextInt (128);
                note (number, -1 - number, value);
                link.sendNrpn (number, value);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    // The editor and the sequencer model share the message thread.
    juce::Random r (3);
    Drag editorDrag{editorIds}, sequencerDrag{sequencerIds};
    for (int i = 0, e = 0, q = 0; e < editorChanges || q < sequencerChanges; ++i)
    {
        if ((i & 1) == 0 && e < editorChanges)
        {
            const int id = editorDrag.next (r);
            const int value = randomValue (r, id);
            note (link.nrpnOfParameter[(size_t)id], id, value);
            link.storeParameter (id, value);
            link.sendParameterChange (id, value);
            ++e;
        }
        else if (q < sequencerChanges)
        {
            const int id = sequencerDrag.next (r);
            const int value = randomValue (r, id);
            note (link.nrpnOfParameter[(size_t)id], id, value);
            p.sequencerValueChanged (id, value, true, false);
            ++q;
        }
        if (i % pauseEvery == 0)
            pumpMessages (1);
    }
    host.join();
    globals.join();

    // Everything handed over has landed and everything delayed has left.
    link.runAudioJobs();
    ASSERT_TRUE (s.waitUntilQuiet());
    constexpr juce::uint8 markerNote = 126;
    link.sendNoteOff (1, markerNote);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto m = s.sim.channelMessages();
            return !m.empty() && m.back() == Bytes{0x80, markerNote, 0};
        },
        linkTimeoutMs));
    EXPECT_EQ (link.worker().queue().dropped(), 0u);
    EXPECT_EQ (link.midiPorts->getScheduler().droppedOnAudioThread(), 0u);

    const auto log = s.sim.nrpnLog();
    EXPECT_GT (log.size(), (size_t)(hostChanges / 2));
    int crossed = 0;
    for (const auto& [number, value] : log)
        if (meant[number].count (value) == 0 && ++crossed <= 5)
            ADD_FAILURE() << "NRPN " << number << " received " << value << ", never meant for it";
    EXPECT_EQ (crossed, 0);

    const auto synth = s.sim.getEditBuffer();
    const auto plugin = s.editBuffer();
    int differing = 0;
    for (const auto& ids : {editorIds, hostIds, sequencerIds})
        for (const int id : ids)
        {
            const auto held = ProgramImage::readValue (plugin.getRawDataPointer(), ProgramImage::size, id);
            const auto heard = ProgramImage::readValue (synth.getRawDataPointer(), ProgramImage::size, id);
            const auto expected = last.count (id) != 0 ? last[id] : held;
            if ((held != heard || held != expected) && ++differing <= 5)
                ADD_FAILURE() << "id " << id << ": plug-in " << held << ", synthesizer " << heard << ", last sent "
                              << expected;
        }
    EXPECT_EQ (differing, 0);
    const auto globalBlock = s.sim.getGlobals();
    for (int k = firstGlobal; k < firstGlobal + numGlobals; ++k)
    {
        const int number = SynthSimulator::firstGlobalNrpn + k;
        const int index = SynthSimulator::globalIndexOfNrpn (number);
        if (const auto key = -1 - number; index >= 0 && last.count (key) != 0)
        {
            EXPECT_EQ (globalBlock[(size_t)index], last[key]) << number;
        }
    }
}
} // namespace

// The synthesizer's value beyond the host's range stays what it is, in the
// edit buffer and on the synthesizer; the host hears the nearest value it
// can hold. FX DEPTH/MIX reaches 255 under FX type 0, while the host's range
// (the editor closed, the captions never updated) ends at 127; OSC 1 OCTAVE
// has a setting 9 that the host's 0-4 cannot show.
TEST (HostGestures, AValueBeyondTheHostsRangeIsKeptAsTheSynthesizerSentIt)
{
    constexpr int fxDepth = ParameterId::fxDepthMix;
    constexpr int osc1Octave = 0;
    struct Case
    {
        int id;
        int value;
    };
    const Case cases[] = {{fxDepth, 200}, {fxDepth, 90}, {osc1Octave, 9}, {osc1Octave, 3}};

    SimulatorProcessor s;
    auto& p = *s.processor;
    HostRecorder host (p);
    ASSERT_EQ (p.parameterTable.maxValue[fxDepth], 127.0f);
    ASSERT_EQ (p.parameterTable.maxValue[osc1Octave], 4.0f);
    s.sentToSynthesizer();
    s.sim.clearLogs();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "id " << c.id << ", " << c.value);
        const int nrpn = s.link().nrpnOfParameter[(size_t)c.id];
        const int h = p.parameterToHost[(size_t)c.id];
        const float maximum = p.parameterTable.maxValue[c.id];
        s.sim.sendNrpn (1, nrpn, c.value);
        ASSERT_TRUE (pumpUntil ([&] { return s.link().readParameter (c.id) == c.value; }, linkTimeoutMs));
        ASSERT_TRUE (pumpUntil ([&] { return host.count ('v') >= 1; }, linkTimeoutMs));
        const auto calls = host.take();
        const auto told = std::find_if (calls.begin(), calls.end(), [] (const auto& call) { return call.kind == 'v'; });
        ASSERT_NE (told, calls.end());
        EXPECT_EQ (told->h, h);
        EXPECT_EQ (told->value, juce::jmin (1.0f, (float)c.value / maximum));
        EXPECT_EQ (s.link().readParameter (c.id), c.value);
        s.sentToSynthesizer();
        for (const auto& [number, sent] : s.sim.nrpnLog())
            EXPECT_EQ (sent, c.value) << "the synthesizer was sent another value";
        EXPECT_EQ (ProgramImage::readValue (s.sim.getEditBuffer().getRawDataPointer(), ProgramImage::size, c.id),
                   c.value);
        s.sim.clearLogs();
    }
}
} // namespace host_parameter_tests
