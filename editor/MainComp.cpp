/*
 * Runs the plug-in editor: it builds the page and the keyboard strip, opens and closes the
 * overlays on top of them, owns the library and sequencer windows, and turns clicks, keys, link
 * events and timer ticks into calls on those parts. Link events are queued elsewhere and drained
 * in handleAsyncUpdate(), which sorts them by the bits above the event's data. An overlay's open
 * flag, the key routing id and the window size are shared by the open, close and layout methods,
 * so their order matters. Most overlays are closed through discardLater(), because the close may
 * run inside a callback of the overlay itself. Settings and program data are read and written
 * under the link's store lock.
 */
#include "editor/MainComp.h"

#include "controls/CorButton.h"
#include "controls/HorScrollClass.h"
#include "controls/KeyBrd.h"
#include "controls/KeyPlayClass.h"
#include "controls/KeyboardSettings.h"
#include "controls/LCD_Comp.h"
#include "controls/ProgBar.h"
#include "controls/SevenSeg.h"
#include "controls/StSOtherCont.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "controls/SwitchLED.h"
#include "controls/WinMovCan.h"
#include "core/LinkEvent.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "editor/ToolWindowFactory.h"
#include "library/BankComp.h"
#include "library/ContainerClass.h"
#include "library/DefaultLibrary.h"
#include "library/WriteSnd.h"
#include "setup/MIDI_Setup.h"
#include "setup/MidiSetupActions.h"

#include <algorithm>

namespace
{
// The keyboard scale is stored as a whole number of thousandths: 1.0 is written as 1000.
constexpr float permille = 1000.0f;
constexpr int percent = 100;

// Link events: the MIDI-shaped layout and the classes of the others.
constexpr juce::uint32 classShift = 20;
// Clears the low four bits, which hold the channel, and keeps the status.
constexpr juce::uint32 statusMask = ~0xfu;
// The low twelve bits of a parameter event hold its index, 0-4095, which leaves room for the ids
// from 1002 up.
constexpr juce::uint32 parameterMask = 0xfff;
// Joins sixteen neighbouring classes into one family: 0x421 and 0x422 both become 0x420.
constexpr juce::uint32 classFamilyMask = ~0xfu;
// The lowest bit of a link state class: 0x411 means online, 0x410 offline.
constexpr juce::uint32 onlineBit = 1;
constexpr juce::uint32 byteMask = 0xff;

// These values are compared with a code already shifted down by classShift. Those ending in 0 are
// case labels in handleLinkEvent(); velocityClass, octaveClass and searchClass are told apart
// inside the case of keyboardClass.
constexpr juce::uint32 editBufferClass = 0x400;
constexpr juce::uint32 linkStateClass = 0x410;
constexpr juce::uint32 keyboardClass = 0x420;
constexpr juce::uint32 velocityClass = 0x421;
constexpr juce::uint32 octaveClass = 0x422;
constexpr juce::uint32 searchClass = 0x423;
constexpr juce::uint32 bulkDoneClass = 0x430;
constexpr juce::uint32 bulkProgressClass = 0x440;
constexpr juce::uint32 programStoredClass = 0x460;
constexpr juce::uint32 channelClass = 0x480;
constexpr juce::uint32 hostProgramClass = 0x500;

// Parameters with a control of their own outside the groups' lists.
constexpr int numSynthParameters = 862;
// These ids lie above the synthesizer's parameters, so repaintParameterControl() finds their
// controls by hand, in the two groups named below.
constexpr int sequencerPlayId = 1002;
constexpr int sequencerRecId = 1003;
constexpr int volumeId = 1004;
constexpr int mainSequencerGroup = 18;
constexpr int mainOutputGroup = 5;

// The parked banks panel.
const juce::Rectangle<int> parkedPanel{-20, 24, 10, 10};

// Ctrl (or Cmd) letters served on the page.
constexpr juce::juce_wchar sendLetter = 'T', receiveLetter = 'R', writeLetter = 'W', findLetter = 'F',
                           numberLetter = 'N', helpLetter = 'H';

// F1-F4 scroll the page to these parts of the scroll bar's range.
constexpr float secondThird = 0.33f, lastThird = 0.66f;
// A constant expression, so that functionKey() can use it as a case label: fKey (1) is the first
// function key's code and fKey (8) lies 7 above it.
constexpr int fKey (int n)
{
    return KeyPlayClass::firstFunctionKeyCode + n - 1;
}
} // namespace

// The notices are asked for before initialise(), which ends by showing the waiting ones. The open
// flag is set after it: while the flag is false, resized() returns at once, so the sizes tried
// during setup are not written over the stored ones.
MainComp::MainComp (VorlixAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), programClipboard (p.synthLink)
{
    // What instances could not save as they closed, in any process.
    link().noticesAtOpening();
    initialise();
    link().editorState().editorOpen = true;
    // A library write that failed as the last editor closed.
    if (const auto notice = DefaultLibraryFile::takeNoticeForNextOpening(); notice.isNotEmpty())
        showNotice (notice);
}

// The children go first, and with them the link listener, so no further event can ask for an
// update. Only then is an update that was already pending cancelled; in the other order a new one
// could slip in between and run on a deleted editor.
MainComp::~MainComp()
{
    releaseChildren();
    cancelPendingUpdate();
    stopTimer();
}

MidiCntrState& MainComp::link() const noexcept
{
    return processor.synthLink;
}

// Gives the size to open at: the stored one, limited to the allowed range, or the defaults worked
// out from the display area when nothing usable is stored. That area must therefore be in the
// editor state before this is called.
juce::Point<int> MainComp::openingSize (MidiCntrState& link)
{
    const auto store = link.lockStore();
    const auto& settings = store->settings;
    const auto width = settings.getSettingsInt (SettingsBlock::editorWidth);
    const auto height = settings.getSettingsInt (SettingsBlock::editorHeight);
    // One side below the limit is enough to discard both, so a stored width is never paired with a
    // default height.
    if (width < smallestStoredSide || height < smallestStoredSide)
        return {settings.getWindowWidth (link.editorState().displayArea.width),
                settings.getWindowHeight (link.editorState().displayArea.height)};
    // A damaged file could ask for a window of any size.
    return {juce::jlimit (SettingsBlock::minWindowWidth, SettingsBlock::maxWindowWidth, width),
            juce::jlimit (SettingsBlock::minWindowHeight, SettingsBlock::maxWindowHeight, height)};
}

