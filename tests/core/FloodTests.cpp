// Everything at once, as a busy session has it: the synthesizer streams
// dumps, NRPN, notes and clock while the host automates on its thread, the
// audio thread processes, the message thread drains what the editor would,
// and the instance is torn down and built again with traffic in flight. Run
// in the AddressSanitizer+UBSan and the ThreadSanitizer builds, where a race,
// a use after free or a leak ends the run.
#include "ProcessorTestSupport.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace flood_tests
{
namespace
{
using vorlix::test::LinkEvents;
using vorlix::test::linkTimeoutMs;
using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;
using vorlix::test::SynthSimulator;

constexpr int rounds = 3;
constexpr int roundMs = 300;
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr size_t maxWaitingOnTheWire = 64;
constexpr int timingClock = 0xf8;

// The synthesizer's side: a mix of everything it sends, until stopped.
void streamFromSynthesizer (SynthSimulator& sim, const std::atomic<bool>& stop)
{
    juce::Random random (81);
    for (int n = 0; !stop; ++n)
    {
        sim.waitForRoom (maxWaitingOnTheWire);
        switch (n % 8)
        {
        case 0:
            sim.sendProgramDump (random.nextInt (SynthSimulator::numBanks),
                                 random.nextInt (SynthSimulator::programsPerBank));
            break;
        case 1:
            sim.sendEditBufferDump();
            break;
        case 2:
            sim.sendNoteOn (1, random.nextInt (128), 1 + random.nextInt (127));
            break;
        case 3:
            sim.sendNoteOff (1, random.nextInt (128));
            break;
        case 4:
            sim.sendController (1, random.nextBool() ? 1 : 32, random.nextInt (128));
            break;
        case 5:
            sim.sendProgramChange (1, random.nextInt (128));
            break;
        default:
            sim.sendNrpn (1, random.nextInt (1000), random.nextInt (256));
            for (int tick = 0; tick < 6; ++tick)
                sim.sendRaw ({(juce::uint8)timingClock});
            break;
        }
        if (n % 64 == 0)
            sim.sendGlobalsDump();
    }
}

// The host's automation thread: parameters, programs and state.
void automate (VorlixAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<int>& badValues)
{
    juce::Random random (82);
    juce::MemoryBlock program;
    p.getCurrentProgramStateInformation (program);
    for (int n = 0; !stop; ++n)
    {
        const auto h = random.nextInt (p.getNumParameters());
        p.setParameter (h, random.nextFloat());
        const auto v = p.getParameter (h);
        if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
            ++badValues;
        p.getParameterText (h);

        if (n % 50 == 0)
            p.setCurrentProgram (random.nextInt (p.getNumPrograms()));
        if (n % 97 == 0)
        {
            juce::MemoryBlock bank;
            p.getStateInformation (bank);
            p.setCurrentProgramStateInformation (program.getData(), (int)program.getSize());
            p.getCurrentProgramStateInformation (program);
        }
        if (n % 16 == 0)
            std::this_thread::yield();
    }
}

// The host's audio thread: blocks with noise and host MIDI.
void processAudio (VorlixAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<int>& badBlocks,
                   std::atomic<int>& blocks)
{
    juce::Random random (83);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    while (!stop)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, random.nextInt (128), (juce::uint8)100),
                       random.nextInt (blockSize));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, random.nextInt (32)), 0);
        midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (16)), 1);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), blockSize - 1);

        p.processBlock (audio, midi);

        bool finite = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (audio.getSample (c, i));
        for (const auto event : midi)
            finite = finite && event.samplePosition >= 0 && event.samplePosition < blockSize;
        if (!finite)
            ++badBlocks;
        ++blocks;
    }
}

class Flood : public ::testing::TestWithParam<PluginKind>
{
};

TEST_P (Flood, EverySideAtOnceWhileInstancesComeAndGo)
{
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    vorlix::test::choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);

    std::atomic<bool> synthStop{false};
    std::thread synthesizer (streamFromSynthesizer, std::ref (sim), std::cref (synthStop));

    std::atomic<int> badValues{0}, badBlocks{0}, blocks{0};
    for (int round = 0; round < rounds; ++round)
    {
        auto processor = std::make_unique<VorlixAudioProcessor> (GetParam(), bus.createBackend());
        auto editor = std::make_unique<LinkEvents> (processor->synthLink);
        processor->prepareToPlay (sampleRate, blockSize);

        std::atomic<bool> stop{false};
        std::thread host (automate, std::ref (*processor), std::cref (stop), std::ref (badValues));
        std::thread audio (processAudio, std::ref (*processor), std::cref (stop), std::ref (badBlocks),
                           std::ref (blocks));

        // The message thread: the processor's queue and timer run in the
        // message loop; the editor drains its events.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)roundMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages (5);
            processor->flushParameterQueue();
            editor->take();
        }

        stop = true;
        host.join();
        audio.join();
        processor->releaseResources();
        // The synthesizer keeps sending while the instance goes.
        editor.reset();
        processor.reset();
    }

    synthStop = true;
    synthesizer.join();
    EXPECT_EQ (badValues, 0);
    EXPECT_EQ (badBlocks, 0);
    EXPECT_GT (blocks, 0);

    // The flood left nothing wedged: a new instance takes a dump as ever.
    ASSERT_TRUE (sim.waitUntilSent (linkTimeoutMs));
    vorlix::test::SimulatorProcessor fresh (GetParam());
    juce::Random random (84);
    const auto image = SynthSimulator::randomImage (random);
    fresh.sim.setEditBuffer (image);
    fresh.sim.sendEditBufferDump();
    EXPECT_TRUE (pumpUntil ([&] { return fresh.editBuffer() == image; }, linkTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P (Kinds, Flood, ::testing::Values (PluginKind::instrument, PluginKind::control),
                          [] (const auto& info)
                          { return info.param == PluginKind::instrument ? "Instrument" : "Control"; });
} // namespace
} // namespace flood_tests
