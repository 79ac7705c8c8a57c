#pragma once

// Told by the MIDI settings panel of each choice it leaves to its owner:
// a port chosen (300 input, 302 output, with the entry's index in the
// panel's name list), an option box toggled (202, 206, 210, 212 with 1 or
// 0) and OK (203). The owner may delete the panel from within the call.
class MIDI_SetupListener
{
public:
    virtual ~MIDI_SetupListener() = default;
    virtual void midiSetupChanged (int code, int value) = 0;
};
