#pragma once

#include <functional>
#include <juce_core/juce_core.h>

// Everything the plug-in remembers between uses apart from programs: a block
// of at least 400 bytes with a fixed byte map, stored byte for byte as the
// settings file. 32-bit fields are big-endian and signed; an option byte is
// on only when it holds exactly 1. Bytes past 399 of a loaded file are kept.
//
// Only setDefaultSettings and takeLoadedData replace the storage (at start-up);
// the accessors and a save never do, so a byte written from another thread
// always lands in the block that is saved.
class SettingsBlock
{
public:
    static constexpr int size = 400;

    // Byte map.
    static constexpr int header = 0;
    static constexpr int thruHostToMidiOut = 4;
    static constexpr int midiChannel = 6;
    static constexpr int midiClockOn = 7;
    static constexpr int thruMidiInToHost = 10;
    static constexpr int programChangeWithAutomation = 11;
    static constexpr int editorX = 12;
    static constexpr int editorY = 16;
    static constexpr int editorWidth = 20;
    static constexpr int editorHeight = 24;
    static constexpr int zoomPermille = 28;
    static constexpr int pageWidth = 36;
    static constexpr int pageHeight = 40;
    static constexpr int keyboardY = 48;
    static constexpr int keyboardWidth = 52;
    static constexpr int keyboardHeight = 56;
    static constexpr int keyboardScalePermille = 60;
    static constexpr int timingMarker = 68;
    static constexpr int timingOffsets = 172; // six fields, sample-rate codes 0-5
    static constexpr int latencyMode = 196;
    static constexpr int seventhTimingOffset = 200;
    static constexpr int playNotesWithKeys = 220;
    static constexpr int keyOctave = 221;   // signed
    static constexpr int keyVelocity = 222; // signed when compared

    // Window and page constants of the editor.
    static constexpr int minWindowWidth = 454;
    static constexpr int maxWindowWidth = 2760;
    static constexpr int minWindowHeight = 298;
    static constexpr int maxWindowHeight = 712;
    static constexpr int defaultWindowWidth = 1000;
    static constexpr int defaultWindowHeight = 700;
    static constexpr int topBarHeight = 24;
    static constexpr int defaultKeyboardHeight = 172; // the whole keyboard strip
    static constexpr int keyboardHandleHeight = 20;   // its drag handle and status line
    static constexpr int keyboardGap = 18;            // the strip starts this far below the window height
    static constexpr int minStoredKeyboardY = 25;     // below it no strip was stored
    static constexpr int defaultPageHeight = 540;     // also the largest page height
    static constexpr int minStoredPageHeight = 24;    // below it no page was stored
    static constexpr int pageScrollRange = 1150;

    // A fresh block: the defaults.
    SettingsBlock();

    // Replaces the block by 400 bytes of defaults.
    void setDefaultSettings();

    // The load rule: a block of 400 bytes or more is taken whole, with a
    // key velocity below 20 (read signed) set to 100; a shorter one gives
    // the defaults.
    void takeLoadedData (const juce::MemoryBlock& loaded);

    // Offsets outside the block read as 0 and are not written.
    void setSettingsInt (int offset, int value) noexcept;
    int getSettingsInt (int offset) const noexcept;
    void setSettingsByte (int offset, juce::uint8 value) noexcept;
    juce::uint8 getSettingsByte (int offset) const noexcept;
    int getSignedByte (int offset) const noexcept;
    bool isOptionOn (int offset) const noexcept;
    void setOption (int offset, bool on) noexcept;

    // The editor's size at its opening, given the display it opens on (0 x 0
    // until known): the stored size when it lies strictly between the
    // minimum and the display size (and not past the maximum), else a
    // default that fits the display.
    int getWindowWidth (int displayWidth) const noexcept;
    int getWindowHeight (int displayHeight) const noexcept;
    int getKeyboardTop (int displayHeight) const noexcept;

    // The page zoom: the stored value / 1000 when it lies in 0.1-1.0, else 1.0.
    float getUiScale() const noexcept;
    void setUiScale (float zoom) noexcept;

    // The stored page height, 540 when none was stored, never above 540.
    int getPageHeight() const noexcept;
    // Whether a keyboard strip was stored, and its height (172 when not),
    // kept within the strip's handle and full height.
    bool hasStoredKeyboard() const noexcept;
    int getKeyboardHeight() const noexcept;

    // The computer keys' octave and velocity steps (bytes read signed):
    // the octave moves by 12 down while above 0 and up while below 115, the
    // velocity by 5 down while above 4 and up while below 122.
    void shiftKeyOctave (bool up) noexcept;
    void stepKeyVelocity (bool up) noexcept;

    const juce::MemoryBlock& getBlock() const noexcept { return block; }
    int getSize() const noexcept { return (int)block.getSize(); }

    // Called after a setter changed a byte (not by setDefaultSettings or
    // takeLoadedData), on the thread that changed it, under the lock that
    // guards the block: the synth link asks for its file to be written.
    std::function<void (int offset, int count)> changed;

private:
    juce::uint8* bytes() noexcept { return static_cast<juce::uint8*> (block.getData()); }
    const juce::uint8* bytes() const noexcept { return static_cast<const juce::uint8*> (block.getData()); }

    juce::MemoryBlock block;
};
