// The bank and program chunks that the host keeps in its project, their
// restores, the refusal of chunks too short to restore, and the chunk files.
#include "ProcessorTestSupport.h"
#include "core/ChunkFile.h"

#include <gtest/gtest.h>

namespace host_state_chunk_tests
{
namespace
{
using vorlix::test::bytesOf;
using vorlix::test::randomBytes;
using vorlix::test::sameBytes;
using vorlix::test::SimulatorProcessor;
using vorlix::test::StoreSnapshot;
using vorlix::test::SynthSimulator;
using vorlix::test::testHome;

// The sizes asserted below put this at 4096 bytes: a program chunk of 4124 bytes less its 28-byte
// header.
constexpr int slotSize = ProgramImage::size;
constexpr size_t bankHeader = StateChunk::bankChunkHeaderSize;
constexpr size_t programHeader = StateChunk::programChunkHeaderSize;
// The smallest chunk that restores ends right behind the 128 slots, 24 + 128 * 4096 = 524312. The
// same number is therefore the offset at which the image of the current program starts, when the
// chunk has one.
constexpr size_t currentArea = (size_t)StateChunk::bankChunkMinimumSize;
// One byte behind that image, 524312 + 4096 = 528408, the last byte of a full chunk of 528409. The
// tests read it through juce::uint8 because a MemoryBlock hands out char, which may be signed.
constexpr size_t indexByte = currentArea + slotSize;

// Slots count from 0 behind the header, so slot 10 starts at 24 + 10 * 4096 = 40984. The number is
// not checked: 128 would give the area of the current program, not a slot.
ByteArray slotOf (const juce::MemoryBlock& bankChunk, int n)
{
    return bytesOf (bankChunk, bankHeader + (size_t)n * slotSize, slotSize);
}

// The block has to start empty: getStateInformation appends, and the offsets above count from the
// first byte of the chunk.
juce::MemoryBlock bankChunkOf (SimulatorProcessor& s)
{
    juce::MemoryBlock chunk;
    s.processor->getStateInformation (chunk);
    return chunk;
}

juce::MemoryBlock programChunkOf (SimulatorProcessor& s)
{
    juce::MemoryBlock chunk;
    s.processor->getCurrentProgramStateInformation (chunk);
    return chunk;
}

// The block takes its own copy of the bytes, so a temporary array may be passed.
juce::MemoryBlock toBlock (const ByteArray& bytes)
{
    return juce::MemoryBlock (bytes.begin(), (size_t)bytes.size());
}

TEST (HostStateChunks, BankChunkOfANewInstance)
{
    SimulatorProcessor s;
    const auto list = s.hostData();
    ASSERT_EQ (list.size(), 128 * slotSize);

    // Appended behind whatever the block holds.
    juce::MemoryBlock chunk ("xyz", 3);
    s.processor->getStateInformation (chunk);
    // Behind the three old bytes come header, 128 slots, current image and index byte: 24 + 524288
    // + 4096 + 1 = 528409.
    ASSERT_EQ (chunk.getSize(), 3u + 528409u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 27), "xyzvireVorlixBankVersion100");
    // Without the old bytes the header is at offset 0 again, where the constants expect it.
    chunk.removeSection (0, 3);

    EXPECT_EQ (bytesOf (chunk, bankHeader, 128 * slotSize), list);
    EXPECT_EQ (bytesOf (chunk, currentArea, slotSize), ProgramImage::defaultProgramBytes());
    // The instance holds -1 for "none chosen", which the single unsigned byte cannot carry, so 0
    // is written.
    EXPECT_EQ ((juce::uint8)chunk[indexByte], 0);

    // Saving writes no host program and chooses none.
    EXPECT_EQ (s.link().currentHostProgram().load(), -1);
    EXPECT_EQ (s.hostData(), list);
    // A save must not use up the first-call rule: the first setCurrentProgram of the host still
    // has to be the one that only stores its number.
    EXPECT_TRUE (s.link().firstProgramPending().load());
    EXPECT_TRUE (s.events->take().empty());
}

TEST (HostStateChunks, BankChunkCarriesTheEditBufferAsTheCurrentProgram)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    // The first call only stores 5 and the second loads the slot, so the edit buffer equals slot 5
    // until the parameter below changes.
    p.setCurrentProgram (5);
    p.setCurrentProgram (5);
    // Flipping the lowest bit gives a different value whatever is there (6 becomes 7, 7 becomes
    // 6), so the edit buffer is sure to differ from slot 5.
    s.link().storeParameter (10, s.link().readParameter (10) ^ 1);
    const auto slot5 = s.hostSlot (5);
    ASSERT_NE (s.editBuffer(), slot5);

