#pragma once

#include "controls/SkinLookAndFeel.h"
#include "controls/StsResor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class Envel;
class LCD_Comp;
class StSOtherCont;
class StsCont;
class VorlixAudioProcessor;

// One section of the editor page: the painted front-panel art of a group
// type (0-20) with a control for every panel parameter (0-230) whose table
// group is that type, and the type's special components (program display,
// volume knob, sequencer switches, factory indicator, envelope graph).
//
// The group keeps its own rectangle and its children's boxes in canvas units
// and rescales everything from them for the page zoom, so zooming back and
// forth never drifts. It keeps dependent controls consistent: the effect
// controls' captions and ranges follow the effect type, a synced rate takes
// the place of a free one, the envelope graphs follow and drive their stage
// knobs. It sends a plain change message when it wants to be shown enlarged
// (a click on a page shown small, or a right click).
//
// Group 0 is an empty 0 x 0 holder of the controls of entries that have no
// place on the page; group 9 holds nothing and is parked off the page.
class GroupClass : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int numTypes = 21;
    // Below this page zoom a click enlarges instead of editing.
    static constexpr float zoomClickThreshold = 0.6f;
    // The page's top bar, never scaled, lies above every group.
    static constexpr int topBarHeight = 24;
    // Entries of the processor's control-slot array that the page provides.
    static constexpr int numControlSlots = 256;

    // Special components' boxes, canvas units inside the group.
    static const juce::Rectangle<int> programDisplayBox; // type 3
    static const juce::Rectangle<int> volumeBox;         // type 5
    static const juce::Rectangle<int> envelope1Box;      // type 7
    static const juce::Rectangle<int> envelope2Box;      // type 8
    static const juce::Rectangle<int> recordSwitchBox;   // type 18
    static const juce::Rectangle<int> playSwitchBox;     // type 18
    static const juce::Rectangle<int> factoryBox;        // type 20

    // Builds the group of a type 0-20 at zoom 1, hidden until first placed.
    // Writes each control's list position into the processor's
    // controlIndexOfParameter (grown to numControlSlots when shorter). The
    // processor is not owned and outlives the group.
    GroupClass (VorlixAudioProcessor& processor, int type);
    ~GroupClass() override;

    // Stores the canvas rectangle (x already shifted by the page's scroll
    // offset) and places the group below the top bar. A group lying wholly
    // left of the page is hidden and paints nothing, its children not
    // rescaled; any other is rescaled, shown and repainted. The bottom strip
    // (type 20) keeps its width unscaled.
    void setBaseBounds (int x, int y, int width, int height);
    // Rescales every child from its canvas box and places the group.
    void setZoom (float zoom);

    // Brings the rest of the group in line with parameter index's value.
    void refreshParameter (int index);
    // Repaints every control and brings every dependent part up to date
    // (a new program).
    void refreshAll();
    // Type 10: captions and maxima of the effect controls for the FX TYPE
    // in the edit buffer, and which of TIME, SYNC and SYNC RATE show.
    void updateEffectCaptions();
    // Type 12: the synced LFO 1 rate in place of the free one while
    // CLK SYNC is on.
    void updateLfo1Frequency();

    int getType() const noexcept { return type; }
    float getZoom() const noexcept { return zoom; }
    // Set when the group was last placed inside the page.
    bool isShown() const noexcept { return shown; }
    // The canvas rectangle as last given (zoom 1, unshifted by the top bar).
    juce::Rectangle<int> getBaseBounds() const noexcept { return base; }

    int getNumControls() const noexcept { return (int)controls.size(); }
    // The control at a list position; nullptr outside the list.
    StsCont* getControl (int position) const noexcept;
    // The control of a parameter this group shows, found through the
    // processor's control slots; nullptr when it is not one of this group's.
    StsCont* controlOf (int parameterIndex) const noexcept;

    // The special components; nullptr on other types.
    LCD_Comp* getProgramDisplay() const noexcept { return programDisplay.get(); }
    StSOtherCont* getVolumeKnob() const noexcept { return volumeKnob.get(); }
    StSOtherCont* getRecordSwitch() const noexcept { return recordSwitch.get(); }
    StSOtherCont* getPlaySwitch() const noexcept { return playSwitch.get(); }
    StSOtherCont* getFactoryIndicator() const noexcept { return factoryIndicator.get(); }
    Envel* getEnvelopeDisplay() const noexcept { return envelope.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void addControls();
    void addSpecialComponents();
    std::unique_ptr<StSOtherCont> addOtherControl (int id, juce::Rectangle<int> box, int maximum, int controlType,
                                                   int valueFormat);
    void placeSelf();
    void setStageFromEditBuffer (int stage, int index);
    void writeEnvelopeStages();
    void setControlVisible (int index, bool visible);
    void repaintControl (int index);
    int readValue (int index) const;

    // Declared first: "Arial" and the skin images outlive every child.
    juce::SharedResourcePointer<SkinLookAndFeel> skinLook;
    juce::SharedResourcePointer<StsResor> skin;

    VorlixAudioProcessor& processor;
    const int type;

    std::unique_ptr<LCD_Comp> programDisplay;
    std::unique_ptr<StSOtherCont> volumeKnob;
    std::unique_ptr<StSOtherCont> recordSwitch;
    std::unique_ptr<StSOtherCont> playSwitch;
    std::unique_ptr<StSOtherCont> factoryIndicator;
    std::unique_ptr<Envel> envelope;

    juce::Rectangle<int> base;
    float zoom = 1.0f;
    bool shown = false;

    // In ascending parameter index.
    std::vector<std::unique_ptr<StsCont>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupClass)
};
