#pragma once

#include "controls/StsResor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// One control of the synth globals panel: a value box with a value menu, a
// knob dragged or wheeled, or a switch that toggles (its lamp lit while on). It keeps no copy of
// its setting: it paints byte `item` of the link's global block and writes
// a change back into it (under the store lock, which a received global dump
// takes too), then sends the item's NRPN. Until the synthesizer's dump (or
// a send from here) set the byte, it shows no value. Without a MIDI output
// a change is refused, touching nothing, and said on the status line.
// Message thread only.
class GlbCont : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit GlbCont (MidiCntrState* link);
    ~GlbCont() override;

    // Takes item's range, kind, value texts and bounds from the item table.
    void setItem (int item);

    // 1: applies the working value; 99: the value menu first, and nothing
    // when it is dismissed; other modes do nothing. Applying clamps the
    // working value to the range, stores it when it differs from the block
    // byte, and sends the NRPN with the block byte in every case.
    void applyValue (int mode);
    // A drag's value: clamped, applied only when it differs from the block.
    void setDraggedValue (int newValue);

    // The value menu: the chosen value, or -1 when it was dismissed (or this
    // control went away meanwhile).
    int showValueMenu();

    // The item's caption, in the panel's graphics at its place in the table.
    void drawCaption (juce::Graphics& panelGraphics) const;

    // The block byte of the item, read signed as the panel shows it.
    int blockValue() const;
    // Whether the synthesizer's dump or a send from here set the byte.
    bool valueKnown() const;
    // The text the control shows for the block byte; empty while not known.
    juce::String valueText() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // Pixels of drag per step: fine for long ranges, coarse for short ones.
    static constexpr float fineDragStep = 1.5f;
    static constexpr float coarseDragStep = 6.0f;
    static constexpr int longRange = 24;
    // The value box's clickable strip and the switch's clickable width.
    static constexpr int boxStripHeight = 18;
    static constexpr int switchHitWidth = 25;

    MidiCntrState* const link;
    float x = 0, y = 0, width = 0, height = 0;
    int item = 0;
    int value = 0; // the working value, before it is clamped
    int minimum = 0, maximum = 0;
    int valueList = 0;
    int dragStartValue = 0;
    int boxWidth = 0, boxHeight = 0;
    int kind = 0;
    bool dragging = false;
    bool popupArmed = false;
    int pressX = 0, pressY = 0;

private:
    // True (and said) when no MIDI output is open.
    bool refusedWithoutOutput() const;
    void storeAndSend();
    void paintValueBox (juce::Graphics& g);
    void paintKnob (juce::Graphics& g);
    void paintSwitch (juce::Graphics& g);

    juce::SharedResourcePointer<StsResor> skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlbCont)
};
