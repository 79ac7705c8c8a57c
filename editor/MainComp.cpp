#include "editor/MainComp.h"

#include "controls/CorButton.h"
#include "controls/HorScrollClass.h"
#include "controls/KeyBrd.h"
#include "controls/KeyboardSettings.h"
#include "controls/ProgBar.h"
#include "controls/SevenSeg.h"
#include "controls/StSOtherCont.h"
#include "controls/StsBut.h"
#include "core/LinkEvent.h"
#include "core/TVI_Program.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "library/Lib_Manager_Win.h"

namespace
{
constexpr float permille = 1000.0f;
constexpr int percent = 100;

// Link events: the MIDI-shaped layout and the classes of the others.
constexpr juce::uint32 classShift = 20;
constexpr juce::uint32 statusMask = ~0xfu;
constexpr juce::uint32 parameterMask = 0xfff;
constexpr juce::uint32 classFamilyMask = ~0xfu;
constexpr juce::uint32 onlineBit = 1;
constexpr juce::uint32 byteMask = 0xff;

constexpr juce::uint32 editBufferClass = 0x400;
constexpr juce::uint32 linkStateClass = 0x410;
constexpr juce::uint32 keyboardClass = 0x420;
constexpr juce::uint32 velocityClass = 0x421;
constexpr juce::uint32 octaveClass = 0x422;
constexpr juce::uint32 bulkDoneClass = 0x430;
constexpr juce::uint32 bulkProgressClass = 0x440;
constexpr juce::uint32 programStoredClass = 0x460;
constexpr juce::uint32 hostProgramClass = 0x500;

// Parameters with a control of their own outside the groups' lists.
constexpr int numSynthParameters = 862;
constexpr int sequencerPlayId = 1002;
constexpr int sequencerRecId = 1003;
constexpr int volumeId = 1004;
constexpr int sequencerGroup = 18;
constexpr int outputGroup = 5;
} // namespace

MainComp::MainComp (VorlixAudioProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    initialise();
    link().editorOpen = true;
}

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

juce::Point<int> MainComp::openingSize (MidiCntrState& link)
{
    const juce::ScopedLock sl (link.storeLock);
    const auto& settings = link.settings;
    const auto width = settings.getSettingsInt (SettingsBlock::editorWidth);
    const auto height = settings.getSettingsInt (SettingsBlock::editorHeight);
    if (width < smallestStoredSide || height < smallestStoredSide)
        return {settings.getWindowWidth (link.displayArea.width), settings.getWindowHeight (link.displayArea.height)};
    // A damaged file could ask for a window of any size.
    return {juce::jlimit (SettingsBlock::minWindowWidth, SettingsBlock::maxWindowWidth, width),
            juce::jlimit (SettingsBlock::minWindowHeight, SettingsBlock::maxWindowHeight, height)};
}

//==============================================================================
void MainComp::initialise()
{
    auto& synth = link();
    synth.addLinkListener (this);

    {
        MidiCntrState::DisplayArea area;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            area = {display->userArea.getX(), display->userArea.getY(), display->userArea.getWidth(),
                    display->userArea.getHeight()};
        const juce::ScopedLock sl (synth.storeLock);
        synth.displayArea = area;
    }

    skin->loadSkinImages();
    skin->loadEnvelopeImage();

    synth.bulkReceive = false;
    synth.transferRunning = false;
    synth.transmitRunning = false;

    banksPanel = std::make_unique<StandIn::BankComp> (&processor);
    addChildComponent (*banksPanel);
    banksPanel->programGrid.addListener (this);
    banksPanel->okButton.addListener (this);
    banksPanel->addChangeListener (this);

    createEditorPanel();

    keyboardStrip = std::make_unique<KeyBrd> (&synth);
    addChildComponent (*keyboardStrip);
    keyboardStrip->addChangeListener (this);
    keyboardStrip->getKeyPlayer().addListener (this);
    keyboardStrip->setAlwaysOnTop (true);
    keyboardStrip->setVisible (true);

    // The strip starts below the window; the layout moves it under the page.
    synth.keyboardScale = 1.0f;
    {
        int top, width, height;
        {
            const juce::ScopedLock sl (synth.storeLock);
            top = synth.settings.getKeyboardTop (synth.displayArea.height);
            const auto stored = synth.settings.hasStoredKeyboard();
            width = stored ? getWidth() : synth.settings.getWindowWidth (synth.displayArea.width);
            height = stored ? synth.settings.getKeyboardHeight() : fullStripHeight;
        }
        keyboardStrip->layoutChildren (1.0f, top, width, height);
    }

    const auto size = openingSize (synth);
    setBounds (getX(), getY(), size.x, size.y);

    editorPanel->refreshFromProgram();
    if (sequencerOpen && sequencerWindow != nullptr)
        sequencerWindow->getContent().refreshFromProgram();

    layoutChildren();

    synth.requestGlobals();
}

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
        const juce::ScopedLock sl (link().storeLock);
        pageHeight = link().settings.getPageHeight();
    }
    editorPanel->setBounds (0, 0, getWidth(), pageHeight);
    editorPanel->setVisible (true);
}

