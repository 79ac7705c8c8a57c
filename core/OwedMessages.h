#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <limits>
#include <type_traits>
#include <vector>

// What messages dropped on their way to the synthesizer leave owed, and the
// repair of it. Two kinds:
//
// - Messages whose loss leaves a note sounding or a controller held: a
//   note-off, a hold pedal (sustain 64, sostenuto 66, hold 69) and the
//   channel-wide endings (all sound off 120, reset all controllers 121, all
//   notes off 123). The sending thread sends them again itself: all of them
//   once the output keeps up (sendAll), and one of them sooner, right
//   before anything that came after it on the same note (channel and pitch)
//   or the same controller (channel and number), or anything at all on its
//   channel for a channel-wide ending (sendBefore): so the note-off sent
//   again never ends a note played after it, and a pedal's later value is
//   the one that stays.
// - Parameter changes, program changes (or bank selects) and volume changes:
//   the owner sends their latest values again once told (take).
//
// Noting a drop takes no lock and allocates nothing (an audio thread drops);
// the rest runs on the sending thread (sendBefore, sendAll) or any thread
// but an audio thread (take).
class OwedMessages
{
public:
    static constexpr int numParameters = 1024;

    OwedMessages() noexcept;

    OwedMessages (const OwedMessages&) = delete;
    OwedMessages& operator= (const OwedMessages&) = delete;

    // One dropped message of one to three bytes, and when it was due (what
    // is due later came after it).
    void dropped (const juce::uint8* data, size_t size, double due) noexcept;
    void droppedParameter (int parameterId) noexcept;

    // What the owner repairs: the parameter changes (each id once), whether
    // a program change or bank select, or a volume change, was among the
    // drops. Forgotten here.
    struct Repair
    {
        std::vector<int> parameterIds;
        bool program = false;
        bool volume = false;
    };
    Repair take();

    // Whether a message of the first kind is owed (one load).
    bool anyToSend() const noexcept { return channelMessagesOwed.load (std::memory_order_acquire); }

    // Sending thread: the owed messages that must leave before the message
    // data, due at due, each handed to write (bytes, size) once: those
    // dropped from before it on its note, controller or channel. (What was
    // due no later than a drop may have come before it, a note-on of the
    // note-off dropped: the repair of sendAll, behind it, ends that one.)
    template <typename Write>
    void sendBefore (double due, const juce::uint8* data, int size, Write&& write)
    {
        if (anyToSend())
            forEachOwedBefore (due, data, size, { &write, &call<Write> });
    }

    // Sending thread: every owed message of the first kind, each once.
    template <typename Write>
    void sendAll (Write&& write)
    {
        if (anyToSend())
            forEachOwed ({ &write, &call<Write> });
    }

private:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    static constexpr int statusMask = 0xf0, channelMask = 0x0f, sevenBits = 0x7f;
    static constexpr int noteOffStatus = 0x80, noteOnStatus = 0x90, polyPressureStatus = 0xa0, controllerStatus = 0xb0,
                         programChangeStatus = 0xc0, systemStatus = 0xf0;
    static constexpr int bankSelectLsb = 32, volumeController = 7;
    // Controllers that end every note of their channel: all sound off, reset
    // all controllers, all notes off.
    static constexpr int firstChannelWideEnding = 120;
    static constexpr int wordBits = 64;
    static constexpr int wordsPerChannel = numNotes / wordBits;

    // The controllers whose loss leaves something held, and their places.
    static constexpr std::array<juce::uint8, 6> heldControllers { 64, 66, 69, 120, 121, 123 };
    static int controllerPlace (int controller) noexcept;
    static constexpr juce::uint8 noValue = 0xff;

    struct Emit
    {
        void* context;
        void (*function) (void*, const juce::uint8*, int);
        void operator() (const juce::uint8* bytes, int size) const { function (context, bytes, size); }
    };
    template <typename Write>
    static void call (void* write, const juce::uint8* bytes, int size)
    {
        (*static_cast<std::remove_reference_t<Write>*> (write)) (bytes, size);
    }
    void forEachOwedBefore (double due, const juce::uint8* data, int size, const Emit& emit);
    static void keepEarliest (std::atomic<double>& due, double candidate) noexcept;
    void forEachOwed (const Emit& emit);
    void emitNoteOffs (int channel, int word, juce::uint64 bits, const Emit& emit);
    void emitController (int channel, int place, const Emit& emit, double before = noDue);
    static constexpr double noDue = std::numeric_limits<double>::infinity();

    std::array<std::atomic<juce::uint64>, numChannels * wordsPerChannel> noteOffs {};
    // The earliest due time of what is owed: of each note's note-off, of
    // each channel's controllers.
    std::array<std::atomic<double>, numChannels * numNotes> noteOffDue;
    std::array<std::atomic<double>, numChannels> controllerDue;
    // The value owed of each held controller on each channel; noValue: none.
    std::array<std::array<std::atomic<juce::uint8>, heldControllers.size()>, numChannels> controllers;
    std::atomic<bool> channelMessagesOwed { false };

    std::array<std::atomic<juce::uint64>, numParameters / wordBits> parameters {};
    std::atomic<bool> programOwed { false };
    std::atomic<bool> volumeOwed { false };
};
