/*
 * Keeps a growable run of 4096-byte program slots beside one separate working image of the same
 * size, and mirrors the image's values into packed atomic words that can be read without touching
 * the image. Single-slot writes pass through writeBytes, which reports the changed range; bulk
 * loads clear the run, append to it and report it from 0. Changes to the working image are
 * followed by publishing. A value may also be published before it reaches the image: publishValue
 * and settleValue then form a pair, one settle for each publish, and a count in each word lets
 * them arrive in either order.
 */
#include "core/Bank_Program.h"

#include "core/FactoryBankImage.h"
#include "core/ProgramPacking.h"
#include "core/TVI_Program.h"

namespace
{
constexpr int slotSize = ProgramImage::size;
constexpr int specialDumpCount = 99;        // a file of exactly 99 dumps rebuilds the holder
constexpr int sixteenBitIds[] = {2, 3, 27}; // the ids with a high byte elsewhere

// Widened before multiplying: slot 524,288 would start at 2^31, past the range of a 32-bit int.
juce::int64 slotStart (int slot) noexcept
{
    return (juce::int64)slot * slotSize;
}
} // namespace

Bank_Program::Bank_Program (juce::String holderName, int numSlots) : slotCount (numSlots), name (std::move (holderName))
{
}

Bank_Program::~Bank_Program() = default;

// With mode set, the run becomes the host list's factory banks, reported once per appended bank
// over a range that grows from 0. Otherwise it becomes slotCount default programs with a single
// report, none of them when the count is zero or negative. The working image restarts from the
// default program either way.
void Bank_Program::initialise (bool mode)
{
    data.clearQuick();
    std::copy_n (ProgramImage::defaultProgram(), slotSize, workImage.begin());
    publishWorkImage();

    if (mode)
    {
        data.ensureStorageAllocated (FactoryBankImage::hostListBanks * FactoryBankImage::bankSize);
        for (int bank = 0; bank < FactoryBankImage::hostListBanks; ++bank)
            appendFactoryBank (bank);
        return;
    }

    data.ensureStorageAllocated (juce::jmax (0, slotCount) * slotSize);
    for (int slot = 0; slot < slotCount; ++slot)
        data.addArray (ProgramImage::defaultProgram(), slotSize);
    tellDataChanged (0, data.size());
}

void Bank_Program::appendFactoryBank (int bank)
{
    if (bank < 0 || bank >= FactoryBankImage::numBanks)
        return;
    data.addArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (bank), FactoryBankImage::bankSize);
    tellDataChanged (0, data.size());
}

void Bank_Program::copyFactoryBank (int bank)
{
    // Checked before clearing, so that a bank number out of range leaves the present data alone.
    if (bank < 0 || bank >= FactoryBankImage::numBanks)
        return;
    data.clearQuick();
    appendFactoryBank (bank);
}

// The bank's offset follows from this holder's own slot count: with 16 slots a bank is 65,536
// bytes, so bank 2 starts at 13 + 131,072 = 131,085. The old data goes even when the image holds
// nothing of the bank, which leaves the holder empty.
void Bank_Program::loadBankFromImage (int bank, const juce::MemoryBlock& image)
{
    data.clearQuick();
    const auto length = (juce::int64)juce::jmax (0, slotCount) * slotSize;
    const auto start = FactoryBankImage::markerLength + (juce::int64)bank * length;
    // Callers pass images that reach this far; anything short is cut, never over-read.
    const auto available = juce::jlimit ((juce::int64)0, length, (juce::int64)image.getSize() - start);
    // A negative bank can still yield a positive available length, so it needs its own test to
    // keep the read inside the image.
    if (bank >= 0 && available > 0)
        data.addArray (static_cast<const juce::uint8*> (image.getData()) + start, (int)available);
    tellDataChanged (0, data.size());
}

// Only whole dumps count: trailing bytes are ignored, and less than one dump changes nothing.
// Sixteen dumps overwrite slots 0-15 and leave later slots as they were, while the special count
// discards the old data first.
void Bank_Program::loadSyxBank (ByteArray dumps)
{
    const int count = dumps.size() / ProgramPacking::programDumpSize;
    if (count == 0)
        return;

    TVI_Program program;
    const auto piece = [&] (int k)
    {
        program.loadFromBlock (
            ByteArray (dumps.begin() + k * ProgramPacking::programDumpSize, ProgramPacking::programDumpSize));
        // Returned by value, because the next piece reuses the same program object.
        return program.image;
    };

    if (count == specialDumpCount)
    {
        data.clearQuick();
        for (int k = 0; k < count; ++k)
            data.addArray (piece (k));
        tellDataChanged (0, data.size());
        return;
    }

    for (int k = 0; k < count; ++k)
        writeSlot (k, piece (k));
}