//==============================================================================
void MainComp::initialise()
{
    // Events that arrive while the children are still being built only queue an update, which is
    // handled once the message loop runs again. By then the components the handlers use exist.
    auto& synth = link();
    synth.addLinkListener (this);

    {
        // When no display is found the default area is stored. The default window sizes and the
        // keyboard's top are computed from this area further down, so it has to be set first.
        EditorState::DisplayArea area;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            area = {display->userArea.getX(), display->userArea.getY(), display->userArea.getWidth(),
                    display->userArea.getHeight()};
        // Written and read with the settings, under the same lock.
        const auto held = synth.lockStore();
        synth.editorState().displayArea = area;
    }

    skin->loadSkinImages();
    skin->loadEnvelopeImage();

    synth.clearTransferFlags();

    // Made once and kept for the editor's whole life: opening and closing it only moves it and
    // changes its visibility. That is why the handler of stored programs can use its grid without
    // a null test. The write dialog, by contrast, is made anew each time.
    banksPanel = std::make_unique<BankComp> (&processor);
    // The parked box spans x from -20 to -10, wholly left of the editor's edge.
    banksPanel->setBounds (parkedPanel);
    addChildComponent (*banksPanel);
    banksPanel->programGrid->addListener (this);
    banksPanel->okButton->addListener (this);
    banksPanel->addChangeListener (this);

    createEditorPanel();

    keyboardStrip = std::make_unique<KeyBrd> (&synth);
    addChildComponent (*keyboardStrip);
    keyboardStrip->addChangeListener (this);
    keyboardStrip->getKeyPlayer().addListener (this);
    // Keeps the strip above ordinary children added later. An overlay that has to cover it must be
    // always on top as well and be raised after it, as layoutChildren() does.
    keyboardStrip->setAlwaysOnTop (true);
    keyboardStrip->setVisible (true);

    // The strip starts below the window; the layout moves it under the page.
    synth.editorState().keyboardScale = 1.0f;
    {
        int top, width, height;
        {
            // Only the reads are done under the lock; the strip is laid out after it has been
            // released. Without a stored keyboard the width comes from the settings' default and
            // the height is the full strip.
            const auto store = synth.lockStore();
            top = store->settings.getKeyboardTop (synth.editorState().displayArea.height);
            const auto stored = store->settings.hasStoredKeyboard();
            width = stored ? getWidth() : store->settings.getWindowWidth (synth.editorState().displayArea.width);
            height = stored ? store->settings.getKeyboardHeight() : fullStripHeight;
        }
        keyboardStrip->layoutChildren (1.0f, top, width, height);
    }

    const auto size = openingSize (synth);
    setBounds (getX(), getY(), size.x, size.y);

    editorPanel->refreshFromProgram();
    if (sequencerOpen && sequencerWindow != nullptr)
        sequencerWindow->content().refreshFromProgram();

    // Called by hand because resized() does no layout while the editor is not yet marked as open.
    layoutChildren();

    synth.requestGlobals();
    showWaitingNotices();
}

// Makes the page and connects its controls. The command buttons report through stsbutClicked(),
// the others through changeListenerCallback(), and both tell the sender by its address. It must
// run before the first layout, which uses the page without testing for null.
void MainComp::createEditorPanel()
{
    editorPanel = std::make_unique<EditorPanel> (processor);
    addChildComponent (*editorPanel);

    editorPanel->addChangeListener (this);
    auto& bar = editorPanel->getTopBar();
    for (auto* button : bar.commandButtons)
        button->addListener (this);
    bar.addChangeListener (this);
    editorPanel->getCornerButton().addChangeListener (this);
    editorPanel->getSevenSeg().addChangeListener (this);
    bar.menuButton->addChangeListener (this);

    int pageHeight;
    {
        // The lock is held just for this read and is released before the page is resized.
        const auto store = link().lockStore();
        pageHeight = store->settings.getPageHeight();
    }
    editorPanel->setBounds (0, 0, getWidth(), pageHeight);
    editorPanel->setVisible (true);
}

//==============================================================================
void MainComp::layoutChildren()
{
    const auto width = getWidth(), height = getHeight();
    // What is left between the top bar and the collapsed strip. At scale 1 an overlay ends at
    // height - collapsedStripHeight, so only the top of the strip placed under it shows. This
    // local is not the overlayHeight that growForOverlay() compares with.
    const auto overlayHeight =
        (int)((float)(height - topBarHeight) - (float)collapsedStripHeight * link().editorState().keyboardScale);

    // The strip keeps its full height; the part beyond the window's lower edge is simply not
    // visible.
    const auto placeStripUnder = [this, width] (const juce::Component& overlay)
    { keyboardStrip->setBounds (0, overlay.getBottom(), width, fullStripHeight); };

    if (writeOpen && writeDialog != nullptr)
    {
        // Setting a flag that is already set does nothing. Switching it off and on again brings
        // the dialog to the front, ahead of the strip, which is always on top too.
        writeDialog->setAlwaysOnTop (false);
        writeDialog->setAlwaysOnTop (true);
        writeDialog->layoutChildren (0, topBarHeight, width, overlayHeight);
        placeStripUnder (*writeDialog);
    }
    else if (banksOpen)
    {
        banksPanel->setAlwaysOnTop (false);
        banksPanel->setAlwaysOnTop (true);
        banksPanel->layoutChildren (0, topBarHeight, width, overlayHeight);
        placeStripUnder (*banksPanel);
    }
    else
    {
        // Only the plain page resets the scale; while an overlay is open the strip's current scale
        // is used for the height above.
        link().editorState().keyboardScale = 1.0f;
        // As wide as this component: the width stored by the last resize
        // lags one step behind a drag, and a window wider than the display
        // has no stored width the settings would hand back.
        keyboardStrip->layoutChildren (1.0f, editorPanel->getBottom(), width, fullStripHeight);
        // Only the width follows the window. The page's height and position belong to
        // setPageHeight() and to the scrolling.
        editorPanel->setBounds (editorPanel->getX(), editorPanel->getY(), width, editorPanel->getHeight());
    }

    if (aboutPanel != nullptr && aboutPanel->isVisible())
        aboutPanel->fitToParent (width, height);
    // The MIDI settings cover the whole window whichever branch ran above, so they are raised
    // last. The false argument leaves the keyboard focus where it is.
    if (midiSetupOpen && midiSetup != nullptr)
    {
        midiSetup->setBounds (0, 0, width, height);
        midiSetup->toFront (false);
    }
    if (searchOpen && programSearch != nullptr)
        programSearch->setBounds (0, 0, width, height);
}

