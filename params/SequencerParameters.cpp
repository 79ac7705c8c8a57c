/*
 * Describes the sequence bytes, ids 231 to 952, and the five entries outside the program, 1000 to
 * 1004. The positions come from ProgramImage, since an id is also its byte's offset in the
 * program. The blocks follow each other without gap or overlap: length, eM_MainNull, rest flags,
 * tie flags, then notes and velocities track by track.
 */
#include "params/ParameterModel.h"
#include "params/ProgramLayout.h"

namespace ParameterModel
{
namespace
{
constexpr int sequencerSection = 22;
constexpr int seqFlagBytesPerTrack = 8;
constexpr int seqStepBytesPerTrack = 2 * ProgramImage::numSteps; // notes, then velocities
constexpr int velocitiesOffset = ProgramImage::numSteps;
constexpr float byteMax = 255.0f;
constexpr float velocityMax = 127.0f;
constexpr int seqNoControl = -1;

// Writes the whole row, with an empty box and no control; the empty longName makes name the host's
// name as well.
void writeSequencerEntry (ParameterTable& t, int id, const juce::String& name, int minValue, float maxValue)
{
    const auto i = (size_t)id;
    t.shortName.set (id, name);
    t.longName[i] = {};
    t.group[i] = 0;
    t.section[i] = sequencerSection;
    t.minValue[i] = minValue;
    t.maxValue.set (id, maxValue);
    t.x[i] = 0;
    t.y[i] = 0;
    t.width[i] = 0;
    t.height[i] = 0;
    t.controlType[i] = seqNoControl;
    t.valueFormat[i] = ValueFormatCode::number;
}

// Track 1's step names carry the track number on both sides of the family
// word, those of tracks 2-5 only after it: the synthesizer's own names.
juce::String stepName (const char* family, int track, int step)
{
    // Step 5 gives eM_Step1Note1_5 on track 1 and eM_StepNote2_5 on track 2.
    const juce::String tail = juce::String (track) + "_" + juce::String (step);
    return track == 1 ? "eM_Step1" + juce::String (family) + tail : "eM_Step" + juce::String (family) + tail;
}

// Leaves the other nine columns as they are, unlike writeSequencerEntry.
void writePluginEntry (ParameterTable& t, int id, const char* name, float maxValue)
{
    t.shortName.set (id, name);
    t.minValue[(size_t)id] = 0;
    t.maxValue.set (id, maxValue);
}
} // namespace

void initSequencerParameters (ParameterTable& t)
{
    constexpr int sequenceLengthMin = 1;
    constexpr float sequenceLengthMax = (float)ProgramImage::numSteps;
    constexpr int mainNullId = 232;
    writeSequencerEntry (t, ParameterId::sequenceLength, "Sequencer Length", sequenceLengthMin, sequenceLengthMax);
    writeSequencerEntry (t, mainNullId, "eM_MainNull", 0, 1.0f);

    for (int track = 1; track <= ProgramImage::numTracks; ++track)
    {
        for (int b = 1; b <= seqFlagBytesPerTrack; ++b)
        {
            // Runs from 0 to 39 over the five tracks, so the rest flags fill ids 233 to 272 and
            // the tie flags 273 to 312.
            const auto offset = seqFlagBytesPerTrack * (track - 1) + b - 1;
            writeSequencerEntry (t, ProgramImage::restFlagsOffset + offset,
                                 "eM_Seq" + juce::String (track) + "RestFlags " + juce::String (b), 0, byteMax);
            writeSequencerEntry (t, ProgramImage::tieFlagsOffset + offset,
                                 "eM_Seq" + juce::String (track) + "TieFlags " + juce::String (b), 0, byteMax);
        }

        for (int step = 1; step <= ProgramImage::numSteps; ++step)
        {
            // Each track takes 128 ids, with its velocities 64 above its notes: track 5, step 64
            // has note id 888 and velocity id 952, the last sequence byte.
            const auto noteId = ProgramImage::stepNotesOffset + seqStepBytesPerTrack * (track - 1) + step - 1;
            writeSequencerEntry (t, noteId, stepName ("Note", track, step), 0, byteMax);
            writeSequencerEntry (t, noteId + velocitiesOffset, stepName ("Vel", track, step), 0, velocityMax);
        }
    }

    constexpr float bankOrProgramMax = 15.0f;
    constexpr float volumeMax = 127.0f;
    writePluginEntry (t, ParameterId::bank, "BANK", bankOrProgramMax);
    writePluginEntry (t, ParameterId::program, "PROGRAM", bankOrProgramMax);
    writePluginEntry (t, ParameterId::sequencerPlay, "SEQUENCER PLAY", 1.0f);
    writePluginEntry (t, ParameterId::sequencerRec, "SEQUENCER REC", 1.0f);
    writePluginEntry (t, ParameterId::volume, "VOLUME", volumeMax);
}
} // namespace ParameterModel
