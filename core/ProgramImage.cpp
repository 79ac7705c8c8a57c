/*
 * Converts numbers and the name between program values and a byte image the caller owns. Numbers
 * are split and rejoined around highByteOffset, whose negative result means a single byte.
 * encodeName only returns codes and leaves the image alone; the three name readers share one loop.
 */
#include "core/ProgramImage.h"

namespace ProgramImage
{
int readValue (const juce::uint8* image, int available, int id) noexcept
{
    const auto byteAt = [&] (int offset) { return offset >= 0 && offset < available ? (int)image[offset] : 0; };
    const auto high = highByteOffset (id);
    return byteAt (id) + (high >= 0 ? 256 * byteAt (high) : 0);
}

// An id outside the image is ignored. For a 16-bit id, 300 is stored as 44 low and 1 high, which
// readValue rejoins as 44 + 256.
void storeValue (juce::uint8* image, int id, int value) noexcept
{
    if (id < 0 || id >= size)
        return;
    image[id] = (juce::uint8) (value & 0xff);
    if (const auto high = highByteOffset (id); high >= 0)
        image[high] = (juce::uint8) ((value / 256) & 0xff);
}

int characterCode (juce::juce_wchar c) noexcept
{
    return c >= 20 && c <= 159 ? (int)c : ' ';
}

std::array<juce::uint8, nameLength> encodeName (const juce::String& name, juce::String* cutName)
{
    // Padding to the full written length keeps the character pointer below from running past the
    // terminator on a short name.
    auto text = name.substring (0, nameWrittenLength).paddedRight (' ', nameWrittenLength);
    std::array<juce::uint8, nameLength> codes{};
    auto p = text.getCharPointer();
    for (int i = 0; i < nameLength; ++i)
        codes[(size_t)i] = (juce::uint8) (i < nameWrittenLength ? characterCode (p.getAndAdvance()) : ' ');
    // The text is handed out before character replacement, so it can differ from the codes.
    if (cutName != nullptr)
        *cutName = text;
    return codes;
}

namespace
{
juce::String readName (const juce::uint8* image, int available, bool recordRule)
{
    juce::String result;
    result.preallocateBytes (nameLength * 2);
    for (int i = 0; i < nameLength; ++i)
    {
        // Positions past the data count as 0, so a short image yields "A" under the record rule
        // and nothing otherwise.
        const auto offset = nameOffset + i;
        const int byte = offset < available ? image[offset] : 0;
        if (recordRule)
            result += byte >= 32 ? juce::String::charToString ((juce::juce_wchar)byte) : juce::String ("A");
        else if (byte != 0)
            result += juce::String::charToString ((juce::juce_wchar)byte);
    }
    return result;
}
} // namespace

juce::String readNameRecordRule (const juce::uint8* image, int available)
{
    return readName (image, available, true);
}
juce::String readNameSlotRule (const juce::uint8* image, int available)
{
    return readName (image, available, false).trimEnd();
}
juce::String readNameWorkingRule (const juce::uint8* image, int available)
{
    return readName (image, available, false);
}
} // namespace ProgramImage
