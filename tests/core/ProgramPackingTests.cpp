// Packing programs into SysEx dumps and reading them back.
#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"
#include "core/TVI_Program.h"

#include <gtest/gtest.h>

namespace program_packing_tests
{
namespace
{
using namespace ProgramPacking;

// The values cover 0 to 255, so bit 7 is set in about half the bytes and the packing has high bits
// to carry. The caller owns the generator, so successive calls give different images.
ByteArray randomImage (juce::Random& r, int n = ProgramImage::size)
{
    ByteArray image;
    for (int i = 0; i < n; ++i)
        image.add ((juce::uint8)r.nextInt (256));
    return image;
}

// Cuts the packed body out of a dump, starting behind its header and leaving off the closing F7,
// and decodes it through TVI_Program. The dump must hold packedSize bytes from the offset on.
ByteArray unpackBody (const ByteArray& dump, int offset)
{
    TVI_Program program;
    program.unpack (ByteArray (dump.begin() + offset, packedSize));
    return program.image;
}

TEST (ProgramPacking, RandomImagesRoundTripByteForByte)
{
    // The fixed seed makes a failing round repeatable.
    juce::Random r (20261212);
    for (int round = 0; round < 200; ++round)
    {
        const auto image = randomImage (r);
        const auto dump = packEditBufferDump (image);
        ASSERT_EQ (dump.size(), editBufferDumpSize);
        // The loop leaves out the first and last byte, the F0 and F7 of the frame, which are the
        // ones allowed to have bit 7 set.
        for (int i = 1; i < dump.size() - 1; ++i)
            ASSERT_LT (dump[i], 0x80) << "data byte " << i << " is not 7-bit";
        ASSERT_EQ (unpackBody (dump, editBufferPackedOffset), image) << "round " << round;

        const auto programDump = packProgramDump (image, 3, 7);
        TVI_Program program;
        // This path goes through the size check of loadFromBlock, so it also proves that the
        // longer program header is skipped correctly.
        ASSERT_TRUE (program.loadFromBlock (programDump));
        ASSERT_EQ (program.image, image);
    }
}

TEST (ProgramPacking, PinnedBytes)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> imageBytes; // offset, value
        std::vector<std::pair<int, int>> dumpBytes;
    };
    // Seven image bytes travel as a group of eight: a header with their top bits, then their low
    // seven bits. Image byte i has its header at dump byte 4 + 8 * (i / 7) and its data 1 + i % 7
    // behind that. Byte 4095 is in group 585 at position 0, hence header 4684 and data 4685.
    const Case cases[] = {
        {"all zero", {}, {{0, 0xf0}, {1, 0x01}, {2, 0x35}, {3, 0x03}, {4, 0}, {2000, 0}, {4691, 0}, {4692, 0xf7}}},
        {"bit 7 of byte 0", {{0, 0x80}}, {{4, 0x01}, {5, 0x00}}},
        {"byte 6 = 0xff", {{6, 0xff}}, {{4, 0x40}, {11, 0x7f}}},
        {"byte 7 starts group 1", {{7, 0x81}}, {{12, 0x01}, {13, 0x01}}},
        // The last group carries byte 4095 and six empty positions.
        {"byte 4095 = 0xff",
         {{4095, 0xff}},
         {{4684, 0x01}, {4685, 0x7f}, {4686, 0}, {4687, 0}, {4688, 0}, {4689, 0}, {4690, 0}, {4691, 0}}},
    };
    for (const auto& c : cases)
    {
        ByteArray image;
        image.insertMultiple (0, 0, ProgramImage::size);
        for (auto [offset, value] : c.imageBytes)
            image.set (offset, (juce::uint8)value);

        const auto dump = packEditBufferDump (image);
        if (c.imageBytes.empty())
        {
            // The five frame bytes are all non-zero, so the zeros counted here are exactly the
            // packed body.
            EXPECT_EQ (std::count (dump.begin(), dump.end(), 0), packedSize) << c.what;
        }
        for (auto [offset, value] : c.dumpBytes)
            EXPECT_EQ (dump[offset], value) << c.what << ", dump byte " << offset;
        EXPECT_EQ (unpackBody (dump, editBufferPackedOffset), image) << c.what;
    }

    // The two numbers passed in appear as bytes 4 and 5, which makes this header two bytes longer
    // than that of an edit-buffer dump.
    const auto programDump = packProgramDump (ProgramImage::defaultProgramBytes(), 3, 7);
    EXPECT_EQ (programDump.size(), programDumpSize);
    EXPECT_EQ (std::vector<int> (programDump.begin(), programDump.begin() + 6),
               (std::vector<int>{0xf0, 0x01, 0x35, 0x02, 3, 7}));
    EXPECT_EQ (programDump.getLast(), 0xf7);
}

