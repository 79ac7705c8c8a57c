/*
 * Packs an image into a complete PNG byte stream held in memory. Pixels are copied out row by row
 * as RGBA, each row is filtered against the one above it, and the filtered rows gather in one
 * buffer that is deflated in a single pass. The result goes between a header chunk and an end
 * chunk, with a length and checksum per chunk. Rows have to be handled from top to bottom, because
 * the predictors read the previous unfiltered row.
 */
#include "PngWriter.h"

#include <array>
#include <cstdlib>

namespace
{
constexpr int bytesPerPixel = 4;
constexpr int deflateLevel = 9;

const std::array<juce::uint32, 256>& crcTable()
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            // Eight steps, lowest bit first, with the polynomial bit-reversed to match. For n =
            // 128, seven plain shifts leave 1 and the eighth yields 0xedb88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Returns the running remainder without the final inversion, which writeChunk applies itself.
// Passing an earlier result as crc continues the sum.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0xffffffffu)
{
    const auto& table = crcTable();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
{
    const juce::uint8 bytes[] = {(juce::uint8) (value >> 24), (juce::uint8) (value >> 16), (juce::uint8) (value >> 8),
                                 (juce::uint8)value};
    out.write (bytes, sizeof (bytes));
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    // The length counts the data alone, but the checksum also covers the four type characters, so
    // both are joined in one block first.
    writeBigEndian (out, (juce::uint32)data.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    const auto crc = crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize()) ^ 0xffffffffu;
    writeBigEndian (out, crc);
}

// Picks the neighbour closest to a + b - c. With a = 10, b = 20, c = 12 the estimate is 18, the
// distances are 8, 2 and 6, and b wins. The tie order a, b, c is fixed by PNG, since decoders
// repeat this choice.
int paeth (int a, int b, int c)
{
    const auto p = a + b - c;
    const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row filtered with each of the five PNG filters; the one with the
// smallest sum of absolute values wins (the usual heuristic, ties to the
// lower filter number).
void appendFilteredRow (juce::MemoryBlock& out, const std::vector<juce::uint8>& row,
                        const std::vector<juce::uint8>& above)
{
    const auto n = row.size();
    std::vector<juce::uint8> best;
    // Negative means no candidate yet, so filter 0 is accepted whatever its sum.
    long bestSum = -1;
    int bestFilter = 0;
    std::vector<juce::uint8> candidate (n);
    for (int filter = 0; filter < 5; ++filter)
    {
        long sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            // Neighbours are the same channel one pixel back; to the left of the first pixel they
            // count as 0.
            const int a = i >= (size_t)bytesPerPixel ? row[i - bytesPerPixel] : 0;
            const int b = above[i];
            const int c = i >= (size_t)bytesPerPixel ? above[i - bytesPerPixel] : 0;
            int predictor = 0;
            switch (filter)
            {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                predictor = (a + b) / 2;
                break;
            case 4:
                predictor = paeth (a, b, c);
                break;
            default:
                break;
            }
            // The difference wraps modulo 256 and the decoder's addition wraps back. 5 - 10 is
            // stored as 251 and counts as 5 in the sum.
            const auto v = (juce::uint8) (row[i] - predictor);
            candidate[i] = v;
            sum += v < 128 ? v : 256 - v;
        }
        if (bestSum < 0 || sum < bestSum)
        {
            bestSum = sum;
            bestFilter = filter;
            best = candidate;
        }
    }
    const auto filterByte = (juce::uint8)bestFilter;
    out.append (&filterByte, 1);
    out.append (best.data(), best.size());
}
} // namespace

juce::MemoryBlock encodeDeterministicPng (const juce::Image& source)
{
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const auto width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    juce::MemoryBlock raw;
    // PNG treats the row above the first one as zeros.
    std::vector<juce::uint8> above ((size_t)width * bytesPerPixel, 0), row (above.size());
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // getPixelColour undoes JUCE's premultiplied alpha; PNG stores straight alpha.
            const auto c = pixels.getPixelColour (x, y);
            auto* p = row.data() + (size_t)x * bytesPerPixel;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            p[3] = c.getAlpha();
        }
        appendFilteredRow (raw, row, above);
        std::swap (above, row);
    }

    // Window bits 0 selects zlib's own format (header and Adler-32), as PNG wants.
    juce::MemoryOutputStream zlibStream;
    {
        // The scope finishes the compressed data and destroys the compressor before zlibStream is
        // read.
        juce::GZIPCompressorOutputStream zip (zlibStream, deflateLevel, 0);
        zip.write (raw.getData(), raw.getSize());
        zip.flush();
    }

    juce::MemoryOutputStream png;
    const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.write (signature, sizeof (signature));

    juce::MemoryOutputStream ihdr;
    writeBigEndian (ihdr, (juce::uint32)width);
    writeBigEndian (ihdr, (juce::uint32)height);
    const juce::uint8 format[] = {8, 6, 0, 0, 0}; // 8 bits, RGBA, deflate, adaptive filters, no interlace
    ihdr.write (format, sizeof (format));
    writeChunk (png, "IHDR", ihdr.getMemoryBlock());
    writeChunk (png, "IDAT", zlibStream.getMemoryBlock());
    writeChunk (png, "IEND", {});
    return png.getMemoryBlock();
}
