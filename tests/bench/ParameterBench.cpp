// A host polling every parameter: value and value text of all 862 host
// parameters read from a program image, by the lookups the processor's
// parameter calls make (host number -> id, value, normalisation, text).
#include "Summary.h"
#include "core/BankName.h"
#include "core/ProgramImage.h"
#include "params/ParameterModel.h"

#include <benchmark/benchmark.h>

namespace
{
// Holds the tables and the one program image that a benchmark reads. valueOf supplies the number
// for a parameter id and textOf turns that same number into text, so a caller reads the value
// first and passes it on.
struct PollFixture
{
    PollFixture()
    {
        ParameterModel::initPanelParameters (table);
        ParameterModel::initSequencerParameters (table);
        ParameterModel::initHostParameterMap (hostToParameter, parameterToHost);
        // A program with varied values, so that every format path runs.
        juce::Random r (7);
        // Sequencer ids serve directly as byte offsets below; the rest of the program keeps its
        // default bytes. The fixed seed gives each run the same values.
        image = ProgramImage::defaultProgramBytes();
        for (int id = ParameterId::firstSequencer; id <= ParameterId::lastSequencer; ++id)
            image.set (id, (juce::uint8)r.nextInt (128));
    }

    int valueOf (int id) const
    {
        // BANK, PROGRAM, SEQUENCER PLAY, SEQUENCER REC, VOLUME as after start-up.
        static constexpr int pluginValues[] = {3, 5, 0, 1, 100};
        // Ids from bank upwards are not read from the program image. The subtraction relies on the
        // five being consecutive in the order listed: bank + 4 reads 100, the volume. An id above
        // that would run past the array.
        return id >= ParameterId::bank ? pluginValues[id - ParameterId::bank]
                                       : ProgramImage::readValue (image.getRawDataPointer(), image.size(), id);
    }

    juce::String textOf (int id, int value) const
    {
        switch (id)
        {
        case ParameterId::bank:
            return bankName (value, false, false) + ": ";
        case ParameterId::program:
            // Program 5 gives "05 Basic Program".
            return juce::String (value).paddedLeft ('0', 2) + " " + programName;
        case ParameterId::sequencerPlay:
        case ParameterId::sequencerRec:
            return ParameterTable::formatParameterValue (ValueFormatCode::onOff, value);
        case ParameterId::volume:
            return juce::String (value);
        default:
            return ParameterTable::formatParameterValue (table.valueFormat[(size_t)id], value);
        }
    }

    ParameterTable table;
    ParameterModel::HostToParameter hostToParameter;
    ParameterModel::ParameterToHost parameterToHost;
    ByteArray image;
    juce::String programName{"Basic Program"};
};

// The share of one core that polling costs at 30 Hz, in percent.
constexpr double pollsPerSecond = 30.0;
void reportShareOfCore (benchmark::State& state)
{
    // A poll of t seconds reads t * 3000: 1 ms of CPU time, 30 times a second, is 30 ms in each
    // second, or 3 %.
    state.counters["pct_of_core_at_30Hz"] = benchmark::Counter (
        1.0 / (pollsPerSecond * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HostPollsAllValues (benchmark::State& state)
{
    // Built before the loop, so filling the tables is not timed.
    const auto f = std::make_unique<PollFixture>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int h = 0; h < ParameterModel::numHostParameters; ++h)
        {
            const int id = f->hostToParameter[(size_t)h];
            // The cast comes before the division, so fractions are kept even if maxValue holds
            // integers.
            sum += (float)f->valueOf (id) / f->table.maxValue[id];
        }
        // Without a use of sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize (sum);
    }
    reportShareOfCore (state);
}
BENCHMARK (BM_HostPollsAllValues)->Unit (benchmark::kMicrosecond);

void BM_HostPollsAllValuesAndTexts (benchmark::State& state)
{
    const auto f = std::make_unique<PollFixture>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int h = 0; h < ParameterModel::numHostParameters; ++h)
        {
            const int id = f->hostToParameter[(size_t)h];
            const int value = f->valueOf (id);
            sum += (float)value / f->table.maxValue[id];
            const auto text = f->textOf (id, value);
            // Keeps the string from being optimised away; its release at the end of each pass is
            // timed as well.
            benchmark::DoNotOptimize (text.getCharPointer().getAddress());
        }
        benchmark::DoNotOptimize (sum);
    }
    reportShareOfCore (state);
}
BENCHMARK (BM_HostPollsAllValuesAndTexts)->Unit (benchmark::kMicrosecond);

using namespace vorlix::bench;
VORLIX_SUMMARY_ROW ({"BM_HostPollsAllValues", "Host polls all 862 values", Figure::time(),
                     Yardstick::period (1.0 / pollsPerSecond, "a 30 Hz poll period")});
VORLIX_SUMMARY_ROW ({"BM_HostPollsAllValuesAndTexts", "Host polls all 862 values and texts", Figure::time(),
                     Yardstick::period (1.0 / pollsPerSecond, "a 30 Hz poll period")});
} // namespace
