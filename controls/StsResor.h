#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The shared skin images of the parameter controls, the envelope display and
// the piano keys, with the operations that cut a frame out of a film strip
// and draw it at a control's zoom. One process-wide instance, shared through
// juce::SharedResourcePointer<StsResor> by every open editor and handed to
// the controls that draw with it; the images are decoded through JUCE's
// image cache, so a reopened editor finds them decoded. It is never shown.
// Destination rectangles are in unscaled control pixels and are multiplied
// by the zoom; source rectangles are image pixels.
class StsResor
{
public:
    StsResor();
    ~StsResor();

    // Knob strips, LED, switches and value bar; replaces what was held.
    void loadSkinImages();
    void loadEnvelopeImage();

    void drawSmallKnob (juce::Graphics& g, int x, int frame, float zoom) const;
    void drawLed (juce::Graphics& g, float x, float y, float zoom) const;
    // Off image for 0, on image for 1 and 2, nothing for any other value.
    void drawSwitchState (juce::Graphics& g, int width, int value, float zoom) const;
    void drawBar (juce::Graphics& g, int width, float zoom) const;

    // The film-strip frame for a value at position (value - minimum) in a
    // range of (maximum - minimum): 0 at the minimum, the last frame a little
    // before the maximum. A range of 0 shows frame 0.
    static int knobFrame (int range, int position);
    static int largeKnobFrame (int range, int position);

    // (x, y, width, height) times zoom, each product in single precision and
    // truncated toward zero.
    static juce::Rectangle<int> scaled (int x, int y, int width, int height, float zoom);

    // A built-in image by its resource file name, decoded through JUCE's image
    // cache keyed by the data, so it is decoded once while anyone holds it.
    // Empty when there is no such resource or it does not decode.
    static juce::Image loadImage (const char* resourceName);

    juce::Image knobStripSmall;
    juce::Image knobStripLarge;
    juce::Image ledImage;
    juce::Image switchOnImage;
    juce::Image switchOffImage;
    juce::Image barImage;
    juce::Image envelopeBackground;
    juce::Image whiteKeyUp, whiteKeyDown;
    juce::Image blackKeyUp, blackKeyDown;

    static constexpr int smallKnobSize = 52;
    static constexpr int smallKnobPitch = 70;
    static constexpr int smallKnobLastFrame = 60;
    static constexpr int largeKnobWidth = 96;
    static constexpr int largeKnobHeight = 94;
    static constexpr int largeKnobPitch = 120;
    static constexpr int largeKnobLastFrame = 59;
    static constexpr int switchWidth = 21;
    static constexpr int switchHeight = 19;
    static constexpr int barWidth = 200;
    static constexpr int barHeight = 18;
    static constexpr int barCapWidth = 4;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsResor)
};
