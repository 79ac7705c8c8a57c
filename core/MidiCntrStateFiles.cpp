// The synth link's files: the settings, bank-data and port files read at
// start and written by the writer thread (or, bounded, at close), each
// change timed so that the later of two instances' changes of one unit
// stays, and what could not be written said, here or at the next opening.
#include "core/BankDataFile.h"
#include "core/ClosingNotices.h"
#include "core/MidiCntrState.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "core/SharedFile.h"

namespace
{
juce::String keptAsText (const juce::File& copy)
{
    return copy == juce::File() ? juce::String ("could not be kept") : "kept as " + copy.getFileName();
}
} // namespace

void MidiCntrState::noticesAtOpening()
{
    // What an instance could not save as it closed, in any process, comes
    // first; a text said already and still to be taken out of the file
    // is not said twice.
    eventQueue.addNoticesFromLastClose (ClosingNotices::waiting (ClosingNotices::Reader::statusLine));
}

juce::String MidiCntrState::notAFileNotice (const juce::String& fileName)
{
    return fileName +
           " is not a file (a folder or another entry is in its place): nothing is saved there until it is moved away";
}

juce::String MidiCntrState::lockHeldNotice (const juce::String& fileName)
{
    return fileName + " not saved yet: another instance holds it (a host not responding?); tried again";
}

bool MidiCntrState::syncSettingsFile (int mode)
{
    if (mode == 1)
        return saveSettings (Saving::repair, SharedFile::waitFor (SharedFile::lockWaitMs));
    if (mode != 0)
        return true;

    const std::lock_guard<std::mutex> saving (settingsSaving);
    const auto content = settingsFile->readWithUnsaved();
    tellNotAFile (*settingsFile, content);
    const bool sound = content.bytes && !content.longer && content.bytes->getSize() >= (size_t)SettingsBlock::size;
    {
        const auto held = lockStore();
        auto& settings = held->settings;
        if (sound)
            settings.takeLoadedData (*content.bytes);
        else
            settings.setDefaultSettings();
        // What a close kept for a damaged file goes into the defaults that
        // replace it, and with them into the file.
        if (!sound && content.bytes)
            if (const auto kept = withKeptChanges (*settingsFile, settings.getBlock()))
                settings.takeLoadedData (*kept);
        // As read, corrections included: no change of this instance's.
        held->settingsAsSaved = settings.getBlock();
    }
    if (!sound && content.bytes)
        addNotice ("Settings file damaged: " + keptAsText (settingsFile->keepAside (content)));
    // The first start's defaults (or a sound file for a damaged one) are
    // written by the writer: the host's thread waits for no lock.
    settingsNeedRepair = !sound;
    if (!content.present || (!sound && content.bytes))
    {
        settingsRepairAsked = true;
        fileWriter.changed (settingsWrite);
    }
    return true;
}

std::optional<juce::MemoryBlock> MidiCntrState::withKeptChanges (const SharedFile& file,
                                                                 const juce::MemoryBlock& loaded)
{
    // Over what a start loads in place of a damaged file, every kept change
    // is the later one.
    SharedFile::Content replacing;
    replacing.present = true;
    replacing.bytes = loaded;
    auto folded = file.withUnsaved (std::move (replacing));
    if (!folded.bytes || *folded.bytes == loaded)
        return std::nullopt;
    return std::move (folded.bytes);
}

void MidiCntrState::tellRefusedChange (const juce::String& text)
{
    // At close: said at the next opening, as a failed write is.
    if (fileWriter.hurry().load())
        closingNotices.addIfNotAlreadyThere (text);
    else
        addNotice (text);
}

void MidiCntrState::tellNotAFile (const SharedFile& file, const SharedFile::Content& read)
{
    if (read.notAFile)
        addNotice (notAFileNotice (file.path.getFileName()));
}

void MidiCntrState::acceptSettingsBytes (ProgramStore& held, int offset, int count)
{
    const auto& block = held.settings.getBlock();
    auto& asSaved = held.settingsAsSaved;
    if (offset >= 0 && count > 0 && (size_t)(offset + count) <= juce::jmin (block.getSize(), asSaved.getSize()))
        asSaved.copyFrom (static_cast<const char*> (block.getData()) + offset, offset, (size_t)count);
}

void MidiCntrState::tellWrite (SharedFile::Result result, Saving how, const juce::String& fileName,
                               const char* notSaved, const char* damagedNotKept, std::atomic<bool>& failing, int write)
{
    // A write of the writer's cut short by the close: the close writes.
    if (result == SharedFile::Result::busy && how != Saving::atClose && fileWriter.hurry().load())
        return;
    const bool failed = SharedFile::failure (result);
    const bool wasFailing = failing.exchange (failed);
    if (!failed)
    {
        fileWriter.succeeded (write);
        return;
    }
    const auto text = result == SharedFile::Result::damagedNotKept ? juce::String (damagedNotKept)
                      : result == SharedFile::Result::busy         ? lockHeldNotice (fileName)
                                                                   : juce::String (notSaved);
    if (how == Saving::atClose)
    {
        closingNotices.addIfNotAlreadyThere (text);
        return;
    }
    // The writer tries again, later and later while it keeps failing, and
    // says it once for a run of failures; a save asked for says each.
    fileWriter.failed (write);
    if (how == Saving::change && wasFailing)
        return;
    addNotice (text);
}

