/*
 * Lays out the MIDI settings panel and carries the user's choices to where they take effect. Port
 * choices and most check boxes go to the listeners as a code and a value through notify. The
 * computer-keys box is written straight into the link's settings, and the SysEx size goes to the
 * link's MIDI ports. The owner feeds state back through setPortNames, setOption, showLinkEvent and
 * showNotice. The globals panel is created when opened and destroyed when closed, and its own
 * close request is carried out by a timer.
 */
#include "setup/MIDI_Setup.h"

#include "controls/MenuRunner.h"
#include "core/LinkEvent.h"
#include "core/MidiCntrState.h"

namespace
{
constexpr juce::uint32 veilColour = 0xaa000000;
constexpr juce::uint32 frameFill = 0xdd15222a, frameOutline = 0xdd457089;
constexpr float frameCorner = 10.0f, frameThickness = 3.0f;
constexpr juce::uint32 printColour = 0xfff3f3f3, noteColour = 0xff888888;
constexpr juce::uint32 portBoxFill = 0xff282626, portBoxOutline = 0xfffbffff;
constexpr juce::uint32 lampLit = 0xffff0000, lampDark = 0xff432d24, lampDarkOutline = 0xff000000;
constexpr juce::uint32 keyBoxFill = 0xff7d7d7d;
constexpr juce::uint32 sysExBox = 0xff000000, sysExFrame = 0xff9f9f9f;

// The port box's name sits 4 px in, on a baseline 16 px down; its lamp at
// the right end.
constexpr int portTextInset = 4, portTextBaseline = 16;
// The lamp's x is a panel coordinate, whereas its y is counted from the top of the port box it
// belongs to.
constexpr int lampX = 310, lampDy = 8, lampWidth = 10, lampHeight = 8;
constexpr float lampCorner = 2.0f;

// The two texts stand for buffer options 0 and 1, both in the menu and on the label.
constexpr const char* smallChunkText = "256";
constexpr const char* largeChunkText = "SySex Size";

constexpr const char* adviceText = "VIRE 5 Global Settings should be set manually as follows:\n\n"
                                   "MIDI Channel = ALL\nParam Xmit = NRPN\nParam Rcv = NRPN\nMIDI Control = ON\n"
                                   "MIDI SysEx = USB or MIDI depending on connection\n"
                                   "MIDI Out = USB or MIDI depending on connection";

// The computer keys that play notes with Shift held, as the keyboard strip
// maps them: a lower row of naturals, the sharps between them above, and
// four control keys continuing the upper row.
struct KeyBox
{
    bool upper;
    // Measured from keyTableX. The naturals step by 31 from 2, which leaves one pixel between
    // boxes 30 wide, and a sharp sits about halfway between its neighbours.
    int dx;
    const char* letter;
    const char* function;
};

constexpr KeyBox keyBoxes[] = {
    {false, 2, "Z", "C"},     {true, 17, "S", "C#"},    {false, 33, "X", "D"},    {true, 48, "D", "D#"},
    {false, 64, "C", "E"},    {false, 95, "V", "F"},    {true, 110, "G", "F#"},   {false, 126, "B", "G"},
    {true, 141, "H", "G#"},   {false, 157, "N", "A"},   {true, 172, "J", "A#"},   {false, 188, "M", "B"},
    {true, 252, "U", "Vel-"}, {true, 283, "I", "Vel+"}, {true, 314, "O", "Oct-"}, {true, 345, "P", "Oct+"},
};
constexpr int keyBoxWidth = 30, keyBoxHeight = 32;
// The upper boxes end at 42 + 32 = 74, just above the lower row at 75.
constexpr int upperRowDy = 42, lowerRowDy = 75;
constexpr int keyTitleHeight = 22, keyTitleWidth = 300;
} // namespace

