// Fuzzes the bank-data file "VIRE5_data.dat" as the synth link loads it at
// start-up into its 32 bank holders.
//
// Invariants besides no crash, hang or leak: loading never touches the file;
// a file the size rule refuses leaves every bank exactly as a start without
// a file does (factory content), whatever the holders held before; one it
// takes fills bank b with its 65,536 bytes at 13 + 65,536 b, and the image
// written back from the holders is the file's up to the end of the last
// bank, between the two markers, and loads again to the same banks.
//
// Input: bytes 0-2 the file's size (24 bits, little-endian), then a payload
// repeated to that size (zeros without one), so that whole files come from
// small inputs. The size is taken modulo a little more than the largest
// file the rule takes.
#include "FuzzSupport.h"

#include "core/BankDataFile.h"
#include "core/SettingsFile.h"

#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t inputHeader = 3;
constexpr int bankSize = BankDataFile::slotsPerBank * ProgramImage::size;
constexpr int markerLength = FactoryBankImage::markerLength;
constexpr size_t lastBankEnd = (size_t) markerLength + (size_t) BankDataFile::numBanks * bankSize;
constexpr size_t sizeInSlots = (size_t) BankDataFile::numBanks * BankDataFile::slotsPerBank;
constexpr size_t sizeSpan = (sizeInSlots + 2) * ProgramImage::size; // past the largest size taken

// Into b, whose storage is kept from input to input: fresh large blocks cost
// the sanitizer's allocator new pages every time.
const Bytes& bytesOfBanks (const juce::OwnedArray<Bank_Program>& holders, Bytes& b)
{
    b.clear();
    for (auto* holder : holders)
    {
        b.insert (b.end(), holder->data.begin(), holder->data.end());
        b.push_back (0xee); // a holder boundary: a short or grown bank shows
    }
    return b;
}

struct Harness
{
    Harness()
    {
        BankDataFile::createBankHolders (holders);
        BankDataFile::loadAllBanks (holders, {});
        bytesOfBanks (holders, factory);
        file.reserve (sizeSpan);
        banks.reserve (factory.size());
        banksBefore.reserve (factory.size());
    }

    PrivateHome home;
    juce::OwnedArray<Bank_Program> holders;
    Bytes factory, file, banks, banksBefore;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

// Something in every bank other than factory content, so that a refused
// file must undo it.
void scribble (juce::OwnedArray<Bank_Program>& holders)
{
    for (int b = 0; b < holders.size(); ++b)
        holders[b]->setProgramName (b % BankDataFile::slotsPerBank, "Before " + juce::String (b));
}

Bytes inputFor (size_t size, Bytes payload)
{
    Bytes b { (juce::uint8) size, (juce::uint8) (size >> 8), (juce::uint8) (size >> 16) };
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Seed> makeSeeds()
{
    const Bytes pattern { 'V', 'I', 'R', 'E', '5', ' ', ' ', ' ', 'D', 'a', 't', 'a', '>', 0x01, 0x7f, 0x40, 0x00 };
    const auto largest = (sizeInSlots + 1) * ProgramImage::size - 1;
    return {
        { "least-taken", inputFor (lastBankEnd, pattern) },
        { "one-short", inputFor (lastBankEnd - 1, pattern) },
        { "whole", inputFor (BankDataFile::size, pattern) },
        { "largest-taken", inputFor (largest, pattern) },
        { "one-too-many", inputFor (largest + 1, pattern) },
        { "factory-size", inputFor (FactoryBankImage::size, pattern) },
        { "empty", {} },
    };
}
}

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
    const auto size = (size_t) (head[0] | head[1] << 8 | head[2] << 16) % sizeSpan;

    auto& file = h.file;
    // Repeated by doubling: a few large copies, not many small ones.
    file.assign (size, 0);
    if (payloadSize > 0 && size > 0)
    {
        std::memcpy (file.data(), payload, std::min (payloadSize, size));
        for (size_t filled = std::min (payloadSize, size); filled < size; filled *= 2)
            std::memcpy (file.data() + filled, file.data(), std::min (filled, size - filled));
    }
    const auto path = bankDataFilePath();
    writeFile (path, file.data(), file.size());

    scribble (h.holders);
    const auto image = BankDataFile::loadBankDataFile();
    const bool taken = BankDataFile::loadAllBanks (h.holders, image);
    check (path.getSize() == (juce::int64) size, "a load leaves the file as it is");
    check (image.isEmpty() || (image.getSize() == size && std::memcmp (image.getData(), file.data(), size) == 0),
           "what is loaded is the file");

    const bool rule = size / ProgramImage::size == sizeInSlots && size >= lastBankEnd;
    check (taken == rule, "the size rule decides");

    if (! taken)
    {
        check (bytesOfBanks (h.holders, h.banks) == h.factory, "a refused file gives factory content in every bank");
        return 0;
    }

    for (int b = 0; b < h.holders.size(); ++b)
    {
        const auto& data = h.holders[b]->data;
        check (data.size() == bankSize && std::memcmp (data.begin(), file.data() + markerLength + (size_t) b * bankSize, (size_t) bankSize) == 0,
               "bank b comes from its place in the file");
    }

    const auto written = BankDataFile::buildBankDataImage (h.holders);
    const auto* w = static_cast<const juce::uint8*> (written.getData());
    const auto start = stringToBytes (FactoryBankImage::startMarker);
    const auto end = stringToBytes (FactoryBankImage::endMarker);
    check (written.getSize() == (size_t) BankDataFile::size && std::memcmp (w, start.begin(), (size_t) markerLength) == 0
               && std::memcmp (w + lastBankEnd, end.begin(), (size_t) markerLength) == 0,
           "the image written back has the layout and its markers");
    check (std::memcmp (w + markerLength, file.data() + markerLength, lastBankEnd - markerLength) == 0,
           "the image written back holds the banks loaded");

    const auto& before = bytesOfBanks (h.holders, h.banksBefore);
    scribble (h.holders);
    check (BankDataFile::loadAllBanks (h.holders, written) && bytesOfBanks (h.holders, h.banks) == before,
           "the image written back loads again to the same banks");
    return 0;
}
