#pragma once

// What the librarian's file tests share: images and dumps that tell
// themselves apart, files written plainly, and a write that fails for root.
#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"
#include "support/TestHome.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vorlix::test
{
// Every byte of the image says which image it is: byte i = (tag * 7 + i) & 0xff,
// so each image holds every byte value, bit 7 set or clear.
inline ByteArray taggedImage (int tag)
{
    ByteArray image;
    image.resize (ProgramImage::size);
    for (int i = 0; i < ProgramImage::size; ++i)
        image.set (i, (juce::uint8) ((tag * 7 + i) & 0xff));
    return image;
}

inline juce::MemoryBlock blockOf (const ByteArray& bytes)
{
    return juce::MemoryBlock (bytes.begin(), (size_t)bytes.size());
}

// MemoryBlock's own comparison hands memcmp the null data of an empty block.
inline bool sameBlock (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

inline ByteArray bytesOfBlock (const juce::MemoryBlock& block)
{
    return ByteArray (static_cast<const juce::uint8*> (block.getData()), (int)block.getSize());
}

inline ByteArray concat (std::initializer_list<ByteArray> pieces)
{
    ByteArray all;
    for (const auto& piece : pieces)
        all.addArray (piece);
    return all;
}

inline ByteArray repeated (juce::uint8 byte, int count)
{
    ByteArray bytes;
    bytes.insertMultiple (0, byte, count);
    return bytes;
}

// A file with exactly these bytes (also 0 of them), written plainly.
inline juce::File writeTestFile (const juce::String& name, const ByteArray& bytes)
{
    const auto file = testHome().getChildFile ("files").getChildFile (name);
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    out.setPosition (0);
    out.truncate();
    if (!bytes.isEmpty())
        out.write (bytes.begin(), (size_t)bytes.size());
    return file;
}

inline ByteArray fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return bytesOfBlock (block);
}

// While it lives, no file of this process may grow past a few bytes: every
// write of a whole file fails, for root too (a read-only folder does not
// stop root). The signal the limit raises is ignored, so write() fails with
// EFBIG instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes = 16)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace vorlix::test
