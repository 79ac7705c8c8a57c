#pragma once

#include "controls/GridListener.h"
#include "controls/KeyPlayListener.h"
#include "controls/SkinLookAndFeel.h"
#include "controls/StsResor.h"
#include "controls/stsbutListener.h"
#include "controls/winToolListener.h"
#include "core/Timer_Class.h"
#include "core/stateListener.h"
#include "editor/StandIns.h"
#include "library/FileMan.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class AboutPanel;
class EditorPanel;
class KeyBrd;
class Lib_Manager_Win;
class MidiCntrState;
class ProgBar;
class TVI_Program;
class VorlixAudioProcessor;

// The editor window's one content component and the hub of the editor: it
// owns the editor page, the keyboard strip, the banks panel, the overlays
// and the two tool windows; it turns the synth link's events into display
// updates and decides its own height (the page's plus the strip's), which
// it announces with a change message for the window to follow.
//
// Link events: the link calls linkEventQueued on whatever thread posted;
// that only triggers the asynchronous drain, which takes the whole queue on
// the message thread and handles it in order of arrival.
//
// Sizes: the stored window size (a damaged one held within the window's
// limits), the page height that gives the page zoom, and the keyboard strip
// under the page. From the first editor on, every resize writes the sizes
// into the settings block.
//
// Closed overlays are taken out at once and deleted on the next turn of the
// message loop, since a close may run inside the overlay's own callback.
class MainComp : public juce::AudioProcessorEditor,
                 public juce::ChangeListener,
                 public juce::ChangeBroadcaster,
                 public stateListener,
                 public KeyPlayListener,
                 public winToolListener,
                 public juce::Timer,
                 public StandIn::MIDI_SetupListener,
                 public stsbutListener,
                 public Timer_Listener,
                 public GridListener,
                 public juce::AsyncUpdater
{
public:
    // The page: its top bar and scroll strip keep their size, the groups
    // between them (502 canvas units high) follow the zoom.
    static constexpr int pageFixedHeight = 38;
    static constexpr int pageScaledHeight = 502;
    static constexpr int smallestScaledHeight = 220;
    static constexpr int largestScaledHeight = 540;
    // The keyboard strip collapsed to its status line, and at full size.
    static constexpr int collapsedStripHeight = 20;
    static constexpr int fullStripHeight = 172;
    static constexpr int topBarHeight = 24;
    // A stored side below this counts as never stored.
    static constexpr int smallestStoredSide = 100;

    // Routing ids of the keyboard strip's key player.
    static constexpr int pageRoutingId = 0;
    static constexpr int aboutRoutingId = 108;

    static constexpr const char* versionText = "1.4.2";
    static constexpr int tooltipDelayMs = 700;

    // The codes of the link events the editor reacts to, by their class
    // (the code's top twelve bits).
    static constexpr juce::uint32 parameterClass = 0x100;
    static constexpr juce::uint32 firstEditorClass = 0x400;

    // The processor is not owned and outlives the component.
    explicit MainComp (VorlixAudioProcessor& processor);
    ~MainComp() override;

    // Start-up, once, from the constructor: registers for link events,
    // builds the panels, takes the stored sizes and asks the synthesizer
    // for its global parameters.
    void initialise();
    void createEditorPanel();

    // Places the page and the strip (or the write dialog or banks panel and
    // the strip under it), fits an open About panel and MIDI settings.
    void layoutChildren();
    void resized() override;

    // A page height (code 320, 321 or 322 as from the page's corner control,
    // 321 and 322 also rezoom the page): the page zoom it gives, this
    // component's height from it, the strip under the page, the corner's
    // read-out; then the change message.
    void setPageHeight (int code, int height);
    // Takes that size and sends the change message.
    void requestEditorSize (int width, int height);
    // Teardown, the first step of the destructor.
    void releaseChildren();

    // The size the editor opens at: the stored one, held within the
    // window's limits, or the display's default where either stored side
    // is below 100.
    static juce::Point<int> openingSize (MidiCntrState& link);

    //==========================================================================
    // Link events.
    void linkEventQueued() override;
    void handleAsyncUpdate() override;
    void handleLinkEvent (juce::uint32 code);
    void repaintParameterControl (juce::uint32 code);

    //==========================================================================
    // The About panel (modal; it closes nothing when it opens).
    void toggleAboutPanel (int splashMs);
    void closeAboutPanel();

    //==========================================================================
    // Commands from buttons, keys, menus, overlays and tool windows.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override;
    void winToolClicked (WinMovCan* strip, int toolCode) override;
    void midiSetupChanged (int code, int value) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    void timerTick (Timer_Class* timer, int timerId) override;
    void gridChanged (StsGrid* grid) override;

    MidiCntrState& link() const noexcept;
    int getRoutingId() const;

    // ---- Bank transfers and menus ----
    // The menus that move programs and banks between the editor, files and
    // the synthesizer: the banks panel's PRESETS, MIDI and FILE menus, a
    // grid row's program and category menus, the write dialog's category
    // menu, and the top bar's SEND, EDIT and FILE menus. Each returns at
    // once when the editor was closed while its menu or file dialog was open.
    void showFactoryBankMenu();
    void showTransferMenu();
    void showBankFileMenu();
    void showProgramMenu (int bank, int program);
    // Mode 88: the category of bank slot (bank, program); 89: the category
    // the write dialog's display shows.
    void showCategoryPopup (int mode, int bank, int program);
    void showSendMenu();
    void showEditMenu();
    void showFileMenu();

    // Bank transfers under the modal progress bar. Receives (modes 0 and 7)
    // are driven by the link; transmits (100 one bank, 107 the user banks,
    // 109 the factory banks) send one program dump at a time from the
    // timer, each once the one before has crossed the wire, so that the bar
    // and CANCEL follow what the synthesizer actually has. A transmit
    // without a MIDI output is refused on the status line.
    void startBankTransfer (int mode, int bank);
    void scheduleBankTransmit (int mode, int bank, int delayMs);
    void timerCallback() override;
    // Ends any transfer (CANCEL, the end of a receive or transmit): the bar
    // goes on the next turn of the message loop, a dump still on its way
    // is withdrawn. Nothing without a bar.
    void closeTransferProgress();

    // The edit buffer to the synthesizer as an edit-buffer dump (SEND,
    // Ctrl+T; refused on the status line without an output), then shown
    // again. Copying a program sends nothing.
    void sendEditBuffer();
    void requestEditBuffer();
    void copyCurrentProgram();
    // Nothing while the clipboard is empty.
    void pasteProgram (bool toBank, int bank, int program);

private:
    void sendEditBufferDump();
    void showNotice (const juce::String& text);
    void refillBankGrid();
    void endTransmitWithoutOutput();
    double portClockNow() const;

    struct ClipboardDeleter
    {
        void operator() (class ProgramClipboard* clipboard) const;
    };
    // Made with the first copy.
    std::unique_ptr<class ProgramClipboard, ClipboardDeleter> clipboard;

    // The transmit's dump on the wire (a port-layer ticket; 0: none), when
    // it was handed over, and when the next step may go, on the port
    // layer's clock.
    juce::uint64 transmitTicket = 0;
    double transmitStepStartMs = 0.0;
    double nextStepDueMs = 0.0;
    // ---- end of bank transfers and menus ----

private:
    // Declared first: the shared look and skin images outlive every child.
    juce::SharedResourcePointer<SkinLookAndFeel> skinLook;
    juce::SharedResourcePointer<StsResor> skin;

public:
    VorlixAudioProcessor& processor;
    int fixedHeight = 0;
    std::unique_ptr<StandIn::BankComp> banksPanel;
    bool banksOpen = false;
    std::unique_ptr<EditorPanel> editorPanel;
    std::unique_ptr<StandIn::MIDI_Setup> midiSetup;
    bool midiSetupOpen = false;
    FileMan fileMan;
    std::unique_ptr<StandIn::WriteSnd> writeDialog;
    bool writeOpen = false;
    std::unique_ptr<ProgBar> progressBar;
    std::unique_ptr<KeyBrd> keyboardStrip;
    std::unique_ptr<AboutPanel> aboutPanel;
    std::unique_ptr<TVI_Program> programClipboard;
    bool clipboardFilled = false;
    int heightBeforeGrow = 0;
    bool aboutOpen = false;
    std::unique_ptr<Lib_Manager_Win> libraryWindow;
    std::unique_ptr<StandIn::SQP_win> sequencerWindow;
    bool sequencerOpen = false;
    juce::TooltipWindow tooltipWindow{nullptr, tooltipDelayMs};
    std::unique_ptr<StandIn::ContainerClass> programSearch;
    bool searchOpen = false;

private:
    void handleMidiShapedEvent (juce::uint32 code);
    void setRoutingId (int id);
    // Takes an overlay out of the component now and deletes it on the next
    // turn of the message loop.
    void discardLater (std::unique_ptr<juce::Component> overlay);

    juce::OwnedArray<juce::Component> discarded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComp)
};
