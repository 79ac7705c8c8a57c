#pragma once

#include "core/ByteArray.h"
#include "core/ProgramImage.h"

#include <array>
#include <atomic>
#include <functional>

// A named run of 4096-byte program slots plus one working image. The synth
// link keeps 32 of them for the synthesizer's banks (16 slots each) and one
// of 128 slots for the host programs, whose working image is the edit buffer.
//
// Slot s is the 4096 bytes at 4096 s of data. Whatever has been stored is
// kept: a holder may hold fewer slots than slotCount (a short slot reads as
// zeros) or more (a bank file of more than 16 programs). No lock of its own:
// a write that grows data moves it.
class Bank_Program
{
public:
    static constexpr int workImageSize = 5000; // bytes 4096-4999 are not used

    Bank_Program (juce::String holderName, int numSlots);
    ~Bank_Program();

    // true: factory banks 0-7 in the slots, the default program in the
    // working image (the host program list). false: the default program in
    // the working image and in slotCount slots.
    void initialise (bool mode);
    void appendFactoryBank (int bank);
    void copyFactoryBank (int bank);
    // The slotCount slots at 13 + bank * slotCount * 4096 of a bank-data image.
    void loadBankFromImage (int bank, const juce::MemoryBlock& image);
    // A run of 4695-byte program dumps; dump k goes to slot k.
    void loadSyxBank (ByteArray dumps);

    juce::MemoryBlock readSlot (int slot) const; // 4096 bytes, zeros beyond the data
    ByteArray getSlotData (int slot) const;      // the stored bytes only; slot < 0 reads slot 0
    void writeSlot (int slot, ByteArray bytes);
    void writeSlotBytes (int slot, const juce::MemoryBlock& bytes);

    juce::String getProgramName (int slot) const;
    void setProgramName (int slot, juce::String text);
    int getCategory (int slot) const;
    void setCategory (int slot, int value);
    juce::String getUnisonTag (int slot) const;
    juce::String getFxTag (int slot) const;
    juce::String getReverbTag (int slot) const;
    juce::String getArpTag (int slot) const;

    juce::MemoryBlock copyEditBuffer() const;
    ByteArray getEditBufferBytes() const;
    void setEditBufferBytes (ByteArray bytes);
    juce::String getEditBufferName() const;
    int getEditBufferCategory() const;
    juce::String getEditBufferArpTag() const;
    void setEditBufferParameter (int id, int value);

    // The working image's values of ids 0-952 (16-bit rule) for readers that
    // may not wait for the store lock: hosts read and compare parameter
    // values on their audio thread. Every write of the working image
    // publishes what it changed; 0 for ids outside 0-952. Any thread.
    int publishedValue (int id) const noexcept;
    // A store an audio thread hands to the link's worker: the value is
    // published ahead of it, and no write of the working image publishes
    // over it (an older store still queued, a replaced image) until
    // settleValue has stored it. Any thread, lock-free; called once the
    // store is handed over (a settle that comes first is allowed for).
    void publishValue (int id, int value) noexcept;
    // The worker's side: stores the value as setEditBufferParameter does
    // and releases what publishValue held.
    void settleValue (int id, int value);

    // The first 4096 bytes of the block go into the slot and the working image.
    void writeSlotAndEditBuffer (int slot, juce::MemoryBlock bytes);
    // The working image into the slot; returns a copy of it.
    juce::MemoryBlock storeEditBuffer (int slot);
    // The 4693-byte edit-buffer dump of the slot's stored bytes.
    ByteArray buildEditBufferDump (int slot) const;

    const int slotCount;
    juce::String name;
    ByteArray data;
    // Called after each change of data that goes through this class, on the
    // thread that made it and under the lock that guards the holder: the
    // synth link's bank holders ask for their file to be written. Where in
    // data the change lay (a position, a count of bytes). Empty: nothing is
    // told.
    std::function<void (juce::int64 position, int count)> dataChanged;
    std::array<juce::uint8, workImageSize> workImage{};

private:
    // The writing rule: byte i goes to position + i; a negative position is
    // skipped, one inside the data overwrites, one at or past its end is
    // appended at the end (so a far slot lands in the first free one).
    void writeBytes (juce::int64 position, const juce::uint8* bytes, int count);
    int byteAt (juce::int64 position) const noexcept;
    juce::String tag (int slot, int offset, const char* text) const;
    void publishWorkImage() noexcept;
    void publishFromWorkImage (int id) noexcept;
    void tellDataChanged (juce::int64 position, int count);

    // Each id's published value (low 16 bits) and the number of its stores
    // published ahead and not yet settled (high 16 bits, signed) share one
    // word, changed only by compare-and-swap: a settle or a write of the
    // working image that finds no store ahead can then never put its value
    // over one an audio thread publishes at that moment.
    static constexpr int numPublishedValues = ProgramImage::lastSequenceByte + 1;
    std::array<std::atomic<juce::uint32>, numPublishedValues> published{};
    // Replaces id's word by what change makes of its (stores ahead, value);
    // change returns false to leave it as it is.
    template <typename Change> void changePublished (int id, Change&& change) noexcept;
    template <typename Fn> static void forEachIdOfStore (int id, Fn&& fn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bank_Program)
};

// A new 4096-byte block holding the default program "Basic Program".
juce::MemoryBlock defaultProgramBlock();