    auto chunk = bankChunkOf (s);
    EXPECT_EQ (bytesOf (chunk, currentArea, slotSize), s.editBuffer());
    EXPECT_EQ ((juce::uint8)chunk[indexByte], 5);
    EXPECT_EQ (s.hostSlot (5), slot5); // the edit buffer is not stored

    // Any other negative index is written as 0 and left as it is.
    s.link().setCurrentHostProgram (-3);
    const auto list = s.hostData();
    chunk = bankChunkOf (s);
    EXPECT_EQ (s.link().currentHostProgram().load(), -3);
    EXPECT_EQ (bytesOf (chunk, currentArea, slotSize), s.editBuffer());
    EXPECT_EQ (s.hostData(), list);
    EXPECT_EQ ((juce::uint8)chunk[indexByte], 0);
}

TEST (HostStateChunks, BankChunkZeroFillsAListWhoseDataEndsEarly)
{
    SimulatorProcessor s;
    ByteArray list;
    {
        // The inner block ends the lock before the chunk is made from the same store.
        const auto store = s.link().lockStore();
        auto& data = store->hostPrograms->data;
        // Keeps 10 * 4096 + 100 = 41060 bytes: slots 0 to 9 whole and the first 100 bytes of slot
        // 10. The count given is larger than what remains, and removeRange stops at the end of the
        // array.
        data.removeRange (10 * slotSize + 100, data.size());
        list = data;
    }
    // Slot 11 has no data left, yet the index must still be written, and the current image must
    // come from the edit buffer instead of the slot.
    s.link().setCurrentHostProgram (11);

    const auto chunk = bankChunkOf (s);
    ASSERT_EQ (chunk.getSize(), 528409u);
    const auto slot10 = slotOf (chunk, 10);
    EXPECT_TRUE (std::equal (slot10.begin(), slot10.begin() + 100, list.begin() + 10 * slotSize));
    const auto* tail = static_cast<const juce::uint8*> (chunk.getData()) + bankHeader + 10 * slotSize + 100;
    // Slots 10 to 127 are 118 slots; less the 100 bytes that survived, the zeros run up to offset
    // 524312 exactly and stop before the current image, which is not zero-filled.
    EXPECT_TRUE (std::all_of (tail, tail + (118 * slotSize - 100), [] (juce::uint8 b) { return b == 0; }));
    EXPECT_EQ (bytesOf (chunk, currentArea, slotSize), s.editBuffer());
    EXPECT_EQ ((juce::uint8)chunk[indexByte], 11);
}

TEST (HostStateChunks, ProgramChunkCarriesTheEditBufferAndWritesNoSlot)
{
    SimulatorProcessor s;
    const auto list = s.hostData();
    auto chunk = programChunkOf (s);
    ASSERT_EQ (chunk.getSize(), 4124u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 28), "vireVorlixSettingsVersion100");
    EXPECT_EQ (bytesOf (chunk, programHeader, slotSize), s.editBuffer());
    EXPECT_EQ (s.link().currentHostProgram().load(), -1);

    // With an index chosen and a parameter stored, the chunk must still follow the edit buffer.
    // Comparing the whole list with the one taken at the start shows that slot 7 was not written
    // on the way.
    s.link().setCurrentHostProgram (7);
    s.link().storeParameter (20, 99);
    chunk = programChunkOf (s);
    EXPECT_EQ (bytesOf (chunk, programHeader, slotSize), s.editBuffer());
    EXPECT_EQ (s.hostData(), list);
    EXPECT_TRUE (s.events->take().empty());
}

