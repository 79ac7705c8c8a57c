// The program holder: slots, the writing rule, names, tags, the working
// image and loading banks from factory data and program dumps.
#include "core/Bank_Program.h"
#include "core/FactoryBankImage.h"
#include "core/ProgramPacking.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace bank_program_tests
{
namespace
{
constexpr int slotSize = ProgramImage::size;

// An image whose every byte tells its slot apart: byte i = (tag + i) & 0xff,
// with tag as the name.
ByteArray taggedImage (int tag)
{
    ByteArray image;
    for (int i = 0; i < slotSize; ++i)
        image.add ((juce::uint8) ((tag + i) & 0xff));
    const auto name = ProgramImage::encodeName ("Slot " + juce::String (tag));
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        image.set (ProgramImage::nameOffset + i, name[(size_t)i]);
    return image;
}

// A 16-slot holder whose slot s holds taggedImage (s).
std::unique_ptr<Bank_Program> taggedBank (int slots = 16)
{
    auto bank = std::make_unique<Bank_Program> ("User 1", 16);
    for (int s = 0; s < slots; ++s)
        bank->data.addArray (taggedImage (s));
    return bank;
}

ByteArray slotOf (const Bank_Program& bank, int slot)
{
    return ByteArray (bank.data.begin() + slot * slotSize, slotSize);
}

ByteArray factoryProgram (int bank, int program)
{
    return ByteArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (bank) + program * slotSize, slotSize);
}

TEST (BankProgram, WritingRuleOverwritesInsideAndAppendsPastTheEnd)
{
    struct Case
    {
        const char* what;
        int slot;
        int bytes;        // written from taggedImage (99)
        int expectedSize; // data size afterwards
        int landsAt;      // where the written bytes start, -1 nowhere
    };
    const Case cases[] = {
        {"inside", 3, slotSize, 16 * slotSize, 3 * slotSize},
        {"the last slot", 15, slotSize, 16 * slotSize, 15 * slotSize},
        {"just past the end adds a slot", 16, slotSize, 17 * slotSize, 16 * slotSize},
        {"far past the end lands in the first free slot", 20, slotSize, 17 * slotSize, 16 * slotSize},
        {"a negative slot is skipped", -1, slotSize, 16 * slotSize, -1},
        {"a huge slot does not overflow", 1 << 30, 10, 16 * slotSize + 10, 16 * slotSize},
        {"a longer array runs on over the end", 15, 2 * slotSize, 17 * slotSize, 15 * slotSize},
    };
    const auto written = taggedImage (99);
    for (const auto& c : cases)
    {
        auto bank = taggedBank();
        const auto before = bank->data;
        ByteArray bytes;
        for (int i = 0; i < c.bytes; ++i)
            bytes.add (written[i % slotSize]);
        bank->writeSlot (c.slot, bytes);

        ASSERT_EQ (bank->data.size(), c.expectedSize) << c.what;
        if (c.landsAt < 0)
        {
            EXPECT_EQ (bank->data, before) << c.what;
            continue;
        }
        for (int i = 0; i < c.bytes; ++i)
            ASSERT_EQ (bank->data[c.landsAt + i], bytes[i]) << c.what << ", byte " << i;
        for (int i = 0; i < c.landsAt; ++i)
            ASSERT_EQ (bank->data[i], before[i]) << c.what << ", untouched byte " << i;
    }

    // The same rule for a memory block and for single bytes.
    auto bank = taggedBank (2);
    juce::MemoryBlock block (written.begin(), (size_t)slotSize);
    bank->writeSlotBytes (5, block);
    bank->setCategory (7, 0x1ff);
    ASSERT_EQ (bank->data.size(), 3 * slotSize + 1);
    EXPECT_EQ (slotOf (*bank, 2), written);
    EXPECT_EQ (bank->data.getLast(), 0xff);
}

TEST (BankProgram, ReadingShortAndMissingSlots)
{
    auto bank = taggedBank (2);
    bank->data.removeLast (slotSize - 300); // slot 1 keeps 300 bytes

    EXPECT_EQ (bank->getSlotData (-1), slotOf (*taggedBank (1), 0)) << "a negative slot reads slot 0";
    EXPECT_EQ (bank->getSlotData (1).size(), 300);
    EXPECT_TRUE (bank->getSlotData (2).isEmpty());

    const auto shortSlot = bank->readSlot (1);
    ASSERT_EQ (shortSlot.getSize(), (size_t)slotSize);
    const auto* b = static_cast<const juce::uint8*> (shortSlot.getData());
    EXPECT_EQ (b[299], (juce::uint8) ((1 + 299) & 0xff));
    EXPECT_TRUE (std::all_of (b + 300, b + slotSize, [] (auto x) { return x == 0; }));
    for (int slot : {-1, 2, 16})
    {
        const auto zeros = bank->readSlot (slot);
        const auto* z = static_cast<const juce::uint8*> (zeros.getData());
        EXPECT_TRUE (std::all_of (z, z + slotSize, [] (auto x) { return x == 0; })) << slot;
    }

    // Slot 1 ends inside the name: the readers give what is stored.
    bank->data.removeLast (300 - 198);
    EXPECT_EQ (bank->getProgramName (1), "Slo");
    bank->data.removeLast (198 - 190);
    EXPECT_EQ (bank->getProgramName (1), "");
    EXPECT_EQ (bank->getCategory (1), 0);
    EXPECT_EQ (bank->getCategory (-1), 0);
    EXPECT_EQ (bank->getProgramName (0), "Slot 0");
    EXPECT_EQ (bank->getProgramName (-1), "");
    // Its dump packs the 190 stored bytes and zeros for the rest.
    ByteArray expected (bank->data.begin() + slotSize, 190);
    expected.insertMultiple (190, 0, slotSize - 190);
    EXPECT_EQ (bank->buildEditBufferDump (1), packEditBufferDump (expected));
    EXPECT_EQ (bank->buildEditBufferDump (9), packEditBufferDump (ByteArray()));
    EXPECT_EQ (bank->buildEditBufferDump (9).size(), ProgramPacking::editBufferDumpSize);
}

TEST (BankProgram, NamesCategoriesAndTags)
{
    Bank_Program bank ("User 1", 16);
    bank.initialise (false);

    EXPECT_EQ (bank.getProgramName (4), "Basic Program");
    bank.setProgramName (4, "A Name Of 24 Characters!");
    EXPECT_EQ (bank.getProgramName (4), "A Name Of 24 Cha");
    for (int i = 16; i < ProgramImage::nameLength; ++i)
        EXPECT_EQ (bank.data[4 * slotSize + ProgramImage::nameOffset + i], ' ');

    // Zero bytes are dropped and trailing white space trimmed by the slot rule.
    bank.data.set (4 * slotSize + ProgramImage::nameOffset + 1, 0);
    EXPECT_EQ (bank.getProgramName (4), "AName Of 24 Cha");

    bank.setCategory (4, 25);
    EXPECT_EQ (bank.getCategory (4), 25);
    EXPECT_EQ (bank.getCategory (16), 0);

    struct Tag
    {
        int offset;
        juce::String (Bank_Program::*get) (int) const;
        const char* text;
    };
    const Tag tags[] = {
        {ProgramImage::unisonOnOffset, &Bank_Program::getUnisonTag, "Uni"},
        {ProgramImage::fxOnOffset, &Bank_Program::getFxTag, "Fx"},
        {ProgramImage::reverbOnOffset, &Bank_Program::getReverbTag, "Rev"},
        {ProgramImage::arpOnOffset, &Bank_Program::getArpTag, "Arp"},
    };
    for (const auto& t : tags)
    {
        for (int value : {0, 1, 2})
        {
            bank.data.set (2 * slotSize + t.offset, (juce::uint8)value);
            EXPECT_EQ ((bank.*t.get) (2), value != 0 ? juce::String (t.text) : juce::String())
                << t.text << " " << value;
        }
        EXPECT_EQ ((bank.*t.get) (16), "") << t.text << " beyond the data";
    }
}

TEST (BankProgram, InitialiseAndFactoryBanks)
{
    Bank_Program bank ("User 1", 16);
    bank.initialise (false);
    ASSERT_EQ (bank.data.size(), 16 * slotSize);
    for (int s = 0; s < 16; ++s)
        ASSERT_EQ (slotOf (bank, s), ProgramImage::defaultProgramBytes()) << s;
    EXPECT_EQ (bank.getEditBufferBytes(), ProgramImage::defaultProgramBytes());

    Bank_Program hostPrograms ("Program Bank", 128);
    hostPrograms.setEditBufferBytes (taggedImage (7));
    hostPrograms.initialise (true);
    ASSERT_EQ (hostPrograms.data.size(), 128 * slotSize);
    EXPECT_EQ (hostPrograms.getProgramName (0), "80s Cali Dreamin");
    EXPECT_EQ (hostPrograms.getProgramName (127), "Edge Of Space");
    for (int s = 0; s < 128; ++s)
        ASSERT_EQ (slotOf (hostPrograms, s), factoryProgram (s / 16, s % 16)) << s;
    EXPECT_EQ (hostPrograms.getEditBufferBytes(), ProgramImage::defaultProgramBytes());
    EXPECT_EQ (hostPrograms.getEditBufferName(), "Basic Program       ");

    auto copied = taggedBank (20);
    copied->copyFactoryBank (15);
    ASSERT_EQ (copied->data.size(), 16 * slotSize);
    for (int s = 0; s < 16; ++s)
        ASSERT_EQ (slotOf (*copied, s), factoryProgram (15, s)) << s;
    copied->appendFactoryBank (2);
    EXPECT_EQ (copied->getProgramName (16 + 13), "Buttered Bread");

    // Bank numbers outside the image change nothing.
    const auto before = copied->data;
    copied->copyFactoryBank (16);
    copied->copyFactoryBank (-1);
    copied->appendFactoryBank (16);
    EXPECT_EQ (copied->data, before);

    EXPECT_EQ (defaultProgramBlock(), juce::MemoryBlock (ProgramImage::defaultProgram(), (size_t)slotSize));
}

TEST (BankProgram, LoadBankFromImageUsesTheHoldersSlotCount)
{
    juce::MemoryBlock image;
    image.append ("VIRE5   Data>", 13);
    for (int s = 0; s < 3 * 16; ++s)
        image.append (taggedImage (s).begin(), (size_t)slotSize);

    Bank_Program bank ("User 1", 16);
    bank.loadBankFromImage (2, image);
    ASSERT_EQ (bank.data.size(), 16 * slotSize);
    EXPECT_EQ (bank.getProgramName (0), "Slot 32");
    EXPECT_EQ (bank.getProgramName (15), "Slot 47");

    // An image that ends early is cut, never read past.
    Bank_Program wide ("Wide", 40);
    wide.loadBankFromImage (1, image);
    EXPECT_EQ (wide.data.size(), 8 * slotSize);
    EXPECT_EQ (wide.getProgramName (0), "Slot 40");
    wide.loadBankFromImage (2, image);
    EXPECT_TRUE (wide.data.isEmpty());
}

ByteArray dumpsOf (int count, int firstTag)
{
    ByteArray dumps;
    for (int k = 0; k < count; ++k)
        dumps.addArray (packProgramDump (taggedImage (firstTag + k), 31, 0)); // bank and program are ignored
    return dumps;
}

TEST (BankProgram, LoadSyxBankByDumpCount)
{
    struct Case
    {
        const char* what;
        int dumps;
        int extraBytes;
        int expectedSlots;
        int replaced;
    };
    const Case cases[] = {
        {"a partial dump only", 0, ProgramPacking::programDumpSize - 1, 16, 0},
        {"three dumps", 3, 0, 16, 3},
        {"three dumps and a partial one", 3, 100, 16, 3},
        {"sixteen", 16, 0, 16, 16},
        {"twenty grow the bank", 20, 0, 20, 20},
        {"exactly 99 rebuild it", 99, 0, 99, 99},
    };
    for (const auto& c : cases)
    {
        auto bank = taggedBank();
        auto dumps = dumpsOf (c.dumps, 100);
        dumps.insertMultiple (dumps.size(), 0xf0, c.extraBytes);
        bank->loadSyxBank (dumps);

        ASSERT_EQ (bank->data.size(), c.expectedSlots * slotSize) << c.what;
        for (int s = 0; s < c.expectedSlots; ++s)
            ASSERT_EQ (slotOf (*bank, s), s < c.replaced ? taggedImage (100 + s) : taggedImage (s))
                << c.what << ", slot " << s;
    }

    // 99 dumps replace a larger holder's data as a whole.
    Bank_Program hostPrograms ("Program Bank", 128);
    hostPrograms.initialise (true);
    hostPrograms.loadSyxBank (dumpsOf (99, 0));
    EXPECT_EQ (hostPrograms.data.size(), 99 * slotSize);
}

TEST (BankProgram, WorkingImage)
{
    auto bank = taggedBank (4);
    bank->setEditBufferBytes (taggedImage (3));
    EXPECT_EQ (bank->getEditBufferBytes(), taggedImage (3));
    EXPECT_EQ (bank->copyEditBuffer(), juce::MemoryBlock (taggedImage (3).begin(), (size_t)slotSize));

    // A short array leaves zeros behind it.
    bank->setEditBufferBytes (ByteArray (taggedImage (3).begin(), 10));
    const auto image = bank->getEditBufferBytes();
    EXPECT_EQ (ByteArray (image.begin(), 10), ByteArray (taggedImage (3).begin(), 10));
    EXPECT_TRUE (std::all_of (image.begin() + 10, image.end(), [] (auto x) { return x == 0; }));

    bank->setEditBufferBytes (ProgramImage::defaultProgramBytes());
    EXPECT_EQ (bank->getEditBufferName(), "Basic Program       ");
    EXPECT_EQ (bank->getEditBufferCategory(), 0);
    EXPECT_EQ (bank->getEditBufferArpTag(), "");
    bank->setEditBufferParameter (ProgramImage::arpOnOffset, 1);
    EXPECT_EQ (bank->getEditBufferArpTag(), "(A)");

    // The 16-bit rule; ids past the sequence are not parameters.
    bank->setEditBufferParameter (2, 1400);
    bank->setEditBufferParameter (27, 1023);
    bank->setEditBufferParameter (953, 7);
    EXPECT_EQ (bank->workImage[2], 120);
    EXPECT_EQ (bank->workImage[4], 5);
    EXPECT_EQ (bank->workImage[27], 255);
    EXPECT_EQ (bank->workImage[28], 3);
    EXPECT_EQ (bank->workImage[953], 0);

    // Slot and working image together.
    const auto stored = bank->storeEditBuffer (2);
    EXPECT_EQ (stored, bank->copyEditBuffer());
    EXPECT_EQ (slotOf (*bank, 2), bank->getEditBufferBytes());

    juce::MemoryBlock chunk (taggedImage (42).begin(), (size_t)slotSize);
    chunk.append ("extra", 5); // only the first 4096 bytes count
    bank->writeSlotAndEditBuffer (4, chunk);
    EXPECT_EQ (bank->data.size(), 5 * slotSize);
    EXPECT_EQ (slotOf (*bank, 4), taggedImage (42));
    EXPECT_EQ (bank->getEditBufferBytes(), taggedImage (42));
}

// A store of the audio thread is published at once and settled later by the
// link's worker. Whatever the two threads' timing, the value published last
// stands until a newer one replaces it: the settle of an older store that
// runs meanwhile must never put its own value back, or a host's read, and
// the send that follows it, would see the older value.
TEST (BankProgram, AValuePublishedAheadOutlivesTheSettlesOfOlderStores)
{
    Bank_Program bank ("Edit", 1);
    constexpr int id = 131; // one byte, no 16-bit partner
    constexpr int stores = 300000;
    constexpr int distinctValues = 250;

    // The stores handed to the worker, in order (one writer, one reader).
    constexpr int ringSize = 64;
    std::array<int, ringSize> ring{};
    std::atomic<int> handed{0}, settled{0};
    std::atomic<bool> finished{false};
    std::thread worker (
        [&]
        {
            // It spins a while on an empty ring, as a worker that keeps up with
            // the stores would, and then lets a machine with one free core go on.
            constexpr int spinsBeforeYield = 200;
            for (int idle = 0;;)
            {
                const int next = settled.load (std::memory_order_relaxed);
                const bool last = finished.load();
                if (next == handed.load (std::memory_order_acquire))
                {
                    if (last)
                        return;
                    if (++idle % spinsBeforeYield == 0)
                        std::this_thread::yield();
                    continue;
                }
                bank.settleValue (id, ring[(size_t)(next % ringSize)]);
                settled.store (next + 1, std::memory_order_release);
            }
        });

    int overwritten = 0;
    for (int i = 0; i < stores; ++i)
    {
        const int value = i % distinctValues;
        while (i - settled.load (std::memory_order_acquire) >= ringSize)
            std::this_thread::yield();
        ring[(size_t)(i % ringSize)] = value;
        handed.store (i + 1, std::memory_order_release);
        bank.publishValue (id, value);
        if (bank.publishedValue (id) != value)
            ++overwritten;
    }
    finished = true;
    worker.join();

    EXPECT_EQ (overwritten, 0);
    const int last = (stores - 1) % distinctValues;
    EXPECT_EQ (bank.publishedValue (id), last);
    EXPECT_EQ (bank.workImage[id], last);
}

// The worker may settle an audio thread's store before the audio thread has
// published it, and the message thread may write the value anew in between:
// the late publish then leaves the working image's newer value standing.
TEST (BankProgram, AStoreSettledBeforeItIsPublishedLeavesANewerWriteStanding)
{
    Bank_Program bank ("Edit", 1);
    for (const int id : {131, 2, 4}) // one byte, a 16-bit value, its high byte
    {
        SCOPED_TRACE (id);
        bank.settleValue (id, 5);
        bank.setEditBufferParameter (id, 9);
        bank.publishValue (id, 5);
        EXPECT_EQ (bank.publishedValue (id), 9);
        EXPECT_EQ (ProgramImage::readValue (bank.workImage.data(), slotSize, id), 9);
        // And the next store publishes ahead as before.
        bank.publishValue (id, 7);
        EXPECT_EQ (bank.publishedValue (id), 7);
        bank.settleValue (id, 7);
        EXPECT_EQ (bank.publishedValue (id), 7);
    }
}
} // namespace
} // namespace bank_program_tests
