// Fuzzes the bank-data file "VIRE5_data.dat" as the synth link loads it at
// start-up into its 32 bank holders.
//
// Invariants besides no crash, hang or leak: loading never touches the file,
// and reads all of it or, of one longer than any the rule takes, its start;
// a file the size rule refuses leaves every bank exactly as a start without
// a file does (factory content), whatever the holders held before; one it
// takes fills bank b with its 65,536 bytes at 13 + 65,536 b, and the image
// written back from the holders is the file's up to the end of the last
// bank, between the two markers, and loads again to the same banks.
//
// Input: bytes 0-2 a number n (24 bits, little-endian), then a payload. The
// file's size is n modulo a little more than the largest file the rule takes;
// its content, when n / that span is even, the payload repeated to the size
// (zeros without one); when odd, a valid file of distinct bytes cut or padded
// with zeros to the size, the payload written over its start. So whole files
// come from small inputs, and the fuzzer spends its mutations on what the
// reader decides by.
//
// Every input starts from the same holders: factory content with a name
// changed in each bank. The file stays on disk from input to input and is
// rewritten in place, only where its bytes change.
#include "FuzzSupport.h"
#include "core/BankDataFile.h"
#include "core/SettingsFile.h"

#include <algorithm>
#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t inputHeader = 3;
constexpr int bankSize = BankDataFile::slotsPerBank * ProgramImage::size;
constexpr int markerLength = FactoryBankImage::markerLength;
constexpr size_t lastBankEnd = (size_t)markerLength + (size_t)BankDataFile::numBanks * bankSize;
constexpr size_t sizeInSlots = (size_t)BankDataFile::numBanks * BankDataFile::slotsPerBank;
constexpr size_t sizeSpan = (sizeInSlots + 2) * ProgramImage::size; // past the largest size taken

struct Harness
{
    Harness()
    {
        BankDataFile::createBankHolders (holders);
        BankDataFile::loadAllBanks (holders, {});
        for (auto* holder : holders)
            factory.emplace_back (holder->data.begin(), holder->data.end());

        // The valid body: distinct bytes in every bank, the markers in place.
        juce::Random r (13);
        for (auto* holder : holders)
            for (auto& byte : holder->data)
                byte = (juce::uint8)r.nextInt (256);
        const auto image = BankDataFile::buildBankDataImage (holders);
        const auto* b = static_cast<const juce::uint8*> (image.getData());
        validBody.assign (b, b + image.getSize());
        BankDataFile::loadAllBanks (holders, {});
        file.reserve (sizeSpan);
    }

    bool banksAreFactory() const
    {
        for (int b = 0; b < holders.size(); ++b)
        {
            const auto& data = holders[b]->data;
            const auto& f = factory[(size_t)b];
            if ((size_t)data.size() != f.size() || std::memcmp (data.begin(), f.data(), f.size()) != 0)
                return false;
        }
        return true;
    }

    bool banksAreFile() const
    {
        for (int b = 0; b < holders.size(); ++b)
        {
            const auto& data = holders[b]->data;
            if (data.size() != bankSize ||
                std::memcmp (data.begin(), file.data() + markerLength + (size_t)b * bankSize, (size_t)bankSize) != 0)
                return false;
        }
        return true;
    }

    void reset()
    {
        for (int b = 0; b < holders.size(); ++b)
        {
            auto& data = holders[b]->data;
            const auto& f = factory[(size_t)b];
            if ((size_t)data.size() != f.size() || std::memcmp (data.begin(), f.data(), f.size()) != 0)
            {
                data.clearQuick();
                data.addArray (f.data(), (int)f.size());
            }
        }
    }

