/*
 * Turns mouse input on a horizontal bar into a whole number of milliseconds and draws it. A press
 * picks one of three modes: either end button starts a repeating timer, while the track between
 * them waits for drags. Both paths end in setValue, which clamps, repaints and notifies listeners;
 * mouseUp clears the mode and stops the timer.
 */
#include "setup/RateSlider.h"

#include "controls/StsResor.h"

#include <cmath>

namespace
{
constexpr juce::uint32 rateTextColour = 0xfffff2ff;
constexpr float rateFontHeight = 13.0f;
constexpr int textX = 28, textWidth = 140;
// The black that hides the track beyond the value leaves the bar's frame.
constexpr int trackTop = 1, trackHeight = 16;
} // namespace

RateSlider::RateSlider()
{
    barImage = StsResor::loadImage ("skin_rate_bar.png");
    pressedImage = StsResor::loadImage ("skin_rate_bar_pressed.png");
}

RateSlider::~RateSlider() = default;

void RateSlider::setValue (float newValue, bool notify)
{
    value = std::trunc (juce::jlimit (0.0f, maximum, newValue));
    repaint();
    // Delivered later by the message loop, with several possibly merged into one, so a listener
    // should read getValue() rather than count messages.
    if (notify)
        sendChangeMessage();
}

void RateSlider::mouseDown (const juce::MouseEvent& e)
{
    minusHeld = plusHeld = dragging = false;
    const auto x = e.position.x;
    if (x < (float)buttonWidth)
    {
        minusHeld = true;
        step = -1;
        // The first step comes one interval after the press, so a shorter click changes nothing.
        startTimer (repeatMs);
    }
    else if (x > (float)(buttonWidth + trackWidth))
    {
        plusHeld = true;
        step = 1;
        startTimer (repeatMs);
    }
    else
    {
        dragging = true;
    }
    repaint();
}

void RateSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A press that began on a button keeps repeating even if the pointer slides onto the track.
    if (!dragging)
        return;
    // Divided by the track's width rather than by the scale: 164 / 0.164 in
    // binary floating point falls just short of 1000.
    const auto ms = ((double)e.position.x - buttonWidth) * (double)maximum / trackWidth;
    setValue ((float)std::trunc (ms), true);
}

void RateSlider::mouseUp (const juce::MouseEvent&)
{
    minusHeld = plusHeld = false;
    dragging = false;
    stopTimer();
    repaint();
}

void RateSlider::timerCallback()
{
    setValue (std::trunc (value + (float)step), true);
}

void RateSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black); // images at full opacity
    if (barImage.isValid())
        g.drawImage (barImage, 0, 0, barWidth, barHeight, 0, 0, barWidth, barHeight);
    if (pressedImage.isValid())
    {
        if (minusHeld)
            g.drawImage (pressedImage, 0, 0, buttonWidth, barHeight, 0, 0, buttonWidth, barHeight);
        if (plusHeld)
            g.drawImage (pressedImage, barWidth - buttonWidth, 0, buttonWidth, barHeight, barWidth - buttonWidth, 0,
                         buttonWidth, barHeight);
    }

    // 100 ms gives 16.4, cut to 16: black covers x = 34 to the track's end at 182. The scale must
    // match maximum, or the bar and the drag disagree.
    const auto w = juce::jlimit (0, trackWidth, (int)((double)value * scale));
    g.setColour (juce::Colours::black);
    g.fillRect (buttonWidth + w, trackTop, trackWidth - w, trackHeight);

    g.setColour (juce::Colour (rateTextColour));
    g.setFont (juce::Font ("Arial", rateFontHeight, juce::Font::plain));
    g.drawText (juce::String ((int)value) + " ms", textX, 0, textWidth, barHeight, juce::Justification::centred, false);
}
