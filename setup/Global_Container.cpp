/*
 * Builds one control per global item and lays them over a background image that already holds the
 * frame, captions and close glyph. A resize renders that image anew, and painting only copies it.
 * The controls handle their own settings, while a press on the glyph is passed to the listeners as
 * a close request.
 */
#include "setup/Global_Container.h"

#include "setup/GlobalItems.h"

namespace
{
constexpr float cornerSize = 10.0f;
constexpr float outlineThickness = 3.0f;
constexpr juce::uint32 fillColour = 0xDD000000;
constexpr juce::uint32 outlineColour = 0xDD457089;
// The close glyph is drawn at 15 x 15 from (width - 25, 10); presses count
// a little around it.
constexpr int glyphRightInset = 25, glyphY = 10, glyphSize = 15;
constexpr int closeLeftInset = 27, closeRightInset = 10;
constexpr int closeTop = 9, closeBottom = 24;
} // namespace

Global_Container::Global_Container (MidiCntrState* l) : link (l)
{
    for (int item = 0; item < numGlobalItems; ++item)
    {
        // The array owns the control, and its index equals the item number because items are added
        // in order.
        auto* c = controls.add (new GlbCont (link));
        c->setItem (item);
        addAndMakeVisible (c);
    }
    closeGlyph = StsResor::loadImage ("skin_close_glyph.png");
    // This comes last because it triggers resized, which renders the background and needs the
    // captions and the glyph to be there.
    setSize (defaultWidth, defaultHeight);
}

Global_Container::~Global_Container()
{
    // The controls go before the panel they sit on.
    removeAllChildren();
    controls.clear();
}

void Global_Container::addListener (Global_Listener* listener)
{
    listeners.add (listener);
}

void Global_Container::removeListener (Global_Listener* listener)
{
    listeners.remove (listener);
}

void Global_Container::renderBackground()
{
    // A component without a size still gets a valid 1 x 1 image to draw on.
    const auto w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
    background = juce::Image (juce::Image::RGB, w, h, true);
    juce::Graphics g (background);
    // The fill is translucent and the image has no alpha channel, so the black beneath is what it
    // blends with.
    g.fillAll (juce::Colours::black);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float)w, (float)h);
    g.setColour (juce::Colour (fillColour));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (area, cornerSize, outlineThickness);
    for (auto* c : controls)
        c->drawCaption (g);
    if (closeGlyph.isValid())
        g.drawImage (closeGlyph, w - glyphRightInset, glyphY, glyphSize, glyphSize, 0, 0, closeGlyph.getWidth(),
                     closeGlyph.getHeight());
}

bool Global_Container::isOnCloseGlyph (juce::Point<int> p) const
{
    // At the default width of 600 this accepts x 574 to 589, against a glyph drawn from 575 to
    // 589.
    return p.x > getWidth() - closeLeftInset && p.x < getWidth() - closeRightInset && p.y >= closeTop &&
           p.y <= closeBottom;
}

void Global_Container::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown() || !isOnCloseGlyph (e.getPosition()))
        return;
    listeners.call ([] (Global_Listener& l) { l.globalEvent (Global_Listener::closeRequest, 0); });
}

void Global_Container::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
}

void Global_Container::resized()
{
    renderBackground();
}
