#pragma once

// What the sequencer editor and the editor's receive command ask of the
// synthesizer: dump requests and audition notes. The synth link implements it.
class SeqPolyClass_Listener
{
public:
    virtual ~SeqPolyClass_Listener() = default;
    virtual void requestEditBuffer() = 0;
    virtual void sendRequest (int type, int bank, int program) = 0;
    virtual void noteOn (int note, int velocity) = 0;
    virtual void noteOff (int note) = 0;
};
