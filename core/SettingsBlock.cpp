/*
 * Keeps the settings as one block of bytes and gives typed access to it by offset, with integers
 * stored high byte first. Writes go through setSettingsInt or setSettingsByte, which ignore bad
 * offsets and call changed only when a value really differs; filling or replacing the whole block
 * bypasses that call. Loaded bytes are mostly taken as they are, so the getters for sizes and
 * scale check ranges and substitute defaults at each read.
 */
#include "core/SettingsBlock.h"

namespace
{
constexpr juce::uint8 headerBytes[] = {0xff, 0xff, 0xff, 0x64};
constexpr int defaultZoomPermille = 1000;
constexpr int defaultKeyboardScalePermille = 1;
constexpr juce::uint8 defaultKeyVelocity = 100;
constexpr int lowestLoadedKeyVelocity = 20;

constexpr int minZoomPermille = 100;
constexpr int maxZoomPermille = 1000;
constexpr float permille = 1000.0f;
constexpr float largestStoredZoom = 1.0e6f; // keeps the conversion to int defined

constexpr int octaveStep = 12;
constexpr int highestOctaveToRaise = 114; // raised only while below 115
constexpr int velocityStep = 5;
constexpr int lowestVelocityToLower = 5;    // lowered only while above 4
constexpr int highestVelocityToRaise = 121; // raised only while below 122
} // namespace

SettingsBlock::SettingsBlock()
{
    setDefaultSettings();
}

void SettingsBlock::setDefaultSettings()
{
    block.setSize ((size_t)size);
    // Whatever is not set below starts at 0, which the size getters treat as nothing stored.
    block.fillWith (0);
    std::copy (std::begin (headerBytes), std::end (headerBytes), bytes() + header);
    setSettingsInt (zoomPermille, defaultZoomPermille);
    setSettingsInt (keyboardScalePermille, defaultKeyboardScalePermille);
    setSettingsByte (keyVelocity, defaultKeyVelocity);
}

void SettingsBlock::takeLoadedData (const juce::MemoryBlock& loaded)
{
    if (loaded.getSize() < (size_t)size)
    {
        setDefaultSettings();
        return;
    }
    // A longer block is kept at its full length, extra bytes included.
    block = loaded;
    // The byte is read as signed, so 128-255 count as negative and are replaced by 100, just like
    // 0-19.
    if (getSignedByte (keyVelocity) < lowestLoadedKeyVelocity)
        setSettingsByte (keyVelocity, defaultKeyVelocity);
}

void SettingsBlock::setSettingsInt (int offset, int value) noexcept
{
    if (offset < 0 || offset > getSize() - 4)
        return;
    // An equal value ends here, so storing the same setting again does not call changed.
    if (getSettingsInt (offset) == value)
        return;
    const auto v = (juce::uint32)value;
    // 1000 is stored as 0, 0, 3, 232. All four bytes are in place before changed is called, so the
    // callback can read the new value.
    auto* b = bytes() + offset;
    b[0] = (juce::uint8) (v >> 24);
    b[1] = (juce::uint8) (v >> 16);
    b[2] = (juce::uint8) (v >> 8);
    b[3] = (juce::uint8)v;
    if (changed)
        changed (offset, 4);
}

int SettingsBlock::getSettingsInt (int offset) const noexcept
{
    if (offset < 0 || offset > getSize() - 4)
        return 0;
    const auto* b = bytes() + offset;
    // Widened to unsigned first: a top byte of 128 or more would otherwise be shifted into the
    // sign bit of an int.
    return (int)(((juce::uint32)b[0] << 24) | ((juce::uint32)b[1] << 16) | ((juce::uint32)b[2] << 8) |
                 (juce::uint32)b[3]);
}

void SettingsBlock::setSettingsByte (int offset, juce::uint8 value) noexcept
{
    if (offset < 0 || offset >= getSize() || bytes()[offset] == value)
        return;
    bytes()[offset] = value;
    if (changed)
        changed (offset, 1);
}

juce::uint8 SettingsBlock::getSettingsByte (int offset) const noexcept
{
    return offset >= 0 && offset < getSize() ? bytes()[offset] : (juce::uint8)0;
}