// Each size gets a new instance. At 600000 bytes, the 71591 behind the index byte must make no
// difference.
TEST (HostStateChunks, BankChunkRestoresTheSlotsAndItsCurrentProgram)
{
    juce::Random random (11);
    // The minimum (no current program, no index), the full chunk, and more.
    for (int size : {524312, 528409, 600000})
    {
        SCOPED_TRACE (size);
        SimulatorProcessor s;
        auto& p = *s.processor;
        // As the first call this stores 9 without loading the slot. Together with the parameter
        // below it gives the instance an index and a sound that the shortest chunk must leave
        // alone.
        p.setCurrentProgram (9);
        s.link().storeParameter (30, 3);
        auto before = StoreSnapshot::of (s);
        // A list whose data ended early gets its 128 programs back.
        s.link().lockStore()->hostPrograms->data.removeRange (3 * slotSize, 200 * slotSize);

        // Every byte random, the header too: it is never compared.
        auto chunk = randomBytes (random, size);
        // The shortest chunk has no byte at this offset. In the others a random value could be
        // above 127 and name no host program, so a known valid one is put there.
        if (size > (int)indexByte)
            chunk.set ((int)indexByte, 17);
        p.setStateInformation (chunk.begin(), chunk.size());

        const auto list = s.hostData();
        ASSERT_EQ (list.size(), 128 * slotSize);
        EXPECT_TRUE (std::equal (list.begin(), list.end(), chunk.begin() + bankHeader));
        const auto after = StoreSnapshot::of (s);
        if (size == 524312)
        {
            // A chunk that ends behind the slots replaces the list only. It brings neither sound
            // nor index, so the editor has nothing to be told.
            EXPECT_EQ (after.editBuffer, before.editBuffer);
            EXPECT_EQ (after.currentHostProgram, 9);
            EXPECT_TRUE (s.events->take().empty());
        }
        else
        {
            // The sound comes from the current image at offset 524312, not from slot 17, which
            // holds other random bytes.
            EXPECT_EQ (after.editBuffer, ByteArray (chunk.begin() + currentArea, slotSize));
            EXPECT_EQ (after.currentHostProgram, 17);
            EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));
        }
    }
}

// A host restoring a project selects the program it names, once or again
// and again: the restored sound stays. A selection of another program, or
// one the first-call rule only stored, loads at the next call with it.
TEST (HostStateChunks, ARepeatedSelectionKeepsTheSoundOnlyWhereItIsThatPrograms)
{
    // Fits in the index byte but lies outside 0 to 127.
    constexpr int notAHostProgram = 200;
    struct Case
    {
        const char* name;
        int named; // the bank chunk's current program (-1: no restore)
        std::vector<int> selections;
        int soundOf; // the slot whose sound the edit buffer ends with (-1: the restored one)
    };
    // Traced for project program 5: in {7, 7} the first call only stores 7 and the second loads
    // slot 7. In {7, 5} the stored 7 makes 5 a change, so slot 5 replaces the restored sound
    // although the project named 5. In {5, 5, 5} the number never changes and nothing loads. An
    // index of 200 behaves as program 0 here, so selecting 0 keeps the restored sound.
    const Case cases[] = {
        {"the project's program, three times", 5, {5, 5, 5}, -1},
        {"another program, twice", 5, {7, 7}, 7},
        {"another, then the project's", 5, {7, 5}, 5},
        {"the project names none of the 128", notAHostProgram, {0, 0}, -1},
        {"no project, program 0 asked for first", -1, {0, 0}, 0},
    };
    juce::Random random (13);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        auto& p = *s.processor;
        ByteArray restored = s.editBuffer();
        if (c.named >= 0)
        {
            // A full chunk of 528409 bytes. Its random slots and current image differ from one
            // another, so the final comparison tells which of them was loaded.
            auto chunk = randomBytes (random, (int)indexByte + 1);
            chunk.set ((int)indexByte, (juce::uint8)c.named);
            p.setStateInformation (chunk.begin(), chunk.size());
            restored = ByteArray (chunk.begin() + currentArea, slotSize);
        }
        else
        {
            // 0 is reported although nothing has been chosen yet. The second request for 0 must
            // still load slot 0, so the reported number alone cannot decide whether a selection is
            // a repeat.
            EXPECT_EQ (p.getCurrentProgram(), 0);
        }
        for (int n : c.selections)
            p.setCurrentProgram (n);
        EXPECT_EQ (s.editBuffer(), c.soundOf < 0 ? restored : s.hostSlot (c.soundOf));
        EXPECT_EQ (p.getCurrentProgram(), c.selections.back());
    }
}