namespace
{
// The time of a unit's latest change, now for a change not told as made.
juce::int64 latestOf (const SharedFile::Unit& unit, const std::vector<juce::int64>& madeAt, juce::int64 now)
{
    juce::int64 latest = 0;
    for (const auto& r : unit)
        for (int i = juce::jmax (0, r.getStart()); i < r.getEnd() && i < (int)madeAt.size(); ++i)
            latest = juce::jmax (latest, madeAt[(size_t)i]);
    return latest > 0 ? latest : now;
}

juce::int64 latestEdit (const std::vector<SharedFile::Edit>& edits)
{
    juce::int64 latest = 0;
    for (const auto& e : edits)
        latest = juce::jmax (latest, e.madeAt);
    return latest;
}

// A file of at least the size given is there, and regular: nothing to
// repair at a close that has nothing new to write.
bool soundAtLeast (const juce::File& file, juce::int64 size)
{
    const auto target = SettingsFolder::throughLinks (file);
    return target.existsAsFile() && target.getSize() >= size;
}
} // namespace

bool MidiCntrState::saveSettings (Saving how, SharedFile::Wait wait)
{
    const std::lock_guard<std::mutex> saving (settingsSaving);
    const auto now = settingsFile->stampNow();
    juce::MemoryBlock mine;
    std::vector<SharedFile::Edit> edits;
    {
        // The edits are found under the lock (memory alone, a few hundred
        // bytes): no copy of the times of change is made for them.
        const auto held = lockStore();
        mine = held->settings.getBlock();
        edits = SharedFile::editsBetween (held->settingsAsSaved, mine, settingsUnits,
                                          [&] (const SharedFile::Unit& unit)
                                          { return latestOf (unit, held->settingsMadeAt, now); });
    }
    if (how == Saving::atClose && edits.empty() && !settingsNeedRepair &&
        soundAtLeast (settingsFile->path, SettingsBlock::size))
        return true;
    const bool repairing = how != Saving::change;
    const auto result = settingsFile->update (
        [&] (const SharedFile::Content& onDisk)
        {
            SharedFile::Plan plan;
            if (onDisk.bytes && !onDisk.longer && onDisk.bytes->getSize() >= (size_t)SettingsBlock::size)
            {
                // The fields this instance changed over the file as it is now;
                // where another instance changed one later, its value stays.
                auto merged = SharedFile::applyEdits (*onDisk.bytes, onDisk.changedAt, edits);
                if (merged != *onDisk.bytes)
                    plan.bytes = std::move (merged);
            }
            else if (repairing || !edits.empty())
            {
                plan.bytes = mine;
                plan.overDamaged = onDisk.present;
            }
            return plan;
        },
        wait);
    if (result == SharedFile::Result::busy && how == Saving::atClose && !edits.empty() &&
        settingsFile->keepUnsaved (SharedFile::editsToBytes (edits), latestEdit (edits)))
        return true;
    tellWrite (result, how, settingsFileName, settingsNotSavedNotice, settingsDamagedNotKeptNotice, settingsFailing,
               settingsWrite);
    if (SharedFile::failure (result))
    {
        if (how == Saving::repair)
            settingsRepairAsked = true;
        return false;
    }
    settingsNeedRepair = false;
    lockStore()->settingsAsSaved = mine;
    return true;
}

juce::MemoryBlock MidiCntrState::loadBankDataFile()
{
    return BankDataFile::loadBankDataFile();
}

bool MidiCntrState::loadAllBanks (const juce::MemoryBlock& image)
{
    return BankDataFile::loadAllBanks (lockStore()->bankHolders, image);
}

void MidiCntrState::loadBanksAtStart()
{
    const auto content = bankFile->readWithUnsaved();
    tellNotAFile (*bankFile, content);
    banksNeedRepair = !content.bytes || content.longer || !BankDataFile::isLoadable (*content.bytes);
    const auto image = content.bytes ? *content.bytes : juce::MemoryBlock();
    const std::lock_guard<std::mutex> saving (banksSaving);
    const auto held = lockStore();
    auto& bankHolders = held->bankHolders;
    if (content.bytes && (content.longer || !BankDataFile::isLoadable (image)))
    {
        // Cut short, too long or damaged: what it holds whole is the
        // user's, and the file itself goes aside before it is written again.
        const auto kept = bankFile->keepAside (content);
        const auto loaded = BankDataFile::loadWholeBanks (bankHolders, image);
        addNotice ("Bank data file damaged: " + juce::String (loaded) + " of " + juce::String (numBanks) +
                   " banks loaded, " + keptAsText (kept));
        // What a close kept for the file goes into the banks loaded in its
        // place, and with them into the file.
        if (const auto withKept = withKeptChanges (*bankFile, BankDataFile::buildBankDataImage (bankHolders)))
            BankDataFile::loadAllBanks (bankHolders, *withKept);
    }
    else if (content.unreadable)
    {
        // The banks shown are not the user's: say so; the file is never
        // written over while it cannot be read.
        BankDataFile::loadAllBanks (bankHolders, image);
        addNotice (banksUnreadableNotice);
    }
    else
    {
        BankDataFile::loadAllBanks (bankHolders, image);
    }
    bankImageAsLoaded = BankDataFile::buildBankDataImage (bankHolders);
}

