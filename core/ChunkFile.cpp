/*
 * Moves the link's state between StateChunk and a file. Saving lets StateChunk append to an empty
 * block and writes that block out whole. Loading reads the file, checks size and header text, and
 * only then passes the entire content, header included, to the matching restore.
 */
#include "core/ChunkFile.h"

#include "core/SettingsFolder.h"
#include "core/StateChunk.h"

#include <cstring>
#include <optional>

namespace
{
// A chunk file's content when it is one: the header text, then at least
// what the restore reads.
std::optional<juce::MemoryBlock> readChunkFile (const juce::File& file, const juce::String& header, int minimumSize,
                                                juce::int64 maximumSize)
{
    auto content = SettingsFolder::readWholeFile (file, maximumSize);
    // The size test must stay ahead of memcmp, which reads as many bytes as the header has:
    // minimumSize may never be smaller than the header text.
    if (!content || content->getSize() < (size_t)minimumSize)
        return std::nullopt;
    const auto expected = header.toStdString();
    if (std::memcmp (content->getData(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    return content;
}
} // namespace

bool ChunkFile::saveBank (MidiCntrState& link, const juce::File& file)
{
    juce::MemoryBlock chunk;
    StateChunk (link).appendBankChunk (chunk);
    return SettingsFolder::writeFileAtomically (file, chunk.getData(), chunk.getSize());
}

bool ChunkFile::saveProgram (MidiCntrState& link, const juce::File& file)
{
    juce::MemoryBlock chunk;
    StateChunk (link).appendProgramChunk (chunk);
    return SettingsFolder::writeFileAtomically (file, chunk.getData(), chunk.getSize());
}

bool ChunkFile::loadBank (MidiCntrState& link, const juce::File& file)
{
    const auto content =
        readChunkFile (file, StateChunk::writeBankChunkHeader(), StateChunk::bankChunkMinimumSize, maxBankFileSize);
    // A refused file ends the expression at false before any StateChunk exists, so the link is not
    // touched; otherwise the restore's own answer is returned.
    return content && StateChunk (link).restoreBankChunk (content->getData(), (int)content->getSize());
}

bool ChunkFile::loadProgram (MidiCntrState& link, const juce::File& file)
{
    const auto content =
        readChunkFile (file, StateChunk::writeProgramChunkHeader(), StateChunk::programChunkSize, maxProgramFileSize);
    return content && StateChunk (link).restoreProgramChunk (content->getData(), (int)content->getSize());
}
