#pragma once

#include <atomic>
#include <juce_core/juce_core.h>
#include <memory>

namespace nrpn_segment
{
class Mapping;
}

// What a synthesizer's NRPN registers hold, as far as the senders to it
// know: the parameter number a sender selected last (controllers 99 and 98),
// on which channel, and the value's two bytes (6 and 38). A parameter change
// may leave in a short form (6 and 38, or 38 alone) only while this is
// right; a short form sent after another sender selected another number
// lands on that number.
//
// Every sender to one device must therefore share one memory, wherever it
// runs: the instances of both plug-ins in one host (each plug-in is a
// library of its own, with its own statics), and the hosts of other
// processes that write to the same port. The memory lives in a segment of
// shared memory, a table of devices keyed by a name that every writer to the
// device derives alike (MidiBackend::sharingKey); each library of each
// process maps it on its own. A choice of form and the bytes it sends go
// together under the device's lock, held across processes.
//
// Where sharing cannot be known (the segment cannot be opened or is full, or
// holds another layout) the memory never knows anything: every change leaves
// in its full form, which is always right. A memory for an empty key is one
// sender's own (a scheduler before it has an output, tests).
//
// The segment is this user's alone: made with mode 0600, and one found
// already is used only where this user owns it, no one else may read or
// write it, and its size and marks are this layout's. Any other is refused
// (segmentRefusal says why): another user could otherwise move the
// registers, or cut the segment short under the host. The last user of a
// segment removes it.
//
// Only the sending thread of a port layer holds a memory's lock; no audio
// thread ever does. No lock of another process is waited for long: a sender
// that finds the registers held by a stopped process sends full forms
// without them, and one that cannot reach the table shares nothing. Every
// wait is measured on the monotonic clock.
class NrpnMemory
{
public:
    struct Registers
    {
        int number = -1; // -1: not known
        int channel = 0; // the channel nibble
        int valueMsb = 0, valueLsb = 0;
    };

    // The controllers of one parameter change (number, value 0-16383,
    // channel 1-16) in the shortest form that registers make safe: 99, 98,
    // 6, 38 when another number (or channel) is selected or nothing is
    // known; 6, 38 for a new value msb; 38 for a new lsb; nothing for the
    // value held already. registers become what the device then holds.
    // Returns the number of bytes.
    static constexpr int controllerBytes = 3;
    using Form = juce::uint8[4 * controllerBytes];
    static int formFor (Registers& registers, int number, int value, int channel, Form& bytes) noexcept;

    // The device's memory for this library of this process.
    static std::shared_ptr<NrpnMemory> forDevice (const juce::String& key);

    ~NrpnMemory();

    // The registers held against every other sender to the device, while it
    // lives: what is written into them is what the device was sent last.
    class Hold
    {
    public:
        explicit Hold (NrpnMemory& memory);
        ~Hold();

        Registers& registers() noexcept { return *held; }

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        NrpnMemory& owner;
        Registers* held;
        bool wentAround = false; // sent without the shared registers
    };

    // Whether other senders to the device see what this one sends: false
    // for a memory of one sender's own, and where sharing cannot be known.
    bool isShared() const noexcept;
    // Whether a short form may ever be chosen from this memory.
    bool canKnow() const noexcept { return knows; }

    NrpnMemory (const NrpnMemory&) = delete;
    NrpnMemory& operator= (const NrpnMemory&) = delete;

    // The segment's name for the calling user, or the one useSegmentName
    // gave.
    static juce::String segmentName();
    // Tests: memories made from now on use the segment of this name (one
    // of their own, which no other test and no host shares); an empty name
    // goes back to the user's own. Memories made before keep theirs.
    static void useSegmentName (const juce::String& name);
    // The status line's words for the segment this library refused the last
    // time it looked for one (another user's, open to others, of another
    // size or layout); empty where it was used or never looked for.
    static juce::String segmentRefusal();

private:
    NrpnMemory (int slotIndex, bool canKnowValues, std::shared_ptr<nrpn_segment::Mapping> segment) noexcept;

    const int slot; // in the shared table; -1: this sender's own registers
    const bool knows;
    const std::shared_ptr<nrpn_segment::Mapping> mapping; // while slot >= 0
    Registers own;
    // The shared registers were held by another sender for longer than any
    // send takes, the last time they were asked for.
    std::atomic<bool> othersStalled{false};
};
