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
// Input: the file's bytes, as they are; or, when byte 0 is 0xFF, a message
// of the reader's three kinds placed in a file of a given size:
//   byte 1     the message (modulo 3): an edit-buffer dump, a program dump,
//              or a raw image between F0 and F7 (4096 bytes)
//   byte 2     how many zero bytes go before it
//   bytes 3-4  the file's size (16 bits, little-endian, modulo 9,646)
//   then the payload, written over the file's start (strays, other
//   messages, a moved F0). The file is cut or padded with zeros to its size.
//
// Every input starts from the same FileMan: a fresh one that loaded an
// earlier program file (put back after each input); now and again it is
// compared with one built afresh that loaded the same.
#include "FuzzSupport.h"
#include "core/ProgramPacking.h"
#include "library/FileMan.h"

#include <algorithm>
#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t encodedHeader = 5;
constexpr size_t sizeSpan = 2 * (size_t)ProgramPacking::programDumpSize + 256;

Bytes bytesOf (const ByteArray& a)
{
    return Bytes (a.begin(), a.end());
}

bool same (const ByteArray& a, const juce::uint8* b, size_t size)
{
    return (size_t)a.size() == size && (size == 0 || std::memcmp (a.begin(), b, size) == 0);
}

bool same (const ByteArray& a, const Bytes& b)
{
    return same (a, b.data(), b.size());
}

// An image whose bytes differ from their neighbours'.
ByteArray distinctImage (int seed)
{
    ByteArray image;
    juce::Random r (seed);
    for (int i = 0; i < ProgramImage::size; ++i)
        image.add ((juce::uint8)r.nextInt (256));
    return image;
}

// The messages of the encoded inputs: the reader's three kinds.
std::vector<Bytes> makeMessages()
{
    const auto image = distinctImage (21);
    Bytes raw (ProgramImage::size);
    juce::Random r (22);
    for (auto& b : raw)
        b = (juce::uint8)r.nextInt (0x80);
    raw.front() = ProgramPacking::sysexStart;
    raw.back() = ProgramPacking::sysexEnd;
    return {bytesOf (packEditBufferDump (image)), bytesOf (packProgramDump (image, 5, 9)), raw};
}

// What a FileMan holds that a load may change.
struct State
{
    Bytes messages, data, image, spare;
    juce::String name;
    int dumpCount = 0;

    void take (const FileMan& f)
    {
        messages = bytesOf (f.messageBytes);
        data = bytesOf (f.fileData);
        image = bytesOf (f.program->image);
        spare = bytesOf (f.program->spare);
        name = f.program->name;
        dumpCount = f.program->dumpCount;
    }

    bool holds (const FileMan& f) const
    {
        return same (f.messageBytes, messages) && same (f.fileData, data) && f.program != nullptr &&
               same (f.program->image, image) && same (f.program->spare, spare) && f.program->name == name &&
               f.program->dumpCount == dumpCount;
    }

    void restore (FileMan& f) const
    {
        f.messageBytes.clearQuick();
        f.messageBytes.addArray (messages.data(), (int)messages.size());
        f.fileData.clearQuick();
        f.fileData.addArray (data.data(), (int)data.size());
        f.program->image.clearQuick();
        f.program->image.addArray (image.data(), (int)image.size());
        f.program->spare.clearQuick();
        f.program->spare.addArray (spare.data(), (int)spare.size());
        f.program->name = name;
        f.program->dumpCount = dumpCount;
    }
};

struct Harness
{
    Harness()
    {
        writeFile (earlierPath, earlier.data(), earlier.size());
        loadEarlier (files);
        known.take (files);
        content.reserve (sizeSpan);
    }

    // What each FileMan here has loaded before the inputs.
    void loadEarlier (FileMan& f)
    {
        check (f.loadSingleProgramFile (earlierPath.getFullPathName()), "the earlier program loads");
    }