//==============================================================================
void MainComp::layoutChildren()
{
    const auto width = getWidth(), height = getHeight();
    const auto overlayHeight =
        (int)((float)(height - topBarHeight) - (float)collapsedStripHeight * link().keyboardScale);

    const auto placeStripUnder = [this, width] (const juce::Component& overlay)
    { keyboardStrip->setBounds (0, overlay.getBottom(), width, fullStripHeight); };

    if (writeOpen && writeDialog != nullptr)
    {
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
        link().keyboardScale = 1.0f;
        // As wide as this component: the width stored by the last resize
        // lags one step behind a drag, and a window wider than the display
        // has no stored width the settings would hand back.
        keyboardStrip->layoutChildren (1.0f, editorPanel->getBottom(), width, fullStripHeight);
        editorPanel->setBounds (editorPanel->getX(), editorPanel->getY(), width, editorPanel->getHeight());
    }

    if (aboutPanel != nullptr && aboutPanel->isVisible())
        aboutPanel->fitToParent (width, height);
    if (midiSetupOpen && midiSetup != nullptr)
    {
        midiSetup->setBounds (0, 0, width, height);
        midiSetup->toFront (false);
    }
}

void MainComp::resized()
{
    auto& synth = link();
    if (!synth.editorOpen)
        return;
    layoutChildren();

    const juce::ScopedLock sl (synth.storeLock);
    auto& settings = synth.settings;
    settings.setSettingsInt (SettingsBlock::editorWidth, getWidth());
    settings.setSettingsInt (SettingsBlock::editorHeight, getHeight());
    settings.setSettingsInt (SettingsBlock::keyboardY, keyboardStrip->getY());
    settings.setSettingsInt (SettingsBlock::keyboardWidth, keyboardStrip->getWidth());
    settings.setSettingsInt (SettingsBlock::keyboardHeight, keyboardStrip->getHeight());
    settings.setSettingsInt (SettingsBlock::keyboardScalePermille, (int)(synth.keyboardScale * permille));
}

void MainComp::setPageHeight (int code, int height)
{
    editorPanel->unzoomGroup();
    auto& scrollBar = editorPanel->getScrollBar();
    scrollBar.position = 0;
    scrollBar.positionChanged();

    // In floating point: the height may come from anywhere.
    const auto inner =
        juce::jlimit ((float)smallestScaledHeight, (float)largestScaledHeight, (float)height - (float)pageFixedHeight);
    const auto zoom = juce::jmin (1.0f, inner / (float)pageScaledHeight);
    const auto pageHeight = zoom * (float)pageScaledHeight + (float)pageFixedHeight;

    const auto extra = link().keyboardShown ? (float)keyboardStrip->getHeight() : (float)collapsedStripHeight;
    if (const auto total = (int)(extra + pageHeight); getHeight() != total)
        setBounds (getX(), getY(), getWidth(), total);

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

    keyboardStrip->setTopLeftPosition (0, (int)((float)editorPanel->getY() + pageHeight));

    auto& corner = editorPanel->getCornerButton();
    corner.zoomPercent = (int)(zoom * (float)percent);
    corner.repaint();

    sendChangeMessage();
}

void MainComp::requestEditorSize (int width, int height)
{
    setBounds (getX(), getY(), width, height);
    sendChangeMessage();
}

void MainComp::releaseChildren()
{
    libraryWindow.reset();
    link().removeLinkListener (this);

    banksPanel.reset();
    editorPanel.reset();
    midiSetup.reset();
    aboutPanel.reset();
    writeDialog.reset();
    progressBar.reset();
    keyboardStrip.reset();
    programClipboard.reset();
    sequencerWindow.reset();
    programSearch.reset();
    discarded.clear();
}

//==============================================================================
void MainComp::linkEventQueued()
{
    triggerAsyncUpdate();
}

