#pragma once

// Receives changes of sequence bytes that the sequencer editor made.
class SeqPolyChange_Listener
{
public:
    virtual ~SeqPolyChange_Listener() = default;
    virtual void sequencerValueChanged (int parameterId, int value, bool reportToHost, bool announce) = 0;
};