TEST (HostStateChunks, ProgramChunkRestoresTheCurrentSlotAndTheEditBuffer)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    juce::Random random (12);
    const auto slot1 = s.hostSlot (1);

    // Before any selection: slot 0; bytes past the image are not read.
    auto chunk = randomBytes (random, 4124 + 50);
    p.setCurrentProgramStateInformation (chunk.begin(), chunk.size());
    const ByteArray image (chunk.begin() + programHeader, slotSize);
    EXPECT_EQ (s.editBuffer(), image);
    // Unlike a bank restore, which takes the slots from the chunk, a program restore writes its
    // one image to the edit buffer and to the current slot as well.
    EXPECT_EQ (s.hostSlot (0), image);
    EXPECT_EQ (s.hostSlot (1), slot1);
    // The index moves from -1 to the slot just written, but the restore does not count as the
    // host's first selection, so the first-call rule stays pending.
    EXPECT_EQ (s.link().currentHostProgram().load(), 0);
    EXPECT_TRUE (s.link().firstProgramPending().load());
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));

    // With an index chosen the image goes to that slot: 9 takes the new one and 0 keeps the first.
    s.link().setCurrentHostProgram (9);
    chunk = randomBytes (random, 4124);
    p.setCurrentProgramStateInformation (chunk.begin(), chunk.size());
    EXPECT_EQ (s.hostSlot (9), ByteArray (chunk.begin() + programHeader, slotSize));
    EXPECT_EQ (s.editBuffer(), s.hostSlot (9));
    EXPECT_EQ (s.hostSlot (0), image);

    // Restoring is no edit: the synthesizer hears nothing of it.
    EXPECT_TRUE (s.sentToSynthesizer().empty());
}

// A refused chunk leaves the programs, the edit buffer, the index and the
// editor exactly as they were.
TEST (HostStateChunks, ChunksTooShortToRestoreChangeNothing)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    juce::Random random (13);
    // Longer than any positive size passed below, so those sizes all describe bytes that really
    // exist and the size alone is the reason for refusal.
    const auto big = randomBytes (random, 600000);

    using Setter = void (VorlixAudioProcessor::*) (const void*, int);
    struct Case
    {
        const char* what;
        // A pointer to member lets one table drive both restores.
        Setter setter;
        const void* data;
        int size;
    };
    const Setter bank = &VorlixAudioProcessor::setStateInformation;
    const Setter program = &VorlixAudioProcessor::setCurrentProgramStateInformation;
    // The negative sizes would pass if their sign were dropped: 528409 and 4124 are full chunks.
    // The lowest int has no positive counterpart in int. 524311 and 4123 sit one below the limits,
    // and a whole program chunk of 4124 bytes is still too short for a bank.
    const Case cases[] = {
        {"bank: no data", bank, nullptr, 528409},
        {"bank: negative size", bank, big.begin(), -528409},
        {"bank: lowest size", bank, big.begin(), std::numeric_limits<int>::min()},
        {"bank: empty", bank, big.begin(), 0},
        {"bank: one byte", bank, big.begin(), 1},
        {"bank: header only", bank, big.begin(), 24},
        {"bank: one byte short", bank, big.begin(), 524311},
        {"bank: a program chunk", bank, big.begin(), 4124},
        {"program: no data", program, nullptr, 4124},
        {"program: negative size", program, big.begin(), -4124},
        {"program: lowest size", program, big.begin(), std::numeric_limits<int>::min()},
        {"program: empty", program, big.begin(), 0},
        {"program: header only", program, big.begin(), 28},
        {"program: one byte short", program, big.begin(), 4123},
    };

    // The first pass runs with no program chosen, the second on the same instance with program 4
    // loaded, so a refusal is tried against both kinds of index.
    for (bool chosen : {false, true})
    {
        if (chosen)
        {
            p.setCurrentProgram (4);
            p.setCurrentProgram (4);
            // Empties the events of the selection itself; whatever is seen later comes from a
            // refused chunk.
            s.events->take();
        }
        // Taken once for the whole pass, so even a small change by one chunk shows in every
        // comparison after it.
        const auto before = StoreSnapshot::of (s);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (chosen ? ", a program chosen" : ""));
            (p.*c.setter) (c.data, c.size);
            EXPECT_TRUE (StoreSnapshot::of (s) == before);
            EXPECT_TRUE (s.events->take().empty());
        }

        // Random short chunks, bytes and sizes.
        for (int i = 0; i < 60; ++i)
        {
            const auto isBank = i % 2 == 0;
            // nextInt excludes its bound: banks get 0 to 524311 bytes and programs 0 to 4123, at
            // most one byte short.
            const auto size = random.nextInt (isBank ? 524312 : 4124);
            const auto chunk = randomBytes (random, size);
            if (isBank)
                p.setStateInformation (chunk.begin(), size);
            else
                p.setCurrentProgramStateInformation (chunk.begin(), size);
            // Stops at the first mismatch, since later chunks would be compared with a store
            // already changed. The size is printed because the chunk is random.
            ASSERT_TRUE (StoreSnapshot::of (s) == before) << (isBank ? "bank " : "program ") << size;
            ASSERT_TRUE (s.events->take().empty());
        }
    }
}

