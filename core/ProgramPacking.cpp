/*
 * Turns program images into 7-bit SysEx data and back, and wraps packed images into complete
 * dumps. Each group of seven bytes becomes a header holding their top bits, followed by their low
 * seven bits. Both dump builders go through frame, which differs only by the head it is given.
 */
#include "core/ProgramPacking.h"

#include "core/ProgramImage.h"

namespace ProgramPacking
{
// The groups cover 4102 positions, so the last one carries image byte 4095 and six zeros. Top bits
// set in bytes 0 and 2 give header 5.
void pack (const juce::uint8* image, int available, juce::uint8* dest) noexcept
{
    const auto limit = juce::jmin (available, ProgramImage::size);
    for (int g = 0; g < groupCount; ++g)
    {
        juce::uint8 header = 0;
        for (int k = 0; k < 7; ++k)
        {
            const auto position = 7 * g + k;
            const auto byte = position < limit ? image[position] : (juce::uint8)0;
            dest[8 * g + 1 + k] = (juce::uint8) (byte & 0x7f);
            if ((byte & 0x80) != 0)
                header = (juce::uint8) (header | (1 << k));
        }
        dest[8 * g] = header;
    }
}

void unpack (const juce::uint8* packed, int n, juce::uint8* image) noexcept
{
    // Clearing first gives bytes that no complete group reaches their value of 0.
    std::fill (image, image + ProgramImage::size, (juce::uint8)0);

    // Groups past the one holding byte 4095 can only produce dropped bytes.
    for (int g = 0; 8 * g + 7 < n && 7 * g < ProgramImage::size; ++g)
    {
        juce::uint8 decoded[7];
        for (int k = 0; k < 7; ++k)
            decoded[k] = packed[8 * g + 1 + k];

        // The header's bits set bit 7 of the data bytes, highest first. For
        // headers above 127 (never valid SysEx) this cascade is what defines
        // the result, so it is kept as is rather than masked.
        int h = packed[8 * g];
        // Header 5 passes threshold 3 at k = 2, leaving 1, which then raises byte 0. Header 128
        // leaves a remainder at every step and raises all seven.
        for (int k = 6; k >= 1; --k)
        {
            const int threshold = (1 << k) - 1;
            if (h > threshold)
            {
                decoded[k] = (juce::uint8) (decoded[k] + 128);
                h -= 1 << k;
            }
        }
        if (h != 0)
            decoded[0] = (juce::uint8) (decoded[0] + 128);

        // The second bound matters in the last group, where only the first byte still fits the
        // image.
        for (int k = 0; k < 7 && 7 * g + k < ProgramImage::size; ++k)
            image[7 * g + k] = decoded[k];
    }
}

int realtimeFreeRun (const juce::uint8* data, int size) noexcept
{
    auto n = 0;
    while (n < size && data[n] < firstRealtime)
        ++n;
    return n;
}
} // namespace ProgramPacking

namespace
{
ByteArray frame (const ByteArray& image, std::initializer_list<juce::uint8> head)
{
    using namespace ProgramPacking;
    ByteArray dump;
    // A head of 4 bytes gives 4693 in total, one of 6 gives 4695.
    dump.resize ((int)head.size() + packedSize + 1);
    auto* d = dump.getRawDataPointer();
    std::copy (head.begin(), head.end(), d);
    pack (image.begin(), image.size(), d + head.size());
    d[dump.size() - 1] = sysexEnd;
    return dump;
}
} // namespace

ByteArray packEditBufferDump (const ByteArray& image)
{
    using namespace ProgramPacking;
    return frame (image, {sysexStart, manufacturer, device, editBufferDumpType});
}

// Bank and program are masked to seven bits because SysEx data bytes must stay below 128; bank 128
// would be sent as 0.
ByteArray packProgramDump (const ByteArray& image, int bank, int program)
{
    using namespace ProgramPacking;
    return frame (image, {sysexStart, manufacturer, device, programDumpType, (juce::uint8) (bank & 0x7f),
                          (juce::uint8) (program & 0x7f)});
}
