// A plug-in of nothing but JUCE's VST2 client, built as the deliverables are,
// for tests of the client's message thread: from its creation a 50 ms timer
// ticks on the message thread, and the host asks through effVendorSpecific
// (with the indexes of MessageThreadProbe.h) for the ticks so far, or starts
// a burst of posted messages that lasts until the instance is deleted.
#include "host/MessageThreadProbe.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <thread>

namespace message_thread_probe
{
class ProbeProcessor final : public juce::AudioProcessor, public juce::VSTCallbackHandler, private juce::Timer
{
public:
    ProbeProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        startTimer (vorlix::test::probeTimerMs);
    }

    ~ProbeProcessor() override
    {
        stopTimer();
        bursting = false;
        if (burst.joinable())
            burst.join();
    }

    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int, void*,
                                                           float) override
    {
        switch (index)
        {
        case vorlix::test::probeTicksIndex:
            return ticks.load();
        case vorlix::test::probeBurstIndex:
            if (!burst.joinable())
            {
                bursting = true;
                burst = std::thread (
                    [this]
                    {
                        // Never more than a few hundred waiting, so that the
                        // queue stays small however slow the message thread.
                        for (int posted = 0; bursting;)
                        {
                            if (posted - burstMessagesRun->load() < 256)
                            {
                                juce::MessageManager::callAsync ([run = burstMessagesRun] { ++*run; });
                                ++posted;
                            }
                            else
                            {
                                std::this_thread::yield();
                            }
                        }
                    });
            }
            return 1;
        case vorlix::test::probeBurstRunIndex:
            return burstMessagesRun->load();
        default:
            return 0;
        }
    }

    const juce::String getName() const override { return "VorlixMessageThreadProbe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void timerCallback() override { ++ticks; }

    std::atomic<int> ticks{0};
    // Shared with the messages, which may outlive the instance in the queue.
    const std::shared_ptr<std::atomic<int>> burstMessagesRun = std::make_shared<std::atomic<int>> (0);
    std::atomic<bool> bursting{false};
    std::thread burst;
};
} // namespace message_thread_probe

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new message_thread_probe::ProbeProcessor();
}