TEST (ProgramPacking, UnpackHeaderRules)
{
    // Valid headers (below 128): bit k sets bit 7 of data byte k. Invalid
    // ones (128 and above) set bit 7 of all seven through the cascade.
    struct Case
    {
        int header;
        int expectedHighBits;
    };
    const Case cases[] = {{0x00, 0x00}, {0x01, 0x01}, {0x40, 0x40}, {0x55, 0x55},
                          {0x7f, 0x7f}, {0x80, 0x7f}, {0x90, 0x7f}, {0xff, 0x7f}};
    for (const auto& c : cases)
    {
        ByteArray packed;
        packed.insertMultiple (0, 0, packedSize);
        packed.set (0, (juce::uint8)c.header);
        // The data bytes are 1 to 7, all different, so a byte decoded into the wrong position
        // shows up as well as a wrong top bit.
        for (int k = 1; k <= 7; ++k)
            packed.set (k, (juce::uint8)k);
        TVI_Program p;
        p.unpack (packed);
        // Header 0x55 has bits 0, 2, 4 and 6 set, so image byte 0 becomes 0x81 while byte 1 stays
        // 2.
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (p.image[k], ((c.expectedHighBits >> k) & 1) * 0x80 + k + 1)
                << "header " << c.header << " byte " << k;
    }
}

TEST (ProgramPacking, UnpackNeverLeavesItsBuffers)
{
    juce::Random r (7);
    // Short input: only complete groups are decoded, the rest reads as 0.
    for (int n : {0, 1, 7, 8, 15, 16, 4687, 4688, 4689, 10000})
    {
        const auto packed = randomImage (r, n);
        TVI_Program p;
        p.unpack (packed);
        ASSERT_EQ (p.image.size(), ProgramImage::size) << n;
        // With 4687 bytes there are 585 complete groups, or 4095 decoded bytes. With 4688 there
        // are 586, which would give 4102, so the result is limited to the image size.
        const int decoded = juce::jmin (ProgramImage::size, 7 * (n / 8));
        for (int i = decoded; i < ProgramImage::size; ++i)
            ASSERT_EQ (p.image[i], 0) << "n " << n << " byte " << i;
    }
}