    PrivateHome home;
    const juce::File earlierPath{home.folder.getChildFile ("earlier.syx")};
    const Bytes earlier = makeMessages()[0];
    const std::vector<Bytes> messages = makeMessages();
    InputFile file{home.folder.getChildFile ("program.syx"), sizeSpan};
    const juce::String path{file.path};
    FileMan files;
    State known;
    Bytes content;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset FileMan against one built afresh that loaded the same file.
void checkAgainstFresh (Harness& h)
{
    FileMan fresh;
    h.loadEarlier (fresh);
    State freshState;
    freshState.take (fresh);
    check (h.known.holds (fresh) && freshState.holds (h.files), "the reset FileMan holds what a fresh one does");
    check (h.files.chosenFile == fresh.chosenFile && h.files.title == fresh.title && h.files.patterns == fresh.patterns,
           "the reset FileMan's dialog settings are a fresh one's");
}

// The file an encoded input describes, into storage kept from input to input.
void buildEncoded (Harness& h, const Encoded<encodedHeader>& in)
{
    const auto& message = h.messages[in.head[1] % h.messages.size()];
    const size_t before = in.head[2];
    const auto size = (size_t)(in.head[3] | in.head[4] << 8) % sizeSpan;
    auto& file = h.content;
    file.assign (size, 0);
    if (before < size)
        std::memcpy (file.data() + before, message.data(), std::min (message.size(), size - before));
    std::memcpy (file.data(), in.payload, std::min (in.payloadSize, size));
}

// The rule, told independently of the reader: the length of the first message.
size_t firstMessageLength (const juce::uint8* data, size_t size)
{
    const auto* start = static_cast<const juce::uint8*> (std::memchr (data, ProgramPacking::sysexStart, size));
    if (start == nullptr)
        return 0;
    const auto* last =
        static_cast<const juce::uint8*> (std::memchr (start, ProgramPacking::sysexEnd, size - (size_t)(start - data)));
    return last == nullptr ? 0 : (size_t)(last - start) + 1;
}

Bytes withStray (Bytes message)
{
    Bytes b{0x00, 0x41, 0x7f};
    b.insert (b.end(), message.begin(), message.end());
    b.push_back (0x12);
    return b;
}

Bytes encoded (int message, int before, size_t size, Bytes payload = {})
{
    Bytes b{encodedTag, (juce::uint8)message, (juce::uint8)before, (juce::uint8)size, (juce::uint8) (size >> 8)};
    b.insert (b.end(), payload.begin(), payload.end());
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
    Bytes globalsFirst{0xf0, 0x01, 0x35, 0x0f, 0x01, 0xf7};
    const auto program = bytesOf (packProgramDump (image, 3, 4));
    globalsFirst.insert (globalsFirst.end(), program.begin(), program.end());
    constexpr auto edit = (size_t)ProgramPacking::editBufferDumpSize;
    constexpr auto dump = (size_t)ProgramPacking::programDumpSize;
    return {
        {"edit-buffer-dump", bytesOf (packEditBufferDump (image))},
        {"program-dump-amid-stray", withStray (program)},
        {"raw-image-message", withStray (raw)},
        {"globals-first", globalsFirst},
        {"ten-bytes", {0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7}},
        {"nine-bytes", {0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7}},
        {"empty", {}},
        {"encoded-edit-buffer", encoded (0, 0, edit)},
        {"encoded-program-after-strays", encoded (1, 7, dump + 7 + 3, {0x00, 0xf7, 0x41})},
        {"encoded-raw-image", encoded (2, 0, (size_t)ProgramImage::size)},
        {"encoded-cut-before-end", encoded (0, 0, edit - 1)},
        {"encoded-second-f0", encoded (1, 0, dump, {0x00, 0xf0})},
        {"encoded-message-first", encoded (0, 200, edit + 200, {0xf0, 0x01, 0x02, 0xf7})},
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
    const bool taken = files.loadSingleProgramFile (h.path);
    check (fileHolds (h.file.path.c_str(), data, size), "reading leaves the file");

    const auto length = firstMessageLength (data, size);
    const bool rule = size >= (size_t)FileMan::minimumSysExFileSize &&
                      (length == (size_t)ProgramImage::size || length == (size_t)ProgramPacking::editBufferDumpSize ||
                       length == (size_t)ProgramPacking::programDumpSize);
    check (taken == rule, "the first message's length decides");

    // Every input starts from the known state, so that is what a refusal
    // must leave.
    const auto& known = h.known;
    if (!taken)
    {
        check (files.program.get() == programBefore && known.holds (files), "a refused file leaves the FileMan");
    }
    else
    {
        check (same (files.fileData, data, size), "fileData is the file");
        const auto* message = static_cast<const juce::uint8*> (std::memchr (data, ProgramPacking::sysexStart, size));
        check (files.messageBytes.size() == (int)(known.messages.size() + length) &&
                   std::memcmp (files.messageBytes.begin(), known.messages.data(), known.messages.size()) == 0 &&
                   std::memcmp (files.messageBytes.begin() + known.messages.size(), message, length) == 0,
               "the message joins messageBytes");
        check (files.program->image.size() == ProgramImage::size, "the program is a whole image");
        known.restore (files);
    }

    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
