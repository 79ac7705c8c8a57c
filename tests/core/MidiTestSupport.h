#pragma once

#include "core/MidiOutScheduler.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace vorlix::test
{
using Bytes = std::vector<juce::uint8>;

// A clock the test moves by hand.
class ManualClock : public MidiOutScheduler::Clock
{
public:
    double nowMs() const override { return now.load(); }
    void advance (double ms) { now = now.load() + ms; }
    void set (double ms) { now = ms; }

private:
    std::atomic<double> now{1000.0};
};

// Everything handed to the device, with the clock's time of each piece.
class RecordingOutput : public MidiOutputPort
{
public:
    explicit RecordingOutput (const MidiOutScheduler::Clock* c = nullptr) : clock (c) {}

    void sendMessageNow (const juce::uint8* data, int size) override
    {
        std::lock_guard<std::mutex> guard (lock);
        pieces.emplace_back (data, data + size);
        times.push_back (clock != nullptr ? clock->nowMs() : 0.0);
    }

    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        times.clear();
        return std::exchange (pieces, {});
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return pieces.size();
    }

    std::vector<double> timesSoFar() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return times;
    }

private:
    const MidiOutScheduler::Clock* clock;
    mutable std::mutex lock;
    std::vector<Bytes> pieces;
    std::vector<double> times;
};

// The synthesizer's side of NRPN: selected number and data entry registers,
// and the value each number holds. Fed with complete channel messages.
struct NrpnRegisters
{
    int numberMsb = -1, numberLsb = -1, valueMsb = 0;
    std::map<int, int> values;           // NRPN number -> value
    std::map<int, std::vector<int>> log; // every value each number received

    void feed (const Bytes& m)
    {
        if (m.size() != 3 || (m[0] & 0xf0) != 0xb0)
            return;
        switch (m[1])
        {
        case 99:
            numberMsb = m[2];
            break;
        case 98:
            numberLsb = m[2];
            break;
        case 6:
            valueMsb = m[2];
            break;
        case 38:
            if (numberMsb >= 0 && numberLsb >= 0)
            {
                const int number = numberMsb * 128 + numberLsb;
                const int value = valueMsb * 128 + m[2];
                values[number] = value;
                log[number].push_back (value);
            }
            break;
        default:
            break;
        }
    }
};
} // namespace vorlix::test