TEST (TVI_ProgramLoading, LoadsBySizeAlone)
{
    juce::Random r (11);
    const auto image = randomImage (r);
    auto editDump = packEditBufferDump (image);
    editDump.set (0, 0x00); // frame bytes are not examined
    auto programDump = packProgramDump (image, 40, 99);

    struct Case
    {
        const char* what;
        ByteArray data;
        bool loads;
    };
    // These two are one byte shorter and one byte longer than a program dump, so the size has to
    // match exactly.
    ByteArray nearly = programDump;
    nearly.removeLast();
    ByteArray over = programDump;
    over.add (0xf7);
    const Case cases[] = {
        {"raw image (4096)", image, true},
        {"edit-buffer dump (4693)", editDump, true},
        {"program dump (4695)", programDump, true},
        {"4694 bytes", nearly, false},
        {"4696 bytes", over, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
    {
        TVI_Program p;
        // A fresh program holds the default image. Keeping a copy shows that a refused block
        // leaves it as it was.
        const auto before = p.image;
        EXPECT_EQ (p.loadFromBlock (c.data), c.loads) << c.what;
        EXPECT_EQ (p.image, c.loads ? image : before) << c.what;
        if (c.loads)
        {
            // The name keeps all 20 places whatever random bytes the image has there.
            EXPECT_EQ (p.name.length(), 20) << c.what;
        }
    }
}

TEST (TVI_ProgramLoading, CollectsProgramDumps)
{
    juce::Random r (3);
    const auto first = packProgramDump (randomImage (r), 0, 0);
    const auto second = packProgramDump (randomImage (r), 0, 1);

    ByteArray data;
    data.add (0x00);
    data.addArray (first);
    data.addArray ({0xf0, 0x12, 0xf7}); // stray bytes
    data.addArray (second);

    TVI_Program p;
    EXPECT_EQ (p.collectProgramDumps (data), 2);
    EXPECT_EQ (p.dumpCount, 2);
    // Collecting replaces the image with the dumps themselves, still packed and framed, one behind
    // the other. Afterwards image is no longer a 4096-byte program.
    EXPECT_EQ (p.image.size(), 2 * programDumpSize);
    EXPECT_EQ (ByteArray (p.image.begin() + programDumpSize, programDumpSize), second);

    // 4694 bytes starting with F0 hold no dump; an edit-buffer dump is skipped.
    ByteArray almost (first.begin(), programDumpSize - 1);
    // A scan that finds nothing also clears what the previous scan collected.
    EXPECT_EQ (p.collectProgramDumps (almost), 0);
    EXPECT_TRUE (p.image.isEmpty());
    EXPECT_EQ (p.collectProgramDumps (packEditBufferDump (randomImage (r))), 0);
}

// Where the scan resumes: one byte on from an F0 that starts no dump, right
// behind a dump that was taken.
TEST (TVI_ProgramLoading, CollectsDumpsBehindStrayStarts)
{
    juce::Random r (4);
    const auto a = packProgramDump (randomImage (r), 0, 0);
    const auto b = packProgramDump (randomImage (r), 0, 1);
    const auto bytes = [] (std::initializer_list<ByteArray> parts)
    {
        ByteArray out;
        for (const auto& part : parts)
            out.addArray (part);
        return out;
    };
    // A stretch of a dump's length from F0 to F7 that is no dump of ours.
    ByteArray fake;
    // F0, 4693 filler bytes and F7 make 4695 bytes. The collector takes such a stretch because it
    // goes by the length and the two end bytes, not by the header between them.
    fake.add (0xf0);
    fake.insertMultiple (1, 0x11, programDumpSize - 2);
    fake.add (0xf7);
    // One with an F0 inside whose own stretch would end just behind it.
    auto inner = fake;
    // The stretch from this F0 would end at byte 4696, just where the case below puts an F7. It
    // would count as a second dump if the scan went on inside the one already taken.
    inner.set (2, 0xf0);

    struct Case
    {
        const char* name;
        ByteArray data;
        std::vector<ByteArray> dumps;
    };
    // In the first case, the two leading F0s reach a data byte of the dump, not its F7, at their
    // own 4695th byte, so the scan moves on by one. In the third, 4694 bytes follow the first
    // dump, one too few.
    const Case cases[] = {
        {"F0s just before a dump", bytes ({{0xf0, 0xf0}, a}), {a}},
        {"dumps back to back", bytes ({a, b}), {a, b}},
        {"F0 in the last dump length", bytes ({a, {0xf0}, ByteArray (b.begin(), programDumpSize - 2)}), {a}},
        {"a taken stretch hides the starts inside it", bytes ({inner, {0x00, 0xf7}}), {inner}},
        {"a fake stretch taken, the dump behind it too", bytes ({fake, b}), {fake, b}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TVI_Program p;
        ASSERT_EQ (p.collectProgramDumps (c.data), (int)c.dumps.size());
        ByteArray expected;
        for (const auto& d : c.dumps)
            expected.addArray (d);
        EXPECT_EQ (p.image, expected);
    }
}

TEST (TVI_ProgramRecord, ImageAndNameOperations)
{
    TVI_Program p;
    // The name member starts empty although the image already has a name; getName reads the image.
    EXPECT_TRUE (p.name.isEmpty());
    EXPECT_EQ (p.image, ProgramImage::defaultProgramBytes());
    EXPECT_EQ (p.getName(), "Basic Program       ");

    // An image of any size but 4096 is ignored here, so the default program stays.
    juce::MemoryBlock wrong (4095, true);
    p.setImage (wrong);
    EXPECT_EQ (p.image, ProgramImage::defaultProgramBytes());
    juce::MemoryBlock zeros (4096, true);
    p.setImage (zeros);
    EXPECT_EQ (p.getCategory(), 0);
    EXPECT_EQ (p.getName(), juce::String::repeatedString ("A", 20));

    ByteArray hundred;
    hundred.insertMultiple (0, 9, 100);
    // The truncating setter accepts a short image and really shrinks it. getImageBlock then pads
    // its result to 4096 with zeros, and getCategory reads 0 beyond the end.
    p.setImageTruncated (hundred);
    EXPECT_EQ (p.image.size(), 100);
    const auto block = p.getImageBlock();
    ASSERT_EQ (block.getSize(), 4096u);
    EXPECT_EQ (static_cast<const juce::uint8*> (block.getData())[99], 9);
    EXPECT_EQ (static_cast<const juce::uint8*> (block.getData())[100], 0);
    EXPECT_EQ (p.getCategory(), 0);

    TVI_Program named;
    named.setName ("Twenty Characters!!!");
    // The member keeps the 16-character cut, while the image pads the same name to 20 with spaces.
    EXPECT_EQ (named.name, "Twenty Character");
    EXPECT_EQ (named.getName(), "Twenty Character    ");
    EXPECT_EQ (TVI_Program::characterCode (juce::String::charToString (0xe9)), 32);
    EXPECT_EQ (TVI_Program::characterCode ("~"), 126);
}
} // namespace

namespace
{
// F8 to FF are real-time bytes; F7 and the data bytes are not.
TEST (ProgramPacking, RunBeforeTheFirstRealtimeByte)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        int run;
    };
    const Case cases[] = {
        {{}, 0},           {{0x00, 0x7f, 0xf0, 0xf7}, 4}, {{0xf8, 0x01}, 0}, {{0x01, 0x02, 0xfe}, 2},
        {{0xf7, 0xff}, 1}, {{0x10, 0xf9, 0xf8}, 1},
    };
    // The run is the number of bytes in front of the first one at F8 or above, or the whole length
    // if there is none. For an empty vector the pointer may be null, with a length of 0.
    for (const auto& c : cases)
        EXPECT_EQ (ProgramPacking::realtimeFreeRun (c.bytes.data(), (int)c.bytes.size()), c.run)
            << testing::PrintToString (c.bytes);
}
} // namespace
} // namespace program_packing_tests
