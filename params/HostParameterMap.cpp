#include "params/ParameterModel.h"
#include "params/ProgramLayout.h"

namespace ParameterModel
{
namespace
{
// Host numbers 0-135: the plug-in parameters and the front panel, grouped by
// function (bank and program, volumes, sequencer switches, arpeggiator, mixer
// and filter, effect, reverb, oscillators and glide, envelopes, LFOs,
// arpeggiator, the sixteen modulation slots, unison, keyboard split, bend).
// clang-format off
constexpr std::array<juce::uint16, 136> panelOrder { {
    1000, 1001, 1004,  34, 1002, 1003, 218, 173, 222,  23,
      24,   25,   26, 177,   31,   27,  29,  30,  44,  43,
      45,   46,   48,  47,   49,   50,  51,  54,  56,  57,
      58,   59,   60,   0,    1,    2,   3,   6,   7,  12,
      10,   11,    8,   9,   19,   20, 100, 107,  89,  92,
      95,   98,  178,  83,   86,   90,  93,  96,  99, 179,
      84,   87,   63,  65,   67,   69,  71,  75,  64,  66,
      68,   70,   72,  76,  223,  219, 220, 221, 109, 125,
     157,  110,  126, 158,  111,  127, 159, 112, 128, 160,
     113,  129,  161, 114,  130,  162, 115, 131, 163, 116,
     132,  164,  117, 133,  165,  118, 134, 166, 119, 135,
     167,  120,  136, 168,  121,  137, 169, 122, 138, 170,
     123,  139,  171, 124,  140,  172,  35, 174, 175,  36,
      37,  228,  229, 230,   21,   22 } };

// The last five host numbers: front-panel parameters outside that order.
constexpr std::array<juce::uint16, 5> lateOrder { { 77, 78, 181, 182, 73 } };
// clang-format on

constexpr int sequenceLengthHost = 136;
constexpr int firstFlagHost = 137;
constexpr int firstFlagId = ProgramImage::restFlagsOffset;
constexpr int flagBytesPerTrack = 8;
constexpr int numFlagBytes = 2 * ProgramImage::numTracks * flagBytesPerTrack; // rest, then tie flags
constexpr int firstStepHost = firstFlagHost + numFlagBytes;
constexpr int stepBytesPerTrack = 2 * ProgramImage::numSteps;
constexpr int firstLateHost = numHostParameters - (int)lateOrder.size();

static_assert (firstStepHost == 217);
static_assert (firstStepHost + 2 * ProgramImage::numTracks * ProgramImage::numSteps == firstLateHost);
} // namespace

void initHostParameterMap (HostToParameter& hostToParameter, ParameterToHost& parameterToHost)
{
    parameterToHost.fill (noHostNumber);

    const auto map = [&] (int host, int id)
    {
        hostToParameter[(size_t)host] = (juce::uint16)id;
        parameterToHost[(size_t)id] = (juce::uint16)host;
    };

    for (size_t h = 0; h < panelOrder.size(); ++h)
        map ((int)h, panelOrder[h]);

    map (sequenceLengthHost, ParameterId::sequenceLength);
    for (int i = 0; i < numFlagBytes; ++i)
        map (firstFlagHost + i, firstFlagId + i);

    // Step by step: note and velocity of track 1, then of track 2, and so on.
    for (int step = 0; step < ProgramImage::numSteps; ++step)
    {
        for (int track = 0; track < ProgramImage::numTracks; ++track)
        {
            const auto host = firstStepHost + 2 * (ProgramImage::numTracks * step + track);
            const auto noteId = ProgramImage::stepNotesOffset + stepBytesPerTrack * track + step;
            map (host, noteId);
            map (host + 1, noteId + ProgramImage::numSteps);
        }
    }

    for (size_t i = 0; i < lateOrder.size(); ++i)
        map (firstLateHost + (int)i, lateOrder[i]);
}

bool isHostVisible (const ParameterToHost& parameterToHost, int id) noexcept
{
    return id >= 0 && id < (int)parameterToHost.size() && parameterToHost[(size_t)id] != noHostNumber;
}
} // namespace ParameterModel
