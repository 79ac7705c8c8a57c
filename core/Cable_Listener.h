#pragma once

// The processor's side of parameter changes that go to the host: edits from
// the controls and the pairs the synth link queued from incoming NRPN.
class Cable_Listener
{
public:
    virtual ~Cable_Listener() = default;
    virtual void parameterChanged (int parameterId, int value) = 0;
    virtual void flushParameterQueue() = 0;
};
