/*
 * Asks for files by kind, reads and writes program and bank files as SysEx bytes, and hands FX
 * presets and banks to ChunkFile. The dialog step leaves its answer in chosenFile, which the load
 * or save step after it reads, so the two must run in that order on one object. SysEx loads build
 * a separate TVI_Program and replace the members only on success; a refused file leaves the last
 * loaded program in place. Bank holders and host programs belong to the shared link, and the code
 * here touches their data under its store lock.
 */
#include "library/FileMan.h"

#include "core/BankName.h"
#include "core/ChunkFile.h"
#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFolder.h"
#include "core/VorlixAudioProcessor.h"
#include "library/FileChooserHook.h"

namespace
{
constexpr const char* synthName = "VIRE 5";
constexpr const char* sysexPattern = "*.syx";

struct KindEntry
{
    int kind;
    std::initializer_list<const char*> extensions; // each pattern is "*" and the extension, or sysexPattern
    const char* titleStart;
    bool namesSynth; // titleStart + "VIRE 5" + titleEnd
    // Used only when namesSynth is true; otherwise titleStart is the whole title.
    const char* titleEnd;
};

// The order of the extensions matters: a save puts the first one behind a name typed without its
// own. Kinds are searched from the top and the first match wins.
const KindEntry kindTable[] = {
    {FileMan::programFileKind, {FileMan::programExtension, sysexPattern}, "Load Single ", true, " Program"},
    {FileMan::bankFileKind, {FileMan::bankExtension, sysexPattern}, "Load ", true, " Program Bank"},
    {FileMan::libraryOrBankFileKind,
     {FileMan::libraryExtension, FileMan::bankExtension},
     "Load ",
     true,
     " Program Library"},
    {FileMan::fxBankOpenKind, {".fxb"}, "Load FX Preset Bank", false, ""},
    {FileMan::fxPresetOpenKind, {".fxp"}, "Load FX Preset", false, ""},
    {FileMan::programSaveKind, {FileMan::programExtension, sysexPattern}, "Save ", true, " Program"},
    {FileMan::bankSaveKind, {FileMan::bankExtension, sysexPattern}, "Save ", true, " Program Bank"},
    {FileMan::librarySaveKind, {FileMan::libraryExtension}, "Save ", true, " Program Library"},
    {FileMan::fxBankSaveKind, {".fxb"}, "Save FX Preset Bank", false, ""},
    {FileMan::fxPresetSaveKind, {".fxp"}, "Save FX Preset", false, ""},
};

// An extension of this many characters (dot included) or more counts as the
// user's own choice; a shorter one gets the kind's extension behind it.
constexpr int shortestOwnExtension = 3;

// Writing a chunk first stores the edit buffer into the current host
// program; a write that fails must not leave that change behind, since the
// user is told nothing was saved.
class HostProgramsKept
{
public:
    // Must be constructed before the chunk is written, since it copies the program data and the
    // current index as they stand at that moment.
    explicit HostProgramsKept (MidiCntrState& l) : link (l)
    {
        const auto store = link.lockStore();
        before = store->hostPrograms->data;
        currentBefore = link.currentHostProgram().load();
    }

    // A bank chunk with no program chosen also makes slot 0 the current one.
    void putBack()
    {
        // Data and index go back under one hold of the lock, so another holder of it does not find
        // the old programs with the new index.
        const auto store = link.lockStore();
        store->hostPrograms->data = before;
        link.setCurrentHostProgram (currentBefore);
    }

private:
    MidiCntrState& link;
    ByteArray before;
    int currentBefore = -1;
};
} // namespace

FileMan::FileMan() = default;
FileMan::~FileMan() = default;

// An unknown kind leaves the patterns empty and the title as the previous call set it;
// browseForFile allows for the empty list.
void FileMan::setFileKind (int kind, juce::String)
{
    patterns.clear();
    for (const auto& entry : kindTable)
    {
        if (entry.kind != kind)
            continue;
        // A complete pattern such as "*.syx" is taken as it is, while a bare extension such as
        // ".fxb" becomes "*.fxb".
        for (const auto* extension : entry.extensions)
            patterns.add (extension[0] == '*' ? juce::String (extension) : "*" + juce::String (extension));
        title = juce::String (entry.titleStart) +
                (entry.namesSynth ? juce::String (synthName) + entry.titleEnd : juce::String());
        return;
    }
}

juce::String FileMan::openFilters() const
{
    juce::String filters;
    for (const auto& pattern : patterns)
        filters << pattern << ";";
    return filters;
}

juce::String FileMan::saveFilters() const
{
    return patterns.joinIntoString (";");
}

