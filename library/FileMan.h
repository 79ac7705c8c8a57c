#pragma once

#include "core/Bank_Program.h"
#include "core/ByteArray.h"
#include "core/TVI_Program.h"
#include "library/FileOutcome.h"

#include <memory>

class MidiCntrState;
class VorlixAudioProcessor;

// The librarian's files: the file kinds with their dialogs, the whole-file
// reader, the SysEx program and bank files (read and written) and the FX
// preset and preset bank files. MainComp keeps one; the library panels make
// one per operation. Message thread.
//
// Every dialog goes through FileChooserHook. A load that returns false or a
// refusal changes nothing here or anywhere else; what the caller reads after
// a true result is named with each loader. Writers replace a file only with
// a complete new one (SettingsFolder::writeFileAtomically) and report a
// failure. Program holders are read only under the link's store lock, and
// never while a dialog is open.
class FileMan
{
public:
    static constexpr int openMode = 98;
    static constexpr int saveMode = 99;

    // File kinds: a dialog title and wildcard patterns each.
    static constexpr int programFileKind = 1;
    static constexpr int bankFileKind = 3;
    static constexpr int libraryOrBankFileKind = 4;
    static constexpr int fxBankOpenKind = 10;
    static constexpr int fxPresetOpenKind = 11;
    static constexpr int programSaveKind = 101;
    static constexpr int bankSaveKind = 103;
    static constexpr int librarySaveKind = 104;
    static constexpr int fxBankSaveKind = 110;
    static constexpr int fxPresetSaveKind = 111;

    static constexpr const char* programExtension = ".vire5_prog";
    static constexpr const char* bankExtension = ".vire5_bank";
    static constexpr const char* libraryExtension = ".vire5_lib";

    // A file shorter than this holds no message worth reading.
    static constexpr int minimumSysExFileSize = 10;
    // Program and bank files are a few dumps (99 at most in a bank file); a
    // larger file is refused unread.
    static constexpr juce::int64 maxSysExFileSize = 16 << 20;
    // A bank file as written: 16 program dumps.
    static constexpr int slotsPerBankFile = 16;
    // The name the FX preset bank save proposes.
    static constexpr const char* fxBankProposedName = "Vire5 Preset Bank";

    FileMan();
    ~FileMan();

    // title and patterns of a kind; any other kind empties patterns and
    // keeps title.
    void setFileKind (int kind, juce::String unused = {});

    // Shows the dialog of a kind in open (98) or save (99) mode; true when
    // the user confirmed a file, which is then chosenFile. A save proposes
    // initialName (made a legal file name) in the settings folder; a chosen
    // name whose extension has fewer than 3 characters gets the kind's first
    // extension, and when the name that makes already exists the dialog is
    // shown again proposing it, so that replacing it is confirmed there.
    bool browseForFile (int mode, int kind, juce::String initialName);

    // The whole file at path; empty for a missing file, a folder, anything
    // but a regular file, or a file larger than maxSysExFileSize (unread).
    static ByteArray loadFileIntoMemory (juce::String path);

    // A program file: the first message from an F0 to the next F7 must be
    // 4693 bytes (edit-buffer dump), 4695 (program dump) or 4096 (a raw
    // image). On true: program holds the image, fileData the file, the
    // message is appended to messageBytes.
    bool loadSingleProgramFile (juce::String path);
    // A bank file: every F0 with an F7 4694 bytes later is a program dump.
    // On true (at least one dump): program->image holds the dumps back to
    // back, program->dumpCount their number, fileData the same dumps.
    bool loadSysexBankFile (juce::String path);
    // The open dialog of kind 1 or 3, then the loader on the chosen file.
    bool browseAndLoadProgram();
    bool browseAndLoadBank();

    // Writers. A program file is the 4693-byte edit-buffer dump given, byte
    // for byte; the dialog (kind 101) proposes the program's name. A bank
    // file is the bank's 16 slots as program dumps carrying (bank, slot),
    // 75,120 bytes, copied before the dialog (kind 103) opens; it proposes
    // the bank's long name.
    FileOutcome saveProgramFile (const ByteArray& editBufferDump, const juce::String& programName);
    FileOutcome saveBankFile (MidiCntrState& link, int bank);
    static bool writeProgramFile (const juce::File& file, const ByteArray& editBufferDump);
    // The bank file of a holder; the caller holds the lock that guards it.
    static ByteArray buildBankFile (const Bank_Program& holder, int bank);

    // The FX preset (".fxp", the program chunk) and preset bank (".fxb", the
    // bank chunk) files through their dialogs. A preset save first stores
    // the edit buffer into the current host program (as the chunk always
    // does), after the dialog was confirmed; loading a preset replaces the
    // current host program and the edit buffer, loading a bank the 128 host
    // programs only. A file without its header text, too short to restore
    // or far too large is refused.
    FileOutcome saveFxPreset (VorlixAudioProcessor& processor);
    FileOutcome saveFxBank (VorlixAudioProcessor& processor);
    FileOutcome loadFxPreset (VorlixAudioProcessor& processor);
    FileOutcome loadFxBank (VorlixAudioProcessor& processor);
    static FileOutcome loadFxPresetFile (VorlixAudioProcessor& processor, const juce::File& file);
    static FileOutcome loadFxBankFile (VorlixAudioProcessor& processor, const juce::File& file);

    // The filter texts of the two dialog modes for the current patterns.
    juce::String openFilters() const;
    juce::String saveFilters() const;

    ByteArray messageBytes;
    ByteArray fileData;
    juce::File chosenFile;
    juce::String title;
    juce::StringArray patterns;
    std::unique_ptr<TVI_Program> program;

private:
    static FileOutcome written (bool ok, const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMan)
};