TEST (HostStateChunks, MakeProgramChunkWrapsAnImageForTheProgramRestore)
{
    SimulatorProcessor s;
    juce::Random random (14);
    const auto image = SynthSimulator::randomImage (random);

    // The old text must be gone afterwards: makeProgramChunk replaces the block, where
    // getStateInformation appends to it. Appending would give 4135 bytes.
    juce::MemoryBlock chunk ("old content", 11);
    StateChunk::makeProgramChunk (toBlock (image), chunk);
    ASSERT_EQ (chunk.getSize(), 4124u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 28), "vireVorlixSettingsVersion100");
    EXPECT_EQ (bytesOf (chunk, programHeader, slotSize), image);

    // How the library applies a record: the record becomes the edit buffer.
    s.processor->setCurrentProgramStateInformation (chunk.getData(), (int)chunk.getSize());
    EXPECT_EQ (s.editBuffer(), image);

    // A short image is padded with zeros, a long one cut.
    StateChunk::makeProgramChunk (toBlock (ByteArray (image.begin(), 100)), chunk);
    ASSERT_EQ (chunk.getSize(), 4124u);
    // The block still held the full random image from the call above, so zeros from byte 100 on
    // also show that nothing of it was left behind.
    const auto padded = bytesOf (chunk, programHeader, slotSize);
    EXPECT_TRUE (std::equal (padded.begin(), padded.begin() + 100, image.begin()));
    EXPECT_TRUE (std::all_of (padded.begin() + 100, padded.end(), [] (juce::uint8 b) { return b == 0; }));
    auto longer = toBlock (image);
    longer.append ("tail", 4);
    // 4100 bytes go in and only the first 4096 have room behind the header.
    StateChunk::makeProgramChunk (longer, chunk);
    EXPECT_EQ (chunk.getSize(), 4124u);
}

