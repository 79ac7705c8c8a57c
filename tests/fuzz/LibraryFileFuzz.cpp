// Fuzzes the library-file readers: a file picked in the library dialog
// (library or bank file) staged, and a file read as the whole library (the
// default library).
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes): a refused file leaves the library as it was and stages nothing;
// a file with the head marker stages each distinct whole record after it
// once, in order, and as the library gives every whole record, duplicates
// included; one without the marker is taken as the library never and staged
// only through the program dumps it holds; the library written back reads
// again to the same records.
//
// Input: the file's bytes, as they are.
#include "FuzzSupport.h"

#include "core/ProgramPacking.h"
#include "library/StsFile.h"

#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t recordSize = StsFile::recordSize;
constexpr size_t markerLength = StsFile::markerLength;
constexpr size_t dumpSize = ProgramPacking::programDumpSize;

struct Harness
{
    Harness()
    {
        // A library of its own, for a refusal to keep.
        for (int r = 0; r < 2; ++r)
        {
            juce::MemoryBlock record (recordSize, true);
            record[0] = (char) r;
            earlier.append (record.getData(), record.getSize());
        }
    }

    PrivateHome home;
    juce::File file { home.folder.getChildFile ("library.vire5_lib") };
    StsFile store;
    juce::MemoryBlock earlier;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

Bytes record (int tag, int category)
{
    Bytes r (recordSize);
    for (size_t i = 0; i < recordSize; ++i)
        r[i] = (juce::uint8) (tag * 7 + (int) i);
    r[(size_t) ProgramImage::categoryOffset] = (juce::uint8) category;
    return r;
}

Bytes libraryFile (std::initializer_list<Bytes> records, size_t cutTail = 0)
{
    Bytes file { 'P', 'X', '_', '_', '_', '_', '_', '_', 'L', 'i', 'b', 'r', '>' };
    for (const auto& r : records)
        file.insert (file.end(), r.begin(), r.end());
    const char* tail = "<PX______Libr";
    file.insert (file.end(), tail, tail + markerLength);
    file.resize (file.size() - cutTail);
    return file;
}

std::vector<Seed> makeSeeds()
{
    Bytes bank;
    for (int s = 0; s < 3; ++s)
    {
        ByteArray image;
        image.addArray (record (s, s).data(), (int) recordSize);
        const auto dump = packProgramDump (image, 0, s);
        bank.insert (bank.end(), dump.begin(), dump.end());
    }
    auto headOnly = libraryFile ({});
    headOnly.resize (markerLength);
    return {
        { "one-record", libraryFile ({ record (1, 4) }) },
        { "a-record-twice", libraryFile ({ record (1, 4), record (2, 40), record (1, 4) }) },
        { "no-tail", libraryFile ({ record (3, 1) }, markerLength) },
        { "one-byte-short", libraryFile ({ record (3, 1) }, markerLength + 1) },
        { "marker-only", headOnly },
        { "bank-file", bank },
        { "empty", {} },
    };
}

bool hasMarker (const juce::uint8* data, size_t size)
{
    return size >= markerLength && std::memcmp (data, "PX______Libr>", markerLength) == 0;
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
    auto& store = h.store;
    store.libraryBlock = h.earlier;
    store.rebuildRows (0);

    writeFile (h.file, input, size);
    const auto picked = store.loadLibraryFile (h.file.getFullPathName());
    check (store.libraryBlock == h.earlier, "staging leaves the library");
    const auto staged = StsFile::recordCount (store.stagingBlock);
    check (picked.wasDone() == (staged > 0), "a file is taken when it stages a record");

    const bool marked = hasMarker (input, size);
    const auto whole = marked && size >= markerLength + recordSize ? (size - markerLength) / recordSize : 0;
    if (marked)
    {
        // Each staged record is a record of the file, none twice, in order.
        check ((size_t) staged <= whole && (whole == 0 || staged >= 1), "a marked file stages its distinct records");
        size_t next = 0;
        for (int k = 0; k < staged; ++k)
        {
            const auto* r = static_cast<const juce::uint8*> (store.stagingBlock.getData()) + (size_t) k * recordSize;
            while (next < whole && std::memcmp (input + markerLength + next * recordSize, r, recordSize) != 0)
                ++next;
            check (next < whole, "staged records come from the file, in its order");
            for (int j = 0; j < k; ++j)
                check (std::memcmp (static_cast<const juce::uint8*> (store.stagingBlock.getData()) + (size_t) j * recordSize, r, recordSize) != 0,
                       "no record is staged twice");
            ++next;
        }
    }

    else
    {
        // Only the program dumps of a file without the marker are staged.
        size_t dumps = 0;
        for (size_t i = 0; i + dumpSize <= size; ++i)
            if (input[i] == ProgramPacking::sysexStart && input[i + dumpSize - 1] == ProgramPacking::sysexEnd)
                ++dumps;
        check ((size_t) staged <= dumps, "an unmarked file stages no more than its dumps");
    }

    const auto loaded = store.loadLibraryData (juce::MemoryBlock (input, size));
    check (loaded.wasDone() == (whole > 0), "the library takes a marked file with a whole record");
    if (! loaded.wasDone())
    {
        check (store.libraryBlock == h.earlier, "a refused library file leaves the library");
        return 0;
    }
    check (store.libraryBlock.getSize() == whole * recordSize
               && std::memcmp (store.libraryBlock.getData(), input + markerLength, whole * recordSize) == 0,
           "the library is the file's whole records, duplicates included");

    const auto written = store.buildLibraryFile();
    const auto library = store.libraryBlock;
    store.libraryBlock = h.earlier;
    check (written.getSize() == 2 * markerLength + whole * recordSize && store.loadLibraryData (written).wasDone()
               && store.libraryBlock == library,
           "the library written back reads again");
    return 0;
}