// Returns true only with chosenFile set to the new choice; a cancel or an unknown mode leaves the
// earlier chosenFile, though title and patterns already belong to the new kind.
bool FileMan::browseForFile (int mode, int kind, juce::String initialName)
{
    setFileKind (kind);

    if (mode == openMode)
    {
        const auto result = FileChooserHook::choose ({false, title, openFilters(), {}});
        if (result == juce::File())
            return false;
        chosenFile = result;
        return true;
    }

    if (mode != saveMode)
        return false;

    auto proposed = SettingsFolder::location().getChildFile (juce::File::createLegalFileName (initialName));
    // Runs until the user cancels or a name is accepted. With the program kind, "Pad.01" is
    // accepted as typed, its extension ".01" having three characters, while "Pad" or "Pad.1" gets
    // the first pattern's extension behind it.
    for (;;)
    {
        const auto result = FileChooserHook::choose ({true, title, saveFilters(), proposed});
        if (result == juce::File())
            return false;

        // The extension of the file's own name, not of a folder on its path.
        if (result.getFileExtension().length() >= shortestOwnExtension || patterns.isEmpty())
        {
            chosenFile = result;
            return true;
        }

        // The dialog warned about the name the user typed, not about this one.
        const juce::File withExtension (result.getFullPathName() + patterns[0].substring (1));
        if (!withExtension.exists())
        {
            chosenFile = withExtension;
            return true;
        }
        // The completed name is taken already, so it is proposed in a new dialog, whose own
        // overwrite warning then concerns the file that would really be replaced.
        proposed = withExtension;
    }
}

// An empty array stands for an empty path and for a failed read alike; callers turn it away
// through their minimum size check.
ByteArray FileMan::loadFileIntoMemory (juce::String path)
{
    if (path.isEmpty())
        return {};
    const auto content = SettingsFolder::readWholeFile (juce::File (path), maxSysExFileSize);
    if (!content)
        return {};
    return ByteArray (static_cast<const juce::uint8*> (content->getData()), (int)content->getSize());
}

bool FileMan::loadSingleProgramFile (juce::String path)
{
    using namespace ProgramPacking;
    auto data = loadFileIntoMemory (path);
    if (data.size() < minimumSysExFileSize)
        return false;

    const auto start = data.indexOf (sysexStart);
    if (start < 0)
        return false;
    // Only the first message counts: the search for the end begins at the first start byte, and
    // what lies before or after is ignored. With the start at index 2 and the end at 10, the
    // message has 10 - 2 + 1 = 9 bytes, both markers included.
    const auto* end = std::find (data.begin() + start, data.end(), sysexEnd);
    if (end == data.end())
        return false;

    // What decides is the message's length alone.
    ByteArray message (data.begin() + start, (int)(end - data.begin()) - start + 1);
    auto loaded = std::make_unique<TVI_Program>();
    if (!loaded->loadFromBlock (message))
        return false;

    // Appends, so repeated direct calls collect their messages one after another;
    // browseAndLoadProgram empties the array beforehand to hold just one.
    messageBytes.addArray (message);
    fileData = std::move (data);
    program = std::move (loaded);
    return true;
}

bool FileMan::loadSysexBankFile (juce::String path)
{
    auto data = loadFileIntoMemory (path);
    if (data.size() < minimumSysExFileSize)
        return false;

    auto collector = std::make_unique<TVI_Program>();
    // The collector takes over the file's bytes and returns how many dumps it found; a file with
    // none is refused before any member changes.
    if (collector->collectProgramDumps (std::move (data)) == 0)
        return false;

    // fileData receives the collected image, not the raw file, and must be set before the next
    // line, which leaves collector null.
    fileData = collector->image;
    program = std::move (collector);
    return true;
}

bool FileMan::browseAndLoadProgram()
{
    if (!browseForFile (openMode, programFileKind, {}))
        return false;
    // Emptied so that the new message stands alone, and put back below if the file is refused. A
    // cancelled dialog returns before this and changes nothing.
    const auto previous = std::exchange (messageBytes, {});
    if (loadSingleProgramFile (chosenFile.getFullPathName()))
        return true;
    messageBytes = previous;
    return false;
}

bool FileMan::browseAndLoadBank()
{
    return browseForFile (openMode, bankFileKind, {}) && loadSysexBankFile (chosenFile.getFullPathName());
}

//==============================================================================
FileOutcome FileMan::written (bool ok, const juce::File& file)
{
    return ok ? FileOutcome::done() : FileOutcome::failed ("Could not write " + file.getFileName());
}

// The size is tested first, so a dump of the wrong length never reaches the disk or replaces an
// existing file.
bool FileMan::writeProgramFile (const juce::File& file, const ByteArray& editBufferDump)
{
    return editBufferDump.size() == ProgramPacking::editBufferDumpSize &&
           SettingsFolder::writeFileAtomically (file, editBufferDump.begin(), (size_t)editBufferDump.size());
}

