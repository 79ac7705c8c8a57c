/*
 * Each call on the context goes on to a software renderer that does the real drawing, so clip,
 * font and transform live there and are asked for when needed. The fill colour is the exception:
 * it is kept here as well, with its own stack beside the renderer's saved states. The drawing
 * calls first append an entry to draws, then render, so the entry describes the state the draw
 * started from.
 */
#include "editor/RecordingGraphics.h"

namespace vorlix::test
{
RecordingGraphics::RecordingGraphics (const juce::Image& target)
    : renderer (std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (target))
{
}

RecordingGraphics::~RecordingGraphics() = default;

// Copies the matches and leaves the input alone; no match gives an empty vector.
std::vector<RecordedDraw> drawsOfKind (const std::vector<RecordedDraw>& draws, RecordedDraw::Kind kind)
{
    std::vector<RecordedDraw> result;
    for (const auto& d : draws)
        if (d.kind == kind)
            result.push_back (d);
    return result;
}

// Fills in what all kinds share. The caller adds the image or glyph fields; otherwise they keep
// their defaults.
RecordedDraw RecordingGraphics::made (RecordedDraw::Kind kind) const
{
    RecordedDraw d;
    d.kind = kind;
    d.colour = colour;
    d.clip = renderer->getClipBounds();
    return d;
}

// A fill keeps no shape of its own: rectangles, paths and lines all leave the same kind of entry,
// told apart only by colour, clip and order.
void RecordingGraphics::recordFill()
{
    draws.push_back (made (RecordedDraw::Kind::fill));
}

bool RecordingGraphics::isVectorDevice() const
{
    return false;
}

void RecordingGraphics::setOrigin (juce::Point<int> p)
{
    renderer->setOrigin (p);
}

void RecordingGraphics::addTransform (const juce::AffineTransform& t)
{
    renderer->addTransform (t);
}

float RecordingGraphics::getPhysicalPixelScaleFactor()
{
    return renderer->getPhysicalPixelScaleFactor();
}

bool RecordingGraphics::clipToRectangle (const juce::Rectangle<int>& r)
{
    return renderer->clipToRectangle (r);
}

bool RecordingGraphics::clipToRectangleList (const juce::RectangleList<int>& r)
{
    return renderer->clipToRectangleList (r);
}

void RecordingGraphics::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    renderer->excludeClipRectangle (r);
}

void RecordingGraphics::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    renderer->clipToPath (p, t);
}

void RecordingGraphics::clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t)
{
    renderer->clipToImageAlpha (i, t);
}

bool RecordingGraphics::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return renderer->clipRegionIntersects (r);
}

juce::Rectangle<int> RecordingGraphics::getClipBounds() const
{
    return renderer->getClipBounds();
}

bool RecordingGraphics::isClipEmpty() const
{
    return renderer->isClipEmpty();
}

void RecordingGraphics::saveState()
{
    // Pushed in step with the renderer's own save, so one restore brings back both colour and
    // clip.
    savedColours.push_back (colour);
    renderer->saveState();
}

void RecordingGraphics::restoreState()
{
    // A restore without a save keeps the current colour, as back() on an empty vector is
    // undefined.
    if (!savedColours.empty())
    {
        colour = savedColours.back();
        savedColours.pop_back();
    }
    renderer->restoreState();
}

void RecordingGraphics::beginTransparencyLayer (float opacity)
{
    renderer->beginTransparencyLayer (opacity);
}

void RecordingGraphics::endTransparencyLayer()
{
    renderer->endTransparencyLayer();
}

void RecordingGraphics::setFill (const juce::FillType& fill)
{
    colour = fill.colour;
    renderer->setFill (fill);
}

// Reaches the renderer only; recorded colours keep the alpha setFill gave them.
void RecordingGraphics::setOpacity (float opacity)
{
    renderer->setOpacity (opacity);
}

void RecordingGraphics::setInterpolationQuality (juce::Graphics::ResamplingQuality quality)
{
    renderer->setInterpolationQuality (quality);
}

void RecordingGraphics::fillRect (const juce::Rectangle<int>& r, bool replace)
{
    recordFill();
    renderer->fillRect (r, replace);
}

void RecordingGraphics::fillRect (const juce::Rectangle<float>& r)
{
    recordFill();
    renderer->fillRect (r);
}

void RecordingGraphics::fillRectList (const juce::RectangleList<float>& r)
{
    recordFill();
    renderer->fillRectList (r);
}

void RecordingGraphics::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    recordFill();
    renderer->fillPath (p, t);
}

void RecordingGraphics::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    auto d = made (RecordedDraw::Kind::image);
    // An invalid image has no pixels to map, so its entry keeps a null pointer and a size of 0 by
    // 0.
    if (image.isValid())
    {
        // One pixel is enough to get the address. The pointer outlives corner but owns nothing, so
        // it is good only while the image's pixels exist.
        const juce::Image::BitmapData corner (image, 0, 0, 1, 1);
        d.pixels = corner.data;
    }
    d.imageWidth = image.getWidth();
    d.imageHeight = image.getHeight();
    // A 10 by 20 image moved by (5, 7) gives the rectangle 5, 7, 10, 20.
    d.destination = image.getBounds().toFloat().transformedBy (t);
    draws.push_back (d);
    renderer->drawImage (image, t);
}

void RecordingGraphics::drawLine (const juce::Line<float>& l)
{
    recordFill();
    renderer->drawLine (l);
}

void RecordingGraphics::setFont (const juce::Font& f)
{
    renderer->setFont (f);
}

const juce::Font& RecordingGraphics::getFont()
{
    return renderer->getFont();
}

void RecordingGraphics::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    auto d = made (RecordedDraw::Kind::glyph);
    d.glyph = glyphNumber;
    // Only the translation is kept; scale or rotation in t is not recorded.
    d.position = {t.getTranslationX(), t.getTranslationY()};
    d.font = renderer->getFont();
    draws.push_back (d);
    renderer->drawGlyph (glyphNumber, t);
}
} // namespace vorlix::test