int SettingsBlock::getSignedByte (int offset) const noexcept
{
    return (int)(juce::int8)getSettingsByte (offset);
}

bool SettingsBlock::isOptionOn (int offset) const noexcept
{
    // Exactly 1 means on; any other byte, 2 or 255 included, reads as off.
    return getSettingsByte (offset) == 1;
}

void SettingsBlock::setOption (int offset, bool on) noexcept
{
    setSettingsByte (offset, on ? 1 : 0);
}

int SettingsBlock::getWindowWidth (int displayWidth) const noexcept
{
    const auto w = getSettingsInt (editorWidth);
    // A stored width counts only if it lies strictly between the minimum and the display's width,
    // and is then capped at the maximum. Otherwise the display decides: the maximum if it is wider
    // than that, else the default.
    if (minWindowWidth < w && w < displayWidth)
        return juce::jmin (w, maxWindowWidth);
    return displayWidth <= maxWindowWidth ? defaultWindowWidth : maxWindowWidth;
}

int SettingsBlock::getWindowHeight (int displayHeight) const noexcept
{
    const auto h = getSettingsInt (editorHeight);
    if (minWindowHeight < h && h < displayHeight)
        return juce::jmin (h, maxWindowHeight);
    return displayHeight <= maxWindowHeight ? defaultWindowHeight : maxWindowHeight;
}

int SettingsBlock::getKeyboardTop (int displayHeight) const noexcept
{
    return getWindowHeight (displayHeight) + keyboardGap;
}

float SettingsBlock::getUiScale() const noexcept
{
    // Compared in permille so that 100 and 1000 are exactly the bounds.
    const auto stored = getSettingsInt (zoomPermille);
    // 750 gives 0.75; 99 or 1001 gives 1.0, not the nearest bound.
    if (stored < minZoomPermille || stored > maxZoomPermille)
        return 1.0f;
    return (float)stored / permille;
}

void SettingsBlock::setUiScale (float zoom) noexcept
{
    if (!std::isfinite (zoom))
        return;
    // Limited before the cast, since converting a float outside int's range is undefined. The
    // range of getUiScale is not applied here: 2.0 is stored as 2000 and reads back as 1.0.
    const auto scaled = juce::jlimit (-largestStoredZoom, largestStoredZoom, zoom * permille);
    setSettingsInt (zoomPermille, (int)scaled);
}

int SettingsBlock::getPageHeight() const noexcept
{
    const auto h = getSettingsInt (pageHeight);
    return h < minStoredPageHeight ? defaultPageHeight : juce::jmin (h, defaultPageHeight);
}

bool SettingsBlock::hasStoredKeyboard() const noexcept
{
    return getSettingsInt (keyboardY) >= minStoredKeyboardY;
}

int SettingsBlock::getKeyboardHeight() const noexcept
{
    // The stored vertical position decides whether the stored height is used at all.
    if (!hasStoredKeyboard())
        return defaultKeyboardHeight;
    return juce::jlimit (keyboardHandleHeight, defaultKeyboardHeight, getSettingsInt (keyboardHeight));
}

void SettingsBlock::shiftKeyOctave (bool up) noexcept
{
    const auto octave = getSignedByte (keyOctave);
    // From 0 the steps run 12, 24 ... 120 and stop there, as 120 is above 114. The highest
    // possible result is 126, which still fits a signed byte.
    if (up && octave <= highestOctaveToRaise)
        setSettingsByte (keyOctave, (juce::uint8) (octave + octaveStep));
    else if (!up && octave > 0)
        setSettingsByte (keyOctave, (juce::uint8) (octave - octaveStep));
}

void SettingsBlock::stepKeyVelocity (bool up) noexcept
{
    const auto velocity = getSignedByte (keyVelocity);
    // From 100, raising ends at 125 and lowering at 0. The two limits keep each result within
    // 0-126, so it never turns negative when read back as signed.
    if (up && velocity <= highestVelocityToRaise)
        setSettingsByte (keyVelocity, (juce::uint8) (velocity + velocityStep));
    else if (!up && velocity >= lowestVelocityToLower)
        setSettingsByte (keyVelocity, (juce::uint8) (velocity - velocityStep));
}
