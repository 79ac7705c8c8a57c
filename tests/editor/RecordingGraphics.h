#pragma once

// A graphics context that renders into an image like the software renderer
// and records every image, glyph and fill it is asked to draw, in order,
// with the colour, font and clip of the moment. Coordinates are those the
// painter used (no origin or transform is applied by the tests).
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <vector>

namespace vorlix::test
{
struct RecordedDraw
{
    enum class Kind
    {
        image,
        glyph,
        fill
    };
    Kind kind = Kind::fill;
    juce::Colour colour;       // the fill colour at the time
    juce::Rectangle<int> clip; // the clip bounds at the time
    // image: the pixels of its top-left corner (identifies the source image
    // and where the source rectangle starts), its size, the destination
    // (the image's bounds through the transform)
    const juce::uint8* pixels = nullptr;
    int imageWidth = 0, imageHeight = 0;
    juce::Rectangle<float> destination;
    // glyph
    int glyph = 0;
    juce::Point<float> position;
    juce::Font font;
};

// The draws of one kind, in their order.
std::vector<RecordedDraw> drawsOfKind (const std::vector<RecordedDraw>& draws, RecordedDraw::Kind kind);

class RecordingGraphics : public juce::LowLevelGraphicsContext
{
public:
    // Renders into target, whose bounds are the first clip.
    explicit RecordingGraphics (const juce::Image& target);
    ~RecordingGraphics() override;

    std::vector<RecordedDraw> draws;

    bool isVectorDevice() const override;
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    RecordedDraw made (RecordedDraw::Kind kind) const;
    void recordFill();

    std::unique_ptr<juce::LowLevelGraphicsSoftwareRenderer> renderer;
    juce::Colour colour{juce::Colours::black};
    std::vector<juce::Colour> savedColours;
};
} // namespace vorlix::test
