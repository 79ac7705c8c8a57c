/*
 * Keeps one program as raw image bytes and converts it to and from blocks, packed dumps and name
 * text. Loading picks a decoder by data size, fills image and then refreshes name from it; the
 * getters read image directly and cope with one that is too short. Collecting dumps puts image to
 * another use, as a store of still packed dumps back to back, so a program must be loaded again
 * before its name or category is read.
 */
#include "core/TVI_Program.h"

#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"

#include <cstring>

TVI_Program::TVI_Program()
{
    loadDefaultProgram();
}

TVI_Program::~TVI_Program() = default;

void TVI_Program::loadDefaultProgram()
{
    image = ProgramImage::defaultProgramBytes();
}

void TVI_Program::setImage (const juce::MemoryBlock& block)
{
    if (block.getSize() == (size_t)ProgramImage::size)
        image = ByteArray (static_cast<const juce::uint8*> (block.getData()), ProgramImage::size);
}

void TVI_Program::setImageTruncated (ByteArray data)
{
    image = ByteArray (data.begin(), juce::jmin (data.size(), ProgramImage::size));
}

juce::MemoryBlock TVI_Program::getImageBlock() const
{
    juce::MemoryBlock block ((size_t)ProgramImage::size, true);
    block.copyFrom (image.begin(), 0, (size_t)juce::jmin (image.size(), ProgramImage::size));
    return block;
}

juce::String TVI_Program::getName()
{
    // Overwrites name, so the text that setName left there is replaced by what the image holds.
    name = ProgramImage::readNameRecordRule (image.begin(), image.size());
    return name;
}

void TVI_Program::setName (juce::String text)
{
    const auto codes = ProgramImage::encodeName (text, &name);
    // The image is normally whole; a short one grows so the name fits.
    if (image.size() < ProgramImage::nameOffset + ProgramImage::nameLength)
        image.insertMultiple (image.size(), 0, ProgramImage::nameOffset + ProgramImage::nameLength - image.size());
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        image.set (ProgramImage::nameOffset + i, codes[(size_t)i]);
}

int TVI_Program::getCategory() const
{
    return image.size() > ProgramImage::categoryOffset ? image[ProgramImage::categoryOffset] : 0;
}

int TVI_Program::characterCode (juce::String oneCharacter)
{
    return ProgramImage::characterCode (oneCharacter[0]);
}

void TVI_Program::unpackFrom (const ByteArray& data, int offset, int count)
{
    // Keeps the read inside data: 100 bytes with offset 5 and count 200 give 95, and an offset
    // past the end gives 0.
    count = juce::jlimit (0, juce::jmax (0, data.size() - offset), count);
    // The image needs its full size first, because unpack writes through the raw pointer.
    image.resize (ProgramImage::size);
    ProgramPacking::unpack (data.begin() + offset, count, image.getRawDataPointer());
}

void TVI_Program::unpack (ByteArray packed)
{
    unpackFrom (packed, 0, packed.size());
}

bool TVI_Program::loadFromBlock (ByteArray data)
{
    using namespace ProgramPacking;
    switch (data.size())
    {
    case ProgramImage::size:
        setImageTruncated (std::move (data));
        break;
    case editBufferDumpSize:
        unpackFrom (data, editBufferPackedOffset, packedSize);
        break;
    case programDumpSize:
        unpackFrom (data, programPackedOffset, packedSize);
        break;
    default:
        return false;
    }
    // Called for its side effect of updating name; the result is dropped.
    getName();
    return true;
}

int TVI_Program::collectProgramDumps (ByteArray data)
{
    using namespace ProgramPacking;
    dumpCount = 0;
    image.clearQuick();

    // A dump starts only at an F0: memchr skips to the next one (bank files
    // run to megabytes).
    const auto* bytes = data.begin();
    const auto n = (size_t)data.size();
    constexpr auto dump = (size_t)programDumpSize;
    for (size_t i = 0; i + dump <= n;)
    {
        // The search covers only starts with room for a whole dump: 4700 bytes from i = 0 leave 6
        // candidates, 0 to 5, and the loop condition keeps this length at least 1.
        const auto* start = static_cast<const juce::uint8*> (std::memchr (bytes + i, sysexStart, n - dump + 1 - i));
        if (start == nullptr)
            break;
        i = (size_t)(start - bytes);
        if (bytes[i + dump - 1] == sysexEnd)
        {
            image.addArray (start, programDumpSize);
            ++dumpCount;
            i += dump;
        }
        else
        {
            // Steps one byte on, so an F0 inside the rejected stretch is still tried.
            ++i;
        }
    }
    return dumpCount;
}
