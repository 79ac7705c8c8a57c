#pragma once

#include "core/ByteArray.h"

// One program held for file, clipboard and SysEx work. A plain record: it is
// created and destroyed on MIDI and host threads, never shown.
class TVI_Program
{
public:
    TVI_Program();
    ~TVI_Program();

    void loadDefaultProgram();

    // Replaces the image only when the block holds exactly 4096 bytes.
    void setImage (const juce::MemoryBlock& block);
    // The image becomes the first min(size, 4096) bytes of data.
    void setImageTruncated (ByteArray data);
    // 4096 bytes: the image, zero-padded.
    juce::MemoryBlock getImageBlock() const;

    juce::String getName();           // 20 characters by the record rule; also kept in name
    void setName (juce::String text); // writing rule; name keeps the 16-character text
    int getCategory() const;
    static int characterCode (juce::String oneCharacter);

    // Replaces the image with the 4096 bytes decoded from packed bytes.
    void unpack (ByteArray packed);
    // Takes a raw image (4096), an edit-buffer dump (4693) or a program dump
    // (4695) by size alone; any other size is refused and changes nothing.
    bool loadFromBlock (ByteArray data);
    // Gathers every 4695-byte F0...F7 stretch of data into image, back to
    // back; returns how many (also kept in dumpCount).
    int collectProgramDumps (ByteArray data);

    juce::String name;
    ByteArray image;
    ByteArray spare;
    int dumpCount = 0;

private:
    void unpackFrom (const ByteArray& data, int offset, int count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TVI_Program)
};
