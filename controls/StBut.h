#pragma once

#include "controls/ListenerList.h"
#include "controls/StButListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The small captioned push button of the sequencer window and the library's
// category panel. It reports every press (1215) and every click, a release
// inside the button (1216), to its listeners, the last added first, and a
// click also as a change message. Three looks, fixed at construction:
// style 0 draws the top half of a built-in face image, style 2 is a flat
// box, any other style a bevelled frame in colours its owner sets. Styles 1
// and 2 show an on state the owner sets; the button never toggles itself.
class StBut : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int pressedEvent = 1215;
    static constexpr int clickedEvent = 1216;
    static constexpr int imageStyle = 0;
    static constexpr int bevelStyle = 1;
    static constexpr int flatStyle = 2;

    StBut (const juce::String& caption, int id, int style);
    ~StBut() override;

    // Records the bounds and the image height reference; style 2 takes text
    // height 11, the others pick the face image by the height, and style 0
    // also sets its caption colours and text height 12. Then places the
    // button.
    void setButtonBounds (int x, int y, int width, int height);
    // Moves the button, keeping the size last given to setButtonBounds.
    void setPosition (int x, int y);
    // Styles 1 and 2 only; repaints when the state changes.
    void setToggleState (bool shouldBeOn);
    bool getToggleState() const noexcept { return on; }

    // Once per listener; listeners are never removed (they outlive the
    // button).
    void addListener (StButListener* listener);

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    int storedX = 0, storedY = 0, storedWidth = 0, storedHeight = 0;
    // Owners may replace the caption at any time (and then repaint).
    juce::String caption;
    const int id;
    // Style 1's frame and face. The button never sets them itself; these
    // defaults give a grey key that owners may recolour.
    juce::uint32 lightColour = 0xFFD2D4D6;
    juce::uint32 darkColour = 0xFF3C3E41;
    juce::uint32 fillColour = 0xFF8E9194;
    juce::uint32 sunkenFillColour = 0xFF2E3033;
    // Styles 0 and 1; style 0 gets its own in setButtonBounds.
    juce::uint32 textColour = 0xFF000000;
    juce::uint32 pressedTextColour = 0xFFFFFFFF;
    const int style;
    int imageHeightReference = 18;
    float textHeight = 12.0f;
    bool pressed = false;
    bool hover = false;
    juce::Image buttonImage;

private:
    void paintImageStyle (juce::Graphics& g, int w, int h);
    void paintFlatStyle (juce::Graphics& g, int w, int h);
    void paintBevelStyle (juce::Graphics& g, int w, int h);

    bool on = false;
    ListenerList<StButListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StBut)
};