MIDI_Setup::MIDI_Setup (MidiCntrState* l)
    : link (l), isInstrument (l != nullptr && l->getKind() == PluginKind::instrument)
{
    // The assertion stops debug builds only, so the code below still tests link before using it.
    jassert (link != nullptr);
    // These boxes exist only in the instrument and stay null otherwise. They must be made before
    // layoutChildren, which dereferences them in that case.
    if (isInstrument)
    {
        clockBox = std::make_unique<Check_But>();
        hostThruBox = std::make_unique<Check_But>();
        inputThruBox = std::make_unique<Check_But>();
    }

    setSize (frameWidth, frameHeight);
    layoutChildren();

    if (link != nullptr)
    {
        // The lock lasts for this block only and is released before the ports are asked for the
        // SysEx option.
        const auto store = link->lockStore();
        computerKeysBox.isOn = store->settings.isOptionOn (SettingsBlock::playNotesWithKeys);
    }
    updateSysExLabel();
}

MIDI_Setup::~MIDI_Setup()
{
    // Neither a pending close nor the globals panel may call back into an object that is being
    // destroyed.
    stopTimer();
    if (globals != nullptr)
        globals->removeListener (this);
}

void MIDI_Setup::setupCheckBox (Check_But& box, const juce::String& caption, juce::Rectangle<int> bounds,
                                float fontHeight)
{
    box.setup (caption, bounds.getY(), bounds.getWidth(), fontHeight);
    box.setBounds (bounds);
    // A toggle comes back through changeListenerCallback, which tells the boxes apart by address.
    box.addChangeListener (this);
    addAndMakeVisible (box);
}

void MIDI_Setup::layoutChildren()
{
    const int x = frameX, y = frameY;

    // The dashes stand until the first online or offline event or the first notice.
    statusLabel.setup ("------", "Arial", 13.0f);
    statusLabel.setBounds (x, y + 6, 400, 14);
    addAndMakeVisible (statusLabel);

    sysExLabel.setup ({}, "Arial", 12.0f);
    sysExLabel.setFrame (sysExBox, sysExFrame);
    sysExLabel.setBounds (160, y + 132, 100, 16);
    sysExLabel.addChangeListener (this);
    addAndMakeVisible (sysExLabel);

    setupCheckBox (programChangeBox, "Control Program Change with Automation", {x + 354, y + 22, 300, 18}, 13.0f);
    // The instrument has two thru boxes above the computer-keys box, and the latency panel and
    // clock box besides. Without them the computer-keys box moves up from y + 122 to y + 62.
    if (isInstrument)
    {
        setupCheckBox (*inputThruBox, "THRU: MIDI In Port -> Host", {x + 354, y + 52, 300, 18}, 13.0f);
        setupCheckBox (*hostThruBox, "THRU: Host -> MIDI Out Port", {x + 354, y + 82, 300, 18}, 13.0f);
        setupCheckBox (computerKeysBox, "Play Notes Using Computer Keys", {x + 354, y + 122, 300, 18}, 14.0f);

        latencyPanel = std::make_unique<MIDI_Sync>();
        latencyPanel->setBounds (x + 320, y + 150, 310, 80);
        addAndMakeVisible (*latencyPanel);

        setupCheckBox (*clockBox, "Clock ON/OFF", {x + 20, y + 190, 300, 18}, 14.0f);
    }
    else
    {
        setupCheckBox (computerKeysBox, "Play Notes Using Computer Keys", {x + 354, y + 62, 300, 18}, 14.0f);
    }

    okButton.setButtonBounds (x + 646, y + frameHeight - 30, 70, 18, true);
    okButton.addListener (this);
    addAndMakeVisible (okButton);

    // Shown: the global settings the advice asks for can be made here too.
    globalsButton.setButtonBounds (x + 646, y + frameHeight - 60, 70, 18, true);
    globalsButton.addListener (this);
    addAndMakeVisible (globalsButton);

    // The advice takes the space below the frame and is hidden while the globals panel is open.
    adviceLabel.setName ("glbLabel");
    adviceLabel.setText (adviceText, juce::dontSendNotification);
    adviceLabel.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    adviceLabel.setJustificationType (juce::Justification::centredLeft);
    adviceLabel.setEditable (false);
    adviceLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    adviceLabel.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    adviceLabel.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    adviceLabel.setBounds (20, y + frameHeight, 360, 160);
    addAndMakeVisible (adviceLabel);
}

