#pragma once

#include "controls/SimpleLabel.h"
#include "library/CatContainer.h"
#include "library/DefaultLibrary.h"
#include "library/LibBut.h"
#include "library/StsFile.h"
#include "library/TextInputCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The LIBRARY tab: the program library (the StsFile list it owns), the
// category chooser, and the buttons that load, save, clear, rename, delete
// and add programs. It asks its questions in a TextInputCont over its whole
// area. Selecting a row makes that record the current program (through the
// processor's program-chunk restore). The default library file is read when
// the tab is first opened and written as the library changes (at most once a
// second) and when the panel goes, so a host that dies keeps the changes;
// another instance's records found in the file then join the library.
//
// Nothing is lost on the way: a YES to a save-the-library question replaces
// or clears the library only once the save was confirmed and written; DELETE
// and RENAME act on the record their question named; failures and refusals
// are told in a notice (a lone "OK", message id 0). The edit buffer and the
// host programs are read under the link's store lock, copied out. Message
// thread.
class LibClass : public juce::Component,
                 private juce::Timer,
                 public LibButListener,
                 public textmsgListener,
                 public StsFileListener,
                 public CatListener
{
public:
    // Button ids.
    static constexpr int loadId = 1319;
    static constexpr int saveId = 1209;
    static constexpr int clearId = 1205;
    static constexpr int renameId = 1203;
    static constexpr int deleteId = 1204;
    static constexpr int addId = 1207;
    static constexpr int doneId = 1201;

    // Questions: message id and argument.
    static constexpr int appendQuestion = 256, appendArg = 5, saveBeforeReplaceArg = 6;
    static constexpr int clearQuestion = 768, clearArg = 6;
    static constexpr int deleteQuestion = 1024;
    static constexpr int renameQuestion = 1280;
    static constexpr int addQuestion = 1536;
    static constexpr int noticeQuestion = 0;

    // LOAD menu items.
    static constexpr int firstBankItem = 100;
    static constexpr int libraryFileItem = 200;
    static constexpr int bankFileItem = 300;
    static constexpr int presetBankItem = 777;

    static constexpr juce::uint32 panelColour = 0xff373535;
    static constexpr int visibleListRows = 15;

    // At most one write of the default library a second: a run of changes
    // is written once, its last state always.
    static constexpr int saveIntervalMs = 1000;

    explicit LibClass (VorlixAudioProcessor* processor);
    // Writes the default library (see DefaultLibraryFile), then the children
    // go; a failure is kept for the next opening of the editor.
    ~LibClass() override;

    // Writes the default library now when it changed (after a write in
    // progress); a failure is told in the notice. After each change the
    // same happens on its own, coalesced, the file replaced off the
    // message thread.
    DefaultLibraryFile::Saved saveDefaultLibrary();
    bool defaultLibrarySavePending() const { return isTimerRunning(); }

    // Once, right after construction: the default library file as the library.
    void loadDefaultLibrary();
    // The records another instance wrote to the default library since this
    // one last read or wrote it join the library (done each time the panel
    // comes into view again).
    void takeOtherInstancesRecords();

    // The last button; the window closes on its click.
    LibBut* doneButton() const { return buttons.getLast(); }
    StsFile& list() noexcept { return *libraryList; }
    TextInputCont* popup() const noexcept { return questionPopup.get(); }
    DefaultLibraryFile& defaultLibraryFile() noexcept { return defaultLibrary; }

    void libButClicked (LibBut* button, int buttonId) override;
    void libButEntered (LibBut* button, int buttonId) override;
    void libButExited (LibBut* button, int buttonId) override;
    void textMsgOk (int messageId, int arg) override;
    void textMsgNo (int messageId, int arg) override;
    void textMsgCancel (int messageId, int arg) override;
    void stsFileEvent (int code, int arg) override;
    void stsFileDoubleClicked (int, int) override;
    void categorySelected (int index) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    // A notice: the text and a lone "OK".
    void showNotice (const juce::String& text);

    juce::OwnedArray<LibBut> buttons;
    juce::Label hintLabel;
    std::unique_ptr<SimpleLabel> categoryCaption;
    std::unique_ptr<CatContainer> categoryChooser;

private:
    void refresh();
    void timerCallback() override;
    // After any change to the records: the default library is written
    // within saveIntervalMs of the last write.
    void scheduleDefaultLibrarySave();
    void tellDefaultLibrarySave (DefaultLibraryFile::Saved result);
    // After a write that found another instance's records in the file: the
    // library shows them, its own changes since kept.
    void takeMergedLibrary (const juce::MemoryBlock& submitted, const juce::MemoryBlock& merged);
    void askQuestion (const juce::String& question, const juce::String& cancelCaption, const juce::String& okCaption,
                      const juce::String& noCaption, int messageId, int arg);
    void askText (const juce::String& title, const juce::String& text, int category, const juce::String& cancelCaption,
                  const juce::String& okCaption, int messageId);
    void openPopup (bool withTextField);
    void hidePopup();
    void showLoadMenu();
    bool browseAndLoadLibrary();
    void importPresetBank();
    // What was staged joins an empty library at once; else the append question.
    void offerStaged();
    void applySelected();
    void addCurrentProgram();
    void storeCurrentProgram (const juce::String& name, int category);
    void renameSelected();
    void applyRename();
    void deleteSelected();
    // The YES to a save question: save, then replace (or clear) only when
    // the file was written.
    void saveThenReplace (bool clear);
    bool recordSelected() const;
    // Remembers the selected record for the question about it.
    void notePendingRecord();
    // The remembered record's index now, or -1 once it is gone.
    int pendingRecordIndex() const;

    VorlixAudioProcessor* processor;
    std::unique_ptr<StsFile> libraryList;
    std::unique_ptr<TextInputCont> questionPopup;
    DefaultLibraryFile defaultLibrary;
    DefaultLibraryWriter defaultLibraryWriter{defaultLibrary};
    bool defaultLibraryLoaded = false;

    // Tells the panel when it comes into view (its window shown again, its
    // tab chosen): the default library is read again then.
    struct ShowWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowWatcher (LibClass& l) : juce::ComponentMovementWatcher (&l), panel (l) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;
        LibClass& panel;
    };
    ShowWatcher showWatcher{*this};
    juce::uint32 lastDefaultLibrarySave = 0;
    juce::int64 lastLibraryChange = 0; // the stamp of the last change (DefaultLibraryFile::stampNow)
    int pendingRecord = -1;
    juce::MemoryBlock pendingRecordBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibClass)
};