FileOutcome FileMan::saveProgramFile (const ByteArray& editBufferDump, const juce::String& programName)
{
    // Tested before the dialog as well, so the user is not asked for a name in vain and gets a
    // refusal instead of a write error.
    if (editBufferDump.size() != ProgramPacking::editBufferDumpSize)
        return FileOutcome::refused ("Not a program dump");
    if (!browseForFile (saveMode, programSaveKind, programName.trim()))
        return FileOutcome::cancelled();
    return written (writeProgramFile (chosenFile, editBufferDump), chosenFile);
}

// Packs the slots in ascending order into one run of dumps, each built with its bank and slot
// number. The caller must keep the holder from changing meanwhile; saveBankFile does so with the
// store lock.
ByteArray FileMan::buildBankFile (const Bank_Program& holder, int bank)
{
    ByteArray file;
    file.ensureStorageAllocated (slotsPerBankFile * ProgramPacking::programDumpSize);
    for (int slot = 0; slot < slotsPerBankFile; ++slot)
    {
        const auto image = holder.readSlot (slot);
        file.addArray (packProgramDump (
            ByteArray (static_cast<const juce::uint8*> (image.getData()), (int)image.getSize()), bank, slot));
    }
    return file;
}

FileOutcome FileMan::saveBankFile (MidiCntrState& link, int bank)
{
    // The bytes are built before the dialog and the lock is released before it opens, so other
    // users of the store do not wait for the user. Changes made to the bank while the dialog is
    // open are not in the file.
    ByteArray file;
    {
        const auto store = link.lockStore();
        if (!juce::isPositiveAndBelow (bank, store->bankHolders.size()))
            return FileOutcome::refused ("No such bank");
        file = buildBankFile (*store->bankHolders[bank], bank);
    }
    if (!browseForFile (saveMode, bankSaveKind, bankName (bank, true, false)))
        return FileOutcome::cancelled();
    return written (SettingsFolder::writeFileAtomically (chosenFile, file.begin(), (size_t)file.size()), chosenFile);
}

//==============================================================================
FileOutcome FileMan::saveFxPreset (VorlixAudioProcessor& processor)
{
    // The index as it stands: a cancelled save leaves even an unchosen one.
    const auto current = juce::jmax (0, processor.synthLink.currentHostProgram().load());
    // With no program chosen the index is negative and slot 0 lends its name to the proposal; the
    // stored index itself is not changed.
    if (!browseForFile (saveMode, fxPresetSaveKind, processor.getProgramName (current)))
        return FileOutcome::cancelled();
    // Taken after the dialog, so that putting back undoes only what the write did and not changes
    // made while the dialog was open.
    HostProgramsKept programs (processor.synthLink);
    const auto ok = ChunkFile::saveProgram (processor.synthLink, chosenFile);
    if (!ok)
        programs.putBack();
    return written (ok, chosenFile);
}

FileOutcome FileMan::saveFxBank (VorlixAudioProcessor& processor)
{
    if (!browseForFile (saveMode, fxBankSaveKind, fxBankProposedName))
        return FileOutcome::cancelled();
    HostProgramsKept programs (processor.synthLink);
    const auto ok = ChunkFile::saveBank (processor.synthLink, chosenFile);
    // Only a failure is undone; after a successful write the stored edit buffer stays in the host
    // programs, matching the file.
    if (!ok)
        programs.putBack();
    return written (ok, chosenFile);
}

FileOutcome FileMan::loadFxPresetFile (VorlixAudioProcessor& processor, const juce::File& file)
{
    // Checked apart from the load so that a file that has gone gets its own message, not one about
    // its format.
    if (!file.existsAsFile())
        return FileOutcome::refused ("No such file: " + file.getFileName());
    if (!ChunkFile::loadProgram (processor.synthLink, file))
        return FileOutcome::refused ("Not an FX preset: " + file.getFileName());
    // Announced only once the load has succeeded; a refused file gives no notice.
    processor.hostProgramsChanged();
    return FileOutcome::done();
}

FileOutcome FileMan::loadFxBankFile (VorlixAudioProcessor& processor, const juce::File& file)
{
    if (!file.existsAsFile())
        return FileOutcome::refused ("No such file: " + file.getFileName());
    // The bank counterpart of loadFxPresetFile, with the same order: existence, load, then notice.
    if (!ChunkFile::loadBank (processor.synthLink, file))
        return FileOutcome::refused ("Not an FX preset bank: " + file.getFileName());
    processor.hostProgramsChanged();
    return FileOutcome::done();
}

FileOutcome FileMan::loadFxPreset (VorlixAudioProcessor& processor)
{
    if (!browseForFile (openMode, fxPresetOpenKind, {}))
        return FileOutcome::cancelled();
    return loadFxPresetFile (processor, chosenFile);
}

FileOutcome FileMan::loadFxBank (VorlixAudioProcessor& processor)
{
    if (!browseForFile (openMode, fxBankOpenKind, {}))
        return FileOutcome::cancelled();
    // The file part is a separate method, so a file already known can be loaded without a dialog
    // and with the same checks.
    return loadFxBankFile (processor, chosenFile);
}