void MIDI_Setup::setPortNames (const juce::StringArray& inputDevices, const juce::StringArray& outputDevices)
{
    // Entry 0 is the no-port choice, so a device's index here is one higher than in the list
    // passed in: with two devices, the second has index 2. The selected indices are left as they
    // are and nothing is repainted.
    inputNames = juce::StringArray (PortSelection::noPort);
    inputNames.addArray (inputDevices);
    outputNames = juce::StringArray (PortSelection::noPort);
    outputNames.addArray (outputDevices);
}

void MIDI_Setup::addListener (MIDI_SetupListener* listener)
{
    listeners.add (listener);
}

void MIDI_Setup::removeListener (MIDI_SetupListener* listener)
{
    listeners.remove (listener);
}

bool MIDI_Setup::notify (int code, int value)
{
    // Each caller makes this its last step, so a listener that closes the panel leaves no code
    // here still to run on it.
    return listeners.call ([code, value] (MIDI_SetupListener& l) { l.midiSetupChanged (code, value); });
}

Check_But* MIDI_Setup::optionBox (int code)
{
    switch (code)
    {
    case clockToggled:
        return clockBox.get();
    case hostThruToggled:
        return hostThruBox.get();
    case inputThruToggled:
        return inputThruBox.get();
    case programChangeToggled:
        return &programChangeBox;
    default:
        // Null stands both for an unknown code and, in the clock and thru cases above, for a box
        // this kind of plug-in lacks; callers have to test for it.
        return nullptr;
    }
}

void MIDI_Setup::setOption (int code, bool on)
{
    if (auto* box = optionBox (code))
    {
        // Sets the state directly and does not call notify, so a value coming from the owner is
        // not reported back to it.
        box->isOn = on;
        box->repaint();
    }
}

void MIDI_Setup::showLinkEvent (int code)
{
    // Codes other than these two leave the status text alone, so a notice is not wiped by
    // unrelated events.
    if (code == LinkEvent::LinkOffline)
        statusLabel.setText (offlineText);
    else if (code == LinkEvent::LinkOnline)
        statusLabel.setText (onlineText);
    // The controls keep no copy: they paint the block the dump just filled.
    if (code == LinkEvent::LinkOnline && globals != nullptr)
        globals->repaint();
}

void MIDI_Setup::showNotice (const juce::String& text)
{
    statusLabel.setText (text);
}

juce::String MIDI_Setup::portBoxText (bool isInput) const
{
    // An index past the end gives an empty name, as StringArray returns an empty string there,
    // which covers a list that has become shorter than the selection.
    return isInput ? inputNames[selectedInput] : outputNames[selectedOutput];
}

//==============================================================================
void MIDI_Setup::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The port boxes are painted rather than being child components, so presses are matched
    // against the same constants that paintPortBox uses. The comparisons are strict, which leaves
    // out the box's left and top edges.
    if (p.x <= portBoxX || p.x >= portBoxX + portBoxWidth)
        return;
    if (p.y > inputBoxTop && p.y < inputBoxTop + portBoxHeight)
        showPortMenu (true);
    else if (p.y > outputBoxTop && p.y < outputBoxTop + portBoxHeight)
        showPortMenu (false);
}

void MIDI_Setup::showPortMenu (bool isInput)
{
    // Copies: the owner may refill the lists while the menu is open.
    const auto names = isInput ? inputNames : outputNames;
    // With the no-port entry alone, or before any names were set, there is nothing to choose and
    // no menu opens.
    if (names.size() < 2)
        return;
    juce::PopupMenu menu;
    // Ids start at 1 because a popup menu returns 0 when dismissed. Id 3 is thus names[2], and 2
    // is what gets stored and reported.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    // The panel may be deleted while the menu is open, so the pointer is tested before a member is
    // touched again. The copied names are local and outlive the panel.
    juce::Component::SafePointer<MIDI_Setup> alive (this);
    const auto chosen = MenuRunner::showAtMouse (menu);
    if (alive == nullptr || chosen < 1 || chosen > names.size())
        return;
    (isInput ? selectedInput : selectedOutput) = chosen - 1;
    // Only the name changes with the choice. The lamp follows inputOpen or outputOpen, which are
    // not set here.
    repaint();
    notify (isInput ? inputChosen : outputChosen, chosen - 1);
}

