#pragma once

#include "controls/ListenerList.h"
#include "sequencer/sVer_Listener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// The note column left of the note grid: a piano key for every note row
// and the octave names "C0" to "C10", scrolled with the grid. The whole
// keyboard is drawn into an image at every size change (and after a zoom);
// the visible part is copied into a view image at every paint. Dragging it
// or turning the wheel over it asks the listeners (the last added first) to
// scroll the notes.
class Sqp_Vertical_Control : public juce::Component
{
public:
    static constexpr int numNotes = 128;
    static constexpr int keyWidth = 34;
    static constexpr juce::uint32 backgroundColour = 0xff423e44;
    static constexpr juce::uint32 whiteKeyColour = 0xffe7e4e4;
    static constexpr juce::uint32 keyOutlineColour = 0xff494949;
    static constexpr juce::uint32 labelColour = 0xffe9e9e9;
    static constexpr float labelHeight = 14.0f;
    static constexpr int wheelRows = 2;

    explicit Sqp_Vertical_Control (SeqPolyModel* model);
    ~Sqp_Vertical_Control() override;

    // No duplicates; called last added first.
    void addListener (sVer_Listener* listener);

    // Draws the whole keyboard at the model's row height, and a view image of
    // the column's size.
    void renderColumn();
    // Copies the visible rows of the keyboard into the view image.
    void composeView();

    static bool isBlackKey (int note) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    SeqPolyModel* const model;
    int pressNoteOffset = 0;
    int pressY = 0;
    juce::Image columnImage;
    juce::Image viewImage;

private:
    ListenerList<sVer_Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sqp_Vertical_Control)
};