void MainComp::handleAsyncUpdate()
{
    const auto codes = link().takeLinkEvents();
    // A reaction may run a loop of its own, in which the host can close the
    // editor.
    const juce::Component::SafePointer<MainComp> self (this);
    for (const auto code : codes)
    {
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
}

void MainComp::handleMidiShapedEvent (juce::uint32 code)
{
    // Channel 1-16 rides on the status: channel 16 carries into the next
    // status nibble.
    const auto status = ((code >> classShift) - 1) & statusMask;
    const auto data1 = (int)((code >> LinkEvent::firstDataShift) & LinkEvent::sevenBits);
    const auto data2 = (int)(code & LinkEvent::sevenBits);
    if (status == LinkEvent::controllerStatus && data1 == LinkEvent::modWheelController)
        keyboardStrip->getModulationWheel().setValue (data2, false);
    else if (status == LinkEvent::pitchBendStatus)
        keyboardStrip->getPitchWheel().setValue (data2, false);
}

void MainComp::handleLinkEvent (juce::uint32 code)
{
    auto& synth = link();
    const auto c = code >> classShift;
    switch (c & classFamilyMask)
    {
    case editBufferClass:
        editorPanel->refreshFromProgram();
        if (sequencerOpen && sequencerWindow != nullptr)
            sequencerWindow->getContent().refreshFromProgram();
        break;

    case linkStateClass:
    {
        const juce::String text ((c & onlineBit) != 0 ? KeyBrd::onlineText : KeyBrd::offlineText);
        keyboardStrip->setLinkStatusText (text);
        if (midiSetupOpen && midiSetup != nullptr)
            midiSetup->statusLabel.setText (text);
        break;
    }

    case keyboardClass:
        if (c == velocityClass)
            keyboardStrip->getVelocityIndicator().setVelocity (
                KeyboardSettings::readSigned (synth, SettingsBlock::keyVelocity));
        else if (c == octaveClass)
            keyboardStrip->getOctaveSelector().setBaseNote (
                KeyboardSettings::readSigned (synth, SettingsBlock::keyOctave));
        // 0x423 opens the program search, with the overlays.
        break;

    case bulkDoneClass:
        // Ends the transfer's progress bar, with the bank transfers.
        break;

    case bulkProgressClass:
        if (progressBar != nullptr)
            progressBar->setProgress ((int)((code >> LinkEvent::progressBankShift) & byteMask), (int)(code & byteMask));
        break;

    case programStoredClass:
    {
        auto& grid = banksPanel->programGrid;
        grid.fillRows (grid.fillMode, grid.fillValue);
        break;
    }

    case hostProgramClass:
        if (libraryWindow != nullptr)
            if (auto* page = libraryWindow->content().presetBankPage())
            {
                if (synth.currentHostProgram.load() < 0)
                    synth.currentHostProgram = 0;
                page->list().setCurrentRow (synth.currentHostProgram.load());
            }
        break;

    default:
        break;
    }
}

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
        if (auto* playSwitch = editorPanel->getGroup (sequencerGroup)->getPlaySwitch())
            playSwitch->repaint();
        if (sequencerOpen && sequencerWindow != nullptr)
            sequencerWindow->getContent().playSwitch.repaint();
        break;
    case sequencerRecId:
        if (auto* recordSwitch = editorPanel->getGroup (sequencerGroup)->getRecordSwitch())
            recordSwitch->repaint();
        break;
    case volumeId:
        if (auto* volumeKnob = editorPanel->getGroup (outputGroup)->getVolumeKnob())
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

void MainComp::setRoutingId (int id)
{
    keyboardStrip->getKeyPlayer().setRoutingId (id);
}

void MainComp::discardLater (std::unique_ptr<juce::Component> overlay)
{
    if (overlay == nullptr)
        return;
    overlay->setVisible (false);
    removeChildComponent (overlay.get());
    discarded.add (overlay.release());
    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<MainComp> (this)]
        {
            if (self != nullptr)
                self->discarded.clear();
        });
}

void MainComp::toggleAboutPanel (int splashMs)
{
    if (link().transferRunning)
        return;
    if (aboutOpen)
    {
        closeAboutPanel();
        return;
    }
    aboutOpen = true;
    aboutPanel = std::make_unique<AboutPanel> (versionText, splashMs);
    addAndMakeVisible (*aboutPanel);
    aboutPanel->fitToParent (getWidth(), getHeight());
    setRoutingId (aboutRoutingId);
    aboutPanel->addChangeListener (this);
    aboutPanel->enterModalState (true);
}

void MainComp::closeAboutPanel()
{
    if (!aboutOpen)
        return;
    setRoutingId (pageRoutingId);
    aboutOpen = false;
    if (aboutPanel == nullptr)
        return;
    if (aboutPanel->autoClose)
        aboutPanel->stopTimer();
    aboutPanel->removeChangeListener (this);
    aboutPanel->setVisible (false);
    aboutPanel->exitModalState (0);
    discardLater (std::move (aboutPanel));
}

//==============================================================================
void MainComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == nullptr)
        return;
    if (editorPanel != nullptr && source == &editorPanel->getCornerButton())
    {
        const auto& corner = editorPanel->getCornerButton();
        setPageHeight (corner.messageCode, corner.proposedHeight);
        return;
    }
    if (aboutOpen && source == aboutPanel.get())
    {
        closeAboutPanel();
        return;
    }
    // The menu button, the seven-segment display, the MIDI timing panel,
    // the write dialog's display, the banks panel, the keyboard strip and
    // the program search are served with the command dispatch.
}

bool MainComp::keyCommand (int, juce::uint8, bool, bool, bool, bool)
{
    return false;
}

void MainComp::winToolClicked (WinMovCan*, int) {}

void MainComp::midiSetupChanged (int, int) {}

void MainComp::stsbutClicked (StsBut*, int) {}

void MainComp::timerTick (Timer_Class* timer, int)
{
    // One-shot timers made here are left once they have ticked.
    if (timer != nullptr)
        timer->removeListener (this);
}

void MainComp::gridChanged (StsGrid*) {}
