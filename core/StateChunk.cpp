#include "core/StateChunk.h"

#include <cstring>

namespace
{
constexpr const char* bankChunkName = "vireVorlixBank";
constexpr const char* programChunkName = "vireVorlixSettings";
constexpr const char* chunkVersion = "Version100";

constexpr int chunkSlotSize = ProgramImage::size;
constexpr juce::juce_wchar lowByte = 0xff;

juce::uint8* bytesOf (juce::MemoryBlock& block, size_t offset) noexcept
{
    return static_cast<juce::uint8*> (block.getData()) + offset;
}

// Appends one byte per character of text (its code cut to 8 bits), no terminator.
void appendStringBytes (const juce::String& text, juce::MemoryBlock& block)
{
    juce::HeapBlock<juce::uint8> bytes ((size_t)text.length());
    int n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++n)
        bytes[n] = (juce::uint8) (p.getAndAdvance() & lowByte);
    block.append (bytes.get(), (size_t)n);
}
} // namespace

juce::String StateChunk::writeBankChunkHeader()
{
    return juce::String (bankChunkName) + chunkVersion;
}

juce::String StateChunk::writeProgramChunkHeader()
{
    return juce::String (programChunkName) + chunkVersion;
}

int StateChunk::currentProgramIndex()
{
    auto index = link.currentHostProgram().load();
    if (index < 0)
    {
        index = 0;
        link.setCurrentHostProgram (0);
    }
    return index;
}

void StateChunk::appendBankChunk (juce::MemoryBlock& block)
{
    appendStringBytes (writeBankChunkHeader(), block);
    appendHostPrograms (block);
}

void StateChunk::appendHostPrograms (juce::MemoryBlock& block)
{
    const auto start = block.getSize();
    block.setSize (start + (size_t)(bankChunkSize - bankChunkHeaderSize), false);
    auto* out = bytesOf (block, start);

    const auto store = link.lockStore();
    auto& list = *store->hostPrograms;

    // The slots as the list holds them, zeros where its data ends early.
    const auto stored = juce::jlimit (0, hostProgramsSize, list.data.size());
    std::memcpy (out, list.data.begin(), (size_t)stored);
    std::memset (out + stored, 0, (size_t)(hostProgramsSize - stored));
    out += hostProgramsSize;

    // The current program is what the user hears: the edit buffer. Saving
    // writes no host program.
    std::memcpy (out, list.workImage.data(), (size_t)chunkSlotSize);
    out[chunkSlotSize] = (juce::uint8)juce::jmax (0, link.currentHostProgram().load());
}

void StateChunk::appendProgramChunk (juce::MemoryBlock& block)
{
    appendStringBytes (writeProgramChunkHeader(), block);

    const auto store = link.lockStore();
    block.append (store->hostPrograms->workImage.data(), (size_t)chunkSlotSize);
}

bool StateChunk::restoreBankChunk (const void* data, int sizeInBytes)
{
    const auto headerLength = writeBankChunkHeader().length();
    if (data == nullptr || sizeInBytes < headerLength + hostProgramsSize)
        return false;

    // The header is never compared: a block of the right size is programs.
    // Read where the host holds it (a copy would cost half a megabyte).
    const auto* bytes = static_cast<const juce::uint8*> (data);
    readHostPrograms (bytes + headerLength);

    // A chunk that carries its current program brings back the sound that
    // was saved, and which host program it belongs to.
    if (sizeInBytes < headerLength + hostProgramsSize + chunkSlotSize + 1)
        return true;
    const auto* current = bytes + headerLength + hostProgramsSize;
    const int index = current[chunkSlotSize];
    {
        const auto store = link.lockStore();
        store->hostPrograms->setEditBufferBytes (ByteArray (current, chunkSlotSize));
    }
    if (index < numHostPrograms)
        link.setCurrentHostProgram (index);
    link.setEditBufferHostProgram (juce::jmax (0, link.currentHostProgram().load()));
    link.postLinkEvent (LinkEvent::EditBufferReplaced);
    link.sendRestoredSoundWhenOnline();
    return true;
}

void StateChunk::readHostPrograms (const juce::uint8* slots)
{
    const auto store = link.lockStore();
    for (int n = 0; n < numHostPrograms; ++n)
        store->hostPrograms->writeSlot (n, ByteArray (slots + (size_t)n * chunkSlotSize, chunkSlotSize));
}

bool StateChunk::restoreProgramChunk (const void* data, int sizeInBytes)
{
    const auto headerLength = writeProgramChunkHeader().length();
    if (data == nullptr || sizeInBytes < headerLength + chunkSlotSize)
        return false;

    const juce::MemoryBlock image (static_cast<const juce::uint8*> (data) + headerLength, (size_t)chunkSlotSize);
    {
        const auto store = link.lockStore();
        store->hostPrograms->writeSlotAndEditBuffer (currentProgramIndex(), image);
    }
    link.loadCurrentProgram();
    return true;
}

void StateChunk::makeProgramChunk (const juce::MemoryBlock& image, juce::MemoryBlock& block)
{
    block.reset();
    appendStringBytes (writeProgramChunkHeader(), block);
    const auto header = block.getSize();
    block.setSize (header + (size_t)chunkSlotSize, true);
    block.copyFrom (image.getData(), (int)header, juce::jmin (image.getSize(), (size_t)chunkSlotSize));
}
