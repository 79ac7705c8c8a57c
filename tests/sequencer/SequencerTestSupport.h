#pragma once

// The sequencer window's tests: a processor whose link talks to the
// synthesizer simulator, an edit buffer with a sequence made to measure, and
// the window's content on it.
#include "controls/MenuRunner.h"
#include "core/ProcessorTestSupport.h"
#include "core/SeqPolyModel.h"
#include "params/ParameterModel.h"
#include "sequencer/SeqEditCon.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlix::test
{
// A program image whose sequence is built step by step.
struct SequenceImage
{
    explicit SequenceImage (int length)
    {
        image = ProgramImage::defaultProgramBytes();
        for (int id = ProgramImage::sequenceLengthOffset; id <= ProgramImage::lastSequenceByte; ++id)
            image.set (id, 0);
        set (ProgramImage::sequenceLengthOffset, length);
    }

    void set (int id, int value) { image.set (id, (juce::uint8)value); }

    // A note at step with the velocity byte given, held over tiedSteps more.
    SequenceImage& note (int track, int step, int note, int velocity = 100, int tiedSteps = 0)
    {
        set (SeqPolyModel::noteId (track, step), note);
        set (SeqPolyModel::velocityId (track, step), velocity);
        for (int k = 1; k <= tiedSteps; ++k)
            tie (track, step + k);
        return *this;
    }

    SequenceImage& tie (int track, int step)
    {
        const int id = SeqPolyModel::tieId (track, step);
        set (id, image[id] | (1 << (step % 8)));
        return *this;
    }

    SequenceImage& unison (bool on)
    {
        set (ProgramImage::unisonOnOffset, on ? 1 : 0);
        return *this;
    }

    ByteArray image;
};

// The processor on the simulator's cable with a sequence in its edit buffer.
struct SequencerRig
{
    explicit SequencerRig (PluginKind kind = PluginKind::control) : s (kind) {}

    ~SequencerRig() { content.reset(); }

    MidiCntrState& link() { return s.link(); }
    SeqPolyModel& model() { return s.link().sequencerModel; }
    VorlixAudioProcessor& processor() { return *s.processor; }

    // The image becomes the edit buffer, as a dump would make it.
    void load (const SequenceImage& sequence)
    {
        link().storeReceivedProgram (false, 0, 0,
                                     juce::MemoryBlock (sequence.image.begin(), (size_t)sequence.image.size()));
        s.events->take();
    }

    SeqEditCon& open()
    {
        content = std::make_unique<SeqEditCon> (s.processor.get(), &link());
        return *content;
    }

    // The edit buffer's byte.
    int byte (int id) { return s.editBuffer()[id]; }

    // What reached the simulator since the last call, as (NRPN number,
    // value) pairs it applied.
    std::vector<std::pair<int, int>> nrpnHeard()
    {
        // A marker sent at once arrives behind everything sent before.
        constexpr int markerNote = 127, noteOffStatus = 0x80;
        const auto channel = link().synthChannel().load();
        link().sendNoteOff (channel, markerNote);
        const SynthSimulator::Bytes marker{(juce::uint8) (noteOffStatus + channel - 1), markerNote, 0};
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                const auto messages = s.sim.channelMessages();
                return std::find (messages.begin(), messages.end(), marker) != messages.end();
            },
            linkTimeoutMs));
        auto log = s.sim.nrpnLog();
        s.sim.clearLogs();
        return log;
    }

    SimulatorProcessor s;
    std::unique_ptr<SeqEditCon> content;
};

// A script for the menus: answers with id after the script's own action.
inline MenuRunner::Script answerAfter (std::function<void()> action, int id)
{
    return [action = std::move (action), id] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
    {
        action();
        return id;
    };
}

// The NRPN number the parameter model gives a parameter id.
inline int nrpnOf (int id)
{
    static const auto map = []
    {
        auto both = std::make_unique<std::pair<ParameterModel::NrpnOfParameter, ParameterModel::ParameterOfNrpn>>();
        ParameterModel::initNrpnMap (both->first, both->second);
        return both;
    }();
    return map->first[(size_t)id];
}
} // namespace vorlix::test
