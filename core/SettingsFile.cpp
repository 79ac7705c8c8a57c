#include "core/SettingsFile.h"

#include "core/SettingsBlock.h"
#include "core/SettingsFolder.h"

namespace
{
constexpr int loadMode = 0;
constexpr int saveMode = 1;
}

juce::File settingsFilePath()
{
    return SettingsFolder::file (settingsFileName);
}

juce::File bankDataFilePath()
{
    return SettingsFolder::file (bankDataFileName);
}

bool writeBlockToFile (const juce::File& file, const juce::MemoryBlock& data)
{
    return SettingsFolder::writeFileAtomically (file, data.getData(), data.getSize());
}

juce::MemoryBlock readFileToBlock (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile() && ! file.loadFileAsData (block))
        block.reset();
    return block;
}

ByteArray stringToBytes (const juce::String& text)
{
    ByteArray bytes;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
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

    if (! path.existsAsFile())
    {
        settings.setDefaultSettings();
        return writeBlockToFile (path, settings.getBlock());
    }
    settings.takeLoadedData (readFileToBlock (path));
    return true;
}