// Lays out the children and then stores the geometry. The layout has to come first, because the
// strip's bounds written below are the ones it has just given the strip.
void MainComp::resized()
{
    auto& synth = link();
    if (!synth.editorState().editorOpen)
        return;
    layoutChildren();

    const auto store = synth.lockStore();
    auto& settings = store->settings;
    settings.setSettingsInt (SettingsBlock::editorWidth, getWidth());
    settings.setSettingsInt (SettingsBlock::editorHeight, getHeight());
    settings.setSettingsInt (SettingsBlock::keyboardY, keyboardStrip->getY());
    settings.setSettingsInt (SettingsBlock::keyboardWidth, keyboardStrip->getWidth());
    settings.setSettingsInt (SettingsBlock::keyboardHeight, keyboardStrip->getHeight());
    // The fraction is cut off: a scale of 0.75 is stored as 750.
    settings.setSettingsInt (SettingsBlock::keyboardScalePermille, (int)(synth.editorState().keyboardScale * permille));
}

// Fits the page and the window to a wanted page height in pixels, fixed part included. The code is
// the phase of a drag on the corner button; closing an overlay passes dragEnded with the page's
// present bottom, which shrinks the window back to the page and its strip.
void MainComp::setPageHeight (int code, int height)
{
    editorPanel->unzoomGroup();
    // Takes the page back to the start of its scroll range before its size changes. Setting the
    // position alone moves nothing; positionChanged() has to follow.
    auto& scrollBar = editorPanel->getScrollBar();
    scrollBar.position = 0;
    scrollBar.positionChanged();

    // In floating point: the height may come from anywhere.
    const auto inner =
        juce::jlimit ((float)smallestScaledHeight, (float)largestScaledHeight, (float)height - (float)pageFixedHeight);
    // Only the scaled part shrinks. If inner is half of pageScaledHeight, the zoom is 0.5 and the
    // page becomes that half plus the fixed part. A request above full size leaves the zoom at 1,
    // and the page height is recomputed from the zoom instead of being taken from the request.
    const auto zoom = juce::jmin (1.0f, inner / (float)pageScaledHeight);
    const auto pageHeight = zoom * (float)pageScaledHeight + (float)pageFixedHeight;

    const auto extra =
        link().editorState().keyboardShown ? (float)keyboardStrip->getHeight() : (float)collapsedStripHeight;
    // A changed size runs resized() inside this call, while the page still has its old height, so
    // the strip lands under the old bottom. The page is therefore placed afterwards and the strip
    // moved once more below.
    if (const auto total = (int)(extra + pageHeight); getHeight() != total)
        setBounds (getX(), getY(), getWidth(), total);

    // Shared by the three phases. The start of a drag only places the page, while the later phases
    // set the zoom too.
    const auto placePage = [this, pageHeight]
    { editorPanel->setBounds (editorPanel->getX(), editorPanel->getY(), getWidth(), (int)pageHeight); };
    switch (code)
    {
    case CorButton::dragStarted:
        placePage();
        break;
    case CorButton::dragging:
        placePage();
        editorPanel->setZoom (zoom);
        break;
    case CorButton::dragEnded:
        for (int type = 0; type < EditorPanel::numGroups; ++type)
            editorPanel->getGroup (type)->repaint();
        placePage();
        editorPanel->setZoom (zoom);
        break;
    default:
        break;
    }

    // Uses the same unrounded height as the page, so both are cut to the same pixel: with the page
    // at 0 and a height of 600.7, the page ends at 600 and the strip starts there.
    keyboardStrip->setTopLeftPosition (0, (int)((float)editorPanel->getY() + pageHeight));

    auto& corner = editorPanel->getCornerButton();
    // Shown as whole percent with the rest cut off: a zoom of 0.756 gives 75.
    corner.zoomPercent = (int)(zoom * (float)percent);
    corner.repaint();

    sendChangeMessage();
}

// Resizes in place and then tells the listeners. When the size changes, resized() has already
// stored it by then, because the change message is delivered later from the message loop.
void MainComp::requestEditorSize (int width, int height)
{
    setBounds (getX(), getY(), width, height);
    sendChangeMessage();
}

// Deletes the children at once, without the delay of discardLater(), so it must not be called from
// a callback of one of them.
void MainComp::releaseChildren()
{
    // First: a timer left running would tick into a deleted component.
    stopOneShotTimers();

    libraryWindow.reset();
    // Has to happen before the page and the strip are deleted: the event handlers use both without
    // testing for null.
    link().removeLinkListener (this);

    banksPanel.reset();
    editorPanel.reset();
    // Closing the editor closes the MIDI settings too: the ports chosen in
    // them are remembered as on any other close.
    if (midiSetupOpen)
        MidiSetupActions::writePortFile (link());
    midiSetup.reset();
    aboutPanel.reset();
    writeDialog.reset();
    progressBar.reset();
    keyboardStrip.reset();
    sequencerWindow.reset();
    programSearch.reset();
    // Overlays still waiting for their delayed deletion go now. The message posted by
    // discardLater() holds a safe pointer and does nothing once the editor is gone.
    discarded.clear();
}

//==============================================================================
void MainComp::linkEventQueued()
{
    // Only a signal; the event itself stays in the link's queue. Several signals before the next
    // run are merged into one, so the handler has to take a whole list.
    triggerAsyncUpdate();
}

// Takes the queued events in one go and handles them in order. MIDI-shaped codes are picked out
// first, since their top bits would otherwise be read as a class; classes that fit no branch are
// skipped.
void MainComp::handleAsyncUpdate()
{
    const auto codes = link().takeLinkEvents();
    // A reaction may run a loop of its own, in which the host can close the
    // editor.
    const juce::Component::SafePointer<MainComp> self (this);
    for (const auto code : codes)
    {
        // Made unsigned so that the shifts below bring in zeros, even for a code with its top bit
        // set.
        const auto c = (juce::uint32)code;
        if (LinkEvent::isMidiShaped (code))
            handleMidiShapedEvent (c);
        else if ((c >> classShift) == parameterClass)
            repaintParameterControl (c);
        else if ((c >> classShift) >= firstEditorClass)
            handleLinkEvent (c);
        if (self == nullptr)
            return;
    }
    showWaitingNotices();
}

// Joins the waiting notices into one line, such as "a; b", because each is shown through the same
// showNotice() call. With none waiting, what is on display stays as it is.
void MainComp::showWaitingNotices()
{
    const auto notices = link().takeNotices();
    if (!notices.isEmpty())
        showNotice (notices.joinIntoString ("; "));
}