void MIDI_Setup::showSysExMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, smallChunkText);
    menu.addItem (2, largeChunkText);
    juce::Component::SafePointer<MIDI_Setup> alive (this);
    const auto chosen = MenuRunner::showAttachedTo (menu, &sysExLabel);
    if (alive == nullptr)
        return;
    // Ids 1 and 2 become options 0 and 1; a dismissed menu changes nothing.
    if ((chosen == 1 || chosen == 2) && link != nullptr && link->midiPorts != nullptr)
        link->midiPorts->setSysExBufferOption (chosen - 1);
    // The label is refreshed from the option the ports hold, not from the chosen id, so it stays
    // right after a dismissal or without ports.
    updateSysExLabel();
}

void MIDI_Setup::updateSysExLabel()
{
    // Without a link or ports the small size is shown; any option other than 0 counts as large.
    const bool large =
        link != nullptr && link->midiPorts != nullptr && link->midiPorts->sysExBufferOption().load() != 0;
    sysExLabel.setText (large ? largeChunkText : smallChunkText);
}

void MIDI_Setup::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The label and the computer-keys box are dealt with first because they have no code for
    // optionBox to find.
    if (source == &sysExLabel)
    {
        showSysExMenu();
        return;
    }
    if (source == &computerKeysBox)
    {
        // Read by the keyboard strip at every key; no code for the owner.
        if (link != nullptr)
        {
            // The settings are shared through the link, so the byte is written under the store
            // lock, which is let go before returning.
            const auto store = link->lockStore();
            store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, computerKeysBox.isOn ? 1 : 0);
        }
        return;
    }
    for (const auto code : {clockToggled, programChangeToggled, hostThruToggled, inputThruToggled})
        if (auto* box = optionBox (code); box != nullptr && source == box)
        {
            notify (code, box->isOn ? 1 : 0);
            return;
        }
}

void MIDI_Setup::stsbutClicked (StsBut* button, int)
{
    if (button == &okButton)
    {
        notify (okPressed, 0); // the owner closes the panel: nothing of it after this
        return;
    }
    if (button == &globalsButton)
    {
        // The flag and the globals pointer change together in openGlobals and closeGlobals, so
        // this button alternates between the two.
        if (globalsOpen)
            closeGlobals();
        else
            openGlobals();
    }
}

//==============================================================================
void MIDI_Setup::openGlobals()
{
    // A close still pending belongs to the panel that asked for it; it must
    // not reach the new one.
    stopTimer();
    // If the panel is already open, the call has still cancelled its pending close, and the
    // listeners are not told again.
    if (globals != nullptr)
        return;
    globalsOpen = true;
    adviceLabel.setVisible (false);
    globals = std::make_unique<Global_Container> (link);
    // Added hidden, so that it first appears at its final bounds. Setting those bounds renders its
    // background again when they differ from its default size.
    addChildComponent (*globals);
    globals->setBounds (frameX, globalsY, frameWidth, globalsHeight);
    globals->setVisible (true);
    globals->addListener (this);
    globals->setAlwaysOnTop (true);
    notify (globalsShown, 1);
}

void MIDI_Setup::closeGlobals()
{
    // A JUCE timer repeats until stopped, so this makes the delayed close happen once. It also
    // drops a pending close when the button closes the panel first.
    stopTimer();
    if (globals == nullptr)
        return;
    globalsOpen = false;
    // The panel is detached as listener source and as child while it still exists, and only then
    // deleted. The advice returns before the listeners hear that the panel is gone.
    globals->removeListener (this);
    removeChildComponent (globals.get());
    globals.reset();
    adviceLabel.setVisible (true);
    notify (globalsShown, 0);
}

void MIDI_Setup::globalEvent (int code, int)
{
    // Not from inside the globals panel's own mouse handler: a moment later.
    if (code == Global_Listener::closeRequest && globals != nullptr)
        startTimer (closeDelayMs);
}

void MIDI_Setup::timerCallback()
{
    // Reached from the message loop, after the press has been fully handled, so the panel can be
    // deleted here.
    closeGlobals();
}

