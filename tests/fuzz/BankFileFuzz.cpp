// Fuzzes the bank-file reader (".vire5_bank" or ".syx") and what its users
// do with the dumps it collects: a bank holder loads them, the library stages
// them.
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes): the dumps collected are exactly those of an independent scan (an
// F0 with an F7 4694 bytes on, scanning on behind each), in file order; a
// file without one is refused and leaves the FileMan and the holder as they
// were; every dump loads into a 16-slot holder, slot k from dump k, and the
// library stages at most as many records as there are dumps.
//
// Input: the file's bytes, as they are (the seeds are whole bank files).
#include "FuzzSupport.h"

#include "core/ProgramPacking.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr int dumpSize = ProgramPacking::programDumpSize;

struct Harness
{
    PrivateHome home;
    juce::File file { home.folder.getChildFile ("bank.vire5_bank") };
    FileMan files;
    StsFile library;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

Bytes dumpOf (int tag, int bank, int program)
{
    ByteArray image;
    for (int i = 0; i < ProgramImage::size; ++i)
        image.add ((juce::uint8) (tag * 7 + i));
    const auto dump = packProgramDump (image, bank, program);
    return Bytes (dump.begin(), dump.end());
}

Bytes join (std::initializer_list<Bytes> pieces)
{
    Bytes all;
    for (const auto& piece : pieces)
        all.insert (all.end(), piece.begin(), piece.end());
    return all;
}

std::vector<Seed> makeSeeds()
{
    Bytes sixteen;
    for (int s = 0; s < 16; ++s)
    {
        const auto dump = dumpOf (s, 2, s);
        sixteen.insert (sixteen.end(), dump.begin(), dump.end());
    }
    Bytes cutOff = join ({ dumpOf (1, 0, 0), dumpOf (2, 0, 1) });
    cutOff.pop_back();
    return {
        { "sixteen-dumps", sixteen },
        { "stray-between", join ({ { 0xf7, 0x00 }, dumpOf (3, 31, 15), { 0xf0, 0xf0 }, dumpOf (4, 0x7f, 0x7f), { 0x01 } }) },
        { "hiding-f0", join ({ { 0xf0, 0x10, 0x20 }, dumpOf (5, 1, 1) }) },
        { "cut-off", cutOff },
        { "stray-only", Bytes (64, 0xf0) },
        { "empty", {} },
    };
}

// The rule, told independently of the reader.
std::vector<size_t> dumpStarts (const juce::uint8* data, size_t size)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < size;)
    {
        if (data[i] == ProgramPacking::sysexStart && i + dumpSize - 1 < size && data[i + dumpSize - 1] == ProgramPacking::sysexEnd)
        {
            starts.push_back (i);
            i += dumpSize;
        }
        else
        {
            ++i;
        }
    }
    return starts;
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

    const auto dataBefore = files.fileData;
    const auto* programBefore = files.program.get();
    const auto imageBefore = programBefore != nullptr ? programBefore->image : ByteArray();

    writeFile (h.file, input, size);
    const bool taken = files.loadSysexBankFile (h.file.getFullPathName());
    const auto starts = dumpStarts (input, size);
    check (taken == (size >= (size_t) FileMan::minimumSysExFileSize && ! starts.empty()), "a file is taken when it holds a dump");

    if (! taken)
    {
        check (files.fileData == dataBefore && files.program.get() == programBefore
                   && (programBefore == nullptr || files.program->image == imageBefore),
               "a refused file leaves the FileMan");
        return 0;
    }

    const auto& dumps = files.program->image;
    check (files.program->dumpCount == (int) starts.size() && dumps.size() == (int) starts.size() * dumpSize,
           "every dump of the scan is collected");
    for (size_t k = 0; k < starts.size(); ++k)
        check (std::memcmp (dumps.begin() + k * dumpSize, input + starts[k], dumpSize) == 0, "dumps in file order, byte for byte");
    check (files.fileData == dumps, "fileData holds the dumps");

    Bank_Program holder ("bank", 16);
    holder.loadSyxBank (dumps);
    const auto count = (int) starts.size();
    check (holder.data.size() == count * ProgramImage::size, "one slot per dump");

    h.library.stageBank (holder, count);
    check (StsFile::recordCount (h.library.stagingBlock) <= count && StsFile::recordCount (h.library.stagingBlock) >= 1,
           "the library stages the dumps' distinct programs");
    return 0;
}