// Moves the on-screen wheels to follow incoming controllers. The 1 is taken off before masking:
// 0xB1 (channel 1) gives 0xB0, and 0xC0 (channel 16) gives 0xBF and then 0xB0. Without it, channel
// 16 would be taken for the next status.
void MainComp::handleMidiShapedEvent (juce::uint32 code)
{
    // Channel 1-16 rides on the status: channel 16 carries into the next
    // status nibble.
    const auto status = ((code >> classShift) - 1) & statusMask;
    const auto data1 = (int)((code >> LinkEvent::firstDataShift) & LinkEvent::sevenBits);
    // For pitch bend this is the more significant of MIDI's two data bytes, so the wheel follows
    // the coarse value 0-127 with 64 at rest.
    const auto data2 = (int)(code & LinkEvent::sevenBits);
    if (status == LinkEvent::controllerStatus && data1 == LinkEvent::modWheelController)
        keyboardStrip->getModulationWheel().setValue (data2, false);
    else if (status == LinkEvent::pitchBendStatus)
        keyboardStrip->getPitchWheel().setValue (data2, false);
}

// Handles the events that are neither MIDI-shaped nor about one parameter. A code of 0x42200000
// shifts down to 0x422, falls into family 0x420 and is then recognised as octaveClass.
void MainComp::handleLinkEvent (juce::uint32 code)
{
    auto& synth = link();
    const auto c = code >> classShift;
    switch (c & classFamilyMask)
    {
    case editBufferClass:
        editorPanel->refreshFromProgram();
        // Both tests are needed: after a close the flag is already false while the hidden window
        // still exists until its timer ticks.
        if (sequencerOpen && sequencerWindow != nullptr)
            sequencerWindow->content().refreshFromProgram();
        break;

    case linkStateClass:
    {
        const juce::String text ((c & onlineBit) != 0 ? KeyBrd::onlineText : KeyBrd::offlineText);
        keyboardStrip->setLinkStatusText (text);
        if (midiSetupOpen && midiSetup != nullptr)
            midiSetup->showLinkEvent ((int)code);
        break;
    }

    // Three events share this case and are told apart by the full class. For velocity and octave
    // the event carries no value that is used here: the indicators are set from the settings,
    // which must have been written before the event is handled.
    case keyboardClass:
        if (c == velocityClass)
            keyboardStrip->getVelocityIndicator().setVelocity (
                KeyboardSettings::readSigned (synth, SettingsBlock::keyVelocity));
        else if (c == octaveClass)
            keyboardStrip->getOctaveSelector().setBaseNote (
                KeyboardSettings::readSigned (synth, SettingsBlock::keyOctave));
        else if (c == searchClass)
            openProgramSearch();
        break;

    case bulkDoneClass:
        // Without a progress display there is nothing to close, so the end of a transfer passes
        // unnoticed here.
        if (progressBar != nullptr)
            closeTransferProgress();
        break;

    case bulkProgressClass:
        if (progressBar != nullptr)
        {
            // Two values travel in one code: one byte starts at progressBankShift, the other is
            // the lowest byte.
            progressBar->setProgress ((int)((code >> LinkEvent::progressBankShift) & byteMask), (int)(code & byteMask));
            noteReceiveProgress();
        }
        break;

    case programStoredClass:
    {
        // Refilled with its own current mode and value, so the list stays on what it was showing.
        // This also runs while the panel is parked, which keeps it up to date for the next
        // opening.
        auto& grid = *banksPanel->programGrid;
        grid.fillRows (grid.fillMode, grid.fillValue);
        break;
    }

    case channelClass:
        // The synthesizer's channel moved (its globals dump, the channel
        // menu): the label shows the channel the next message goes on.
        editorPanel->updateChannelLabel();
        break;

    case hostProgramClass:
        if (libraryWindow != nullptr)
            if (auto* page = libraryWindow->content().presetBankPage())
            {
                // Comes before the load below: the row is set from the number as it stands after
                // this call.
                synth.ensureHostProgramCurrent();
                page->list().setCurrentRow (synth.currentHostProgram().load());
            }
        break;

    default:
        break;
    }
}

// Repaints the control of one parameter and applies no value. Indices below 862 are left to the
// page; of those above, only the three with a control of their own do anything, so 1004 repaints
// the volume knob and 900 is ignored.
void MainComp::repaintParameterControl (juce::uint32 code)
{
    const auto index = (int)(code & parameterMask);
    if (index < numSynthParameters)
    {
        editorPanel->repaintParameter (index);
        return;
    }
    switch (index)
    {
    case sequencerPlayId:
        if (auto* playSwitch = editorPanel->getGroup (mainSequencerGroup)->getPlaySwitch())
            playSwitch->repaint();
        // The play switch exists twice, on the page and in the sequencer window, and both have to
        // follow.
        if (sequencerOpen && sequencerWindow != nullptr)
            sequencerWindow->content().getPlaySwitch().repaint();
        break;
    case sequencerRecId:
        if (auto* recordSwitch = editorPanel->getGroup (mainSequencerGroup)->getRecordSwitch())
            recordSwitch->repaint();
        break;
    case volumeId:
        if (auto* volumeKnob = editorPanel->getGroup (mainOutputGroup)->getVolumeKnob())
            volumeKnob->repaint();
        break;
    default:
        break;
    }
}

//==============================================================================
int MainComp::getRoutingId() const
{
    return keyboardStrip->getKeyPlayer().getRoutingId();
}

// Tells which overlay should get the keys. The about panel is tested first because it can be
// opened over another overlay without closing it; once it has gone, the next test finds the one
// underneath.
int MainComp::routingIdOfOpenOverlay() const
{
    if (aboutOpen)
        return aboutRoutingId;
    if (midiSetupOpen)
        return midiSetupRoutingId;
    if (writeOpen)
        return writeRoutingId;
    if (banksOpen)
        return banksRoutingId;
    return pageRoutingId;
}

void MainComp::setRoutingId (int id)
{
    keyboardStrip->getKeyPlayer().setRoutingId (id);
}

// Takes over an overlay, hides and detaches it now, and deletes it from a later message. Close
// methods are reached from the overlays' own buttons and broadcasts, so deleting at once would
// free an object whose code is still running.
void MainComp::discardLater (std::unique_ptr<juce::Component> overlay)
{
    if (overlay == nullptr)
        return;
    overlay->setVisible (false);
    removeChildComponent (overlay.get());
    discarded.add (overlay.release());
    // The first message to arrive deletes whatever is waiting; later ones then find the list
    // empty. The safe pointer covers an editor deleted in between.
    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<MainComp> (this)]
        {
            if (self != nullptr)
                self->discarded.clear();
        });
}

// Makes the window tall enough for an overlay and remembers the height it had. A remembered height
// of 0 means nothing was grown, and closeBanksPanel() then leaves the size alone. The caller sets
// its open flag first, so that the layout run by the resize already places the overlay.
void MainComp::growForOverlay()
{
    heightBeforeGrow = 0;
    if (getHeight() < overlayHeight)
    {
        heightBeforeGrow = getHeight();
        requestEditorSize (getWidth(), overlayHeight);
    }
}

