// Both deliverables loaded as a JUCE-based host loads them.
#include "host/RawVstHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace vorlix::test
{
namespace
{
// One row per built plug-in, handed to each TEST_P case by GetParam. The name does triple duty:
// pluginPath turns it into the file to load, the scan must report it, and it ends the test's own
// name, so it has to be unique and hold only letters, digits and underscores.
struct Deliverable
{
    const char* name;
    int uniqueId;
    bool isInstrument;
};

const Deliverable deliverables[] = {
    {"VorlixInstrument", 0x56354964, true},
    {"VorlixControl", 0x56356364, false},
};

// A scan that finds no type, or more than one, gives an empty description instead of failing here;
// the caller's own checks then fail on it. The result is a copy, because the array deletes its
// entries on return.
juce::PluginDescription describe (juce::VSTPluginFormat& format, const std::string& name)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginPath (name));
    return found.size() == 1 ? *found[0] : juce::PluginDescription();
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::VSTPluginFormat& format, const juce::PluginDescription& d)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (d, 48000.0, 512, error);
    // ASSERT_TRUE would not compile in a function that returns a value, so a failure is only
    // recorded here and each caller must check for null before using the instance.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

class JuceHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    juce::VSTPluginFormat format;
};
} // namespace

TEST_P (JuceHost, ScanDescribesTheDeliverable)
{
    const auto& d = GetParam();
    const auto description = describe (format, d.name);

    EXPECT_EQ (description.name, d.name);
    EXPECT_EQ (description.manufacturerName, "Quenlow");
    EXPECT_EQ (description.version, "1.4.2.0"); // how JUCE shows 0x10402
    EXPECT_EQ (description.uniqueId, d.uniqueId);
    EXPECT_EQ (description.isInstrument, d.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_P (JuceHost, InstanceRunsAndSavesState)
{
    auto instance = instantiate (format, describe (format, GetParam().name));
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getParameters().size(), 862);
    EXPECT_EQ (instance->getNumPrograms(), 128);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());

    // Same rate and block size as at creation; the buffer below must not hold more than these 512
    // samples.
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        // processBlock writes its output into the same two buffers, so both are emptied to give
        // each block silence and a single note-on, at sample 10 of 512.
        audio.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 10);
        instance->processBlock (audio, midi);
    }
    instance->releaseResources();

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // Only shows that an instance accepts its own state; StateSurvivesANewInstance compares the
    // bytes.
    instance->setStateInformation (state.getData(), (int)state.getSize());
}

// A JUCE host keeps the chunks inside its own bank and program records.
TEST_P (JuceHost, StateSurvivesANewInstance)
{
    const auto description = describe (format, GetParam().name);
    auto first = instantiate (format, description);
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (3);
    // Leaves program 4 current, the one whose state is saved below and the slot the second
    // instance selects before loading it.
    first->setCurrentProgram (4);

    juce::MemoryBlock bank, program;
    first->getStateInformation (bank);
    first->getCurrentProgramStateInformation (program);
    EXPECT_GT (bank.getSize(), 528409u);
    EXPECT_GT (program.getSize(), 4124u);

    auto second = instantiate (format, description);
    ASSERT_NE (second, nullptr);
    // The bank goes first because it covers all programs: loaded last, it would overwrite the
    // single program and hide a failure to restore it.
    second->setStateInformation (bank.getData(), (int)bank.getSize());
    second->setCurrentProgram (4);
    second->setCurrentProgramStateInformation (program.getData(), (int)program.getSize());

    juce::MemoryBlock bankAgain, programAgain;
    second->getStateInformation (bankAgain);
    second->getCurrentProgramStateInformation (programAgain);
    // Saved after both loads, so equality also shows that loading the program left the rest of the
    // bank unchanged.
    EXPECT_TRUE (bankAgain == bank);
    EXPECT_TRUE (programAgain == program);
    EXPECT_EQ (second->getProgramName (4), first->getProgramName (4));
}

// Runs each TEST_P once per row, named for example
// Deliverables/JuceHost.InstanceRunsAndSavesState/VorlixControl.
INSTANTIATE_TEST_SUITE_P (Deliverables, JuceHost, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.name); });

// Both instances stay alive until the end, so each must report its own id while the other is
// loaded in the same process.
TEST (JuceHostBoth, LoadSideBySide)
{
    juce::VSTPluginFormat format;
    auto instrument = instantiate (format, describe (format, "VorlixInstrument"));
    auto control = instantiate (format, describe (format, "VorlixControl"));
    ASSERT_NE (instrument, nullptr);
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (instrument->getPluginDescription().uniqueId, 0x56354964);
    EXPECT_EQ (control->getPluginDescription().uniqueId, 0x56356364);
}
} // namespace vorlix::test