//==============================================================================
void MIDI_Setup::paint (juce::Graphics& g)
{
    // The veil is translucent and covers the whole component, so what lies behind shows through
    // darkened, and more faintly inside the frame.
    g.fillAll (juce::Colour (veilColour));

    const auto frame = juce::Rectangle<float> ((float)frameX, (float)frameY, (float)frameWidth, (float)frameHeight);
    g.setColour (juce::Colour (frameFill));
    g.fillRoundedRectangle (frame, frameCorner);
    g.setColour (juce::Colour (frameOutline));
    g.drawRoundedRectangle (frame, frameCorner, frameThickness);

    g.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    g.setColour (juce::Colour (printColour));
    // These texts use fixed panel coordinates, whereas most children are placed from frameX and
    // frameY. Moving the frame means moving these by hand.
    g.drawSingleLineText ("MIDI In Port", 40, 64);
    g.drawSingleLineText ("MIDI Out Port", 40, 114);
    g.drawSingleLineText ("SysEx Buffer Size:", 40, 174);
    g.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    g.setColour (juce::Colour (noteColour));
    g.drawSingleLineText ("Change only if receiving causes an error (Receiving SysEx).", 40, 194);

    // The captions are painted by the panel, not by the boxes. Boxes that exist only in the
    // instrument are null otherwise and are skipped.
    for (const auto* box : {clockBox.get(), hostThruBox.get(), inputThruBox.get(), &programChangeBox, &computerKeysBox})
        if (box != nullptr)
            box->drawCaption (g);

    paintKeyTable (g);
    paintPortBox (g, inputBoxTop, portBoxText (true), inputOpen);
    paintPortBox (g, outputBoxTop, portBoxText (false), outputOpen);
}

void MIDI_Setup::paintPortBox (juce::Graphics& g, int top, const juce::String& name, bool open) const
{
    g.setColour (juce::Colour (portBoxFill));
    g.fillRect (portBoxX, top, portBoxWidth, portBoxHeight);
    g.setColour (juce::Colour (portBoxOutline));
    g.drawRect (portBoxX, top, portBoxWidth, portBoxHeight, 1);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    g.drawSingleLineText (name, portBoxX + portTextInset, top + portTextBaseline);

    const auto lamp = juce::Rectangle<int> (lampX, top + lampDy, lampWidth, lampHeight);
    // A lit lamp is outlined in the dark lamp colour and a dark one in black, so the shape stays
    // visible in both states.
    g.setColour (juce::Colour (open ? lampLit : lampDark));
    g.fillRect (lamp);
    g.setColour (juce::Colour (open ? lampDark : lampDarkOutline));
    g.drawRoundedRectangle (lamp.toFloat(), lampCorner, 1.0f);
}

void MIDI_Setup::paintKeyTable (juce::Graphics& g) const
{
    const int x0 = keyTableX, y0 = keyTableY;
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    g.drawText ("Computer Key Assignment (Shift+):", x0 + 2, y0, keyTitleWidth, keyTitleHeight,
                juce::Justification::centredLeft, false);

    g.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    for (const auto& key : keyBoxes)
    {
        // The table position is added here, so moving keyTableX or keyTableY shifts all boxes
        // together. For example, the S box starts 17 right of and 42 below that point.
        const int bx = x0 + key.dx, top = y0 + (key.upper ? upperRowDy : lowerRowDy);
        g.setColour (juce::Colour (keyBoxFill));
        g.fillRect (bx, top, keyBoxWidth, keyBoxHeight);
        g.setColour (juce::Colours::white);
        g.drawRect (bx, top, keyBoxWidth, keyBoxHeight, 1);
        g.setColour (juce::Colours::black);
        // The letter fills rows 2 to 13 of the 32-pixel box and the function rows 16 to 27, so the
        // two never overlap.
        g.drawText (key.letter, bx, top + 2, keyBoxWidth, 12, juce::Justification::centred, false);
        g.setColour (juce::Colours::white);
        g.drawText (key.function, bx, top + 16, keyBoxWidth, 12, juce::Justification::centred, false);
    }
}
