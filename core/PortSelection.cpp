#include "core/PortSelection.h"

#include "core/SettingsFolder.h"

#include <array>
#include <cstring>
#include <limits>

namespace
{
constexpr int minimumNameLength = 3;
constexpr size_t shortestFile = 3;

// Whether the bytes are well-formed UTF-8: each character in its shortest
// form, no surrogate, nothing past U+10FFFF. (JUCE's own check lets an
// overlong form through, and C0 80 would decode to a zero character.)
bool isWellFormedUtf8 (const juce::uint8* data, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        juce::uint32 code = 0, lowest = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, code = lead & 0x1fu, lowest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, code = lead & 0x0fu, lowest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, code = lead & 0x07u, lowest = 0x10000;
        else
            return false;
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (data[i + k] & 0x3fu);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// A name as the file holds it: UTF-8 when the bytes are well-formed UTF-8,
// else one Latin-1 character per byte (files written one byte per
// character). Reads at most size bytes, and stops at a zero byte.
juce::String decodeText (const juce::uint8* data, size_t size)
{
    size_t length = 0;
    while (length < size && data[length] != 0)
        ++length;
    if (isWellFormedUtf8 (data, length))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int)length);

    juce::String latin1;
    for (size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar)data[i]);
    return latin1;
}

// The number at the start of the range, read like atoi: blanks, a sign,
// then digits up to the first other character; no digits gives 0.
int leadingNumber (const juce::uint8* data, size_t size)
{
    size_t i = 0;
    while (i < size && (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < size && (data[i] == '+' || data[i] == '-'))
        negative = data[i++] == '-';
    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64)std::numeric_limits<int>::max() + 1;
    for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i)
        value = std::min (limit, value * 10 + (data[i] - '0'));
    if (negative)
        value = -value;
    return (int)juce::jlimit ((juce::int64)std::numeric_limits<int>::min(),
                              (juce::int64)std::numeric_limits<int>::max(), value);
}

// Where the separators stand: the last occurrence of each, 0 for none (a
// separator at offset 0 would end an empty text, so it counts as none too).
struct PortFileLayout
{
    size_t ends[4] = {};
    bool hasInputEnd = false; // a 0x0f is there, at 0 or later

    PortFileLayout (const juce::uint8* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const auto k = (int)bytes[i] - (int)PortSelection::inputEnd;
            if (k >= 0 && k < 4)
                ends[k] = i;
            hasInputEnd = hasInputEnd || bytes[i] == PortSelection::inputEnd;
        }
    }

    // The rule a load refuses a file by.
    bool refused (size_t size) const noexcept
    {
        return size < shortestFile || ends[3] == 0 || !(ends[1] > ends[0] && ends[2] > ends[1] && ends[3] > ends[2]);
    }

    // Four texts, each between two separators in order: the file can be
    // merged field by field.
    bool fieldByField (size_t size) const noexcept { return hasInputEnd && !refused (size); }
};

constexpr juce::int64 largestPortFile = 1 << 20;
} // namespace

juce::File portSelectionFilePath()
{
    return SettingsFolder::file (PortSelection::fileName);
}

PortSelection::PortSelection (MIDI_PORTS_Control& ports, juce::MidiInputCallback* inputCallback)
    : portNames ({noPort, noPort, noPort, "0"}),
      file (std::make_unique<SharedFile> (portSelectionFilePath(), largestPortFile)), midiPorts (ports),
      callback (inputCallback)
{
    file->foldUnsaved = [] (const SharedFile::Content& onDisk, const juce::MemoryBlock& change)
    { return foldUnsaved (onDisk, change); };
}

bool PortSelection::setupMidiPorts()
{
    const bool written = syncPortSelectionFile (0);

    auto k = findMidiInputNumber (portNames[0]);
    if (midiPorts.openInputNumber() >= 0)
        midiPorts.closePort (true, midiPorts.openInputNumber());
    if (k > 0)
    {
        midiPorts.refreshDeviceList (true);
        midiPorts.openMidiPort (true, k - 1, callback);
    }

    k = findMidiOutputNumber (portNames[1]);
    if (k > 0)
    {
        midiPorts.refreshDeviceList (false);
        midiPorts.openMidiPort (false, k - 1, callback);
    }
    return written;
}

bool PortSelection::syncPortSelectionFile (int mode)
{
    // A change a closing instance kept beside a missing file makes one.
    if (!file->readWithUnsaved().present)
    {
        if (!savePortSelection())
            return false;
        // Written later, by the link's writer: the names stay as they are
        // until then, and there is nothing to load yet.
        if (writeAsked && mode == 0)
            return true;
    }
    if (mode == 0)
        return loadPortSelection();
    if (mode == 1)
        return savePortSelection();
    return true;
}

