// The settings block: byte map, field encoding and the rules its readers apply.
#include "core/SettingsBlock.h"

#include <gtest/gtest.h>

namespace settings_block_tests
{
namespace
{
using S = SettingsBlock;

// Widens unsigned bytes to int, so 0xff compares as 255 and not -1. Nothing checks the range: from
// + count must stay within the block.
std::vector<int> bytesOf (const SettingsBlock& s, int from, int count)
{
    const auto* b = static_cast<const juce::uint8*> (s.getBlock().getData());
    return std::vector<int> (b + from, b + from + count);
}

TEST (SettingsBlock, FreshBlockByteMap)
{
    SettingsBlock s;
    // Offset 100 is dirtied first so that the comparison below fails unless setDefaultSettings
    // also clears bytes that have no default of their own.
    s.setSettingsByte (100, 7);
    s.setDefaultSettings();
    ASSERT_EQ (s.getSize(), 400);

    std::vector<int> expected (400, 0);
    // The nonzero defaults. Bytes 30 and 31 hold 0x03e8, which is 1000, and byte 222 is the key
    // velocity, 0x64 or 100.
    for (auto [offset, value] :
         {std::pair{0, 0xff}, {1, 0xff}, {2, 0xff}, {3, 0x64}, {30, 0x03}, {31, 0xe8}, {63, 0x01}, {222, 0x64}})
        expected[(size_t)offset] = value;
    EXPECT_EQ (bytesOf (s, 0, 400), expected);
}

TEST (SettingsBlock, FieldsAreBigEndianAndSigned)
{
    SettingsBlock s;
    s.setSettingsInt (S::editorWidth, 1000);
    // The byte order is part of the file format: 1000 is 3 * 256 + 232, so the high bytes come
    // first whatever the host's own order is.
    EXPECT_EQ (bytesOf (s, 20, 4), (std::vector<int>{0, 0, 3, 0xe8}));
    EXPECT_EQ (s.getSettingsInt (S::editorWidth), 1000);
    s.setSettingsInt (S::timingMarker, 333);
    EXPECT_EQ (bytesOf (s, 68, 4), (std::vector<int>{0, 0, 1, 0x4d}));
    s.setSettingsInt (S::pageHeight, -2);
    EXPECT_EQ (bytesOf (s, 40, 4), (std::vector<int>{0xff, 0xff, 0xff, 0xfe}));
    EXPECT_EQ (s.getSettingsInt (S::pageHeight), -2);

    s.setSettingsByte (S::keyOctave, 0xf4);
    EXPECT_EQ (s.getSettingsByte (S::keyOctave), 0xf4);
    // The same byte has two readings: 0xf4 is 244 unsigned and 244 - 256 = -12 signed.
    EXPECT_EQ (s.getSignedByte (S::keyOctave), -12);

    // Only 1 switches an option on.
    for (auto [value, on] : {std::pair{0, false}, {1, true}, {2, false}, {255, false}})
    {
        s.setSettingsByte (S::midiClockOn, (juce::uint8)value);
        EXPECT_EQ (s.isOptionOn (S::midiClockOn), on) << value;
    }
    s.setOption (S::thruMidiInToHost, true);
    EXPECT_EQ (s.getSettingsByte (S::thruMidiInToHost), 1);

    // Offsets outside the block neither read nor write.
    const auto before = s.getBlock();
    // An int needs four bytes, so 396 is the last offset that fits in 400; 397 would reach byte
    // 400, one past the end, and the whole write is dropped, not just the part that overhangs.
    s.setSettingsInt (397, 5);
    s.setSettingsInt (-1, 5);
    s.setSettingsByte (400, 5);
    EXPECT_EQ (s.getBlock(), before);
    EXPECT_EQ (s.getSettingsInt (397), 0);
    EXPECT_EQ (s.getSettingsByte (-1), 0);
}

TEST (SettingsBlock, WindowSizeRulesAtTheirBounds)
{
    struct Case
    {
        int display, stored, expected;
    };
    // A stored width counts from 455 up to 2760 and only while it is smaller than the display.
    // Otherwise the width is 2760 on displays wider than that and 1000 on the rest: 1919 on a 1920
    // display stays, 1920 becomes 1000.
    const Case widths[] = {
        {1920, 455, 455},   {1920, 454, 1000}, {1920, 1919, 1919}, {1920, 1920, 1000},
        {1920, -500, 1000}, {3000, 0, 2760},   {3000, 2760, 2760}, {3000, 2761, 2760},
        {8000, 5000, 2760}, {2760, 0, 1000},   {2761, 0, 2760},    {0, 800, 1000},
    };
    // Same shape as the widths, with 299 to 712 as the accepted range and 712 or 700 as the
    // fallback. A display of exactly 712 still gets 700, since the larger size needs a display
    // strictly taller than itself.
    const Case heights[] = {
        {1080, 299, 299}, {1080, 298, 712}, {1080, 712, 712}, {1080, 713, 712}, {1080, 100000, 712},
        {712, 0, 700},    {713, 0, 712},    {600, 599, 599},  {600, 600, 700},  {0, 500, 700},
    };
    SettingsBlock s;
    for (const auto& c : widths)
    {
        s.setSettingsInt (S::editorWidth, c.stored);
        EXPECT_EQ (s.getWindowWidth (c.display), c.expected) << "display " << c.display << ", stored " << c.stored;
    }
    for (const auto& c : heights)
    {
        s.setSettingsInt (S::editorHeight, c.stored);
        EXPECT_EQ (s.getWindowHeight (c.display), c.expected) << "display " << c.display << ", stored " << c.stored;
        // The keyboard follows the height that was resolved, not the stored one: stored 298 on a
        // 1080 display gives 712, so the top is 730.
        EXPECT_EQ (s.getKeyboardTop (c.display), c.expected + 18);
    }
}

TEST (SettingsBlock, ZoomRule)
{
    SettingsBlock s;
    // Thousandths from 100 to 1000 are used as they are; a value outside that range reads as full
    // size and is not clamped, so 99 gives 1.0 and not 0.1.
    for (auto [stored, zoom] :
         {std::pair{100, 0.1f}, {99, 1.0f}, {500, 0.5f}, {1000, 1.0f}, {1001, 1.0f}, {0, 1.0f}, {-100, 1.0f}})
    {
        s.setSettingsInt (S::zoomPermille, stored);
        EXPECT_FLOAT_EQ (s.getUiScale(), zoom) << stored;
    }
    // The setter truncates: 0.9999 becomes 999, where rounding would give 1000.
    for (auto [zoom, stored] : {std::pair{0.9999f, 999}, {0.5f, 500}, {1.0f, 1000}, {0.1f, 100}})
    {
        s.setUiScale (zoom);
        EXPECT_EQ (s.getSettingsInt (S::zoomPermille), stored) << zoom;
    }
    // The last row above left 100 in the field, and it must still be there after a NaN.
    s.setUiScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (s.getSettingsInt (S::zoomPermille), 100);
    s.setUiScale (1.0e30f);
    EXPECT_FLOAT_EQ (s.getUiScale(), 1.0f);
}

TEST (SettingsBlock, PageAndKeyboardSizeRules)
{
    SettingsBlock s;
    // Heights from 24 to 540 pass. Anything else becomes 540, even one just too small: 23 does not
    // turn into 24.
    for (auto [stored, page] :
         {std::pair{0, 540}, {23, 540}, {24, 24}, {300, 300}, {540, 540}, {541, 540}, {1 << 30, 540}, {-1, 540}})
    {
        s.setSettingsInt (S::pageHeight, stored);
        EXPECT_EQ (s.getPageHeight(), page) << stored;
    }

    struct Case
    {
        int y, height;
        bool stored;
        int expected;
    };
    // The y position decides first: up to 24 no keyboard counts as stored and the height is 172
    // whatever the height field says. Above 24 the height is clamped to 20 to 172, so 19 gives 20,
    // unlike the page height, which falls back to its maximum.
    const Case keyboards[] = {
        {0, 100, false, 172},  {24, 100, false, 172}, {25, 100, true, 100},
        {700, 172, true, 172}, {700, 173, true, 172}, {700, 1 << 30, true, 172},
        {700, 20, true, 20},   {700, 19, true, 20},   {700, -5, true, 20},
    };
    for (const auto& c : keyboards)
    {
        s.setSettingsInt (S::keyboardY, c.y);
        s.setSettingsInt (S::keyboardHeight, c.height);
        EXPECT_EQ (s.hasStoredKeyboard(), c.stored) << c.y;
        EXPECT_EQ (s.getKeyboardHeight(), c.expected) << c.y << ", " << c.height;
    }
}

TEST (SettingsBlock, ComputerKeyOctaveAndVelocitySteps)
{
    struct Case
    {
        int from;
        bool up;
        int to;
    };
    // Steps are 12. Down needs a value above 0, so 1 goes to -11 but 0 stays; up needs a result of
    // at most 126, so 115 stays because it would reach 127. A refused step changes nothing and is
    // not cut short at the limit.
    const Case octaves[] = {
        {0, false, 0},    {1, false, -11},  {12, false, 0}, {-12, false, -12},
        {114, true, 126}, {115, true, 115}, {72, true, 84}, {-12, true, 0},
    };
    // Steps are 5. Down needs at least 5, so velocity never steps below 0, while the octave can;
    // up has the same ceiling of 126.
    const Case velocities[] = {
        {4, false, 4},    {5, false, 0},    {100, false, 95}, {-3, false, -3},
        {121, true, 126}, {122, true, 122}, {127, true, 127}, {-3, true, 2},
    };
    SettingsBlock s;
    for (const auto& c : octaves)
    {
        // The cast stores -12 as 0xf4, and getSignedByte undoes it when the result is checked.
        s.setSettingsByte (S::keyOctave, (juce::uint8)c.from);
        s.shiftKeyOctave (c.up);
        EXPECT_EQ (s.getSignedByte (S::keyOctave), c.to) << c.from << (c.up ? " up" : " down");
    }
    for (const auto& c : velocities)
    {
        s.setSettingsByte (S::keyVelocity, (juce::uint8)c.from);
        s.stepKeyVelocity (c.up);
        EXPECT_EQ (s.getSignedByte (S::keyVelocity), c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST (SettingsBlock, LoadRule)
{
    // A loaded block keeps every byte, except a key velocity below 20 read signed.
    for (auto [velocity, kept] :
         {std::pair{19, 100}, {20, 20}, {0, 100}, {127, 127}, {128, 100}, {0xc8, 100}, {255, 100}})
    {
        juce::MemoryBlock file (500);
        for (size_t i = 0; i < file.getSize(); ++i)
            file[i] = (char)(i * 7);
        file[222] = (char)velocity;

        SettingsBlock s;
        s.takeLoadedData (file);
        ASSERT_EQ (s.getSize(), 500);
        EXPECT_EQ (s.getSettingsByte (S::keyVelocity), kept) << velocity;
        // With the one permitted change applied to the source, comparing whole blocks proves that
        // the other 499 bytes came through, including those past 400.
        file[222] = (char)kept;
        EXPECT_EQ (s.getBlock(), file);
    }

    SettingsBlock s;
    // One byte short of 400 is refused as a whole, and the 900 set here must go too: the block
    // returns to defaults and does not keep its earlier contents.
    s.setSettingsInt (S::editorWidth, 900);
    s.takeLoadedData (juce::MemoryBlock (399, true));
    EXPECT_EQ (s.getBlock(), SettingsBlock().getBlock());
}
} // namespace
} // namespace settings_block_tests
