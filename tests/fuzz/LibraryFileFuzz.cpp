// Fuzzes the library-file readers: a file picked in the library dialog
// (library or bank file) staged, and a file read as the whole library (the
// default library).
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes): a refused file leaves the library as it was and stages nothing;
// a file with the head marker stages each distinct whole record after it
// once, in order, and as the library gives every whole record, duplicates
// included; one without the marker is taken as the library never and staged
// only through the program dumps it holds, no more records than dumps; the
// library written back reads again to the same records.
//
// Input: the file's bytes, as they are; or, when byte 0 is 0xFF, a library
// or bank file built from distinct records:
//   byte 1   bit 7: a bank file of program dumps (else a library file);
//            bits 0-6 how many records or dumps: 0-17 records (modulo 18)
//            or 0-3 dumps (modulo 4), and for 0x7F many: 32 records or 17
//            dumps (more than a holder's 16; BankFileFuzz tries the counts
//            between, and says why not 99)
//   byte 2   how many distinct records the library file holds (1-32):
//            record k is distinct record k modulo that, so that the rest
//            repeat earlier ones
//   byte 3   how many bytes the file's end is cut short by
//   then the payload, written over the file's start (the marker, the first
//   record).
// A library file is the head marker, the records and the tail marker.
//
// Every input starts from the same library: two records and their rows,
// nothing staged (put back after each input); now and again it is compared
// with a library built afresh and given the same. The file stays on disk
// from input to input and is rewritten in place.
#include "FuzzSupport.h"
#include "core/ProgramPacking.h"
#include "library/StsFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t recordSize = StsFile::recordSize;
constexpr size_t markerLength = StsFile::markerLength;
constexpr size_t dumpSize = ProgramPacking::programDumpSize;
constexpr size_t encodedHeader = 4;
constexpr juce::uint8 bankBody = 0x80;
constexpr int many = 0x7f;
constexpr int distinctRecords = 32;
constexpr int mostDumps = 17;
constexpr size_t largestFile = 2 * markerLength + distinctRecords * recordSize;

Bytes record (int tag, int category)
{
    Bytes r (recordSize);
    for (size_t i = 0; i < recordSize; ++i)
        r[i] = (juce::uint8) (tag * 7 + (int)i);
    r[(size_t)ProgramImage::categoryOffset] = (juce::uint8)category;
    return r;
}

Bytes libraryFile (std::initializer_list<Bytes> records, size_t cutTail = 0)
{
    Bytes file{'P', 'X', '_', '_', '_', '_', '_', '_', 'L', 'i', 'b', 'r', '>'};
    for (const auto& r : records)
        file.insert (file.end(), r.begin(), r.end());
    const char* tail = "<PX______Libr";
    file.insert (file.end(), tail, tail + markerLength);
    file.resize (file.size() - cutTail);
    return file;
}

bool hasMarker (const juce::uint8* data, size_t size)
{
    return size >= markerLength && std::memcmp (data, "PX______Libr>", markerLength) == 0;
}

const juce::uint8* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const juce::uint8*> (block.getData());
}

struct Harness
{
    Harness()
    {
        // A library of its own, for a refusal to keep.
        for (int r = 0; r < 2; ++r)
        {
            juce::MemoryBlock record (recordSize, true);
            record[0] = (char)r;
            earlier.append (record.getData(), record.getSize());
        }
        startLibrary (store);

        // Records that share their name and category in threes and differ
        // further on; dumps of the first ones.
        juce::Random random (31);
        Bytes base (recordSize);
        for (auto& b : base)
            b = (juce::uint8)random.nextInt (256);
        for (int k = 0; k < std::max (distinctRecords, mostDumps); ++k)
        {
            auto r = base;
            r[(size_t)ProgramImage::categoryOffset] = (juce::uint8) (k / 3 % StsFile::numCounters);
            r[(size_t)ProgramImage::nameOffset] = (juce::uint8) ('A' + k / 3 % 26);
            r[recordSize - 2] = (juce::uint8)k;
            r[recordSize - 1] = (juce::uint8) (k >> 8);
            if (k < distinctRecords)
                records.insert (records.end(), r.begin(), r.end());
            if (k < mostDumps)
            {
                const auto dump = packProgramDump (ByteArray (r.data(), (int)recordSize), k / 16, k % 16);
                dumps.insert (dumps.end(), dump.begin(), dump.end());
            }
        }
        content.reserve (largestFile);
    }