bool PortSelection::loadPortSelection()
{
    const auto content = file->readWithUnsaved();
    // Not a file at all (a folder): said by the link, never written to or
    // kept aside; the names stay as they are.
    if (content.notAFile)
        return true;
    const bool readable = content.bytes && !content.longer;
    const auto* bytes = readable ? static_cast<const juce::uint8*> (content.bytes->getData()) : nullptr;
    const size_t size = readable ? content.bytes->getSize() : 0;

    const PortFileLayout layout (bytes, size);
    const auto p0F = layout.ends[0], p10 = layout.ends[1], p11 = layout.ends[2], p12 = layout.ends[3];

    // A damaged file goes aside, and what could be read of it is written
    // back at once, so that the next start finds a sound file.
    const bool refused = layout.refused (size);
    if (refused)
    {
        refusedFile = true;
        keptAside = file->keepAside (content);
        if (size < shortestFile)
        {
            {
                const std::lock_guard<std::mutex> guard (writeLock);
                fieldsAsSaved.clearQuick();
            }
            return savePortSelection();
        }
    }

    // Each text is taken only from a range whose ends stand in order after
    // the separators before it; otherwise the text held so far stays. A
    // spare text that took in the input's separator would move the input
    // name at the next save and load.
    const auto text = [bytes] (size_t from, size_t to) { return decodeText (bytes + from, to - from); };
    if (p0F != 0)
        portNames.set (0, text (0, p0F));
    if (p11 != 0)
    {
        if (p0F != 0 && p10 > p0F)
            portNames.set (1, text (p0F + 1, p10));
        if (p10 != 0 && p10 > p0F && p11 > p10)
            portNames.set (2, text (p10 + 1, p11));
    }

    if (p12 == 0)
    {
        portNames.set (3, "0");
    }
    else if (p11 != 0 && p12 > p11)
    {
        const auto option = leadingNumber (bytes + p11 + 1, p12 - p11 - 1);
        portNames.set (3, juce::String (option));
        if (option != 0)
            midiPorts.setSysExBufferOption (option);
    }
    // What was read is no change of this instance's.
    {
        const std::lock_guard<std::mutex> guard (writeLock);
        fieldsAsSaved = fieldsToSave();
        lastMarked = fieldsAsSaved;
    }
    return !refused || savePortSelection();
}

juce::StringArray PortSelection::fieldsToSave()
{
    auto fields = portNames;
    fields.set (3, juce::String (midiPorts.sysExBufferOption().load()));
    return fields;
}

namespace
{
// The file as four texts, this instance's changed ones over the file's:
// a field another instance changed as well keeps the later change. None
// when the file stays as it is.
std::optional<SharedFile::Plan> mergeFields (const SharedFile::Content& onDisk, const juce::StringArray& base,
                                             const juce::StringArray& mine, const std::array<juce::int64, 4>& madeAt)
{
    constexpr juce::uint8 separators[] = {PortSelection::inputEnd, PortSelection::outputEnd, PortSelection::spareEnd,
                                          PortSelection::optionEnd};
    const auto utf8Of = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), std::strlen (text.toRawUTF8())); };
    SharedFile::Plan plan;
    const auto* bytes = onDisk.bytes ? static_cast<const juce::uint8*> (onDisk.bytes->getData()) : nullptr;
    const auto size = onDisk.bytes ? onDisk.bytes->getSize() : 0;
    const PortFileLayout layout (bytes, size);
    const bool readable = onDisk.bytes && !onDisk.longer;
    const bool merge = readable && layout.fieldByField (size);
    // Before its first read (the file was missing a moment ago) this
    // instance changed nothing of a file another instance made.
    if (mine.size() != 4 || (merge && base.size() != mine.size()))
        return std::nullopt;

    juce::MemoryOutputStream out;
    bool changed = false;
    for (int i = 0; i < 4; ++i)
    {
        const auto from = i == 0 ? 0 : layout.ends[i - 1] + 1;
        bool mineStays = !merge || mine[i] != base[i];
        if (mineStays && merge)
        {
            // Another instance's text, changed after this one's: it stays.
            const auto theirs = juce::MemoryBlock (bytes + from, layout.ends[i] - from);
            mineStays = theirs == utf8Of (base[i]) || madeAt[(size_t)i] >= onDisk.changedAt;
        }
        changed = changed || mineStays;
        if (mineStays)
            out << utf8Of (mine[i]);
        else
            out.write (bytes + from, layout.ends[i] - from); // its bytes as they are
        out.writeByte ((char)separators[i]);
    }
    if (merge && !changed)
        return std::nullopt;
    plan.bytes = out.getMemoryBlock();
    if (merge && *plan.bytes == *onDisk.bytes)
        return std::nullopt;
    plan.overDamaged = onDisk.present && !(readable && !layout.refused (size));
    return plan;
}

void writeFields (juce::MemoryOutputStream& out, const juce::StringArray& fields)
{
    out.writeInt (fields.size());
    for (const auto& f : fields)
        out.writeString (f);
}

juce::StringArray readFields (juce::MemoryInputStream& in)
{
    juce::StringArray fields;
    const auto n = in.readInt();
    for (int i = 0; i < n && i < 4 && !in.isExhausted(); ++i)
        fields.add (in.readString());
    return fields;
}
} // namespace

