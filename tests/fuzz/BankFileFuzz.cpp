// Fuzzes the bank-file reader (".vire5_bank" or ".syx") and what its users
// do with the dumps it collects: a bank holder loads them, the library stages
// them.
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes): the dumps collected are exactly those of an independent scan (an
// F0 with an F7 4694 bytes on, scanning on behind each), in file order; a
// file without one is refused and leaves the FileMan as it was; the dumps
// load into a 16-slot holder, a slot each, and the library stages at least
// one and at most as many records as there are dumps.
//
// Input: the file's bytes, as they are; or, when byte 0 is 0xFF, program
// dumps of distinct programs placed in a file:
//   byte 1   how many dumps, 0-17 (modulo 18): none, one, a bank's 16 and
//            one more than a holder's slots. Not 99, the count that
//            rebuilds a holder (the unit tests cover it): under the
//            sanitizers its staging, slot by slot, costs what a hundred
//            other inputs do.
//   byte 2   how many stray bytes go before each dump
//   byte 3   the value of those stray bytes
//   byte 4   how many bytes the file's end is cut short by
//   then the payload, written over the file's start.
// So whole bank files come from small inputs, and the fuzzer spends its
// mutations on what the reader decides by.
//
// Every input starts from the same FileMan (a fresh one that loaded an
// earlier bank file), an empty holder and a library with nothing staged, put
// back after each input; now and again they are compared with ones built
// afresh. The file stays on disk from input to input and is rewritten in
// place.
#include "FuzzSupport.h"
#include "core/ProgramPacking.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t dumpSize = ProgramPacking::programDumpSize;
constexpr size_t encodedHeader = 5;
constexpr int holderSlots = 16;
constexpr int mostDumps = holderSlots + 1;
constexpr size_t largestFile = mostDumps * (255 + dumpSize);

Bytes dumpOf (int tag, int bank, int program)
{
    ByteArray image;
    for (int i = 0; i < ProgramImage::size; ++i)
        image.add ((juce::uint8) (tag * 7 + i));
    const auto dump = packProgramDump (image, bank, program);
    return Bytes (dump.begin(), dump.end());
}

bool same (const ByteArray& a, const juce::uint8* b, size_t size)
{
    return (size_t)a.size() == size && (size == 0 || std::memcmp (a.begin(), b, size) == 0);
}

bool same (const ByteArray& a, const Bytes& b)
{
    return same (a, b.data(), b.size());
}

// What a FileMan holds that a load may change.
struct State
{
    Bytes data, image;
    int dumpCount = 0;

    void take (const FileMan& f)
    {
        data.assign (f.fileData.begin(), f.fileData.end());
        image.assign (f.program->image.begin(), f.program->image.end());
        dumpCount = f.program->dumpCount;
    }

    bool holds (const FileMan& f) const
    {
        return same (f.fileData, data) && f.program != nullptr && same (f.program->image, image) &&
               f.program->dumpCount == dumpCount;
    }

    void restore (FileMan& f) const
    {
        f.fileData.clearQuick();
        f.fileData.addArray (data.data(), (int)data.size());
        f.program->image.clearQuick();
        f.program->image.addArray (image.data(), (int)image.size());
        f.program->dumpCount = dumpCount;
    }
};

bool sameHolders (const Bank_Program& a, const Bank_Program& b)
{
    return a.data == b.data && a.name == b.name && a.slotCount == b.slotCount && a.workImage == b.workImage;
}

struct Harness
{
    Harness()
    {
        for (int k = 0; k < mostDumps; ++k)
        {
            const auto dump = dumpOf (k + 1, k / holderSlots, k % holderSlots);
            dumps.insert (dumps.end(), dump.begin(), dump.end());
        }
        writeFile (earlierPath, dumps.data() + 5 * dumpSize, 2 * dumpSize);
        loadEarlier (files);
        known.take (files);
        content.reserve (largestFile);
    }

    void loadEarlier (FileMan& f)
    {
        check (f.loadSysexBankFile (earlierPath.getFullPathName()), "the earlier bank loads");
    }

    void reset()
    {
        known.restore (files);
        holder.data.clearQuick();
        library.stagingBlock.reset();
    }

    PrivateHome home;
    const juce::File earlierPath{home.folder.getChildFile ("earlier.vire5_bank")};
    Bytes dumps; // mostDumps distinct program dumps, back to back
    InputFile file{home.folder.getChildFile ("bank.vire5_bank"), largestFile};
    const juce::String path{file.path};
    FileMan files;
    State known;
    Bank_Program holder{"bank", holderSlots};
    StsFile library;
    Bytes content;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset FileMan, holder and library against ones built afresh.
void checkAgainstFresh (Harness& h)
{
    FileMan fresh;
    h.loadEarlier (fresh);
    State freshState;
    freshState.take (fresh);
    check (h.known.holds (fresh) && freshState.holds (h.files), "the reset FileMan holds what a fresh one does");
    check (h.files.messageBytes == fresh.messageBytes && h.files.program->name == fresh.program->name &&
               h.files.program->spare == fresh.program->spare,
           "the rest of the reset FileMan is a fresh one's");
    check (sameHolders (h.holder, Bank_Program ("bank", holderSlots)), "the reset holder is a fresh one");
    StsFile library;
    check (sameBlock (h.library.stagingBlock, library.stagingBlock) &&
               sameBlock (h.library.libraryBlock, library.libraryBlock) && h.library.rowCount == library.rowCount,
           "the reset library is a fresh one");
}

// The file an encoded input describes, into storage kept from input to input.
void buildEncoded (Harness& h, const Encoded<encodedHeader>& in)
{
    const auto selector = in.head[1];
    const auto count = (size_t)(selector % (mostDumps + 1));
    const size_t gap = in.head[2];
    const auto fill = in.head[3];
    const auto whole = count * (gap + dumpSize);
    const auto size = whole - std::min<size_t> (in.head[4], whole);

    auto& file = h.content;
    file.resize (whole);
    if (gap == 0)
    {
        std::memcpy (file.data(), h.dumps.data(), whole);
    }
    else
    {
        for (size_t k = 0; k < count; ++k)
        {
            auto* at = file.data() + k * (gap + dumpSize);
            std::memset (at, fill, gap);
            std::memcpy (at + gap, h.dumps.data() + k * dumpSize, dumpSize);
        }
    }
    file.resize (size);
    std::memcpy (file.data(), in.payload, std::min (in.payloadSize, size));
}

// The rule, told independently of the reader, into storage kept from input
// to input.
void findDumps (const juce::uint8* data, size_t size, std::vector<size_t>& starts)
{
    starts.clear();
    for (size_t i = 0; i + dumpSize <= size;)
    {
        const auto* start = static_cast<const juce::uint8*> (
            std::memchr (data + i, ProgramPacking::sysexStart, size - dumpSize + 1 - i));
        if (start == nullptr)
            break;
        i = (size_t)(start - data);
        if (data[i + dumpSize - 1] == ProgramPacking::sysexEnd)
        {
            starts.push_back (i);
            i += dumpSize;
        }
        else
        {
            ++i;
        }
    }
}

Bytes join (std::initializer_list<Bytes> pieces)
{
    Bytes all;
    for (const auto& piece : pieces)
        all.insert (all.end(), piece.begin(), piece.end());
    return all;
}

Bytes encoded (juce::uint8 count, juce::uint8 gap, juce::uint8 fill, juce::uint8 cut, Bytes payload = {})
{
    Bytes b{encodedTag, count, gap, fill, cut};
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Seed> makeSeeds()
{
    Bytes sixteen;
    for (int s = 0; s < 16; ++s)
    {
        const auto dump = dumpOf (s, 2, s);
        sixteen.insert (sixteen.end(), dump.begin(), dump.end());
    }
    Bytes cutOff = join ({dumpOf (1, 0, 0), dumpOf (2, 0, 1)});
    cutOff.pop_back();
    return {
        {"sixteen-dumps", sixteen},
        {"stray-between", join ({{0xf7, 0x00}, dumpOf (3, 31, 15), {0xf0, 0xf0}, dumpOf (4, 0x7f, 0x7f), {0x01}})},
        {"hiding-f0", join ({{0xf0, 0x10, 0x20}, dumpOf (5, 1, 1)})},
        {"cut-off", cutOff},
        {"stray-only", Bytes (64, 0xf0)},
        {"empty", {}},
        {"encoded-one", encoded (1, 0, 0, 0)},
        {"encoded-sixteen", encoded (16, 0, 0, 0)},
        {"encoded-seventeen", encoded (17, 0, 0, 0)},
        {"encoded-strays-f0", encoded (3, 5, 0xf0, 0)},
        {"encoded-strays-f7", encoded (2, 1, 0xf7, 0)},
        {"encoded-last-cut", encoded (2, 0, 0, 1)},
        {"encoded-first-broken", encoded (2, 0, 0, 0, {0x00})},
        {"encoded-shifted", encoded (2, 0, 0, 0, {0x00, 0xf0})},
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
    auto& files = h.files;

    const auto bytes =
        fileBytesOf (input, inputSize, h.content, [&] { buildEncoded (h, Encoded<encodedHeader> (input, inputSize)); });
    const juce::uint8* data = bytes.data;
    const size_t size = bytes.size;
    h.file.write (data, size);

    const auto* programBefore = files.program.get();
    const bool taken = files.loadSysexBankFile (h.path);
    static std::vector<size_t> starts;
    findDumps (data, size, starts);
    check (taken == (size >= (size_t)FileMan::minimumSysExFileSize && !starts.empty()),
           "a file is taken when it holds a dump");

    // Every input starts from the known state, so that is what a refusal
    // must leave.
    if (!taken)
    {
        check (files.program.get() == programBefore && h.known.holds (files), "a refused file leaves the FileMan");
    }
    else
    {
        const auto& dumps = files.program->image;
        const auto count = (int)starts.size();
        check (files.program->dumpCount == count && dumps.size() == count * (int)dumpSize,
               "every dump of the scan is collected");
        for (size_t k = 0; k < starts.size(); ++k)
            check (std::memcmp (dumps.begin() + k * dumpSize, data + starts[k], dumpSize) == 0,
                   "dumps in file order, byte for byte");
        check (same (files.fileData, dumps.begin(), (size_t)dumps.size()), "fileData holds the dumps");

        auto& holder = h.holder;
        holder.loadSyxBank (dumps);
        check (holder.data.size() == count * ProgramImage::size, "one slot per dump");

        h.library.stageBank (holder, count);
        const auto staged = StsFile::recordCount (h.library.stagingBlock);
        check (staged <= count && staged >= 1, "the library stages the dumps' distinct programs");
        h.reset();
    }
    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