// The block is 4096 bytes whatever the slot: a partly present slot is zero-padded, and one outside
// the data, negative included, reads as zeros.
juce::MemoryBlock Bank_Program::readSlot (int slot) const
{
    juce::MemoryBlock block ((size_t)slotSize, true);
    const auto start = slotStart (slot);
    if (start >= 0 && start < data.size())
        block.copyFrom (data.begin() + start, 0, (size_t)juce::jmin ((juce::int64)slotSize, data.size() - start));
    return block;
}

// Unlike readSlot, this pads nothing: a slot cut short gives the bytes it has, one past the end
// gives none, and a negative slot counts as slot 0.
ByteArray Bank_Program::getSlotData (int slot) const
{
    const auto start = slotStart (juce::jmax (0, slot));
    if (start >= data.size())
        return {};
    return ByteArray (data.begin() + start, (int)juce::jmin ((juce::int64)slotSize, data.size() - start));
}

// The length comes from the bytes, not from the slot size, so a longer block runs on into the
// following slot.
void Bank_Program::writeSlot (int slot, ByteArray bytes)
{
    writeBytes (slotStart (slot), bytes.begin(), bytes.size());
}

void Bank_Program::writeSlotBytes (int slot, const juce::MemoryBlock& bytes)
{
    writeBytes (slotStart (slot), static_cast<const juce::uint8*> (bytes.getData()), (int)bytes.getSize());
}

// With 8192 bytes held, writing 4096 at 6144 overwrites 2048 and appends 2048.
void Bank_Program::writeBytes (juce::int64 position, const juce::uint8* bytes, int count)
{
    // Bytes that would land before the start are dropped. A whole program for slot -1 starts at
    // -4096, loses all 4096 bytes and returns below without a report.
    if (position < 0)
    {
        const auto skipped = (int)juce::jmin ((juce::int64)count, -position);
        bytes += skipped;
        count -= skipped;
        position = 0;
    }
    if (count <= 0)
        return;

    // Bytes that fall inside the data overwrite; once one lands at or past
    // the end, every later one does too and is appended in order.
    const auto inside = (int)juce::jlimit ((juce::int64)0, (juce::int64)count, data.size() - position);
    if (inside > 0)
        std::copy_n (bytes, inside, data.getRawDataPointer() + position);
    if (inside < count)
        data.addArray (bytes + inside, count - inside);
    tellDataChanged (position, count);
}

// Runs inside the call that made the change, after the data has been updated; an unset callback is
// skipped.
void Bank_Program::tellDataChanged (juce::int64 position, int count)
{
    if (dataChanged)
        dataChanged (position, count);
}

// Positions outside the data read as 0, so an absent slot has category 0 and no tags.
int Bank_Program::byteAt (juce::int64 position) const noexcept
{
    return position >= 0 && position < data.size() ? (int)data.getUnchecked ((int)position) : 0;
}

juce::String Bank_Program::getProgramName (int slot) const
{
    const auto start = slotStart (slot);
    if (start < 0 || start >= data.size())
        return {};
    return ProgramImage::readNameSlotRule (data.begin() + start,
                                           (int)juce::jmin ((juce::int64)slotSize, data.size() - start));
}

void Bank_Program::setProgramName (int slot, juce::String text)
{
    const auto codes = ProgramImage::encodeName (text);
    writeBytes (slotStart (slot) + ProgramImage::nameOffset, codes.data(), (int)codes.size());
}

int Bank_Program::getCategory (int slot) const
{
    return byteAt (slotStart (slot) + ProgramImage::categoryOffset);
}

void Bank_Program::setCategory (int slot, int value)
{
    // Keeps the low 8 bits: 256 is stored as 0 and -1 as 255.
    const auto byte = (juce::uint8) (value & 0xff);
    writeBytes (slotStart (slot) + ProgramImage::categoryOffset, &byte, 1);
}

juce::String Bank_Program::tag (int slot, int offset, const char* text) const
{
    return byteAt (slotStart (slot) + offset) != 0 ? juce::String (text) : juce::String();
}