//==============================================================================
void MainComp::toggleWriteDialog()
{
    auto& synth = link();
    // During a transfer the toggle does nothing, neither opening nor closing. closeWriteDialog()
    // has no such test and still works when called directly.
    if (synth.transferRunning())
        return;
    if (writeOpen)
    {
        closeWriteDialog();
        return;
    }
    // The other overlays are closed before the new routing id is set, since closing an open one
    // sets the id back. Each of these calls returns at once when its overlay is not open.
    closeAboutPanel();
    closeMidiSetup();
    closeBanksPanel();

    juce::String name;
    int category = 0;
    {
        // Name and category are copied under one lock, so they belong to the same program, and the
        // lock is released before the dialog is built.
        const auto store = synth.lockStore();
        name = store->hostPrograms->getEditBufferName();
        category = store->hostPrograms->getEditBufferCategory();
    }
    const int bank = synth.currentBank(), program = synth.currentProgram();

    writeOpen = true;
    writeDialog = std::make_unique<WriteSnd> (&processor, bank, program, name, category);
    addChildComponent (*writeDialog);
    setRoutingId (writeRoutingId);
    writeDialog->writeButton->addListener (this);
    writeDialog->cancelButton->addListener (this);
    writeDialog->slotDisplay->addChangeListener (this);
    // Gives the dialog a size before showBank() puts the current program into its list. The layout
    // below replaces this size.
    writeDialog->layoutChildren (0, topBarHeight, getWidth(), getHeight() - topBarHeight);
    writeDialog->showBank (bank, program);
    writeDialog->setVisible (true);

    // Growing the window lays out the children through resized(), but a window that is tall enough
    // is not resized, so the layout is also called directly.
    growForOverlay();
    layoutChildren();
}

// May be called whether or not the dialog is open, which lets the other overlays close it without
// asking.
void MainComp::closeWriteDialog()
{
    if (!writeOpen)
        return;
    // Cleared before setPageHeight() below, so that a layout run by the resize takes the page's
    // branch and no longer the dialog's.
    writeOpen = false;
    setRoutingId (pageRoutingId);
    if (writeDialog != nullptr)
    {
        writeDialog->slotDisplay->removeChangeListener (this);
        discardLater (std::move (writeDialog));
    }
    setPageHeight (CorButton::dragEnded, editorPanel->getBottom());
}

// Writes and then closes the dialog, whatever the result. The notice goes to the keyboard strip
// because that is still visible afterwards; an empty one leaves the status text as it is.
void MainComp::writeProgramFromDialog()
{
    const auto notice = writeFromDialog (*writeDialog, link());
    if (notice.isNotEmpty())
        keyboardStrip->setLinkStatusText (notice);
    if (banksOpen)
        banksPanel->programGrid->repaint();
    closeWriteDialog();
}

//==============================================================================
void MainComp::toggleBanksPanel()
{
    auto& synth = link();
    if (synth.transferRunning())
        return;
    if (banksOpen)
    {
        closeBanksPanel();
        return;
    }
    closeAboutPanel();
    closeMidiSetup();
    closeWriteDialog();

    // Set before growing, so that the resize already lays out the panel.
    banksOpen = true;
    growForOverlay();
    banksPanel->useLoadedDataSwitch->state = synth.useLoadedData().load();
    banksPanel->useLoadedDataSwitch->repaint();
    // Laid out first: the grid scrolls the current program into the rows it
    // then has.
    layoutChildren();
    banksPanel->showBank (synth.currentBank(), synth.currentProgram());
    banksPanel->setVisible (true);
    setRoutingId (banksRoutingId);
}

void MainComp::closeBanksPanel()
{
    if (!banksOpen)
        return;
    setRoutingId (pageRoutingId);
    // This resize runs while banksOpen is still true, so its layout still serves the panel. The
    // flag is cleared next, the panel parked, and setPageHeight() then arranges the page and
    // strip.
    if (heightBeforeGrow > 0)
    {
        requestEditorSize (getWidth(), heightBeforeGrow);
        heightBeforeGrow = 0;
    }
    banksOpen = false;
    banksPanel->setBounds (parkedPanel);
    banksPanel->setVisible (false);
    setPageHeight (CorButton::dragEnded, editorPanel->getBottom());
}

void MainComp::handleBanksPanelCode (int code)
{
    auto& synth = link();
    auto& grid = *banksPanel->programGrid;
    switch (code)
    {
    case BankComp::bankClicked:
        // Only the bank changes: with program 10 current, clicking another bank recalls program 10
        // of that bank. The grid's fillValue holds the bank clicked.
        synth.setCurrentBank (grid.fillValue);
        synth.recallProgram (synth.currentBank(), synth.currentProgram(), true, true);
        grid.fillRows (grid.fillMode, grid.fillValue);
        sayRecallWithoutOutput();
        break;
    case BankComp::presetsClicked:
        showFactoryBankMenu();
        break;
    case BankComp::useLoadedDataChanged:
        // The link's flag is the truth; the switch only shows it.
        synth.setUseLoadedData (!synth.useLoadedData().load());
        break;
    case BankComp::fileClicked:
        showBankFileMenu();
        break;
    case BankComp::midiClicked:
        showTransferMenu();
        break;
    default:
        break;
    }
}

//==============================================================================
void MainComp::toggleMidiSetup()
{
    auto& synth = link();
    if (synth.transferRunning())
        return;
    if (midiSetupOpen)
    {
        closeMidiSetup();
        return;
    }
    closeAboutPanel();
    closeBanksPanel();
    closeWriteDialog();

    midiSetupOpen = true;
    midiSetup = std::make_unique<MIDI_Setup> (&synth);
    addChildComponent (*midiSetup);
    midiSetup->addListener (this);
    MidiSetupActions::fillPanel (*midiSetup, synth);
    setRoutingId (midiSetupRoutingId);
    midiSetup->setBounds (0, 0, getWidth(), getHeight());
    midiSetup->toFront (false);
    midiSetup->setVisible (true);
    if (midiSetup->latencyPanel != nullptr)
        midiSetup->latencyPanel->addChangeListener (this);
    synth.requestGlobals();
}

void MainComp::closeMidiSetup()
{
    if (!midiSetupOpen)
        return;
    setRoutingId (pageRoutingId);
    // Undoes the extra size while the settings still exist and count as open. If the globals were
    // never shown, no size is remembered and the window stays as it is.
    fitGlobalsPanel (false);
    midiSetupOpen = false;
    MidiSetupActions::writePortFile (link());
    if (midiSetup != nullptr)
    {
        midiSetup->removeListener (this);
        if (midiSetup->latencyPanel != nullptr)
            midiSetup->latencyPanel->removeChangeListener (this);
        discardLater (std::move (midiSetup));
    }
}

