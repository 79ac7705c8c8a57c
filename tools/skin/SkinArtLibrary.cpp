// The library window's own pieces: the push-button plate (its body and its
// right end, drawn at twice the size they are shown) and the thumb of its
// program lists.
#include "SkinArt.h"
#include "SkinStyle.h"

namespace
{
// Body and end share one plate: the body is the plate's left part (its
// right edge open), the cap the plate's right end, so a button of any
// width shows one plate.
constexpr float plateScale = 2.0f;
constexpr float plateCorner = 5.0f * plateScale;
const juce::Colour plateTop (0xff5d6067);
const juce::Colour plateBottom (0xff24262a);
const juce::Colour plateEdge (0xff0b0c0d);
const juce::Colour plateShine (0x55ffffff);

void paintPlate (juce::Graphics& g, juce::Rectangle<float> plate, float height)
{
    g.setGradientFill (juce::ColourGradient (plateTop, 0.0f, 0.0f, plateBottom, 0.0f, height, false));
    g.fillRoundedRectangle (plate, plateCorner);
    // A thin highlight under the top edge, as on a moulded key.
    g.setColour (plateShine);
    g.drawLine (plate.getX() + plateCorner, plate.getY() + 2.5f, plate.getRight() - plateCorner, plate.getY() + 2.5f,
                1.5f);
    g.setColour (plateEdge);
    g.drawRoundedRectangle (plate, plateCorner, 2.0f);
}

void paintBody (juce::Graphics& g)
{
    constexpr float width = 200.0f, height = 48.0f, overhang = 40.0f;
    paintPlate (g, {1.0f, 1.0f, width + overhang, height - 2.0f}, height);
}

void paintCap (juce::Graphics& g)
{
    constexpr float width = 10.0f, height = 48.0f, overhang = 40.0f;
    paintPlate (g, {-overhang, 1.0f, width + overhang - 1.0f, height - 2.0f}, height);
}

void paintListThumb (juce::Graphics& g)
{
    const juce::Rectangle<float> r (2.5f, 0.5f, 20.0f, 42.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a8ea6), r.getX(), 0.0f, juce::Colour (0xff3f4252),
                                             r.getRight(), 0.0f, false));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (0xff0e0f10));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    const auto c = r.getCentre();
    for (int i = -1; i <= 1; ++i)
    {
        const auto y = c.y + 4.0f * (float)i;
        g.setColour (juce::Colour (0xff1a1b22));
        g.drawLine (r.getX() + 4.0f, y, r.getRight() - 4.0f, y, 1.0f);
        g.setColour (juce::Colour (0xffb4b8cc));
        g.drawLine (r.getX() + 4.0f, y + 1.0f, r.getRight() - 4.0f, y + 1.0f, 0.8f);
    }
}
} // namespace

void addLibraryImages (std::vector<SkinImageSpec>& specs)
{
    specs.push_back ({"skin_lib_button.png", 200, 48, {}, paintBody});
    specs.push_back ({"skin_lib_button_cap.png", 10, 48, {}, paintCap});
    specs.push_back ({"skin_lib_thumb.png", 25, 43, {}, paintListThumb});
}
