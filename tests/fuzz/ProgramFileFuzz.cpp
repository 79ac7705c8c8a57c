// Fuzzes the program-file reader (".vire5_prog" or ".syx") as the FILE and
// program menus use it on a file the user picked.
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes, which AddressSanitizer sees): the reader takes the file exactly when
// it holds at least 10 bytes and its first message, from the first F0 to the
// next F7, is 4096, 4693 or 4695 bytes long; a refused file leaves the
// FileMan as it was; a taken one leaves its bytes in fileData, the message
// behind messageBytes and a whole image in program, and reading never
// changes the file.
//
// Input: the file's bytes, as they are.
#include "FuzzSupport.h"

#include "core/ProgramPacking.h"
#include "library/FileMan.h"

#include <algorithm>
#include <cstring>

using namespace vorlix::fuzz;

namespace
{
struct Harness
{
    PrivateHome home;
    juce::File file { home.folder.getChildFile ("program.syx") };
    FileMan files;
    Bytes earlier;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

Bytes bytesOf (const ByteArray& a)
{
    return Bytes (a.begin(), a.end());
}

Bytes withStray (Bytes message)
{
    Bytes b { 0x00, 0x41, 0x7f };
    b.insert (b.end(), message.begin(), message.end());
    b.push_back (0x12);
    return b;
}

std::vector<Seed> makeSeeds()
{
    ByteArray image;
    for (int i = 0; i < ProgramImage::size; ++i)
        image.add ((juce::uint8) (i * 7));
    auto raw = Bytes (ProgramImage::size, 0x20);
    raw.front() = ProgramPacking::sysexStart;
    raw.back() = ProgramPacking::sysexEnd;
    Bytes globalsFirst { 0xf0, 0x01, 0x35, 0x0f, 0x01, 0xf7 };
    const auto program = bytesOf (packProgramDump (image, 3, 4));
    globalsFirst.insert (globalsFirst.end(), program.begin(), program.end());
    return {
        { "edit-buffer-dump", bytesOf (packEditBufferDump (image)) },
        { "program-dump-amid-stray", withStray (program) },
        { "raw-image-message", withStray (raw) },
        { "globals-first", globalsFirst },
        { "ten-bytes", { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7 } },
        { "nine-bytes", { 0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7 } },
        { "empty", {} },
    };
}

// The rule, told independently of the reader: the length of the first message.
size_t firstMessageLength (const juce::uint8* data, size_t size)
{
    const auto* end = data + size;
    const auto* start = std::find (data, end, ProgramPacking::sysexStart);
    if (start == end)
        return 0;
    const auto* last = std::find (start, end, ProgramPacking::sysexEnd);
    return last == end ? 0 : (size_t) (last - start) + 1;
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t size)
{
    auto& h = harness();
    auto& files = h.files;

    // Something loaded before, for a refusal to keep.
    if (h.earlier.empty())
    {
        h.earlier = makeSeeds()[0].bytes;
        writeFile (h.file, h.earlier.data(), h.earlier.size());
        check (files.loadSingleProgramFile (h.file.getFullPathName()), "the earlier program loads");
    }
    const auto messagesBefore = files.messageBytes;
    const auto dataBefore = files.fileData;
    const auto* programBefore = files.program.get();
    const auto imageBefore = files.program->image;

    writeFile (h.file, input, size);
    const bool taken = files.loadSingleProgramFile (h.file.getFullPathName());
    check (readFile (h.file) == Bytes (input, input + size), "reading leaves the file");

    const auto length = firstMessageLength (input, size);
    const bool rule = size >= (size_t) FileMan::minimumSysExFileSize
                      && (length == (size_t) ProgramImage::size || length == (size_t) ProgramPacking::editBufferDumpSize
                          || length == (size_t) ProgramPacking::programDumpSize);
    check (taken == rule, "the first message's length decides");

    if (! taken)
    {
        check (files.messageBytes == messagesBefore && files.fileData == dataBefore && files.program.get() == programBefore
                   && files.program->image == imageBefore,
               "a refused file leaves the FileMan");
        return 0;
    }

    check (files.fileData.size() == (int) size && std::memcmp (files.fileData.begin(), input, size) == 0, "fileData is the file");
    check (files.messageBytes.size() == messagesBefore.size() + (int) length, "the message joins messageBytes");
    check (files.program->image.size() == ProgramImage::size, "the program is a whole image");

    // Keep messageBytes from growing over a long run.
    files.messageBytes.clearQuick();
    return 0;
}