// Receives the codes of the MIDI settings. Showing the globals is dealt with here because it
// changes the editor's size; the rest goes to MidiSetupActions, whose true result means that the
// settings are to be closed.
void MainComp::midiSetupChanged (int code, int value)
{
    if (!midiSetupOpen || midiSetup == nullptr)
        return;
    if (code == MIDI_Setup::globalsShown)
    {
        fitGlobalsPanel (value != 0);
        return;
    }
    if (MidiSetupActions::handleCode (*midiSetup, link(), code, value))
        closeMidiSetup();
}

void MainComp::fitGlobalsPanel (bool open)
{
    // The globals panel hangs below the MIDI settings' frame: the editor
    // grows to show it whole, as for the banks panel, and shrinks back.
    // Meanwhile the settings stand above the keyboard strip, which would
    // cover the panel's lower part.
    if (midiSetup != nullptr)
    {
        midiSetup->setAlwaysOnTop (open);
        midiSetup->toFront (false);
    }
    if (open)
    {
        // The size is remembered only when none is held yet, so a second opening cannot replace
        // the user's size with the grown one. An empty rectangle stands for nothing to restore.
        if (sizeBeforeGlobals.isEmpty() &&
            (getWidth() < MIDI_Setup::widthWithGlobals || getHeight() < MIDI_Setup::heightWithGlobals))
        {
            sizeBeforeGlobals = {getWidth(), getHeight()};
            // Each side only grows: a window that is wide enough but too low keeps its width and
            // gets the height needed.
            requestEditorSize (juce::jmax (getWidth(), (int)MIDI_Setup::widthWithGlobals),
                               juce::jmax (getHeight(), (int)MIDI_Setup::heightWithGlobals));
        }
        return;
    }
    if (sizeBeforeGlobals.isEmpty())
        return;
    requestEditorSize (sizeBeforeGlobals.getWidth(), sizeBeforeGlobals.getHeight());
    sizeBeforeGlobals = {};
    // Fits the window and strip to the page again, since the restored size alone does not place
    // them.
    setPageHeight (CorButton::dragEnded, editorPanel->getBottom());
}

//==============================================================================
void MainComp::toggleAboutPanel (int splashMs)
{
    if (link().transferRunning())
        return;
    if (aboutOpen)
    {
        closeAboutPanel();
        return;
    }
    // Unlike the other overlays this one closes nothing before it opens; it lies on top of
    // whatever is there.
    aboutOpen = true;
    aboutPanel = std::make_unique<AboutPanel> (versionText, splashMs);
    addAndMakeVisible (*aboutPanel);
    aboutPanel->fitToParent (getWidth(), getHeight());
    setRoutingId (aboutRoutingId);
    aboutPanel->addChangeListener (this);
    // Blocks input to the rest of the editor and takes the keyboard focus. The call returns at
    // once, so the panel's end arrives later as a change message.
    aboutPanel->enterModalState (true);
}

void MainComp::closeAboutPanel()
{
    if (!aboutOpen)
        return;
    aboutOpen = false;
    // Asked after aboutOpen has been cleared, otherwise the answer would still be the about panel.
    // The keys go back to the overlay beneath it, or to the page.
    setRoutingId (routingIdOfOpenOverlay());
    if (aboutPanel == nullptr)
        return;
    // Stopped by hand because the panel lives on until discardLater() deletes it, and its timer
    // could otherwise still tick.
    if (aboutPanel->autoClose)
        aboutPanel->stopTimer();
    aboutPanel->removeChangeListener (this);
    aboutPanel->setVisible (false);
    aboutPanel->exitModalState (0);
    discardLater (std::move (aboutPanel));
}

//==============================================================================
void MainComp::openProgramSearch()
{
    // There is no toggle here: a second request while the search is open is ignored. The search
    // also sets no routing id and takes the keyboard focus instead.
    if (link().transferRunning() || searchOpen)
        return;
    closeAboutPanel();
    closeMidiSetup();
    closeWriteDialog();
    closeBanksPanel();

    searchOpen = true;
    programSearch = std::make_unique<ContainerClass> (&processor);
    addAndMakeVisible (*programSearch);
    programSearch->setBounds (0, 0, getWidth(), getHeight());
    programSearch->addChangeListener (this);
    programSearch->prepareToOpen();
    programSearch->toFront (false);
    programSearch->grabKeyboardFocus();
}

void MainComp::closeProgramSearch()
{
    if (!searchOpen)
        return;
    searchOpen = false;
    if (programSearch != nullptr)
    {
        programSearch->removeChangeListener (this);
        discardLater (std::move (programSearch));
    }
}

//==============================================================================
void MainComp::showLibraryWindow()
{
    if (link().transferRunning())
        return;
    // Made on first use and afterwards only hidden, until the editor releases its children. The
    // listeners are therefore added just once.
    if (libraryWindow == nullptr)
    {
        libraryWindow = ToolWindowFactory::makeLibraryWindow (processor);
        auto& content = libraryWindow->content();
        content.toolStrip.addListener (this);
        content.keyStrip.addListener (this);
    }
    libraryWindow->show();
}

void MainComp::openSequencerWindow()
{
    sequencerOpen = true;
    if (sequencerWindow != nullptr)
    {
        startOneShotTimer (sequencerOpenTimerId);
        return;
    }
    sequencerWindow = ToolWindowFactory::makeSequencerWindow (processor, link());
    auto& content = sequencerWindow->content();
    content.getToolStrip().addListener (this);
    content.getKeyStrip().addListener (this);
    sequencerWindow->show();
}

void MainComp::closeSequencerWindow()
{
    sequencerOpen = false;
    if (sequencerWindow == nullptr)
        return;
    // Hidden now, deleted on a later tick: this runs inside the window's own
    // tool or key callback.
    sequencerWindow->hide();
    repaintUncoveredEditor();
    startOneShotTimer (sequencerDeleteTimerId);
}

