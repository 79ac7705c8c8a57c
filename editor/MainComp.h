#pragma once

#include "controls/GridListener.h"
#include "controls/KeyPlayListener.h"
#include "controls/SkinLookAndFeel.h"
#include "controls/StsResor.h"
#include "controls/stsbutListener.h"
#include "controls/winToolListener.h"
#include "core/ByteArray.h"
#include "core/Timer_Class.h"
#include "core/stateListener.h"
#include "editor/ProgramClipboard.h"
#include "library/FileMan.h"
#include "setup/MIDI_SetupListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

class AboutPanel;
class BankComp;
class ContainerClass;
class EditorPanel;
class KeyBrd;
class LibraryWindow;
class MIDI_Setup;
class MidiCntrState;
class ProgBar;
class SequencerWindow;
class VorlixAudioProcessor;
class WriteSnd;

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
                 public MIDI_SetupListener,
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

    // Routing ids of the key players: the keyboard strip's, switched while
    // an overlay is open, and the tool windows' own.
    static constexpr int pageRoutingId = 0;
    static constexpr int sequencerRoutingId = 102;
    static constexpr int banksRoutingId = 103;
    static constexpr int writeRoutingId = 105;
    static constexpr int midiSetupRoutingId = 107;
    static constexpr int aboutRoutingId = 108;
    static constexpr int libraryRoutingId = 110;

    // The top bar's command codes.
    static constexpr int banksCode = 99;
    static constexpr int fileCode = 75;
    static constexpr int editCode = 73;
    static constexpr int midiCode = 77;
    static constexpr int sendCode = 701;
    static constexpr int receiveCode = 71;
    static constexpr int writeCode = 969;
    static constexpr int keysCode = 967;

    // The banks panel and the write dialog need this much height.
    static constexpr int overlayHeight = 500;
    // The write dialog's program display: the name and the category fields.
    static constexpr int renameField = 2;
    static constexpr int categoryField = 3;
    // The category popup's modes: a banks-panel row, the write dialog.
    static constexpr int gridCategoryMode = 88;
    static constexpr int dialogCategoryMode = 89;
    // The keyboard strip stays under the page unless dragged this far (at
    // its zoom) above the page's bottom.
    static constexpr int stripRaiseLimit = 140;

    // One-shot timers: the sequencer window's deletion, and the tick an open
    // request makes while the window still exists.
    static constexpr int oneShotMs = 50;
    static constexpr int sequencerDeleteTimerId = 303;
    static constexpr int sequencerOpenTimerId = 305;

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
    // the strip under it), fits an open About panel, MIDI settings and
    // program search.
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
    // Overlays. Every toggle and opener does nothing while a bank transfer
    // runs. The write dialog, the banks panel and the MIDI settings exclude
    // each other and close an open About panel; the About panel is modal and
    // closes nothing; the program search closes all four. A closer does
    // nothing on a closed overlay; it takes the overlay out at once (it may
    // run inside the overlay's own callback) and deletes it on the next
    // turn of the message loop, the banks panel excepted: it is only hidden.
    void toggleWriteDialog();
    void closeWriteDialog();
    void toggleBanksPanel();
    void closeBanksPanel();
    void toggleMidiSetup();
    void closeMidiSetup();
    void toggleAboutPanel (int splashMs);
    void closeAboutPanel();
    void openProgramSearch();
    void closeProgramSearch();

    //==========================================================================
    // Tool windows. The library window is made on first use and then only
    // hidden and shown again; the sequencer window is hidden when closed and
    // deleted 50 ms later. An open request while it still exists (open or
    // closing) only marks it open.
    void showLibraryWindow();
    void openSequencerWindow();
    void closeSequencerWindow();

    //==========================================================================
    // Commands from buttons, keys, menus, overlays and tool windows.
    void handleCommand (int code);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override;
    void winToolClicked (WinMovCan* strip, int toolCode) override;
    void midiSetupChanged (int code, int value) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    // A one-shot timer of this component: left, acted on, then freed.
    void timerTick (Timer_Class* timer, int timerId) override;
    void gridChanged (StsGrid* grid) override;

    MidiCntrState& link() const noexcept;
    int getRoutingId() const;
    bool clipboardFilled() const noexcept { return programClipboard.isFilled(); }
    // One-shot timers not yet ticked.
    int pendingTimerCount() const noexcept { return (int)oneShotTimers.size(); }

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
    // The edit buffer's name, read under the store lock (empty without host programs).
    juce::String editBufferName() const;
    // The bank the banks panel shows (the current bank while it lists a
    // category); its menus act on it.
    int shownBank() const;

    // Bank transfers under the modal progress bar. Receives (modes 0 and 7)
    // are driven by the link; transmits (100 one bank, 107 the user banks,
    // 109 the factory banks) send one program dump at a time from the
    // timer, each once the one before has crossed the wire, so that the bar
    // and CANCEL follow what the synthesizer actually has. A transfer
    // without a MIDI output is refused on the status line; a receive whose
    // bank sends nothing for 5 s ends, saying how many programs came.
    // A one-bank transmit sends bank fromBank's programs into the
    // synthesizer's bank (fromBank -1: the bank's own).
    void startBankTransfer (int mode, int bank, int fromBank = -1);
    void scheduleBankTransmit (int mode, int bank, int delayMs);
    // The transfer's next step, then RECV's watch.
    void timerCallback() override;
    // Ends any transfer (CANCEL, the end of a receive or transmit): the bar
    // goes on the next turn of the message loop, a dump still on its way
    // is withdrawn. Nothing without a bar.
    void closeTransferProgress();

    // The edit buffer to the synthesizer as an edit-buffer dump (SEND,
    // Ctrl+T; refused on the status line without an output), then shown
    // again. Copying a program sends nothing. RECV's request is refused the
    // same way; when no edit-buffer dump came 5 s after it, the status
    // line says noAnswerText (a dump that comes later is still taken).
    static constexpr const char* noAnswerText = "No answer from the synthesizer: edit buffer not received";
    void sendEditBuffer();
    void requestEditBuffer();
    void copyCurrentProgram();
    // Nothing while the clipboard is empty. Pasted into the edit buffer, the
    // program goes to the synthesizer as an edit-buffer dump, or the refused
    // send is said.
    void pasteProgram (bool toBank, int bank, int program);