bool MidiCntrState::saveBankDataFile()
{
    return saveBanks (Saving::repair, SharedFile::waitFor (SharedFile::lockWaitMs));
}

bool MidiCntrState::saveBanks (Saving how, SharedFile::Wait wait)
{
    const std::lock_guard<std::mutex> saving (banksSaving);
    juce::MemoryBlock mine;
    std::vector<juce::int64> madeAt;
    {
        // The image is built here, on the writer's thread: the message
        // thread's part of a change is the change alone.
        const auto held = lockStore();
        if (held->bankHolders.size() < numBanks)
            return false;
        mine = BankDataFile::buildBankDataImage (held->bankHolders);
        madeAt = held->bankMadeAt;
    }
    const auto edits = BankDataFile::changedPrograms (mine, bankImageAsLoaded, madeAt, bankFile->stampNow());
    if (how == Saving::atClose && edits.empty() && !banksNeedRepair &&
        soundAtLeast (bankFile->path, BankDataFile::size))
        return true;
    const auto result = BankDataFile::saveChangedPrograms (*bankFile, mine, edits,
                                                           how != Saving::change || banksNeedRepair.load(), wait);
    if (result == SharedFile::Result::busy && how == Saving::atClose && !edits.empty() &&
        bankFile->keepUnsaved (SharedFile::editsToBytes (edits), latestEdit (edits)))
        return true;
    tellWrite (result, how, bankDataFileName, banksNotSavedNotice, banksDamagedNotKeptNotice, banksFailing, banksWrite);
    if (SharedFile::failure (result))
        return false;
    banksNeedRepair = false;
    bankImageAsLoaded = std::move (mine);
    return true;
}

void MidiCntrState::savePorts (Saving how, SharedFile::Wait wait)
{
    const std::lock_guard<std::mutex> saving (portsSaving);
    if (portSelection == nullptr || (how == Saving::atClose && !portSelection->hasMarked()))
        return;
    const auto result = portSelection->writeMarked (wait);
    if (result == SharedFile::Result::busy && how == Saving::atClose && portSelection->keepUnsaved())
        return;
    tellWrite (result, how, PortSelection::fileName, portNotSavedNotice, portDamagedNotKeptNotice, portsFailing,
               portsWrite);
}

void MidiCntrState::setupMidiPorts()
{
    midiPorts = std::make_unique<MIDI_PORTS_Control> (kind, std::move (pendingBackend), portClock);
    midiPorts->addListener (this);
    portSelection = std::make_unique<PortSelection> (*midiPorts, this);
    // Its writes go through the writer: a start waits for no lock.
    portSelection->writeAsked = [this] { fileWriter.changed (portsWrite); };
    portSelection->sharedFile().unsavedRefused = [this] (const juce::String& text) { tellRefusedChange (text); };
    if (portSelection->sharedFile().read().notAFile)
        addNotice (notAFileNotice (PortSelection::fileName));
    portSelection->setupMidiPorts();
    if (portSelection->refusedFile)
        addNotice ("Port file damaged: " + keptAsText (portSelection->keptAside));
    if (portSelection->sharedFile().needsTidying())
        fileWriter.changed (portsWrite);

    const auto held = lockStore();
    shared.midiClockOn = held->settings.isOptionOn (SettingsBlock::midiClockOn);
    shared.programChangeWithAutomation = held->settings.isOptionOn (SettingsBlock::programChangeWithAutomation);
    if (kind == PluginKind::instrument)
    {
        shared.thruMidiInToHost = held->settings.isOptionOn (SettingsBlock::thruMidiInToHost);
        // On after every start; byte 4 keeps the last choice of the MIDI settings.
        shared.thruHostToMidiOut = true;
    }
    timingOffsets.loadTimingOffsets();
}

bool MidiCntrState::syncPortSelectionFile (int mode)
{
    // One write of the port file at a time: the writer's thread may be
    // writing it as this one is asked for.
    const std::lock_guard<std::mutex> saving (portsSaving);
    if (mode != 1)
        return portSelection->syncPortSelectionFile (mode);
    // A save asked for: written now, the wait for the lock bounded.
    portSelection->markForWrite();
    const auto result = portSelection->writeMarked (SharedFile::waitFor (SharedFile::lockWaitMs));
    tellWrite (result, Saving::repair, PortSelection::fileName, portNotSavedNotice, portDamagedNotKeptNotice,
               portsFailing, portsWrite);
    return !SharedFile::failure (result);
}

void MidiCntrState::askSettingsWrite()
{
    settingsRepairAsked = true;
    fileWriter.changed (settingsWrite);
}

void MidiCntrState::askPortFileWrite()
{
    portSelection->markForWrite();
    fileWriter.changed (portsWrite);
}
