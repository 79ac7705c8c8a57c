#pragma once

// Told when a track of the sequencer editor gets selected.
class SeqTrack_Listener
{
public:
    virtual ~SeqTrack_Listener() = default;
    virtual void trackChanged (int sourceId, int track) = 0;
};
