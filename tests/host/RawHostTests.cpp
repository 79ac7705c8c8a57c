// Exact VST2 ABI answers of both deliverables, through the raw host.
#include "host/RawVstHost.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace vorlix::test
{
namespace
{
// The name does several jobs: pluginPath turns it into the file to load, the plug-in must report
// it as product and effect name, and it ends the generated test names, so it may hold only
// letters, digits and underscores.
struct Deliverable
{
    const char* name;
    int32_t uniqueId;
    int category;
    bool isSynth;
};

const Deliverable deliverables[] = {
    {"VorlixInstrument", 0x56354964, kPlugCategSynth, true},
    {"VorlixControl", 0x56356364, kPlugCategEffect, false},
};

class RawHostIdentity : public ::testing::TestWithParam<Deliverable>
{
protected:
    // Each test gets its own instance. A fatal failure here makes GoogleTest skip the test body,
    // so the tests use host->get() without a null check.
    void SetUp() override
    {
        host = std::make_unique<RawVstHost> (pluginPath (GetParam().name));
        ASSERT_TRUE (host->isLoaded()) << host->loadError();
    }

    std::unique_ptr<RawVstHost> host;
};
} // namespace

TEST_P (RawHostIdentity, EffectRecordAndStrings)
{
    const auto& d = GetParam();
    const auto* e = host->get();

    EXPECT_EQ (e->magic, kEffectMagic);
    EXPECT_EQ (e->uniqueID, d.uniqueId);
    EXPECT_EQ (e->version, 0x10402);
    EXPECT_EQ (e->numInputs, 2);
    EXPECT_EQ (e->numOutputs, 2);
    EXPECT_EQ (e->numParams, 862);
    EXPECT_EQ (e->numPrograms, 128);

    // The opcode must report the same version number as the effect record.
    EXPECT_EQ (host->dispatch (effGetVendorVersion), 0x10402);
    EXPECT_EQ (host->dispatch (effGetPlugCategory), d.category);
    EXPECT_EQ (host->dispatchString (effGetVendorString), "Quenlow");
    EXPECT_EQ (host->dispatchString (effGetProductString), d.name);
    EXPECT_EQ (host->dispatchString (effGetEffectName), d.name);
}

TEST_P (RawHostIdentity, Flags)
{
    const auto flags = host->get()->flags;
    EXPECT_NE (flags & effFlagsHasEditor, 0);
    EXPECT_NE (flags & effFlagsCanReplacing, 0);
    EXPECT_NE (flags & effFlagsProgramChunks, 0);
    // The masked value is the flag's own bit, not 1, so both sides are reduced to bool; one line
    // then demands the flag from the synth and its absence from the effect.
    EXPECT_EQ ((flags & effFlagsIsSynth) != 0, GetParam().isSynth);
    // An effect without a tail may be skipped by the host while stopped.
    EXPECT_EQ ((flags & effFlagsNoSoundInStop) != 0, !GetParam().isSynth);
}

TEST_P (RawHostIdentity, SpeakerArrangementGetAndSet)
{
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The plug-in fills in two pointers: the address of one travels as an integer in value, the
    // other in ptr. Both start null, so the checks below show that they were written.
    ASSERT_NE (host->dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &out), 0);
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (in->numChannels, 2);
    EXPECT_EQ (out->numChannels, 2);

    // A host allocates the arrangement with room for 8 speakers.
    VstSpeakerArrangement stereoIn{}, stereoOut{};
    for (auto* a : {&stereoIn, &stereoOut})
    {
        a->type = kSpeakerArrStereo;
        a->numChannels = 2;
        a->speakers[0].type = kSpeakerL;
        a->speakers[1].type = kSpeakerR;
    }
    EXPECT_NE (host->dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&stereoIn), &stereoOut), 0);

    // Anything wider than stereo is refused.
    VstSpeakerArrangement quad = stereoOut;
    // The copy already has its first two speakers set, so only entries 2 and 3 are filled in.
    quad.type = kSpeakerArrUserDefined;
    quad.numChannels = 4;
    quad.speakers[2].type = kSpeakerL;
    quad.speakers[3].type = kSpeakerR;
    EXPECT_EQ (host->dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&quad), &quad), 0);
}

TEST_P (RawHostIdentity, ExportsOnlyTheEntryPoints)
{
    auto names = exportedSymbols (pluginPath (GetParam().name));
    // The symbol table's order is not fixed. Upper case sorts before lower case, hence the
    // expected order, and the comparison of whole lists also fails on an extra export.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string>{"VSTPluginMain", "main"}));
}

INSTANTIATE_TEST_SUITE_P (Deliverables, RawHostIdentity, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RawHost, BothDeliverablesLoadIntoOneProcess)
{
    RawVstHost instrument (pluginPath ("VorlixInstrument"));
    RawVstHost control (pluginPath ("VorlixControl"));
    ASSERT_TRUE (instrument.isLoaded()) << instrument.loadError();
    ASSERT_TRUE (control.isLoaded()) << control.loadError();
    // Both libraries export the same entry names, so the differing ids show that each host reached
    // its own.
    EXPECT_EQ (instrument->uniqueID, 0x56354964);
    EXPECT_EQ (control->uniqueID, 0x56356364);

    // A second instance of the same deliverable in the same process.
    RawVstHost second (pluginPath ("VorlixInstrument"));
    ASSERT_TRUE (second.isLoaded());
    // The raw host finds the owner of a callback by effect address, so two live instances must not
    // share one.
    EXPECT_NE (second.get(), instrument.get());
}
} // namespace vorlix::test
