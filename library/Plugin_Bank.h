#pragma once

#include "library/LibBut.h"
#include "library/Plugin_File.h"
#include "library/TextInputCont.h"
#include "library/TextSetCurCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The PRESET BANK tab: the 128 host programs in a Plugin_File list (a row
// selection makes that program current), their names and categories
// (RENAME), the edit buffer stored into one of them (SET CURRENT), loads
// from FX preset and preset bank files, program bank files and the
// synthesizer's banks (LOAD) and the FX files written (SAVE). Refusals,
// failures and left-out dumps are told in a notice (a lone "OK", message
// id 0). The host programs and the edit buffer are read and written under
// the link's store lock only, copied out. Message thread.
class Plugin_Bank : public juce::Component,
                    public LibButListener,
                    public textmsgListener,
                    public PlugFileListener,
                    public juce::ChangeBroadcaster,
                    public textSetCurListener
{
public:
    static constexpr int loadId = 1211;
    static constexpr int saveId = 1209;
    static constexpr int renameId = 1203;
    static constexpr int setCurrentId = 1316;
    static constexpr int doneId = 1201;
    static constexpr int closeCode = 1113;
    static constexpr int renameQuestion = 1203;
    static constexpr int noticeQuestion = 0;

    // LOAD and SAVE menu items.
    static constexpr int loadPresetItem = 11;
    static constexpr int loadPresetBankItem = 10;
    static constexpr int loadProgramBankItem = 14;
    static constexpr int firstBankItem = 100;
    static constexpr int savePresetItem = 21;
    static constexpr int savePresetBankItem = 20;

    static constexpr juce::uint32 panelColour = 0xff373535;
    static constexpr int visibleListRows = 15;

    explicit Plugin_Bank (VorlixAudioProcessor* processor);
    ~Plugin_Bank() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void libButClicked (LibBut* button, int buttonId) override;
    void libButEntered (LibBut* button, int buttonId) override;
    void libButExited (LibBut* button, int buttonId) override;
    void plugFileEvent (int code, int arg) override;
    void plugFileDoubleClicked (int, int) override;
    void textMsgOk (int messageId, int arg) override;
    void textMsgNo (int messageId, int arg) override;
    void textMsgCancel (int messageId, int arg) override;
    void setCurrentConfirmed (int slot) override;
    void setCurrentCancelled() override;

    void refresh();
    void requestClose();
    void showLoadMenu();
    void showSaveMenu();
    void saveFxPreset();
    void saveFxBank();
    void loadFxPreset();
    void loadFxBank();
    void loadFromBank (int bank);
    void loadBankFile();
    void renameSelected();
    void askRename (const juce::String& title, const juce::String& name, int category,
                    const juce::String& cancelCaption, const juce::String& okCaption, int index);
    void applyRename (int index);
    void showSetCurrent();
    // A notice: the text and a lone "OK".
    void showNotice (const juce::String& text);

    // The last button; the window closes on its click.
    LibBut* doneButton() const { return buttons.getLast(); }
    Plugin_File& list() noexcept { return *fileList; }
    TextSetCurCont* setCurrentPopup() const noexcept { return setCurrent.get(); }
    TextInputCont* popup() const noexcept { return questionPopup.get(); }

    int messageCode = 0;
    juce::Label hintLabel;
    juce::OwnedArray<LibBut> buttons; // LOAD, SAVE, RENAME, SET CURRENT, DONE

private:
    void openQuestion (bool withTextField);
    void hideQuestion();
    void hideSetCurrent();
    // A load or save that did not go through, told; a cancel is not.
    void tell (const FileOutcome& outcome);
    // A file load that replaced the edit buffer: the sound goes to the
    // synthesizer as a browsed program does, or the refused send is said.
    static void sendLoadedSound (VorlixAudioProcessor& processor, const FileOutcome& outcome);

    VorlixAudioProcessor* processor;
    std::unique_ptr<TextSetCurCont> setCurrent;
    std::unique_ptr<Plugin_File> fileList;
    std::unique_ptr<TextInputCont> questionPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin_Bank)
};