juce::String Bank_Program::getUnisonTag (int slot) const
{
    return tag (slot, ProgramImage::unisonOnOffset, "Uni");
}
juce::String Bank_Program::getFxTag (int slot) const
{
    return tag (slot, ProgramImage::fxOnOffset, "Fx");
}
juce::String Bank_Program::getReverbTag (int slot) const
{
    return tag (slot, ProgramImage::reverbOnOffset, "Rev");
}
juce::String Bank_Program::getArpTag (int slot) const
{
    return tag (slot, ProgramImage::arpOnOffset, "Arp");
}

juce::MemoryBlock Bank_Program::copyEditBuffer() const
{
    return juce::MemoryBlock (workImage.data(), (size_t)slotSize);
}

ByteArray Bank_Program::getEditBufferBytes() const
{
    return ByteArray (workImage.data(), slotSize);
}

// Longer input is cut at 4096 bytes and shorter input is zero-filled, so nothing of the previous
// program stays behind.
void Bank_Program::setEditBufferBytes (ByteArray bytes)
{
    const auto n = juce::jmin (bytes.size(), slotSize);
    std::copy_n (bytes.begin(), n, workImage.begin());
    std::fill (workImage.begin() + n, workImage.begin() + slotSize, (juce::uint8)0);
    publishWorkImage();
}

juce::String Bank_Program::getEditBufferName() const
{
    return ProgramImage::readNameWorkingRule (workImage.data(), slotSize);
}

int Bank_Program::getEditBufferCategory() const
{
    return workImage[(size_t)ProgramImage::categoryOffset];
}

juce::String Bank_Program::getEditBufferArpTag() const
{
    return workImage[(size_t)ProgramImage::arpOnOffset] != 0 ? juce::String ("(A)") : juce::String();
}

// Calls fn for each id whose value a store to id can alter. A store to id 2 also visits the offset
// of its high byte, and a store to that offset also visits 2.
template <typename Fn> void Bank_Program::forEachIdOfStore (int id, Fn&& fn)
{
    // A 16-bit value shares a byte with another id.
    fn (id);
    if (const auto high = ProgramImage::highByteOffset (id); high >= 0)
        fn (high);
    for (const int owner : sixteenBitIds)
        if (ProgramImage::highByteOffset (owner) == id)
            fn (owner);
}

void Bank_Program::setEditBufferParameter (int id, int value)
{
    if (id < 0 || id > ProgramImage::lastSequenceByte)
        return;
    ProgramImage::storeValue (workImage.data(), id, value);
    // No count is raised here, so a value published ahead and not yet settled stays visible over
    // this one.
    forEachIdOfStore (id, [this] (int n) { publishFromWorkImage (n); });
}

namespace
{
// Each word holds a signed count of values published ahead in its upper half and the value in its
// lower half, so both change in one atomic step. Count 1 with value 300 is 0x0001012c; count -1
// with value 5 is 0xffff0005.
constexpr int valueBits = 16;
constexpr juce::uint32 valueMask = 0xffff;

int aheadOf (juce::uint32 word) noexcept
{
    return (juce::int16) (juce::uint16) (word >> valueBits);
}
int valueOf (juce::uint32 word) noexcept
{
    return (int)(word & valueMask);
}
juce::uint32 wordOf (int ahead, int value) noexcept
{
    return ((juce::uint32) (juce::uint16)ahead << valueBits) | ((juce::uint32)value & valueMask);
}
} // namespace

// Applies change to copies of the count and value and swaps the result in. A failed exchange
// reloads old and runs change again, so change must touch nothing but its two arguments; returning
// false leaves the word as it is.
template <typename Change> void Bank_Program::changePublished (int id, Change&& change) noexcept
{
    auto& word = published[(size_t)id];
    auto old = word.load();
    for (;;)
    {
        int ahead = aheadOf (old), value = valueOf (old);
        if (!change (ahead, value))
            return;
        if (word.compare_exchange_weak (old, wordOf (ahead, value)))
            return;
    }
}

int Bank_Program::publishedValue (int id) const noexcept
{
    if (id < 0 || id >= numPublishedValues)
        return 0;
    // One load gives a whole 16-bit value, but relaxed order promises nothing about how it relates
    // to other ids.
    return valueOf (published[(size_t)id].load (std::memory_order_relaxed));
}

