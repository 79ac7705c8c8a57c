#pragma once

// Which deliverable a processor serves. Each deliverable's entry passes its
// kind to the shared processor, so one test binary can run both.
enum class PluginKind
{
    instrument, // VorlixInstrument: clock, timing offsets, thru
    control     // VorlixControl: an effect without those features
};
