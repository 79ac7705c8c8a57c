#pragma once

#include "core/MIDI_PORTS_Control.h"
#include "core/SharedFile.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// The ports the user chose, remembered by name in "Vire5plports.dat"
// together with the SysEx chunk option, opened at start-up and changed from
// the MIDI settings. The synth link wraps these operations (it owns the port
// layer and is the input's callback). Message thread only. The file is
// shared with other instances (SharedFile).
class PortSelection
{
public:
    static constexpr const char* fileName = "Vire5plports.dat";
    static constexpr const char* noPort = "NONE";

    // The separators that end the four texts of the file.
    static constexpr juce::uint8 inputEnd = 0x0f;
    static constexpr juce::uint8 outputEnd = 0x10;
    static constexpr juce::uint8 spareEnd = 0x11;
    static constexpr juce::uint8 optionEnd = 0x12;

    PortSelection (MIDI_PORTS_Control& ports, juce::MidiInputCallback* inputCallback);

    // Start-up on a fresh port layer: reads (or first writes) the port file
    // and opens the input and output it names, when present. False when a
    // write of the file failed.
    bool setupMidiPorts();

    // 0: load (writing the file first when it is missing), 1: save. Each
    // returns false when a write it made failed (the names stay in memory).
    bool syncPortSelectionFile (int mode);
    bool loadPortSelection();
    // Under the shared rule (SharedFile): only the fields this instance
    // changed since it last read or wrote the file (a port name, the spare
    // text, the SysEx option) replace the file's; an instance that only
    // looked writes nothing. A file missing or damaged gets all four.
    // Where another instance changed the same field after this one, its
    // text stays. With writeAsked set, the fields are only marked for
    // writeMarked (a thread of files' own) and writeAsked is called.
    bool savePortSelection();

    // The fields as they are now, for the next writeMarked; each field that
    // changed since the last mark is stamped as changed now.
    void markForWrite();
    // Writes what was marked last (any thread, one at a time).
    SharedFile::Result writeMarked (SharedFile::Wait wait);
    // What was marked and not yet written, kept for the next write of any
    // instance (SharedFile::keepUnsaved); true when nothing was to keep.
    bool keepUnsaved();
    static SharedFile::Folded foldUnsaved (const SharedFile::Content& onDisk, const juce::MemoryBlock& change);
    std::function<void()> writeAsked;
    // Whether something marked is still to be written.
    bool hasMarked();
    SharedFile& sharedFile() noexcept { return *file; }

    // 1-based position of the name among the available devices, 0 when not
    // found; a name of at most 2 characters is never found.
    int findMidiInputNumber (const juce::String& name);
    int findMidiOutputNumber (const juce::String& name);

    // A choice from the MIDI settings: 0 "NONE", k the k-th device now listed.
    void selectMidiInput (int menuNumber);
    void selectMidiOutput (int menuNumber);

    // [0] input name, [1] output name, [2] spare text, [3] SysEx option.
    juce::StringArray portNames;

    // A load found a file shorter than three bytes or without its four
    // separators in order: it was kept aside (keptAside names the copy;
    // invalid when none could be made) before anything is written over it.
    bool refusedFile = false;
    juce::File keptAside;

private:
    int findNumber (const juce::String& name, bool isInput);
    // The four texts as they are saved: the names and the SysEx option.
    juce::StringArray fieldsToSave();

    std::unique_ptr<SharedFile> file;
    // Under writeLock: the fields as last read or written (empty: none
    // yet), as last marked, marked and not yet written (empty: none), and
    // when each field last changed.
    std::mutex writeLock;
    juce::StringArray fieldsAsSaved, lastMarked, toWrite;
    std::array<juce::int64, 4> fieldMadeAt{};
    MIDI_PORTS_Control& midiPorts;
    juce::MidiInputCallback* const callback;

    JUCE_DECLARE_NON_COPYABLE (PortSelection)
};

// "Vire5plports.dat" in the settings folder.
juce::File portSelectionFilePath();
