#pragma once

#include "controls/ListenerList.h"
#include "controls/SimpleLabel.h"
#include "controls/StBut.h"
#include "library/CatListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The category chooser of the LIBRARY tab: a button per program category
// ("-----" for category 0, then the names in capitals), an "All" button and
// a count label under each. A click (a release inside a pressed button)
// reports the button's index once, when its change message arrives. It
// keeps no selection; the owner writes the labels' texts. Message thread.
class CatContainer : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int numCategories = 26;
    static constexpr int allButton = 26;
    static constexpr int numButtons = 27;
    static constexpr int buttonWidth = 100, buttonHeight = 18;
    static constexpr int columnPitch = 110, rowPitch = 46, columns = 4;
    static constexpr int labelGap = 22, labelHeight = 22;
    static constexpr int containerWidth = 440, containerHeight = 380;
    static constexpr juce::uint32 backgroundColour = 0xFF373535;

    CatContainer();
    ~CatContainer() override;

    void addListener (CatListener* listener);
    // Buttons 0-25 in rows of four, "All" in the fourth place of the seventh
    // row; each label under its button.
    void placeButtons();

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::OwnedArray<SimpleLabel> labels;
    juce::OwnedArray<StBut> buttons;

private:
    ListenerList<CatListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatContainer)
};
