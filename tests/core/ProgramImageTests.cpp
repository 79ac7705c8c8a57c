// The program image layout: default program, 16-bit rule, name rules.
#include "core/ProgramImage.h"
#include "core/TVI_Program.h"

#include <gtest/gtest.h>

namespace program_image_tests
{
namespace
{
using namespace ProgramImage;

// Converting to UTF-8 bytes lets a mismatch print as readable text and makes non-ASCII characters
// compare byte by byte.
std::string text (const juce::String& s)
{
    return s.toStdString();
}

TEST (DefaultProgram, HasTheDocumentedBytes)
{
    const auto* p = defaultProgram();
    // The count backs up the anchors below: a byte that turns from zero to non-zero, or back,
    // changes it even where no anchor looks.
    EXPECT_EQ (std::count_if (p, p + size, [] (auto b) { return b != 0; }), 169);

    const std::pair<int, int> anchors[] = {
        {0, 2},    {2, 188},   {4, 2},      {5, 2},      {27, 255},  {28, 3},    {38, 127}, {42, 127},
        {43, 0},   {100, 16},  {125, 191},  {126, 254},  {140, 127}, {173, 120}, {215, 0},  {229, 19},
        {231, 16}, {232, 100}, {233, 0x92}, {234, 0x32}, {235, 255}, {272, 255}, {273, 0},  {313, 72},
        {328, 67}, {329, 0},   {377, 100},  {392, 100},  {393, 0},   {4095, 0},
    };
    for (auto [offset, value] : anchors)
        EXPECT_EQ (p[offset], value) << "byte " << offset;

    // Wide values are split over two bytes that need not be neighbours. Id 2 has its low byte at 2
    // and its high byte at 4, so 2 * 256 + 188 gives 700; id 27 gives 3 * 256 + 255 = 1023.
    EXPECT_EQ (readValue (p, size, 2), 700);
    EXPECT_EQ (readValue (p, size, 3), 700);
    EXPECT_EQ (readValue (p, size, 27), 1023);
    EXPECT_EQ (text (readNameWorkingRule (p, size)), "Basic Program       ");
    EXPECT_EQ (text (readNameSlotRule (p, size)), "Basic Program");
}

TEST (ProgramImageValues, SixteenBitRule)
{
    struct Case
    {
        // A highOffset of -1 marks an id without a high byte. For id 2, 1400 is 5 * 256 + 120, so
        // 120 goes to byte 2 and 5 to byte 4.
        int id, value, low, highOffset, high;
    };
    const Case cases[] = {
        {2, 1400, 120, 4, 5}, {3, 700, 188, 5, 2},  {27, 1023, 255, 28, 3},
        {27, 0, 0, 28, 0},    {10, 300, 44, -1, 0}, // an 8-bit id keeps the low 8 bits only
    };
    for (const auto& c : cases)
    {
        std::array<juce::uint8, size> image{};
        storeValue (image.data(), c.id, c.value);
        EXPECT_EQ (image[(size_t)c.id], c.low) << c.id;
        if (c.highOffset >= 0)
        {
            EXPECT_EQ (image[(size_t)c.highOffset], c.high) << c.id;
            EXPECT_EQ (readValue (image.data(), size, c.id), c.value) << c.id;
        }
        // Starting from an all-zero image, the number of non-zero bytes proves that storeValue
        // touched nothing but the one or two bytes it owns.
        EXPECT_EQ (std::count_if (image.begin(), image.end(), [] (auto b) { return b != 0; }),
                   (c.low != 0) + (c.high != 0));
    }
    // A short image reads as zeros beyond its end.
    const juce::uint8 shortImage[3] = {1, 2, 3};
    // Id 2 finds its low byte at the last stored position, while its high byte at 4 lies past the
    // end and counts as 0, which leaves 3.
    EXPECT_EQ (readValue (shortImage, 3, 2), 3);
    EXPECT_EQ (readValue (shortImage, 3, 27), 0);
}

TEST (ProgramImageNames, WritingRule)
{
    struct Case
    {
        // The codes are the 20 bytes for the image. The cut is the name limited or padded to 16
        // characters before unsupported characters are replaced, so it still holds the accent and
        // the tab.
        juce::String name;
        std::vector<int> codes;
        juce::String cut;
    };
    const auto spaces = [] (int n) { return std::vector<int> ((size_t)n, 32); };
    const auto codesOf = [] (const char* s, int pad)
    {
        std::vector<int> v (s, s + std::strlen (s));
        v.insert (v.end(), (size_t)pad, 32);
        return v;
    };

    const Case cases[] = {
        {"Basic Program", codesOf ("Basic Program", 7), "Basic Program   "},
        {"ABCDEFGHIJKLMNOPQRST", codesOf ("ABCDEFGHIJKLMNOP", 4), "ABCDEFGHIJKLMNOP"},
        {"", spaces (20), juce::String::repeatedString (" ", 16)},
        // Code points 20-159 are kept; everything else, tab included, becomes a space.
        {juce::String::fromUTF8 ("caf\xc3\xa9"), codesOf ("caf ", 16),
         juce::String::fromUTF8 ("caf\xc3\xa9") + juce::String::repeatedString (" ", 12)},
        {juce::String ("a\tb"), codesOf ("a b", 17), juce::String ("a\tb") + juce::String::repeatedString (" ", 13)},
    };
    for (const auto& c : cases)
    {
        juce::String cut;
        const auto encoded = encodeName (c.name, &cut);
        EXPECT_EQ (std::vector<int> (encoded.begin(), encoded.end()), c.codes) << text (c.name);
        EXPECT_EQ (text (cut), text (c.cut));
    }

    // Both edges of the kept range are tried from inside and outside: 19 and 160 become spaces, 20
    // and 159 pass.
    const std::pair<juce::juce_wchar, int> boundaries[] = {{19, 32},   {20, 20},  {126, 126},  {127, 127},
                                                           {159, 159}, {160, 32}, {0x20ac, 32}};
    for (auto [c, code] : boundaries)
        EXPECT_EQ (characterCode (c), code) << (int)c;
}

TEST (ProgramImageNames, TheThreeReaders)
{
    std::array<juce::uint8, size> image{};
    const auto name = encodeName ("Pad Strings");
    std::copy (name.begin(), name.end(), image.begin() + nameOffset);
    // Position 199 is the fifth character of the name. The record rule shows this zero as "A", and
    // the other two leave it out, so the working rule returns 19 characters here.
    image[199] = 0; // a zero byte inside the name
    image[200] = 5; // a control code below 32

    EXPECT_EQ (text (readNameRecordRule (image.data(), size)), "Pad AArings         ");
    EXPECT_EQ (text (readNameWorkingRule (image.data(), size)), std::string ("Pad ") + "\x05" + "rings         ");
    EXPECT_EQ (text (readNameSlotRule (image.data(), size)), std::string ("Pad ") + "\x05" + "rings");

    // Bytes 128-255 read as U+0080-U+00FF.
    image[195] = 0xe9;
    EXPECT_EQ (readNameSlotRule (image.data(), size)[0], (juce::juce_wchar)0xe9);

    // Beyond the stored data: "A" for the record rule, nothing for the others.
    EXPECT_EQ (text (readNameRecordRule (image.data(), nameOffset + 3)),
               std::string ("\xc3\xa9") + "ad" + std::string (17, 'A'));
    // Three bytes of the name are stored, so three characters come back. The record rule above
    // fills the other 17 places to reach 20.
    EXPECT_EQ (readNameSlotRule (image.data(), nameOffset + 3).length(), 3);
}
} // namespace
} // namespace program_image_tests