TEST (HostStateChunks, ChunkFilesHoldTheChunksAndLoadThemBack)
{
    const auto folder = testHome().getChildFile ("presets");
    const auto bankFile = folder.getChildFile ("all.fxb");
    const auto programFile = folder.getChildFile ("one.fxp");
    // These outlive the first instance, so the second is checked against the bytes read back from
    // the files.
    juce::MemoryBlock savedBank, savedProgram;
    ByteArray editedImage;
    {
        SimulatorProcessor s;
        auto& p = *s.processor;
        // The first call only stores 6, which becomes the index in the saved bank. The parameter
        // then changes the edit buffer alone, so slot 6 in the bank does not hold the edit.
        p.setCurrentProgram (6);
        s.link().storeParameter (12, 77);
        editedImage = s.editBuffer();

        // A file there already is replaced whole.
        folder.createDirectory();
        // 800000 bytes, more than the 528409 of a bank chunk. Writing over the start only would
        // leave a tail of old text, and the comparison with the chunk would fail.
        bankFile.replaceWithText (juce::String::repeatedString ("old ", 200000));
        ASSERT_TRUE (ChunkFile::saveBank (s.link(), bankFile));
        ASSERT_TRUE (bankFile.loadFileAsData (savedBank));
        EXPECT_TRUE (sameBytes (savedBank, bankChunkOf (s)));
        ASSERT_TRUE (ChunkFile::saveProgram (s.link(), programFile));
        ASSERT_TRUE (programFile.loadFileAsData (savedProgram));
        EXPECT_TRUE (sameBytes (savedProgram, programChunkOf (s)));
        EXPECT_EQ (bytesOf (savedProgram, programHeader, slotSize), editedImage);
        // The bank and the program file are the two. The second count takes in hidden files too,
        // so a leftover cannot escape by being hidden.
        EXPECT_EQ (
            folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // no temporary left

        // A folder in the file's place stays as it is.
        const auto taken = folder.getChildFile ("taken.fxb");
        // Creating the inner file also creates its parents, which makes "taken.fxb" a folder with
        // content.
        taken.getChildFile ("inside").create();
        EXPECT_FALSE (ChunkFile::saveBank (s.link(), taken));
        EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile());
    }

    SimulatorProcessor s;
    auto& p = *s.processor;

    // What cannot be restored is refused and changes nothing.
    const auto shortBank = folder.getChildFile ("short.fxb");
    const auto shortProgram = folder.getChildFile ("short.fxp");
    const auto empty = folder.getChildFile ("empty.fxp");
    ASSERT_TRUE (shortBank.replaceWithData (savedBank.getData(), 524311));
    ASSERT_TRUE (shortProgram.replaceWithData (savedProgram.getData(), 4123));
    ASSERT_TRUE (empty.create());
    const auto missing = folder.getChildFile ("missing.fxb");
    // One snapshot serves all the refused loads of both kinds, and the event check after them
    // covers them together.
    const auto before = StoreSnapshot::of (s);
    for (const auto& file : {missing, folder, shortBank, empty})
        EXPECT_FALSE (ChunkFile::loadBank (s.link(), file)) << file.getFileName();
    for (const auto& file : {missing, folder, shortProgram, empty})
        EXPECT_FALSE (ChunkFile::loadProgram (s.link(), file)) << file.getFileName();
    EXPECT_TRUE (StoreSnapshot::of (s) == before);
    EXPECT_TRUE (s.events->take().empty());

    ASSERT_TRUE (ChunkFile::loadBank (s.link(), bankFile));
    EXPECT_EQ (s.hostData(), bytesOf (savedBank, bankHeader, 128 * slotSize));
    EXPECT_EQ (s.editBuffer(), bytesOf (savedBank, currentArea, slotSize));
    EXPECT_EQ (p.getCurrentProgram(), (int)(juce::uint8)savedBank[indexByte]);
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));

    // The bank load made 6 current, so this image lands in slot 6 as well as in the edit buffer.
    // On an instance with no index chosen it would go to slot 0.
    ASSERT_TRUE (ChunkFile::loadProgram (s.link(), programFile));
    EXPECT_EQ (s.editBuffer(), editedImage);
    EXPECT_EQ (s.hostSlot (p.getCurrentProgram()), editedImage);
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));
}

// The edit buffer the synthesizer sent is what the host saves with the project.
TEST (HostStateChunks, ChunksCarryTheEditBufferTheSynthesizerSent)
{
    SimulatorProcessor s;
    juce::Random random (16);
    const auto image = SynthSimulator::randomImage (random);
    s.sim.setEditBuffer (image);
    s.link().requestEditBuffer();
    // The answer comes over the simulated link some time after the request. Saving before this
    // event could still write the previous edit buffer.
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::EditBufferReplaced));

    const auto bank = bankChunkOf (s);
    EXPECT_EQ (bytesOf (bank, currentArea, slotSize), image);
    const auto program = programChunkOf (s);
    EXPECT_EQ (bytesOf (program, programHeader, slotSize), image);

    // A new instance given the bank chunk, as a host restores a project, has
    // it back and saves the same chunk again.
    SimulatorProcessor restored;
    restored.processor->setStateInformation (bank.getData(), (int)bank.getSize());
    EXPECT_EQ (restored.editBuffer(), image);
    // The first instance had no program chosen and wrote index 0; the restored one holds 0 and
    // writes it again, so even the last byte matches.
    EXPECT_TRUE (sameBytes (bankChunkOf (restored), bank));
    // The same image now comes in by the other restore, which also writes it to the current slot;
    // the program chunk saved afterwards must match byte for byte, header included.
    restored.processor->setCurrentProgramStateInformation (program.getData(), (int)program.getSize());
    EXPECT_EQ (restored.editBuffer(), image);
    EXPECT_TRUE (sameBytes (programChunkOf (restored), program));
}
} // namespace
} // namespace host_state_chunk_tests