void PortSelection::markForWrite()
{
    portNames.set (3, juce::String (midiPorts.sysExBufferOption().load()));
    const auto mine = fieldsToSave();
    const auto now = file->stampNow();
    const std::lock_guard<std::mutex> guard (writeLock);
    for (int i = 0; i < 4; ++i)
        if (mine[i] != (lastMarked.size() == 4 ? lastMarked[i] : fieldsAsSaved[i]))
            fieldMadeAt[(size_t)i] = now;
    lastMarked = mine;
    toWrite = mine;
}

bool PortSelection::savePortSelection()
{
    markForWrite();
    if (writeAsked)
    {
        writeAsked();
        return true;
    }
    return !SharedFile::failure (writeMarked (SharedFile::waitFor (SharedFile::lockWaitMs)));
}

SharedFile::Result PortSelection::writeMarked (SharedFile::Wait wait)
{
    juce::StringArray mine, base;
    std::array<juce::int64, 4> madeAt{};
    {
        const std::lock_guard<std::mutex> guard (writeLock);
        // Nothing marked: only what others left beside the file is tidied.
        if (toWrite.isEmpty() && !file->needsTidying())
            return SharedFile::Result::unchanged;
        mine = toWrite.isEmpty() ? fieldsAsSaved : toWrite;
        base = fieldsAsSaved;
        madeAt = fieldMadeAt;
    }
    const auto result =
        file->update ([&] (const SharedFile::Content& onDisk)
                      { return mergeFields (onDisk, base, mine, madeAt).value_or (SharedFile::Plan{}); },
                      wait);
    // A failed write leaves the names in memory as they are.
    if (SharedFile::failure (result))
        return result;
    const std::lock_guard<std::mutex> guard (writeLock);
    fieldsAsSaved = mine;
    if (toWrite == mine)
        toWrite.clearQuick();
    return result;
}

bool PortSelection::hasMarked()
{
    const std::lock_guard<std::mutex> guard (writeLock);
    return !toWrite.isEmpty();
}

bool PortSelection::keepUnsaved()
{
    juce::MemoryOutputStream out;
    juce::int64 latest = 0;
    {
        const std::lock_guard<std::mutex> guard (writeLock);
        if (toWrite.isEmpty())
            return true;
        writeFields (out, fieldsAsSaved);
        writeFields (out, toWrite);
        for (const auto t : fieldMadeAt)
        {
            out.writeInt64 (t);
            latest = juce::jmax (latest, t);
        }
    }
    return file->keepUnsaved (out.getMemoryBlock(), latest);
}

SharedFile::Folded PortSelection::foldUnsaved (const SharedFile::Content& onDisk, const juce::MemoryBlock& change)
{
    juce::MemoryInputStream in (change, false);
    const auto base = readFields (in), mine = readFields (in);
    std::array<juce::int64, 4> madeAt{};
    for (auto& t : madeAt)
        t = in.readInt64();
    if (mine.size() != 4)
        return {SharedFile::Folded::Outcome::refused, {}};
    if (const auto plan = mergeFields (onDisk, base, mine, madeAt); plan && plan->bytes)
        return {SharedFile::Folded::Outcome::applied, *plan->bytes};
    return {};
}

int PortSelection::findNumber (const juce::String& name, bool isInput)
{
    if (name.length() < minimumNameLength)
        return 0;
    const auto devices = midiPorts.getAvailableDevices (isInput);
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return i + 1;
    return 0;
}

int PortSelection::findMidiInputNumber (const juce::String& name)
{
    return findNumber (name, true);
}
int PortSelection::findMidiOutputNumber (const juce::String& name)
{
    return findNumber (name, false);
}

void PortSelection::selectMidiInput (int menuNumber)
{
    const auto devices = midiPorts.getAvailableDevices (true);
    if (menuNumber == 0)
        portNames.set (0, noPort);
    else if (menuNumber >= 1 && menuNumber <= devices.size())
        portNames.set (0, devices[menuNumber - 1].name);

    if (midiPorts.openInputNumber() >= 0)
        midiPorts.closePort (true, midiPorts.openInputNumber());
    if (menuNumber > 0)
    {
        midiPorts.refreshDeviceList (true);
        midiPorts.openMidiPort (true, menuNumber - 1, callback);
    }
}

void PortSelection::selectMidiOutput (int menuNumber)
{
    if (menuNumber < 0)
        return;
    if (menuNumber == 0)
    {
        // Closed at once: the box says NONE, so nothing may reach the
        // synthesizer any more, messages still waiting included.
        portNames.set (1, noPort);
        if (midiPorts.openOutputNumber() >= 0)
            midiPorts.closePort (false, midiPorts.openOutputNumber());
        return;
    }
    const auto devices = midiPorts.getAvailableDevices (false);
    if (menuNumber <= devices.size())
        portNames.set (1, devices[menuNumber - 1].name);
    midiPorts.refreshDeviceList (false);
    midiPorts.openMidiPort (false, menuNumber - 1, callback);
}
