// Pictures of the sequencer window's content at its smallest size, 1024 x 748:
// a 24-step sequence on all five tracks with ties, at the zoom of 22-pixel
// rows (TRACK 1, Play Selected Notes on, the sequencer playing) and of 6-pixel
// rows (TRACK 2), and the empty sixth track.
#include "Gallery.h"
#include "core/ProgramImage.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "sequencer/SeqEditCon.h"

namespace
{
constexpr int length = 24;

struct Note
{
    int track, step, note, velocity, tiedSteps;
};

// A short pattern: a melody on TRACK 1, a bass line, a held pad and two
// voices of chords, with velocities from soft to hard.
const Note notes[] = {
    {0, 0, 72, 127, 1},  {0, 2, 74, 90, 0},   {0, 3, 76, 100, 2},  {0, 6, 79, 110, 1}, {0, 8, 77, 64, 0},
    {0, 9, 76, 80, 0},   {0, 10, 74, 96, 1},  {0, 12, 72, 127, 3}, {0, 16, 71, 70, 0}, {0, 17, 72, 85, 0},
    {0, 18, 74, 100, 1}, {0, 20, 76, 120, 3}, {1, 0, 60, 100, 3},  {1, 4, 65, 100, 3}, {1, 8, 67, 100, 3},
    {1, 12, 64, 100, 3}, {1, 16, 62, 90, 3},  {1, 20, 60, 110, 3}, {2, 0, 64, 40, 7},  {2, 8, 62, 40, 7},
    {2, 16, 65, 40, 7},  {3, 2, 67, 20, 0},   {3, 6, 69, 30, 0},   {3, 10, 70, 24, 0}, {3, 14, 69, 30, 0},
    {3, 18, 67, 20, 0},  {3, 22, 66, 28, 0},  {4, 4, 58, 64, 1},   {4, 11, 59, 64, 1}, {4, 15, 57, 1, 0},
    {4, 19, 61, 64, 2},
};

juce::MemoryBlock sequenceImage()
{
    auto image = ProgramImage::defaultProgramBytes();
    for (int id = ProgramImage::sequenceLengthOffset; id <= ProgramImage::lastSequenceByte; ++id)
        image.set (id, 0);
    image.set (ProgramImage::sequenceLengthOffset, (juce::uint8)length);
    for (const auto& n : notes)
    {
        image.set (SeqPolyModel::noteId (n.track, n.step), (juce::uint8)n.note);
        image.set (SeqPolyModel::velocityId (n.track, n.step), (juce::uint8)n.velocity);
        for (int k = 1; k <= n.tiedSteps; ++k)
        {
            const int id = SeqPolyModel::tieId (n.track, n.step + k);
            image.set (id, (juce::uint8) (image[id] | (1 << ((n.step + k) % 8))));
        }
    }
    return juce::MemoryBlock (image.begin(), (size_t)image.size());
}

juce::Image window (float zoom, int zoomStep, int track, bool playing)
{
    VirtualMidiBus bus;
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    auto& link = processor.synthLink;
    link.storeReceivedProgram (false, 0, 0, sequenceImage());
    link.setSequencerPlay (playing ? 1 : 0);
    auto& model = link.sequencerModel;
    model.playSelectedNotes = playing;

    SeqEditCon content (&processor, &link);
    content.setSize (1024, 748);
    content.getZoomBar().setPosition (zoomStep, false);
    content.setNoteZoom (zoomStep);
    content.selectTrack (track);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1024 * zoom), juce::roundToInt (748 * zoom), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    content.paintEntireComponent (g, true);
    link.takeLinkEvents();
    return image;
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        for (const auto zoom : {1.0f, 0.5f})
        {
            const auto suffix = galleryZoomSuffix (zoom);
            pictures.push_back (
                {"seqeditcon_rows22_track1_" + suffix + ".png", [zoom] { return window (zoom, 0, 0, true); }});
            pictures.push_back (
                {"seqeditcon_rows6_track2_" + suffix + ".png", [zoom] { return window (zoom, 8, 1, false); }});
            pictures.push_back (
                {"seqeditcon_track6_" + suffix + ".png", [zoom] { return window (zoom, 2, 5, false); }});
        }
    });
} // namespace