    // A library's known state: the earlier records and their rows.
    void startLibrary (StsFile& s) const
    {
        s.libraryBlock = earlier;
        s.rebuildRows (0);
    }

    void reset()
    {
        if (store.libraryBlock != earlier)
            store.libraryBlock = earlier;
        store.stagingBlock.reset();
    }

    PrivateHome home;
    InputFile file{home.folder.getChildFile ("library.vire5_lib"), largestFile};
    const juce::String path{file.path};
    StsFile store;
    juce::MemoryBlock earlier;
    Bytes records, dumps, content;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset library against one built afresh and given the same records.
void checkAgainstFresh (Harness& h)
{
    StsFile fresh;
    h.startLibrary (fresh);
    const auto& s = h.store;
    check (sameBlock (s.libraryBlock, fresh.libraryBlock) && sameBlock (s.stagingBlock, fresh.stagingBlock),
           "the reset library's records are a fresh one's");
    check (s.rowCount == fresh.rowCount && s.rowTable == fresh.rowTable && s.selectedRow == fresh.selectedRow &&
               s.selectedRecord == fresh.selectedRecord,
           "the reset library's rows are a fresh one's");
    check (s.categoryCounters == fresh.categoryCounters && s.filterMode == fresh.filterMode &&
               s.chosenCategory == fresh.chosenCategory,
           "the reset library's counts and filter are a fresh one's");
}

// The file an encoded input describes, into storage kept from input to input.
void buildEncoded (Harness& h, const Encoded<encodedHeader>& in)
{
    const bool bank = (in.head[1] & bankBody) != 0;
    const int selector = in.head[1] & 0x7f;
    auto& file = h.content;
    if (bank)
    {
        const auto count = (size_t)(selector == many ? mostDumps : selector % 4);
        file.resize (count * dumpSize);
        std::memcpy (file.data(), h.dumps.data(), file.size());
    }
    else
    {
        const auto count = (size_t)(selector == many ? distinctRecords : selector % 18);
        const auto distinct = (size_t)in.head[2] % distinctRecords + 1;
        file.resize (2 * markerLength + count * recordSize);
        std::memcpy (file.data(), "PX______Libr>", markerLength);
        // Runs of distinct records, each copied at once.
        for (size_t k = 0; k < count; k += distinct)
            std::memcpy (file.data() + markerLength + k * recordSize, h.records.data(),
                         std::min (distinct, count - k) * recordSize);
        std::memcpy (file.data() + markerLength + count * recordSize, "<PX______Libr", markerLength);
    }
    file.resize (file.size() - std::min<size_t> (in.head[3], file.size()));
    std::memcpy (file.data(), in.payload, std::min (in.payloadSize, file.size()));
}

// The distinct whole records of a marked file in the order of their first
// appearance, into storage kept from input to input.
void distinctRecordsOf (const juce::uint8* data, size_t whole, std::vector<const juce::uint8*>& out)
{
    static std::unordered_set<std::string_view> seen;
    seen.clear();
    out.clear();
    for (size_t k = 0; k < whole; ++k)
    {
        const auto* r = data + markerLength + k * recordSize;
        if (seen.insert (std::string_view (reinterpret_cast<const char*> (r), recordSize)).second)
            out.push_back (r);
    }
}

// The program dumps of a file as the bank-file reader finds them.
size_t countDumps (const juce::uint8* data, size_t size)
{
    size_t dumps = 0;
    for (size_t i = 0; i + dumpSize <= size;)
    {
        const auto* start = static_cast<const juce::uint8*> (
            std::memchr (data + i, ProgramPacking::sysexStart, size - dumpSize + 1 - i));
        if (start == nullptr)
            break;
        i = (size_t)(start - data);
        if (data[i + dumpSize - 1] == ProgramPacking::sysexEnd)
        {
            ++dumps;
            i += dumpSize;
        }
        else
        {
            ++i;
        }
    }
    return dumps;
}

Bytes encoded (juce::uint8 kindAndCount, juce::uint8 distinct, juce::uint8 cut, Bytes payload = {})
{
    Bytes b{encodedTag, kindAndCount, distinct, cut};
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Seed> makeSeeds()
{
    Bytes bank;
    for (int s = 0; s < 3; ++s)
    {
        ByteArray image;
        image.addArray (record (s, s).data(), (int)recordSize);
        const auto dump = packProgramDump (image, 0, s);
        bank.insert (bank.end(), dump.begin(), dump.end());
    }
    auto headOnly = libraryFile ({});
    headOnly.resize (markerLength);
    return {
        {"one-record", libraryFile ({record (1, 4)})},
        {"a-record-twice", libraryFile ({record (1, 4), record (2, 40), record (1, 4)})},
        {"no-tail", libraryFile ({record (3, 1)}, markerLength)},
        {"one-byte-short", libraryFile ({record (3, 1)}, markerLength + 1)},
        {"marker-only", headOnly},
        {"bank-file", bank},
        {"empty", {}},
        {"encoded-one", encoded (1, 0, 0)},
        {"encoded-seventeen", encoded (17, 31, 0)},
        {"encoded-repeats", encoded (17, 2, 0)},
        {"encoded-many", encoded (many, 31, 0)},
        {"encoded-many-repeats", encoded (many, 9, 0)},
        {"encoded-no-tail", encoded (3, 31, markerLength)},
        {"encoded-last-cut", encoded (3, 31, markerLength + 1)},
        {"encoded-no-marker", encoded (3, 31, 0, {'Q'})},
        {"encoded-bank-three", encoded (bankBody | 3, 0, 0)},
        {"encoded-bank-seventeen", encoded (bankBody | many, 0, 0)},
        {"encoded-bank-cut", encoded (bankBody | 2, 0, 1)},
    };
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t inputSize)
{
    auto& h = harness();
    auto& store = h.store;

    const auto bytes =
        fileBytesOf (input, inputSize, h.content, [&] { buildEncoded (h, Encoded<encodedHeader> (input, inputSize)); });
    const juce::uint8* data = bytes.data;
    const size_t size = bytes.size;
    h.file.write (data, size);

    const auto picked = store.loadLibraryFile (h.path);
    check (store.libraryBlock == h.earlier, "staging leaves the library");
    const auto staged = StsFile::recordCount (store.stagingBlock);
    check (picked.wasDone() == (staged > 0), "a file is taken when it stages a record");

    const bool marked = hasMarker (data, size);
    const auto whole = marked && size >= markerLength + recordSize ? (size - markerLength) / recordSize : 0;
    if (marked)
    {
        // Each distinct record of the file once, in the order of the file.
        static std::vector<const juce::uint8*> expected;
        distinctRecordsOf (data, whole, expected);
        check ((size_t)staged == expected.size(), "a marked file stages its distinct records");
        for (size_t k = 0; k < expected.size(); ++k)
            check (std::memcmp (bytesOf (store.stagingBlock) + k * recordSize, expected[k], recordSize) == 0,
                   "staged records are the file's distinct ones, in its order");
    }
    else
    {
        check ((size_t)staged <= countDumps (data, size), "an unmarked file stages no more than its dumps");
    }

    static juce::MemoryBlock block;
    block.replaceAll (data, size);
    const auto loaded = store.loadLibraryData (block);
    // The head and tail alone are an empty library, taken as such.
    const auto emptyForm = StsFile::emptyLibraryFile();
    const bool emptyLibrary = size == emptyForm.getSize() && std::memcmp (data, emptyForm.getData(), size) == 0;
    check (loaded.wasDone() == (whole > 0 || emptyLibrary),
           "the library takes a marked file with a whole record, or the empty library");
    if (!loaded.wasDone())
    {
        check (store.libraryBlock == h.earlier, "a refused library file leaves the library");
    }
    else
    {
        check (store.libraryBlock.getSize() == whole * recordSize &&
                   (whole == 0 ||
                    std::memcmp (store.libraryBlock.getData(), data + markerLength, whole * recordSize) == 0),
               "the library is the file's whole records, duplicates included");

        const auto written = store.buildLibraryFile();
        store.libraryBlock = h.earlier;
        // An empty library builds no file (its writer puts the bare markers).
        check (whole == 0 ? written.isEmpty()
                          : written.getSize() == 2 * markerLength + whole * recordSize &&
                                store.loadLibraryData (written).wasDone() &&
                                store.libraryBlock.getSize() == whole * recordSize &&
                                (whole == 0 || std::memcmp (store.libraryBlock.getData(), data + markerLength,
                                                            whole * recordSize) == 0),
               "the library written back reads again");
    }

    h.reset();
    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
