#include "core/ClockDriver.h"

#include "core/AudioThread.h"
#include "core/MidiBytes.h"

#include <cmath>
#include <thread>

namespace
{
constexpr double clockMsPerSecond = 1000.0;
// What the instance's end waits for its clock stop beyond the timing offset
// and the last block, which it is due within: the sending thread's wake.
constexpr double clockStopSlackMs = 50.0;
} // namespace

ClockDriver::ClockDriver (MidiCntrState& l, bool instrument) : link (l)
{
    if (!instrument)
        return;
    clockSender.emplace();
    clockBuffer.ensureSize ((size_t)clockBufferBytes);
}

void ClockDriver::readTransport (juce::AudioPlayHead* head)
{
    if (head != nullptr)
        position = head->getPosition();
    else
        position = juce::AudioPlayHead::PositionInfo();
}

void ClockDriver::run (int n)
{
    if (!clockSender || clockInUse.exchange (true, std::memory_order_acquire))
        return;

    auto* ports = link.midiPorts.get();
    const double rate = link.sampleRate().load();
    const bool clockOn = link.midiClockOn().load();
    // Switched on while the host plays: what the clock sent so far went
    // nowhere, so the synthesizer is started as after a stop.
    if (clockOn && !clockSender->enabled)
        clockSender->restart();
    clockSender->enabled = clockOn;
    // The clock runs only towards an open output, and only when its
    // messages fit the room reserved at construction (clear keeps it): an
    // absurd tempo in a huge block must not make the buffer grow here.
    // A block without a time answer sends nothing, as one whose answer
    // has nothing to count by.
    if (ports != nullptr && ports->outputOpen().load() && position.hasValue())
        clockSender->process (*position, &clockBuffer, n, rate, (size_t)clockBufferBytes);

    if (!clockBuffer.isEmpty())
    {
        if (clockOn && ports != nullptr)
        {
            ports->sendBufferAt (clockBuffer, link.timing().currentTimingOffset(), rate);
            // A stopped block carries the stop itself when one was due.
            clockStopOwed = position->getIsPlaying() || position->getIsRecording();
        }
        clockBuffer.clear();
    }
    // Switched off while the host plays: the synthesizer must not run on.
    if (!clockOn)
        sendOwedClockStop();
    clockInUse.store (false, std::memory_order_release);
}

void ClockDriver::sendOwedStopInBlock()
{
    if (clockSender && !clockInUse.exchange (true, std::memory_order_acquire))
    {
        sendOwedClockStop();
        clockInUse.store (false, std::memory_order_release);
    }
}

void ClockDriver::reset()
{
    if (!clockSender)
        return;
    const juce::ScopedLock sl (processorLock);
    while (clockInUse.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
    clockSender->enabled = link.midiClockOn().load();
    sendOwedClockStop();
    clockInUse.store (false, std::memory_order_release);
}

bool ClockDriver::sendOwedClockStop()
{
    if (!clockStopOwed)
        return false;
    clockStopOwed = false;
    // The synthesizer stands from here on: the clock's next running block
    // tells it where the host is and continues it, as after any stop.
    clockSender->restart();
    auto* ports = link.midiPorts.get();
    if (ports == nullptr)
        return false;
    // Behind the ticks already handed over, which wait out the timing
    // offset: the stop takes their road, delayed as they are, and the
    // scheduler keeps one source's real-time messages in order. Off the
    // audio thread (a suspend, the instance's end) the stop is a source of
    // its own and follows what the blocks handed over.
    if (!AudioThread::isCurrent())
        ports->getScheduler().followPass();
    const juce::uint8 stop[] = {MidiBytes::stop};
    ports->sendMessageAt (stop, (int)sizeof (stop), 0, link.timing().currentTimingOffset(), link.sampleRate().load());
    return true;
}

void ClockDriver::stopNow()
{
    if (!clockSender)
        return;
    bool sent = false;
    {
        const juce::ScopedLock sl (processorLock);
        while (clockInUse.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
        sent = sendOwedClockStop();
        clockInUse.store (false, std::memory_order_release);
    }
    // The port closes with the instance: the stop, which waits out the
    // timing offset behind the last block's ticks, must have left by then.
    if (auto* ports = link.midiPorts.get(); sent && ports != nullptr)
    {
        const double rate = link.sampleRate().load();
        const double lastBlockMs = rate > 0.0 ? link.blockSize().load() * clockMsPerSecond / rate : 0.0;
        const double dueWithinMs = link.timing().currentTimingOffset() + lastBlockMs;
        auto& scheduler = ports->getScheduler();
        scheduler.waitUntilSent (scheduler.now() + dueWithinMs, (int)std::ceil (dueWithinMs + clockStopSlackMs));
    }
}
