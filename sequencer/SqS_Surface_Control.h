#pragma once

#include "controls/ListenerList.h"
#include "core/SeqPolyModel.h"
#include "sequencer/Note_Cnt.h"
#include "sequencer/Surface_Listener.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// Shows a popup with the one item text; true when the user chose it.
bool confirmPopup (const juce::String& text);

// The piano-roll of the sequencer window: note 127 in the top row down to
// note 0, one column per step. It owns a note block for every step of the
// five tracks that hold data (the window's sixth track has none, so it has
// no blocks), paints the rows behind them from an image rendered at every
// zoom and layout, creates a note on a right click, auto-scrolls the view
// while dragged and centres the view on the first track's notes on a double
// click. It keeps no step data: everything is read and written through the
// sequencer model, and view changes go to the window through its listeners
// (the last added first).
class SqS_Surface_Control : public juce::Component
{
public:
    static constexpr int numTracksWithBlocks = SeqPolyModel::numTracks;
    static constexpr juce::uint32 blackKeyRowColour = 0xff504c46;
    static constexpr juce::uint32 whiteKeyRowColour = 0xff68645b;
    static constexpr juce::uint32 lineColour = 0xff2d2b26;
    static constexpr juce::uint32 dimColour = 0xbb000000;
    // Auto-scroll: one cell of drag asks for a step every 400 ms, two every
    // 200 ms, and so on.
    static constexpr int autoScrollBaseMs = 400;
    static constexpr const char* unisonQuestion = "Unison Mode ON - Create anyway?";

    SqS_Surface_Control (MidiCntrState* link, int ownerId);
    // Releases the notes a block may still sound.
    ~SqS_Surface_Control() override;

    // No duplicates; called last added first.
    void addListener (Surface_Listener* listener);

    // The background of all 128 rows at the current row height and grid
    // width.
    void renderGrid();
    // Every block takes the current row height; then a repaint.
    void applyRowHeight();
    // Every block re-reads its step; then a repaint.
    void layoutNotes();
    // After a scroll: the listeners refresh what follows the view, then the
    // blocks are placed anew.
    void offsetsChanged (int firstVisibleStep, int firstVisibleRow);
    void requestAutoScroll (int direction, int intervalMs);
    // The right click's gesture: asks, then creates the note on the first
    // free track (asking once more with UNISON ON beyond the first track).
    void createNoteAt (int step, int note);

    // The block of a track 0-4 and step 0-63; nullptr for any other.
    Note_Cnt* getBlock (int track, int step) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    MidiCntrState* const link;
    SeqPolyModel& model;
    const int ownerId;
    int pressNoteOffset = 0, pressY = 0, pressStepOffset = 0, pressX = 0;
    juce::Image gridImage;
    std::array<bool, SeqPolyModel::numNotes> blackKeys{};
    const juce::MouseCursor handCursor; // shared by the blocks and the window

private:
    ListenerList<Surface_Listener> listeners;
    std::array<juce::OwnedArray<Note_Cnt>, numTracksWithBlocks> blocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqS_Surface_Control)
};
