// The built-in default program "Basic Program": 169 non-zero bytes, every
// other byte 0.
#include "core/ProgramImage.h"

namespace ProgramImage
{
namespace
{
struct Run
{
    int first, last, value;
};

// Runs of equal bytes (first, last, value).
constexpr Run defaultRuns[] = {
    {0, 1, 2},                          // OSC 1/2 OCTAVE
    {2, 3, 188},                        // OSC 1/2 PITCH low bytes (700 with the high bytes)
    {4, 5, 2},                          // their high bytes
    {6, 7, 127},                        // OSC 1/2 SHAPE
    {10, 11, 1},                        // OSC 1/2 KEY FOLLOW
    {21, 22, 7},                        // P.B. RANGE UP/DOWN
    {23, 23, 127},                      // OSC 1 LEVEL
    {26, 26, 63},                       // NOISE
    {27, 27, 255},                      // CUTOFF low byte (1023 with byte 28)
    {28, 28, 3},      {34, 34, 120},    // PROGRAM VOL
    {36, 36, 4},                        // UNISON VOICES
    {38, 42, 127},    {46, 46, 2},      // FX TYPE
    {47, 47, 64},                       // FX DEPTH/MIX
    {49, 49, 40},                       // FX FBACK/MISC
    {51, 51, 3},                        // FX SYNC RATE
    {55, 55, 1},      {56, 56, 64},     // REVERB MIX
    {57, 58, 40},                       // REVERB SIZE, PREDELAY
    {59, 59, 127},                      // REVERB DECAY
    {60, 60, 40},                       // REVERB TONE
    {63, 64, 134},                      // LFO 1/2 FREQUENCY
    {65, 66, 127},                      // LFO 1/2 AMOUNT
    {71, 71, 8},                        // LFO 1 DESTINATION
    {83, 85, 127},                      // ENV 1/2 AMOUNT, unnamed 85
    {92, 94, 29},                       // ENV 1/2 DECAY, unnamed 94
    {95, 95, 22},                       // ENV 1 SUSTAIN
    {96, 97, 127},                      // ENV 2 SUSTAIN, unnamed 97
    {98, 100, 16},                      // ENV 1/2 RELEASE, ENV AUX DESTINATION
    {110, 110, 9},                      // MOD 2 SOURCE
    {125, 125, 191},                    // MOD 1 AMOUNT
    {126, 126, 254},                    // MOD 2 AMOUNT
    {127, 140, 127},                    // MOD 3-16 AMOUNT
    {157, 157, 13},                     // MOD 1 DESTINATION
    {158, 158, 27},                     // MOD 2 DESTINATION
    {173, 173, 120},                    // TEMPO BPM
    {174, 174, 2},                      // UNISON KEY MODE
    {219, 219, 2},                      // ARP MODE
    {222, 222, 4},                      // CLOCK DIVIDE
    {223, 223, 1},                      // ARP RELATCH
    {229, 229, 19},                     // KEY SPLIT NOTE
    {231, 231, 16},                     // sequence length
    {232, 232, 100},  {233, 233, 0x92}, // rests of track 0, steps 0-7: 1, 4, 7
    {234, 234, 0x32},                   // steps 8-15: 9, 12, 13
    {235, 272, 255},                    // every other step of every track rests
    {377, 392, 100},                    // velocities of steps 0-15 of track 0
};

constexpr juce::uint8 firstNotes[] = {72, 60, 79, 77, 60, 77, 76, 60, 72, 60, 72, 67, 60, 60, 74, 67};

std::array<juce::uint8, size> buildDefault()
{
    std::array<juce::uint8, size> image{};
    for (const auto& run : defaultRuns)
        for (int i = run.first; i <= run.last; ++i)
            image[(size_t)i] = (juce::uint8)run.value;

    for (size_t i = 0; i < std::size (firstNotes); ++i)
        image[(size_t)stepNotesOffset + i] = firstNotes[i];

    const auto name = encodeName ("Basic Program");
    std::copy (name.begin(), name.end(), image.begin() + nameOffset);
    return image;
}
} // namespace

const juce::uint8* defaultProgram() noexcept
{
    static const auto image = buildDefault();
    return image.data();
}

ByteArray defaultProgramBytes()
{
    return ByteArray (defaultProgram(), size);
}
} // namespace ProgramImage