private:
    // False (and said on the status line) when refused.
    bool sendEditBufferDump();
    // After a program was loaded or pasted into the edit buffer: its dump
    // to the synthesizer, or the refusal said.
    void sendLoadedEditBuffer();
    // After a recall from the editor (a banks-panel row or bank button):
    // without an output, the refused bank select and program change said.
    void sayRecallWithoutOutput();
    // On the status line, and on the MIDI settings' while they are open.
    void showNotice (const juce::String& text);
    // What the link kept for the status line while no editor showed it.
    void showWaitingNotices();
    void refillBankGrid();
    void endTransmitWithoutOutput();
    double portClockNow() const;
    bool outputOpen() const;
    // A receive's watch: the time a dump of it was last heard of (or it was
    // asked for), and its end when nothing came for too long.
    void noteReceiveProgress();
    void watchReceive();
    double receiveHeardMs = 0.0;
    void stepTransfer();
    // RECV's request: when it went (on the port layer's clock; negative:
    // none watched) and the edit-buffer dumps taken by then.
    void watchEditBufferRequest();
    double editBufferAskedMs = -1.0;
    int editBufferDumpsAtAsk = 0;

    // The transmit's dump on the wire (a port-layer ticket; 0: none), when
    // it was handed over, and when the next step may go, on the port
    // layer's clock.
    juce::uint64 transmitTicket = 0;
    int transmitFromBank = -1;
    // A transmit into another bank: the program whose dump is on its way
    // and its slot, which the target bank's copy takes once it is whole.
    ByteArray transmitImage;
    int transmitImageProgram = 0;
    void keepTransmittedProgram();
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
    std::unique_ptr<BankComp> banksPanel;
    bool banksOpen = false;
    std::unique_ptr<EditorPanel> editorPanel;
    std::unique_ptr<MIDI_Setup> midiSetup;
    bool midiSetupOpen = false;
    FileMan fileMan;
    std::unique_ptr<WriteSnd> writeDialog;
    bool writeOpen = false;
    std::unique_ptr<ProgBar> progressBar;
    std::unique_ptr<KeyBrd> keyboardStrip;
    std::unique_ptr<AboutPanel> aboutPanel;
    ProgramClipboard programClipboard;
    int heightBeforeGrow = 0;
    juce::Rectangle<int> sizeBeforeGlobals; // empty unless the globals panel grew the editor
    bool aboutOpen = false;
    std::unique_ptr<LibraryWindow> libraryWindow;
    std::unique_ptr<SequencerWindow> sequencerWindow;
    bool sequencerOpen = false;
    juce::TooltipWindow tooltipWindow{nullptr, tooltipDelayMs};
    std::unique_ptr<ContainerClass> programSearch;
    bool searchOpen = false;

private:
    void handleMidiShapedEvent (juce::uint32 code);
    // After a tool window over the editor was hidden: the editor paints
    // itself whole. JUCE reads X events only when its connection has new
    // bytes; a round trip made meanwhile (destroying the hidden window
    // syncs) can leave the uncovered area's expose in Xlib's queue until the
    // next input, and the window's picture on the page.
    void repaintUncoveredEditor();
    void setRoutingId (int id);
    // The keys' routing id of the topmost overlay still open (the About
    // panel lies over the others), or the page's: where the keys go back
    // when an overlay or a transfer ends.
    int routingIdOfOpenOverlay() const;
    // Takes an overlay out of the component now and deletes it on the next
    // turn of the message loop.
    void discardLater (std::unique_ptr<juce::Component> overlay);
    // The banks panel and the write dialog: at least 500 high, the height
    // before remembered.
    void growForOverlay();
    // Room for the globals panel while it is open (true), given back (false).
    void fitGlobalsPanel (bool open);
    void toggleKeyboardStrip();
    void keepStripUnderPage();
    void handleBanksPanelCode (int code);
    void writeProgramFromDialog();
    void loadProgramFromGrid (int bank, int program);
    // Keys without Ctrl: true for every key of the table, whether its
    // routing id serves it or not.
    bool functionKey (int sourceId, juce::uint8 key);
    void moveGridSelection (StsGrid& grid, int step);
    void startOneShotTimer (int timerId);
    void stopOneShotTimers();

    juce::OwnedArray<juce::Component> discarded;
    std::vector<std::unique_ptr<Timer_Class>> oneShotTimers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComp)
};
