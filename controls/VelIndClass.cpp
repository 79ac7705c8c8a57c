/*
 * Shows a velocity as a bar with a number and lets a drag change it. A press decides whether the
 * drag counts, the drag turns the pointer's height into a velocity, and setVelocity clamps,
 * stores, writes and repaints. Paint reads only the stored velocity and the zoom, so values coming
 * from elsewhere must also pass through setVelocity to show.
 */
#include "controls/VelIndClass.h"

#include "controls/KeyboardSettings.h"
#include "controls/StsResor.h"

namespace
{
constexpr int initialWidth = 70, initialHeight = 118;
constexpr float barAreaWidth = 40.0f; // a press left of this drags the bar
// Geometry in unzoomed pixels.
constexpr float barTop = 16.0f, barWidth = 15.0f, barHeight = 103.0f, corner = 3.0f, outline = 1.6f;
constexpr float numberX = 26.0f, numberWidth = 25.0f, numberHeight = 13.0f;
constexpr int displayWidth = 27, displayHeight = 13;
constexpr float velIndCaptionWidth = 80.0f, velIndCaptionHeight = 13.0f;
constexpr float numberFontHeight = 11.0f, velIndCaptionFontHeight = 10.0f;
constexpr float repaintWidth = 60.0f, repaintHeight = 102.0f;
} // namespace

VelIndClass::VelIndClass (MidiCntrState* l) : link (l), displayImage (StsResor::loadImage ("skin_velocity_display.png"))
{
    setSize (initialWidth, initialHeight);
}

void VelIndClass::setVelocity (int v)
{
    v = juce::jlimit (minimum, maximum, v);
    // The velocity starts at -1, outside the clamped range, so the first call always gets past
    // this test, even with 0.
    if (v == velocity)
        return;
    // Without a link the indicator still updates, but no setting is written.
    velocity = v;
    if (link != nullptr)
        KeyboardSettings::write (*link, SettingsBlock::keyVelocity, v);
    repaint (0, (int)(barTop * zoom), (int)(repaintWidth * zoom), (int)(repaintHeight * zoom));
}

void VelIndClass::mouseDown (const juce::MouseEvent& e)
{
    // Decided once per press, so a drag that starts on the bar keeps working after the pointer
    // leaves it.
    armed = (float)e.x < barAreaWidth * zoom;
}

void VelIndClass::mouseDrag (const juce::MouseEvent& e)
{
    // One component pixel is one step, whatever the zoom: y 27 gives 100, and y 127 or lower down
    // gives 0.
    if (armed)
        setVelocity (maximum - e.y);
}

void VelIndClass::paint (juce::Graphics& g)
{
    const float z = zoom;
    g.setColour (juce::Colour (0xff000000));
    g.drawImage (displayImage, (int)(numberX * z), (int)(barTop * z), (int)(displayWidth * z), (int)(displayHeight * z),
                 0, 0, displayWidth, displayHeight);

    const juce::Rectangle<float> bar (0.0f, barTop * z, barWidth * z, barHeight * z);
    g.setColour (juce::Colour (0x66374c53));
    g.fillRoundedRectangle (bar, corner * z);
    // The unlit top part; the lit part grows from the bottom with the velocity.
    g.setColour (juce::Colour (0xff101010));
    // At zoom 1 and velocity 100 the dark part is 27 * 103 / 127, about 21.9 pixels high.
    g.fillRoundedRectangle (bar.withHeight ((float)(maximum - velocity) * (barHeight * z / (float)maximum)),
                            corner * z);
    g.setColour (juce::Colour (0xff4d5051));
    g.drawRoundedRectangle (bar, corner * z, outline * z);

    g.setColour (juce::Colour (0xff76bdd2));
    g.setFont (juce::Font ("Arial", numberFontHeight * z, juce::Font::plain));
    g.drawText (juce::String (velocity),
                juce::Rectangle<float> (numberX * z, barTop * z, numberWidth * z, numberHeight * z),
                juce::Justification::centred, true);

    g.setFont (juce::Font ("Arial", velIndCaptionFontHeight * z, juce::Font::plain));
    g.setColour (juce::Colour (0xffffffff));
    g.drawText ("Note Velocity", juce::Rectangle<float> (0.0f, 0.0f, velIndCaptionWidth * z, velIndCaptionHeight * z),
                juce::Justification::centredLeft, true);
}