// Changes the words only; the working image gets the value from the matching settleValue. For a
// 16-bit id, 300 splits into low 44 and high 1: the id's word shows 300 and the high byte's own
// word shows 1.
void Bank_Program::publishValue (int id, int value) noexcept
{
    // The bytes of storeValue, read back by the 16-bit rule.
    if (id < 0 || id >= numPublishedValues)
        return;
    constexpr int byteMask = 0xff, byteRange = 256;
    const int low = value & byteMask;
    // A count below zero means this store's settle came first: the working
    // image, and any newer write of it, is published already and stands.
    const auto ahead = [] (int newValue)
    {
        return [newValue] (int& count, int& v)
        {
            if (count++ >= 0)
                v = newValue;
            return true;
        };
    };
    const auto highOffset = ProgramImage::highByteOffset (id);
    if (highOffset >= 0)
    {
        // Division rounds toward zero, so -1 gives high 0 and low 255, where a shift would give
        // high 255.
        const int high = (value / byteRange) & byteMask;
        changePublished (id, ahead (low + byteRange * high));
        changePublished (highOffset, ahead (high));
        return;
    }
    changePublished (id, ahead (low));
    for (const int owner : sixteenBitIds)
        if (ProgramImage::highByteOffset (owner) == id)
            changePublished (owner,
                             [low] (int& count, int& v)
                             {
                                 if (count++ >= 0)
                                     v = (v & byteMask) + byteRange * low;
                                 return true;
                             });
}

// Publishing 10 and then 20 brings the count to 2; settling 10 lowers it to 1 and 20 stays
// visible, and settling 20 ends at 0. If the settle of 10 comes first, the count goes to -1 with
// 10 shown, and the late publish only brings it back to 0. The ids visited must be those
// publishValue raised, or a count would never return to 0.
void Bank_Program::settleValue (int id, int value)
{
    if (id < 0 || id > ProgramImage::lastSequenceByte)
        return;
    ProgramImage::storeValue (workImage.data(), id, value);
    forEachIdOfStore (id,
                      [this] (int n)
                      {
                          // Read back from the image rather than taken from value, since a 16-bit
                          // id combines two bytes and only one may have changed.
                          const int stored = ProgramImage::readValue (workImage.data(), slotSize, n);
                          changePublished (n,
                                           [stored] (int& count, int& v)
                                           {
                                               // A newer value published ahead stands until its own settle.
                                               if (--count <= 0)
                                                   v = stored;
                                               return true;
                                           });
                      });
}

void Bank_Program::publishFromWorkImage (int id) noexcept
{
    // A newer value published ahead stands until its store settles.
    const int stored = ProgramImage::readValue (workImage.data(), slotSize, id);
    changePublished (id,
                     [stored] (int& count, int& v)
                     {
                         if (count > 0)
                             return false;
                         v = stored;
                         return true;
                     });
}

void Bank_Program::publishWorkImage() noexcept
{
    for (int id = 0; id < numPublishedValues; ++id)
        publishFromWorkImage (id);
}

// The slot is written and reported before the working image changes, so a dataChanged callback
// still finds the old edit buffer. A negative slot stores nothing, yet the edit buffer is
// replaced. Bytes past 4096 are ignored.
void Bank_Program::writeSlotAndEditBuffer (int slot, juce::MemoryBlock bytes)
{
    // Callers pass at least 4096 bytes; a shorter block counts as zero-padded.
    if (bytes.getSize() < (size_t)slotSize)
        bytes.setSize ((size_t)slotSize, true);
    // Taken after the resize, which may move the block's storage.
    const auto* source = static_cast<const juce::uint8*> (bytes.getData());
    writeBytes (slotStart (slot), source, slotSize);
    std::copy_n (source, slotSize, workImage.begin());
    publishWorkImage();
}

juce::MemoryBlock Bank_Program::storeEditBuffer (int slot)
{
    writeBytes (slotStart (slot), workImage.data(), slotSize);
    return copyEditBuffer();
}

// Packs the slot's stored bytes, not the working image, so unsaved edits are not in the dump.
ByteArray Bank_Program::buildEditBufferDump (int slot) const
{
    return packEditBufferDump (getSlotData (slot));
}

// The caller gets its own copy, free to change without touching the built-in program.
juce::MemoryBlock defaultProgramBlock()
{
    return juce::MemoryBlock (ProgramImage::defaultProgram(), (size_t)ProgramImage::size);
}
