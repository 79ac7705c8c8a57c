// Packing and unpacking one program, against the 1.5 s it takes on the wire.
#include "Summary.h"
#include "core/ProgramPacking.h"
#include "core/TVI_Program.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_PackAndUnpackProgram (benchmark::State& state)
{
    juce::Random r (1);
    ByteArray image;
    for (int i = 0; i < 4096; ++i)
        image.add ((juce::uint8)r.nextInt (256));

    TVI_Program program;
    for (auto _ : state)
    {
        auto dump = packEditBufferDump (image);
        program.loadFromBlock (std::move (dump));
        benchmark::DoNotOptimize (program.image.getRawDataPointer());
    }
    // A 4693-byte dump takes 4693 * 10 bits / 31250 baud on a MIDI cable.
    constexpr double wireSeconds = 4693.0 * 10.0 / 31250.0;
    state.counters["pct_of_wire"] = benchmark::Counter (
        wireSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_PackAndUnpackProgram)->Unit (benchmark::kMicrosecond);

using namespace vorlix::bench;
VORLIX_SUMMARY_ROW ({"BM_PackAndUnpackProgram", "Pack and unpack one program", Figure::time(),
                     Yardstick::dinWire (ProgramPacking::editBufferDumpSize)});
} // namespace
