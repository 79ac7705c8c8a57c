/*
 * Keeps short texts for a later reader, each stored as one line with its reader's mark in front.
 * Adding and removing both go through change, which merges with the content it is given; texts
 * that could not be written go to a list in memory instead. Waiting joins file and list and strips
 * the marks, and forget puts the marks back to remove the same lines from both.
 */
#include "core/ClosingNotices.h"

#include "core/SettingsFolder.h"

#include <cstring>
#include <memory>

namespace ClosingNotices
{
namespace
{
constexpr juce::int64 largestFile = 1 << 16;

// Made at the first use, so that it lives until after every link that
// may still close (a static one at the library's unload included).
struct InMemory
{
    // Guards texts; held only while the list is used, not during file access.
    juce::CriticalSection lock;
    juce::StringArray texts;
};

InMemory& inMemory()
{
    static InMemory notices;
    return notices;
}

juce::String markOf (Reader reader)
{
    // Waiting selects and strips by this same prefix, so lines already on disk are no longer found
    // if it changes.
    return reader == Reader::library ? "library: " : "editor: ";
}

juce::StringArray marked (Reader reader, const juce::StringArray& texts)
{
    juce::StringArray lines;
    // CR and LF each become a space, so "a\nb" for the library is stored as "library: a b". Forget
    // flattens in the same way and so matches what keep stored.
    for (const auto& t : texts)
        lines.add (markOf (reader) + t.replaceCharacters ("\r\n", "  "));
    return lines;
}

std::unique_ptr<SharedFile> file()
{
    return std::make_unique<SharedFile> (SettingsFolder::file (fileName), largestFile);
}

// One line of the file as text. Taken byte for byte where it is not UTF-8
// or holds a NUL (a file damaged, or written by hand): a NUL would end the
// text, and a rewrite would then drop every line after it.
juce::String lineOf (const char* bytes, size_t size)
{
    if (std::memchr (bytes, 0, size) == nullptr && juce::CharPointer_UTF8::isValidString (bytes, (int)size))
        return juce::String::fromUTF8 (bytes, (int)size);
    juce::String text;
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = (unsigned char)bytes[i];
        text += byte == 0 || byte >= 0x80 ? juce::juce_wchar ('?') : (juce::juce_wchar)byte;
    }
    return text;
}

juce::StringArray textsOf (const SharedFile::Content& content)
{
    juce::StringArray texts;
    if (!content.bytes || content.longer)
        return texts;
    const auto* bytes = static_cast<const char*> (content.bytes->getData());
    const auto size = content.bytes->getSize();
    for (size_t start = 0; start < size;)
    {
        const auto* newline = static_cast<const char*> (std::memchr (bytes + start, '\n', size - start));
        auto end = newline != nullptr ? (size_t)(newline - bytes) : size;
        // Taken before a CR is cut off: in "ab\r\ncd" the newline is at 3, so next is 4 while end
        // drops to 2, giving "ab". Without a final newline next is size + 1, which ends the loop.
        const auto next = end + 1;
        if (end > start && bytes[end - 1] == '\r')
            --end;
        texts.add (lineOf (bytes + start, end - start));
        start = next;
    }
    texts.removeEmptyStrings();
    return texts;
}

juce::MemoryBlock bytesOf (const juce::StringArray& texts)
{
    const auto text = texts.joinIntoString ("\n") + (texts.isEmpty() ? "" : "\n");
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

SharedFile::Result change (const juce::StringArray& add, const juce::StringArray& remove, SharedFile::Wait wait)
{
    return file()->update (
        [&] (const SharedFile::Content& onDisk)
        {
            SharedFile::Plan plan;
            const auto before = textsOf (onDisk);
            auto after = before;
            for (const auto& t : add)
                after.addIfNotAlreadyThere (t);
            for (const auto& t : remove)
                after.removeString (t);
            // Adding a line already there, or removing an absent one, leaves the plan without
            // bytes. A file that is present but gave no bytes gets new content even then.
            if (after != before || (onDisk.present && !onDisk.bytes))
            {
                plan.bytes = bytesOf (after);
                plan.overDamaged = onDisk.present && !onDisk.bytes;
            }
            return plan;
        },
        wait);
}
} // namespace

void keep (Reader reader, const juce::StringArray& texts, SharedFile::Wait wait)
{
    inMemory(); // made before any link that may close later is whole
    // Memory is used only when the file update reports a failure.
    if (texts.isEmpty() || !SharedFile::failure (change (marked (reader, texts), {}, wait)))
        return;
    auto& notices = inMemory();
    const juce::ScopedLock sl (notices.lock);
    for (const auto& t : marked (reader, texts))
        notices.texts.addIfNotAlreadyThere (t);
}

juce::StringArray waiting (Reader reader)
{
    auto lines = textsOf (file()->read());
    {
        auto& notices = inMemory();
        const juce::ScopedLock sl (notices.lock);
        // A text found in both places is returned once.
        for (const auto& t : notices.texts)
            lines.addIfNotAlreadyThere (t);
    }
    juce::StringArray texts;
    // Lines with the other reader's mark, or none, are passed over.
    for (const auto& line : lines)
        if (line.startsWith (markOf (reader)))
            texts.add (line.substring (markOf (reader).length()));
    return texts;
}

SharedFile::Result forget (Reader reader, const juce::StringArray& said, SharedFile::Wait wait)
{
    // The texts must be as waiting returned them, since whole lines are compared.
    const auto lines = marked (reader, said);
    {
        auto& notices = inMemory();
        const juce::ScopedLock sl (notices.lock);
        for (const auto& t : lines)
            notices.texts.removeString (t);
    }
    return change ({}, lines, wait);
}
} // namespace ClosingNotices