    PrivateHome home;
    InputFile input{bankDataFilePath(), sizeSpan};
    const juce::String path{input.path};
    juce::OwnedArray<Bank_Program> holders;
    std::vector<Bytes> factory;
    Bytes validBody, file;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// Something in every bank other than factory content, so that a refused
// file must undo it.
void scribble (juce::OwnedArray<Bank_Program>& holders)
{
    for (int b = 0; b < holders.size(); ++b)
        holders[b]->setProgramName (b % BankDataFile::slotsPerBank, "Before " + juce::String (b));
}

// The reset holders against holders built afresh as the harness's were.
void checkAgainstFresh (Harness& h)
{
    juce::OwnedArray<Bank_Program> fresh;
    BankDataFile::createBankHolders (fresh);
    BankDataFile::loadAllBanks (fresh, {});
    check (fresh.size() == h.holders.size(), "as many holders as fresh ones");
    for (int b = 0; b < fresh.size(); ++b)
        check (fresh[b]->data == h.holders[b]->data && fresh[b]->name == h.holders[b]->name,
               "the reset holders are fresh ones");
}

Bytes inputFor (size_t n, Bytes payload)
{
    Bytes b{(juce::uint8)n, (juce::uint8) (n >> 8), (juce::uint8) (n >> 16)};
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Seed> makeSeeds()
{
    const Bytes pattern{'V', 'I', 'R', 'E', '5', ' ', ' ', ' ', 'D', 'a', 't', 'a', '>', 0x01, 0x7f, 0x40, 0x00};
    const auto largest = (sizeInSlots + 1) * ProgramImage::size - 1;
    const auto valid = [] (size_t size) { return size + sizeSpan; };
    return {
        {"least-taken", inputFor (lastBankEnd, pattern)},
        {"one-short", inputFor (lastBankEnd - 1, pattern)},
        {"whole", inputFor (BankDataFile::size, pattern)},
        {"largest-taken", inputFor (largest, pattern)},
        {"one-too-many", inputFor (largest + 1, pattern)},
        {"factory-size", inputFor (FactoryBankImage::size, pattern)},
        {"empty", {}},
        {"valid-whole", inputFor (valid (BankDataFile::size), {})},
        {"valid-least-taken", inputFor (valid (lastBankEnd), {})},
        {"valid-one-short", inputFor (valid (lastBankEnd - 1), {})},
        {"valid-largest-taken", inputFor (valid (largest), {})},
        {"valid-other-marker",
         inputFor (valid (BankDataFile::size), {'N', 'O', 'T', ' ', 'A', ' ', 'M', 'A', 'R', 'K'})},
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

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto* payload = input + std::min (inputSize, inputHeader);
    const auto payloadSize = inputSize - std::min (inputSize, inputHeader);
    const auto n = (size_t)(head[0] | head[1] << 8 | head[2] << 16);
    const auto size = n % sizeSpan;
    const bool validBody = (n / sizeSpan) % 2 == 1;

    // The file's bytes, copied with memcpy (the sanitizer's memmove goes
    // byte by byte).
    auto& file = h.file;
    file.assign (size, 0);
    if (validBody)
    {
        std::memcpy (file.data(), h.validBody.data(), std::min (size, h.validBody.size()));
        std::memcpy (file.data(), payload, std::min (payloadSize, size));
    }
    else if (payloadSize > 0 && size > 0)
    {
        // Repeated by doubling: a few large copies, not many small ones.
        std::memcpy (file.data(), payload, std::min (payloadSize, size));
        for (size_t filled = std::min (payloadSize, size); filled < size; filled *= 2)
            std::memcpy (file.data() + filled, file.data(), std::min (filled, size - filled));
    }
    h.input.write (file.data(), file.size());

    scribble (h.holders);
    const auto image = BankDataFile::loadBankDataFile();
    const bool taken = BankDataFile::loadAllBanks (h.holders, image);
    check (juce::File (h.path).getSize() == (juce::int64)size && fileHolds (h.path.toRawUTF8(), file.data(), size),
           "a load leaves the file as it is");
    const auto read = std::min (size, (size_t)BankDataFile::readLimit);
    check (image.isEmpty() || (image.getSize() == read && std::memcmp (image.getData(), file.data(), read) == 0),
           "what is loaded is the file, of a longer one its start");

    // A head of zeros (the start marker's place) is a crash's, not a file's.
    const auto markerBytes = std::min (size, (size_t)FactoryBankImage::markerLength);
    const bool zeroedHead = std::all_of (file.data(), file.data() + markerBytes, [] (juce::uint8 b) { return b == 0; });
    const bool rule = size / ProgramImage::size == sizeInSlots && size >= lastBankEnd && !zeroedHead;
    check (taken == rule, "the size rule decides");

    if (!taken)
    {
        // The known state, as the harness starts from: nothing to put back.
        check (h.banksAreFactory(), "a refused file gives factory content in every bank");
    }
    else
    {
        check (h.banksAreFile(), "bank b comes from its place in the file");

        const auto written = BankDataFile::buildBankDataImage (h.holders);
        const auto* w = static_cast<const juce::uint8*> (written.getData());
        const auto start = stringToBytes (FactoryBankImage::startMarker);
        const auto end = stringToBytes (FactoryBankImage::endMarker);
        check (written.getSize() == (size_t)BankDataFile::size &&
                   std::memcmp (w, start.begin(), (size_t)markerLength) == 0 &&
                   std::memcmp (w + lastBankEnd, end.begin(), (size_t)markerLength) == 0,
               "the image written back has the layout and its markers");
        check (std::memcmp (w + markerLength, file.data() + markerLength, lastBankEnd - markerLength) == 0,
               "the image written back holds the banks loaded");

        // The banks loaded are the file's (checked above), so loading the
        // image again must give the file's banks once more.
        scribble (h.holders);
        check (BankDataFile::loadAllBanks (h.holders, written) && h.banksAreFile(),
               "the image written back loads again to the same banks");
        h.reset();
    }

    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
