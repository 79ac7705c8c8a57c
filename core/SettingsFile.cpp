#include "core/SettingsFile.h"

#include "core/SettingsBlock.h"
#include "core/SettingsFolder.h"

namespace
{
constexpr int loadMode = 0;
constexpr int saveMode = 1;
constexpr juce::int64 largestSettingsFile = 1 << 20;
constexpr int fieldBytes = 4;
} // namespace

juce::File settingsFilePath()
{
    return SettingsFolder::file (settingsFileName);
}

juce::File bankDataFilePath()
{
    return SettingsFolder::file (bankDataFileName);
}

std::unique_ptr<SharedFile> makeSharedSettingsFile()
{
    auto file = std::make_unique<SharedFile> (settingsFilePath(), largestSettingsFile);
    // A change kept by a close that could not have the lock: its fields,
    // folded into a sound file as any write of them would be.
    file->foldUnsaved = [] (const SharedFile::Content& onDisk, const juce::MemoryBlock& change) -> SharedFile::Folded
    {
        using Outcome = SharedFile::Folded::Outcome;
        const auto edits = SharedFile::editsFromBytes (change);
        if (!edits || !SharedFile::editsFit (*edits, SettingsBlock::size))
            return {Outcome::refused, {}};
        // No file: the defaults a start then takes.
        const auto found =
            onDisk.present ? onDisk.bytes : std::optional<juce::MemoryBlock> (SettingsBlock().getBlock());
        if (!found || (onDisk.present && onDisk.longer) || found->getSize() < (size_t)SettingsBlock::size)
            return {Outcome::waits, {}};
        auto merged = SharedFile::applyEdits (*found, onDisk.changedAt, *edits);
        if (onDisk.present && merged == *found)
            return {};
        return {Outcome::applied, std::move (merged)};
    };
    return file;
}

std::vector<SharedFile::Unit> settingsFileUnits()
{
    // Made at each call: a save may come from a static object's destructor
    // (a host unloading the plug-in), after the statics of this library.
    using S = SettingsBlock;
    const auto field = [] (int offset) { return juce::Range<int>::withStartAndLength (offset, fieldBytes); };
    std::vector<SharedFile::Unit> list;
    for (const int offset :
         {S::header, S::editorX, S::editorY, S::editorWidth, S::editorHeight, S::zoomPermille, S::pageWidth,
          S::pageHeight, S::keyboardY, S::keyboardWidth, S::keyboardHeight, S::keyboardScalePermille})
        list.push_back ({field (offset)});
    // A marker written without its offsets (or the other way round) would
    // reset the offsets at the next start.
    list.push_back (
        {field (S::timingMarker), juce::Range<int> (S::timingOffsets, S::seventhTimingOffset + fieldBytes)});
    return list;
}

bool writeBlockToFile (const juce::File& file, const juce::MemoryBlock& data)
{
    return SettingsFolder::writeFileAtomically (file, data.getData(), data.getSize());
}

juce::MemoryBlock readFileToBlock (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile() && !file.loadFileAsData (block))
        block.reset();
    return block;
}

ByteArray stringToBytes (const juce::String& text)
{
    ByteArray bytes;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        bytes.add ((juce::uint8) (p.getAndAdvance() & 0xff));
    return bytes;
}

bool syncSettingsFile (SettingsBlock& settings, int mode)
{
    const auto path = settingsFilePath();

    if (mode == saveMode)
        return writeBlockToFile (path, settings.getBlock());
    if (mode != loadMode)
        return true;

    if (!path.existsAsFile())
    {
        settings.setDefaultSettings();
        return writeBlockToFile (path, settings.getBlock());
    }
    settings.takeLoadedData (readFileToBlock (path));
    return true;
}