void MainComp::repaintUncoveredEditor()
{
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

// The list owns the timer until timerTick() erases it or stopOneShotTimers() clears the list. Each
// call adds a timer of its own, told apart by its id when it ticks.
void MainComp::startOneShotTimer (int timerId)
{
    auto timer = std::make_unique<Timer_Class> (oneShotMs, timerId, true);
    timer->addListener (this);
    oneShotTimers.push_back (std::move (timer));
}

// Each timer is stopped and loses its listener before it is freed, so none can call back into an
// editor that is being taken down.
void MainComp::stopOneShotTimers()
{
    for (auto& timer : oneShotTimers)
    {
        timer->stopTimer();
        timer->removeListener (this);
    }
    oneShotTimers.clear();
}

// Runs from the message loop, by which time the window callback that asked for the close has
// returned and the sequencer window can be deleted.
void MainComp::timerTick (Timer_Class* timer, int timerId)
{
    if (timer == nullptr)
        return;
    timer->removeListener (this);
    if (timerId == sequencerDeleteTimerId)
    {
        sequencerWindow.reset();
        sequencerOpen = false;
    }
    // Freed after its tick; the timer notices and touches nothing more.
    const auto owned =
        std::find_if (oneShotTimers.begin(), oneShotTimers.end(), [timer] (const auto& t) { return t.get() == timer; });
    // After the erase the timer pointer is dangling and must not be used again. A timer that is
    // not in the list is left alone.
    if (owned != oneShotTimers.end())
        oneShotTimers.erase (owned);
}

//==============================================================================
void MainComp::handleCommand (int code)
{
    switch (code)
    {
    case banksCode:
        toggleBanksPanel();
        break;
    case fileCode:
        showFileMenu();
        break;
    case editCode:
        showEditMenu();
        break;
    case midiCode:
        toggleMidiSetup();
        break;
    case sendCode:
        showSendMenu();
        break;
    case receiveCode:
        requestEditBuffer();
        break;
    case writeCode:
        toggleWriteDialog();
        break;
    case keysCode:
        toggleKeyboardStrip();
        break;
    default:
        break;
    }
}

void MainComp::toggleKeyboardStrip()
{
    // An open overlay has its own place for the strip, so showing or collapsing it is refused
    // until the overlay is closed.
    if (writeOpen || banksOpen || midiSetupOpen)
        return;
    auto& editor = link().editorState();
    editor.keyboardShown = !editor.keyboardShown;
    const auto stripHeight = editor.keyboardShown ? keyboardStrip->getHeight() : collapsedStripHeight;
    // Only the window's height changes. The strip keeps its full height under the page, and a
    // collapsed one is mostly cut off by the window's edge.
    requestEditorSize (getWidth(), editorPanel->getHeight() + stripHeight);
}

// Finds the sender by address. The top bar's buttons carry a command code as their id; the buttons
// of the overlays are compared only while their overlay is open, since otherwise there may be no
// dialog to read them from.
void MainComp::stsbutClicked (StsBut* button, int buttonId)
{
    if (button == nullptr)
        return;
    if (editorPanel != nullptr && editorPanel->getTopBar().commandButtons.contains (button))
    {
        handleCommand (buttonId);
        return;
    }
    if (writeOpen && writeDialog != nullptr)
    {
        if (button == writeDialog->writeButton.get())
        {
            writeProgramFromDialog();
            // The return is essential: the call above has closed the dialog and emptied
            // writeDialog, which the next test would read.
            return;
        }
        if (button == writeDialog->cancelButton.get())
        {
            closeWriteDialog();
            return;
        }
    }
    if (banksOpen && button == banksPanel->okButton.get())
    {
        toggleBanksPanel();
        return;
    }
    if (progressBar != nullptr && button == progressBar->cancelButton.get())
        closeTransferProgress();
}

// Lets the user raise the strip over the page, but only by a clear distance. If the scaled limit
// were 50 and the bottom at 600, a strip dropped at 570 would snap back to 600, while one at 540
// would stay there.
void MainComp::keepStripUnderPage()
{
    const auto bottom = banksOpen ? banksPanel->getBottom() : editorPanel->getBottom();
    auto& strip = *keyboardStrip;
    if ((float)strip.getY() > (float)bottom - (float)stripRaiseLimit * strip.getZoom())
        strip.setTopLeftPosition (0, bottom);
    // Switched off and on to bring the strip in front of the other always-on-top children.
    strip.setAlwaysOnTop (false);
    strip.setAlwaysOnTop (true);
}

// Change messages arrive later than they are sent, so an overlay may have been closed meanwhile.
// That is why its open flag or pointer is tested before the addresses are compared. The first
// match returns, as its reaction may have discarded the sender.
void MainComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == nullptr)
        return;
    if (editorPanel != nullptr)
    {
        if (source == editorPanel->getTopBar().menuButton.get())
        {
            showLibraryWindow();
            return;
        }
        if (source == &editorPanel->getCornerButton())
        {
            const auto& corner = editorPanel->getCornerButton();
            // A drag on the corner button arrives as a phase and a proposed height, which go on
            // unchanged; setPageHeight() does the limiting.
            setPageHeight (corner.messageCode, corner.proposedHeight);
            return;
        }
        if (source == &editorPanel->getSevenSeg())
        {
            toggleBanksPanel();
            return;
        }
    }
    if (aboutOpen && source == aboutPanel.get())
    {
        closeAboutPanel();
        return;
    }
    if (midiSetupOpen && midiSetup != nullptr && midiSetup->latencyPanel != nullptr &&
        source == midiSetup->latencyPanel.get())
    {
        MidiSetupActions::applyTimingChange (link(), *midiSetup->latencyPanel);
        return;
    }
    if (writeOpen && writeDialog != nullptr && source == writeDialog->slotDisplay.get())
    {
        const auto field = writeDialog->slotDisplay->selectedField;
        if (field == renameField)
            writeDialog->openRenameBox (writeDialog->slotDisplay->getName());
        else if (field == categoryField)
            showCategoryPopup (dialogCategoryMode, 0, 0);
        return;
    }
    if (banksOpen && source == banksPanel.get())
    {
        handleBanksPanelCode (banksPanel->messageCode);
        return;
    }
    if (keyboardStrip != nullptr && source == keyboardStrip.get())
    {
        keepStripUnderPage();
        return;
    }
    // The search sends a change message for one purpose as far as the editor is concerned: to be
    // closed.
    if (searchOpen && source == programSearch.get())
        closeProgramSearch();
}

//==============================================================================
bool MainComp::keyCommand (int sourceId, juce::uint8 key, bool, bool, bool ctrl, bool command)
{
    // Without Ctrl or Cmd the key is looked up among the function and navigation keys. The two
    // unnamed flags have no influence.
    if (!ctrl && !command)
        return functionKey (sourceId, key);

    // The letters work from the page only. With an overlay's id the key is reported as not
    // handled.
    if (sourceId != pageRoutingId)
        return false;
    // Upper and lower case are treated alike, so t and T both send.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)key))
    {
    case sendLetter:
        sendEditBuffer();
        return true;
    case receiveLetter:
        requestEditBuffer();
        return true;
    case writeLetter:
        toggleWriteDialog();
        return true;
    case findLetter:
    case numberLetter:
        openProgramSearch();
        return true;
    case helpLetter:
        return true;
    default:
        return false;
    }
}

