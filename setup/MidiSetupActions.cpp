/*
 * Carries the settings panel's choices to the link and the link's state back to the panel.
 * fillPanel loads the panel; handleCode takes a code from it, applies the option or port choice,
 * then requests the globals and a settings write. Ports are matched against the devices present at
 * that moment in both directions, because a position in a list built earlier may since belong to
 * another device.
 */
#include "setup/MidiSetupActions.h"

#include "core/MidiCntrState.h"
#include "setup/MIDI_Setup.h"

namespace MidiSetupActions
{
namespace
{
// The devices of a kind present now, and which of them the port layer has
// open: its entry list may still be in an older order (a device plugged in
// since it was opened), so the open port is found by its identifier.
struct PortsNow
{
    juce::StringArray names;
    int inUse = -1; // position in names, -1 none or gone
};

PortsNow portsNow (MIDI_PORTS_Control& ports, bool isInput)
{
    PortsNow now;
    const auto devices = ports.getAvailableDevices (isInput);
    for (const auto& d : devices)
        now.names.add (d.name);
    const bool open = isInput ? ports.inputOpen().load() : ports.outputOpen().load();
    const auto& entries = isInput ? ports.inputEntries() : ports.outputEntries();
    const auto* entry = entries[isInput ? ports.openInputNumber() : ports.openOutputNumber()].get();
    // An open port whose device has been unplugged matches no identifier, so it ends as -1 just
    // like a closed one.
    if (open && entry != nullptr)
        for (int i = 0; i < devices.size(); ++i)
            if (devices.getReference (i).identifier == entry->device.identifier)
                now.inUse = i;
    return now;
}

// Where the device named name is listed now (0-based), -1 when it is gone.
// Two devices of one name: the one still at the chosen position wins.
int findDevice (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name, int formerIndex)
{
    if (formerIndex >= 0 && formerIndex < devices.size() && devices.getReference (formerIndex).name == name)
        return formerIndex;
    // The position is stale, so the first device of that name is taken: one chosen at 2 and now
    // listed at 0 gives 0.
    for (int i = 0; i < devices.size(); ++i)
        if (devices.getReference (i).name == name)
            return i;
    return -1;
}

void saveSettings (MidiCntrState& link)
{
    link.askSettingsWrite();
}
} // namespace

void showPorts (MIDI_Setup& panel, MidiCntrState& link)
{
    auto& ports = *link.midiPorts;
    ports.refreshOutputNames();
    ports.refreshInputNames();
    const auto inputs = portsNow (ports, true), outputs = portsNow (ports, false);
    panel.setPortNames (inputs.names, outputs.names);
    // Entry 0 is "NONE": a port not open, or no longer present.
    panel.selectedInput = inputs.inUse + 1;
    // Position 2 in names becomes entry 3, and -1 becomes 0.
    panel.selectedOutput = outputs.inUse + 1;
    panel.inputOpen = inputs.inUse >= 0;
    panel.outputOpen = outputs.inUse >= 0;
    panel.repaint();
}

// The boxes are set through setOption, which sends no code, so filling the panel does not come
// back through handleCode as if the user had toggled them.
void fillPanel (MIDI_Setup& panel, MidiCntrState& link)
{
    showPorts (panel, link);
    panel.setOption (MIDI_Setup::programChangeToggled, link.programChangeWithAutomation().load());
    if (link.getKind() == PluginKind::instrument)
    {
        panel.setOption (MIDI_Setup::clockToggled, link.midiClockOn().load());
        panel.setOption (MIDI_Setup::hostThruToggled, link.thruHostToMidiOut().load());
        panel.setOption (MIDI_Setup::inputThruToggled, link.thruMidiInToHost().load());
        if (panel.latencyPanel != nullptr)
            panel.latencyPanel->setTimingValues (link.timing().getSampleRateCode(), link.timing().getTimingOffsets());
    }
}

bool applyOption (MidiCntrState& link, int code, int value)
{
    // Any value other than 1 switches the option off.
    const bool on = value == 1;
    const bool instrument = link.getKind() == PluginKind::instrument;
    // The switch only picks the setter, so the check on the plugin kind runs before anything in
    // the link is changed.
    void (MidiCntrState::*set) (bool) = nullptr;
    switch (code)
    {
    case MIDI_Setup::hostThruToggled:
        set = &MidiCntrState::setThruHostToMidiOut;
        break;
    case MIDI_Setup::clockToggled:
        set = &MidiCntrState::setMidiClockOn;
        break;
    case MIDI_Setup::inputThruToggled:
        set = &MidiCntrState::setThruMidiInToHost;
        break;
    case MIDI_Setup::programChangeToggled:
        set = &MidiCntrState::setProgramChangeWithAutomation;
        break;
    default:
        return false;
    }
    // The control build has no clock or thru; both builds share the file.
    if (!instrument && code != MIDI_Setup::programChangeToggled)
        return false;

    (link.*set) (on);
    return true;
}

bool openChosenPort (MidiCntrState& link, bool isInput, const juce::StringArray& names, int entry)
{
    if (entry < 0 || entry >= names.size())
        return false;
    // "NONE" needs no device lookup, so it can be chosen even when no device is present.
    if (entry == 0)
    {
        if (isInput)
            link.selectMidiInput (0);
        else
            link.selectMidiOutput (0);
        return true;
    }
    const auto devices = link.midiPorts->getAvailableDevices (isInput);
    // Entry 3 stood at device position 2 when the list was shown. If that name is now found at
    // position 4, the link is given 5.
    const auto index = findDevice (devices, names[entry], entry - 1);
    if (index < 0)
        return false;
    if (isInput)
        link.selectMidiInput (index + 1);
    else
        link.selectMidiOutput (index + 1);
    return true;
}

bool applyPortChoice (MIDI_Setup& panel, MidiCntrState& link, int code, int value)
{
    if (code != MIDI_Setup::inputChosen && code != MIDI_Setup::outputChosen)
        return false;
    const bool isInput = code == MIDI_Setup::inputChosen;
    // The chosen device is gone, so the lists are rebuilt and the selection falls back to the port
    // still in use, or to "NONE".
    if (!openChosenPort (link, isInput, isInput ? panel.inputNames : panel.outputNames, value))
    {
        showPorts (panel, link);
        return false;
    }
    auto& ports = *link.midiPorts;
    if (isInput)
    {
        // The panel still shows its older name list, so the selection keeps the entry chosen
        // there, even where the link was given a different number. The lamp is read back from the
        // port layer, so it shows whether the port really opened.
        panel.selectedInput = value;
        panel.inputOpen = ports.inputOpen().load();
    }
    else
    {
        panel.selectedOutput = value;
        panel.outputOpen = ports.outputOpen().load();
    }
    panel.repaint();
    return true;
}

void applyTimingChange (MidiCntrState& link, const MIDI_Sync& latency)
{
    // Hands over the whole list, not just the entry for the current rate.
    link.timing().setTimingOffsets (latency.getOffsets());
}

// Returns true only for OK; every other code gives false, whether or not it was applied.
bool handleCode (MIDI_Setup& panel, MidiCntrState& link, int code, int value)
{
    switch (code)
    {
    case MIDI_Setup::hostThruToggled:
    case MIDI_Setup::clockToggled:
    case MIDI_Setup::inputThruToggled:
    case MIDI_Setup::programChangeToggled:
        // A refused option leaves here, without a globals request or a settings write.
        if (!applyOption (link, code, value))
            return false;
        break;
    case MIDI_Setup::inputChosen:
    case MIDI_Setup::outputChosen:
        // The result is not used: the two requests below follow even when the chosen device was
        // gone.
        applyPortChoice (panel, link, code, value);
        break;
    case MIDI_Setup::okPressed:
        link.requestGlobals();
        saveSettings (link);
        return true;
    default:
        return false;
    }
    link.requestGlobals();
    saveSettings (link);
    return false;
}

void writePortFile (MidiCntrState& link)
{
    link.askPortFileWrite();
}
} // namespace MidiSetupActions