void MainComp::moveGridSelection (StsGrid& grid, int step)
{
    // A row outside the list (above the first) is ignored by the grid.
    grid.selectRow (grid.selectedRow + step);
}

// Acts on a key according to where it came from, given as a routing id. True means that the key is
// one of those known here, even when it has no effect for this source: F5 from an overlay does
// nothing and still returns true.
bool MainComp::functionKey (int sourceId, juce::uint8 key)
{
    const bool onPage = sourceId == pageRoutingId;
    auto scrollTo = [this, onPage] (float part)
    {
        if (!onPage)
            return;
        auto& bar = editorPanel->getScrollBar();
        // The position is a part of the bar's range, cut to a whole number: with a range of 1000,
        // F2 goes to 330 and F3 to 660.
        bar.position = (int)((float)bar.range * part);
        bar.positionChanged();
    };

    switch (key)
    {
    case fKey (1):
        scrollTo (0.0f);
        return true;
    case fKey (2):
        scrollTo (secondThird);
        return true;
    case fKey (3):
        scrollTo (lastThird);
        return true;
    case fKey (4):
        scrollTo (1.0f);
        return true;
    case fKey (5):
        if (onPage)
            showLibraryWindow();
        return true;
    case fKey (6):
        // This key and F7 work from any source, so they can also close the overlay that the key
        // came from. F5 and F8 need the page.
        toggleBanksPanel();
        return true;
    case fKey (7):
        toggleMidiSetup();
        return true;
    case fKey (8):
        if (onPage)
            openSequencerWindow();
        return true;

    case KeyPlayClass::returnCode:
        if (sourceId == banksRoutingId)
            closeBanksPanel();
        return true;

    case KeyPlayClass::escapeCode:
        // Escape closes the part that sent the key, not whichever is on top. The close methods
        // return at once if their part is already closed.
        switch (sourceId)
        {
        case sequencerRoutingId:
            closeSequencerWindow();
            break;
        case banksRoutingId:
            closeBanksPanel();
            break;
        case writeRoutingId:
            closeWriteDialog();
            break;
        case midiSetupRoutingId:
            closeMidiSetup();
            break;
        case aboutRoutingId:
            closeAboutPanel();
            break;
        case libraryRoutingId:
            if (libraryWindow != nullptr)
            {
                // Hidden and kept, so the next F5 shows the same window again.
                libraryWindow->hide();
                repaintUncoveredEditor();
            }
            break;
        default:
            break;
        }
        return true;

    case KeyPlayClass::leftCode:
    case KeyPlayClass::rightCode:
        if (sourceId == sequencerRoutingId && sequencerWindow != nullptr)
            sequencerWindow->content().moveBarsForKey (key);
        return true;

    case KeyPlayClass::upCode:
    case KeyPlayClass::downCode:
    {
        // Rows are numbered from the top, so up is -1 and down is 1.
        const int step = key == KeyPlayClass::upCode ? -1 : 1;
        switch (sourceId)
        {
        case sequencerRoutingId:
            if (sequencerWindow != nullptr)
                sequencerWindow->content().moveBarsForKey (key);
            break;
        case banksRoutingId:
            if (banksOpen)
                moveGridSelection (*banksPanel->programGrid, step);
            break;
        case writeRoutingId:
            if (writeOpen && writeDialog != nullptr)
                moveGridSelection (*writeDialog->programGrid, step);
            break;
        case libraryRoutingId:
            if (libraryWindow != nullptr)
                libraryWindow->content().moveLibrarySelection (step);
            break;
        default:
            break;
        }
        return true;
    }

    default:
        return false;
    }
}

//==============================================================================
void MainComp::winToolClicked (WinMovCan* strip, int toolCode)
{
    // Tells the two tool windows apart by the address of their strip. The library window answers
    // only the close tool, the sequencer window also the move tool.
    if (strip == nullptr)
        return;
    if (libraryWindow != nullptr && strip == &libraryWindow->content().toolStrip)
    {
        if (toolCode == WinMovCan::closeTool)
        {
            libraryWindow->hide();
            repaintUncoveredEditor();
        }
        return;
    }
    if (sequencerWindow != nullptr && strip == &sequencerWindow->content().getToolStrip())
    {
        if (toolCode == WinMovCan::closeTool)
            closeSequencerWindow();
        else if (toolCode == WinMovCan::moveTool)
            sequencerWindow->moveByContentDrag();
    }
}

//==============================================================================
void MainComp::gridChanged (StsGrid* grid)
{
    // Only the grid of the banks panel is served here; a change reported by another grid is
    // ignored.
    if (grid == nullptr || banksPanel == nullptr || grid != banksPanel->programGrid.get())
        return;
    auto& synth = link();
    const int bank = grid->selectedBank, program = grid->selectedProgram;
    // Only a recall makes the row current; its menus act on the row itself.
    if (grid->actionCode == StsGrid::selectAction)
    {
        synth.setCurrentSlot (bank, program);
    }
    switch (grid->actionCode)
    {
    case StsGrid::categoryMenuAction:
        showCategoryPopup (gridCategoryMode, bank, program);
        break;
    case StsGrid::programMenuAction:
        showProgramMenu (bank, program);
        break;
    case StsGrid::selectAction:
        loadProgramFromGrid (bank, program);
        break;
    default:
        break;
    }
}

// Loads a program in one of two ways, chosen by the link's flag: a recall through the link, or the
// bytes held here in the bank's holder.
void MainComp::loadProgramFromGrid (int bank, int program)
{
    auto& synth = link();
    if (!synth.useLoadedData().load())
    {
        synth.recallProgram (bank, program, true, true);
        sayRecallWithoutOutput();
        return;
    }
    // The program as stored here, nothing sent: the synthesizer's memory may
    // hold another one in that slot.
    juce::MemoryBlock image;
    {
        const auto store = synth.lockStore();
        // A bank without a holder ends the load with nothing stored, although gridChanged() has
        // already made the slot current.
        const auto* holder = store->bankHolders[bank];
        if (holder == nullptr)
            return;
        const auto bytes = holder->getSlotData (program);
        image.append (bytes.begin(), (size_t)bytes.size());
    }
    // The lock has been released by now, so the call works on the private copy made above and
    // takes it over. The image is not used after this.
    synth.storeReceivedProgram (false, 0, 0, std::move (image));
}
