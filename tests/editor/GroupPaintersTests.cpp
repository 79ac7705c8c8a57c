// The group painters: backgrounds at 0.8 of their size times the zoom and
// clipped by the group, drawn from copies kept at their drawn size, captions
// from the parameter table in their boxes, the tiled modulation matrix and
// bottom strip.
#include "controls/SkinLookAndFeel.h"
#include "controls/StsResor.h"
#include "editor/GroupPainters.h"
#include "editor/RecordingGraphics.h"
#include "params/ParameterModel.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace group_painters_tests
{
namespace
{
using vorlix::test::RecordedDraw;
using vorlix::test::RecordingGraphics;
using Kind = RecordedDraw::Kind;

// Canvas sizes of the groups on the page (group 20's width is the page's).
const std::map<int, juce::Point<int>> groupSizes = {
    {1, {404, 210}},  {2, {199, 210}},   {3, {292, 192}},  {4, {264, 210}},  {5, {96, 402}},
    {6, {101, 210}},  {7, {807, 97}},    {8, {807, 114}},  {10, {498, 98}},  {11, {498, 94}},
    {12, {630, 192}}, {13, {1064, 402}}, {14, {171, 192}}, {15, {174, 192}}, {16, {190, 210}},
    {17, {190, 210}}, {18, {85, 192}},   {19, {304, 192}}, {20, {1000, 80}},
};

const juce::Colour white (0xffffffff);

juce::Font arial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

// The first pixel, which identifies an image's pixel data.
const juce::uint8* pixelsOf (const juce::Image& image)
{
    if (!image.isValid())
        return nullptr;
    const juce::Image::BitmapData corner (image, 0, 0, 1, 1);
    return corner.data;
}

// The painters' copy of the area of a built-in image at a size: the one
// they drew when they drew that art at that size. The copies stay held
// between paints, so the pixels stay valid.
juce::Image scaledCopy (const char* imageName, juce::Rectangle<int> area, int width, int height)
{
    return GroupPainters::ScaledCopies::copyOf (imageName, StsResor::loadImage (imageName), area, width, height);
}

const juce::uint8* copyPixels (const char* imageName, juce::Rectangle<int> area, int width, int height)
{
    return pixelsOf (scaledCopy (imageName, area, width, height));
}

// The copy of the whole image at 0.8 of its size times the zoom.
const juce::uint8* backgroundPixels (const char* imageName, int width, int height, float zoom)
{
    return copyPixels (imageName, {width, height}, (int)(width * 0.8 * zoom), (int)(height * 0.8 * zoom));
}

juce::Rectangle<int> zoomed (float x, float y, float w, float h, float z)
{
    return {(int)(x * z), (int)(y * z), (int)(w * z), (int)(h * z)};
}

// A text as Graphics::drawText lays it out: one line, curtailed to the box
// width, justified in the box; whitespace draws no glyph.
struct ExpectedText
{
    juce::String text;
    juce::Rectangle<int> box;
    juce::Font font;
    juce::Colour colour;
    bool ellipsis = false;
};

struct Glyph
{
    int number;
    juce::Point<float> position;
};

int glyphNumberOf (const juce::Font& font, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getTypefacePtr()->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    return glyphs.isEmpty() ? -1 : glyphs.getFirst();
}

std::vector<Glyph> layOut (const ExpectedText& t)
{
    juce::GlyphArrangement a;
    const auto box = t.box.toFloat();
    a.addCurtailedLineOfText (t.font, t.text, 0.0f, 0.0f, box.getWidth(), t.ellipsis);
    a.justifyGlyphs (0, a.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                     juce::Justification::centred);
    std::vector<Glyph> glyphs;
    for (int i = 0; i < a.getNumGlyphs(); ++i)
        if (!a.getGlyph (i).isWhitespace())
            glyphs.push_back ({glyphNumberOf (t.font, a.getGlyph (i).getCharacter()),
                               {a.getGlyph (i).getLeft(), a.getGlyph (i).getBaselineY()}});
    return glyphs;
}

// Checks that the recorded glyphs from `next` on are the text, in its font,
// colour and box, and moves `next` past them.
void expectText (const std::vector<RecordedDraw>& glyphs, size_t& next, const ExpectedText& t)
{
    SCOPED_TRACE ("\"" + t.text + "\" in " + t.box.toString());
    for (const auto& expected : layOut (t))
    {
        ASSERT_LT (next, glyphs.size()) << "text missing";
        const auto& d = glyphs[next++];
        EXPECT_EQ (d.glyph, expected.number);
        EXPECT_NEAR (d.position.x, expected.position.x, 0.01f);
        EXPECT_NEAR (d.position.y, expected.position.y, 0.01f);
        EXPECT_EQ (d.font.getTypefaceName(), "Arial");
        EXPECT_FLOAT_EQ (d.font.getHeight(), t.font.getHeight());
        EXPECT_EQ (d.font.isBold(), t.font.isBold());
        EXPECT_EQ (d.colour, t.colour);
    }
}

// The caption operations as the painter table lists them.
enum class Op
{
    below,
    caption,
    centred,
    textAt
};

struct CaptionOp
{
    Op op;
    int index = 0;
    int extra = 0; // below: extra offset
    const char* text = nullptr;
    int centre = 0, top = 0; // textAt
};

using Ops = std::vector<CaptionOp>;

CaptionOp below (int i, int extra = 0)
{
    return {Op::below, i, extra};
}

CaptionOp caption (int i)
{
    return {Op::caption, i};
}

CaptionOp centred (int i)
{
    return {Op::centred, i};
}

CaptionOp textAt (const char* text, int c, int t)
{
    return {Op::textAt, 0, 0, text, c, t};
}

const std::map<int, Ops> captionsByType = {
    {1,
     {below (1, 26), below (2), below (3), below (6), below (7), caption (12), caption (10), caption (11),
      caption (182)}},
    {2, {below (23), below (24), below (25), below (26), caption (177)}},
    {3, {below (34), below (31)}},
    {4, {below (27), below (29), below (30)}},
    {5, {below (44), textAt ("VOLUME", 55, 82), below (43)}},
    {6, {}},
    {7, {below (89), below (92), below (95), below (98), below (83), caption (86), below (178)}},
    {8, {below (90), below (93), below (96), below (99), below (84), caption (87), below (179)}},
    {10, {caption (45), centred (46)}},
    {11, {caption (54), below (56), below (57), below (58), below (59), below (60)}},
    {12,
     {below (63), below (64), below (65), below (66), caption (69), caption (70), centred (71), centred (72),
      caption (75), caption (76), below (77), below (78)}},
    {14, {below (173), below (222)}},
    {15, {caption (218), caption (223), centred (219), below (220, 6), below (221, 7)}},
    {16, {below (8), below (9), caption (20), centred (19)}},
    {17, {caption (35), centred (174), caption (175), below (36), below (37)}},
    {18, {textAt ("RECORD", 42, 83), textAt ("PLAY", 42, 168)}},
    {19, {}},
    {20,
     {caption (228), centred (229), caption (230), centred (21), centred (22), centred (181),
      textAt ("FACTORY", 844, 34)}},
};

class GroupPanelPainters : public ::testing::Test
{
protected:
    GroupPanelPainters() { ParameterModel::initPanelParameters (*table); }

    struct Painted
    {
        juce::Image image;
        std::vector<RecordedDraw> draws;

        std::vector<RecordedDraw> of (Kind kind) const { return vorlix::test::drawsOfKind (draws, kind); }
    };

    // Paints a group of the type at its page size for the zoom (group 20:
    // the given pixel width) into an image of that size, or of the target
    // size when one is given.
    Painted paint (int type, float zoom, int stripWidth = 1000, juce::Point<int> target = {})
    {
        const auto size = groupSizes.count (type) != 0 ? groupSizes.at (type) : juce::Point<int> (100, 100);
        const auto width = type == 20 ? stripWidth : (int)((float)size.x * zoom);
        const auto height = (int)((float)size.y * zoom);
        if (target.isOrigin())
            target = {width, height};
        Painted painted{juce::Image (juce::Image::ARGB, juce::jmax (1, target.x), juce::jmax (1, target.y), true), {}};
        RecordingGraphics recording (painted.image);
        {
            juce::Graphics g (recording);
            GroupPainters::paintGroup (g, {*table, type, zoom, size.x, width, height});
        }
        painted.draws = recording.draws;
        return painted;
    }

    ExpectedText expectedCaption (const CaptionOp& op, float z) const
    {
        const auto& t = *table;
        const auto i = (size_t)op.index;
        const auto x = (float)t.x[i], y = (float)t.y[i], w = (float)t.width[i];
        const auto font = arial (12.0f * z);
        switch (op.op)
        {
        case Op::caption:
            return {t.shortName[op.index], zoomed (x - 102, y + 20, w + 200, 20, z), font, white};
        case Op::centred:
            return {t.shortName[op.index], zoomed (x - 100, y + 20, w + 200, 20, z), font, white};
        case Op::below:
            return {t.shortName[op.index], zoomed (x - 100, y + (float)op.extra + 50, w + 200, 20, z), font, white};
        case Op::textAt:
            break;
        }
        return {op.text, zoomed ((float)op.centre - 100, (float)op.top, 200, 20, z), font, white};
    }

    juce::SharedResourcePointer<SkinLookAndFeel> look; // "Arial" from the built-in faces
    std::unique_ptr<ParameterTable> table = std::make_unique<ParameterTable>();
};

struct Background
{
    int type;
    const char* image;
    int width, height;
    std::vector<juce::Point<int>> at; // units
};

const Background backgrounds[] = {
    {1, "skin_group_oscillators.png", 629, 270, {{0, 0}}},
    {2, "skin_group_mixer.png", 259, 270, {{0, 0}}},
    {3, "skin_panel_tile.png", 366, 249, {{0, 0}}},
    {4, "skin_group_filter.png", 342, 270, {{0, 0}}},
    {5, "skin_group_output.png", 120, 742, {{0, 0}}},
    {6, "skin_group_envelopes.png", 1136, 270, {{0, 0}}},
    {7, "skin_group_envelopes.png", 1136, 270, {{-101, 0}}},
    {8, "skin_group_envelopes.png", 1136, 270, {{-101, -97}}},
    {10, "skin_group_effect.png", 1188, 141, {{0, 0}}},
    {11, "skin_group_reverb.png", 1249, 162, {{0, 0}}},
    {12, "skin_group_lfo.png", 788, 242, {{0, 0}}},
    {14, "skin_group_clock.png", 214, 249, {{0, 0}}},
    {15, "skin_group_arpeggiator.png", 218, 251, {{0, 0}}},
    {16, "skin_group_glide.png", 267, 309, {{0, 0}}},
    {17, "skin_group_unison.png", 266, 309, {{0, 0}}},
    {18, "skin_group_step_seq.png", 107, 262, {{0, 0}}},
    {19, "skin_group_filler.png", 267, 249, {{0, 0}, {120, 0}}},
};

TEST_F (GroupPanelPainters, EachBackgroundIsTheWholeImageAtEightyPercentOfItsSizeTimesTheZoom)
{
    for (const auto zoom : {1.0f, 0.5f, 0.37f})
        for (const auto& b : backgrounds)
        {
            SCOPED_TRACE ("type " + juce::String (b.type) + " at zoom " + juce::String (zoom));
            const auto images = paint (b.type, zoom).of (Kind::image);
            ASSERT_EQ (images.size(), b.at.size());
            for (size_t k = 0; k < images.size(); ++k)
            {
                const auto& d = images[k];
                const juce::Rectangle<int> destination ((int)((float)b.at[k].x * zoom), (int)((float)b.at[k].y * zoom),
                                                        (int)(b.width * 0.8 * zoom), (int)(b.height * 0.8 * zoom));
                // The copy of the whole image at its drawn size, drawn 1:1.
                EXPECT_EQ (d.pixels, backgroundPixels (b.image, b.width, b.height, zoom));
                EXPECT_EQ (d.imageWidth, destination.getWidth());
                EXPECT_EQ (d.imageHeight, destination.getHeight());
                EXPECT_EQ (d.destination.toNearestInt(), destination);
                EXPECT_EQ (d.colour.getAlpha(), 0xff); // drawn opaque
            }
        }

    // The figures of the layout, spelled out.
    EXPECT_EQ (paint (1, 1.0f).of (Kind::image)[0].destination.toNearestInt(), juce::Rectangle<int> (0, 0, 503, 216));
    EXPECT_EQ (paint (1, 0.5f).of (Kind::image)[0].destination.toNearestInt(), juce::Rectangle<int> (0, 0, 251, 108));
    EXPECT_EQ (paint (19, 0.5f).of (Kind::image)[1].destination.getX(), 60.0f);
    EXPECT_EQ (paint (8, 0.5f).of (Kind::image)[0].destination.getPosition(), juce::Point<float> (-50.0f, -48.0f));
}

TEST_F (GroupPanelPainters, TheGroupClipsItsLargerBackgroundAndIsCoveredToItsEdges)
{
    for (const auto zoom : {1.0f, 0.5f})
    {
        SCOPED_TRACE (zoom);
        const auto painted = paint (1, zoom);
        ASSERT_EQ (painted.image.getBounds(), zoomed (0, 0, 404, 210, zoom));
        const auto background = painted.of (Kind::image)[0];
        EXPECT_EQ (background.clip, painted.image.getBounds());
        EXPECT_GT (background.destination.getWidth(), (float)painted.image.getWidth());
        EXPECT_GT (background.destination.getHeight(), (float)painted.image.getHeight());
        const auto right = painted.image.getWidth() - 1, bottom = painted.image.getHeight() - 1;
        // (JUCE's edge rounding leaves the last column of a scaled image at 253.)
        for (const auto& p : {juce::Point<int> (0, 0), {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_GE (painted.image.getPixelAt (p.x, p.y).getAlpha(), 250) << p.toString();
    }
}

TEST_F (GroupPanelPainters, CaptionsComeFromTheTableInTheirBoxesInPlainWhiteArial)
{
    for (const auto zoom : {1.0f, 0.5f})
        for (const auto& [type, ops] : captionsByType)
        {
            SCOPED_TRACE ("type " + juce::String (type) + " at zoom " + juce::String (zoom));
            // A target wider than the group, so that no caption escapes the record.
            const auto glyphs = paint (type, zoom, 1000, {1400, 500}).of (Kind::glyph);
            size_t next = 0;
            for (const auto& op : ops)
                expectText (glyphs, next, expectedCaption (op, zoom));
            EXPECT_EQ (next, glyphs.size()) << "text drawn beyond the listed captions";
        }
}

TEST_F (GroupPanelPainters, CaptionBoxesOfTheLayout)
{
    // SYNC 2->1 (parameter 12 at x 185, y 77, width 66) at zoom 0.5: 2 units left of centre.
    const auto glyphs = paint (1, 0.5f).of (Kind::glyph);
    size_t next = 0;
    for (const auto& op : captionsByType.at (1))
    {
        if (op.index == 12)
            expectText (glyphs, next, {"SYNC 2->1", {41, 48, 133, 10}, arial (6.0f), white});
        else
            expectText (glyphs, next, expectedCaption (op, 0.5f));
    }

    // RECORD and PLAY stay centred on the 42-pixel group at zoom 0.5: their
    // 100-pixel boxes are centred on x 21.
    const auto transport = paint (18, 0.5f);
    ASSERT_EQ (transport.image.getWidth(), 42);
    const auto labels = transport.of (Kind::glyph);
    next = 0;
    expectText (labels, next, {"RECORD", {-29, 41, 100, 10}, arial (6.0f), white});
    expectText (labels, next, {"PLAY", {-29, 84, 100, 10}, arial (6.0f), white});
    EXPECT_EQ (next, labels.size());
}

TEST_F (GroupPanelPainters, ModulationMatrixTilesSixteenLabelledSlotsThenTheirCaptions)
{
    for (const auto zoom : {1.0f, 0.5f})
    {
        SCOPED_TRACE (zoom);
        const auto painted = paint (13, zoom);
        const auto tile = backgroundPixels ("skin_group_mod_slot.png", 169, 263, zoom);

        // Tile, label, tile, label... then the 48 captions.
        std::vector<RecordedDraw> glyphs;
        int tiles = 0;
        for (const auto& d : painted.draws)
        {
            if (d.kind == Kind::image)
            {
                const auto i = tiles % 8, row = tiles / 8;
                EXPECT_EQ (d.pixels, tile);
                EXPECT_EQ (d.imageWidth, (int)(169 * 0.8 * zoom));
                EXPECT_EQ (d.destination.toNearestInt(),
                           juce::Rectangle<int> ((int)(134.0f * (float)i * zoom), (int)(200.0f * (float)row * zoom),
                                                 (int)(169 * 0.8 * zoom), (int)(263 * 0.8 * zoom)))
                    << "tile " << tiles;
                ++tiles;
            }
            else if (d.kind == Kind::glyph)
                glyphs.push_back (d);
        }
        EXPECT_EQ (tiles, 16);

        size_t next = 0;
        for (int slot = 0; slot < 16; ++slot)
        {
            const auto x = 134.0f * (float)(slot % 8), y = 200.0f * (float)(slot / 8);
            expectText (glyphs, next,
                        {"MOD " + juce::String (slot + 1),
                         {(int)(x * zoom), (int)((y + 4) * zoom), (int)(134 * zoom), (int)(30 * zoom)},
                         arial (15.0f * zoom, true),
                         juce::Colour (0xffeaeaea),
                         true});
        }
        for (int s = 0; s < 16; ++s)
        {
            expectText (glyphs, next, expectedCaption (caption (109 + s), zoom));
            expectText (glyphs, next, expectedCaption (below (125 + s), zoom));
            expectText (glyphs, next, expectedCaption (caption (157 + s), zoom));
        }
        EXPECT_EQ (next, glyphs.size());

        // Each slot label follows its tile (the captions run on after the last label).
        juce::String order;
        for (const auto& d : painted.draws)
            if (d.kind == Kind::image)
                order << "T";
            else if (d.kind == Kind::glyph && !order.endsWith ("L"))
                order << "L";
        EXPECT_EQ (order, juce::String::repeatedString ("TL", 16));
    }
}

TEST_F (GroupPanelPainters, BottomStripTilesTheWholeWidthAndPutsTheLogoTopLeft)
{
    {
        // Target wider than the strip: the last tile lies beyond its right edge.
        const auto images = paint (20, 1.0f, 1000, {1200, 80}).of (Kind::image);
        ASSERT_EQ (images.size(), 13u);
        for (int i = 0; i < 12; ++i)
        {
            SCOPED_TRACE (i);
            // The copy of source (0, 0, 125, 1.25 h) at the slice's size, drawn 1:1.
            EXPECT_EQ (images[(size_t)i].pixels, copyPixels ("skin_panel_tile.png", {0, 0, 125, 100}, 100, 80));
            EXPECT_EQ (images[(size_t)i].imageWidth, 100);
            EXPECT_EQ (images[(size_t)i].imageHeight, 80);
            EXPECT_EQ (images[(size_t)i].destination.toNearestInt(), juce::Rectangle<int> (98 * i, 0, 100, 80));
        }
        EXPECT_EQ (images[12].pixels, backgroundPixels ("skin_logo.png", 274, 55, 1.0f));
        EXPECT_EQ (images[12].destination.toNearestInt(), juce::Rectangle<int> (20, 10, 219, 44));
    }
    {
        // At zoom 0.5 the tile keeps its vertical scale: a 40-pixel strip
        // shows 50 source rows, 50 pixels wide slices at a 49-pixel pitch.
        const auto images = paint (20, 0.5f, 600, {800, 40}).of (Kind::image);
        ASSERT_EQ (images.size(), 16u); // tiles at x 0, 49, ... 686 < 600 + 100, then the logo
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ (images[(size_t)i].pixels, copyPixels ("skin_panel_tile.png", {0, 0, 125, 50}, 50, 40));
            EXPECT_EQ (images[(size_t)i].imageHeight, 40);
            EXPECT_EQ (images[(size_t)i].destination.toNearestInt(), juce::Rectangle<int> (49 * i, 0, 50, 40));
        }
        EXPECT_EQ (images[15].pixels, backgroundPixels ("skin_logo.png", 274, 55, 0.5f));
        EXPECT_EQ (images[15].destination.toNearestInt(), juce::Rectangle<int> (10, 5, 109, 22));
    }
}

TEST_F (GroupPanelPainters, GroupsWithoutPainterOrTextDrawNoneOfIt)
{
    for (const auto type : {0, 9, -1, 21})
        EXPECT_TRUE (paint (type, 1.0f).draws.empty()) << type;
    for (const auto type : {6, 19})
    {
        const auto painted = paint (type, 1.0f);
        EXPECT_TRUE (painted.of (Kind::glyph).empty()) << type;
        EXPECT_FALSE (painted.of (Kind::image).empty()) << type;
    }

    // Parameter 22 has no caption: its operation leaves no mark.
    juce::Image image (juce::Image::ARGB, 1000, 200, true);
    RecordingGraphics recording (image);
    {
        juce::Graphics g (recording);
        const GroupPaintInfo strip{*table, 20, 1.0f, 1000, 1000, 80};
        GroupPainters::drawCaptionCentred (g, strip, 22);
        GroupPainters::drawCaption (g, strip, 22);
        GroupPainters::drawCaptionBelow (g, strip, 22, 0);
        GroupPainters::drawTextAt (g, strip, {}, 500, 10);
    }
    EXPECT_TRUE (recording.draws.empty());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (GroupPanelPainters, BackgroundsComeBackAfterTheCacheReleasedThem)
{
    const auto first = paint (4, 1.0f);
    juce::ImageCache::releaseUnusedImages(); // nothing holds the background between paints
    const auto second = paint (4, 1.0f);
    ASSERT_EQ (second.of (Kind::image).size(), 1u);
    EXPECT_EQ (second.of (Kind::image)[0].destination, first.of (Kind::image)[0].destination);
    EXPECT_EQ (second.image.getPixelAt (200, 100), first.image.getPixelAt (200, 100));
    // The scaled copy outlives the decoded source: the built-in art never changes.
    EXPECT_EQ (second.of (Kind::image)[0].pixels, first.of (Kind::image)[0].pixels);
}

// The pictures the painters drew before they kept scaled copies, and the
// bounds of those copies.
class ScaledBackgrounds : public GroupPanelPainters
{
protected:
    ScaledBackgrounds() { GroupPainters::ScaledCopies::clear(); }
    ~ScaledBackgrounds() override { GroupPainters::ScaledCopies::clear(); }

    static constexpr int paintedTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

    struct Source
    {
        const char* image;
        juce::Rectangle<int> area;
    };

    // The source behind image draw k of n of a group of the type.
    static Source sourceOf (int type, size_t k, size_t n, int groupHeight)
    {
        if (type == 13)
            return {"skin_group_mod_slot.png", {169, 263}};
        if (type == 20)
            return k + 1 < n ? Source{"skin_panel_tile.png", {0, 0, 125, (int)(1.25 * groupHeight)}}
                             : Source{"skin_logo.png", {274, 55}};
        for (const auto& b : backgrounds)
            if (b.type == type)
                return {b.image, {b.width, b.height}};
        return {};
    }

    struct OnPage
    {
        juce::Image picture, direct; // as painted, and with the art resampled at each draw
        std::vector<RecordedDraw> draws;
    };

    // The group painted on the page's colour into a context whose pixels are
    // deviceScale times its units, and the same draws replayed with each
    // image resampled from its source straight into its destination.
    OnPage paintOnPage (int type, float zoom, float deviceScale = 1.0f)
    {
        const auto size = groupSizes.at (type);
        const auto width = type == 20 ? 1000 : (int)((float)size.x * zoom);
        const auto height = (int)((float)size.y * zoom);
        const auto blank = [&]
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)width * deviceScale),
                               juce::roundToInt ((float)height * deviceScale), false);
            image.clear (image.getBounds(), pageColour);
            return image;
        };
        OnPage page{blank(), blank(), {}};
        {
            RecordingGraphics recording (page.picture);
            {
                juce::Graphics g (recording);
                g.addTransform (juce::AffineTransform::scale (deviceScale));
                GroupPainters::paintGroup (g, {*table, type, zoom, size.x, width, height});
            }
            page.draws = recording.draws;
        }
        juce::Graphics g (page.direct);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        auto& context = g.getInternalContext();
        const auto images = vorlix::test::drawsOfKind (page.draws, Kind::image).size();
        size_t k = 0;
        for (const auto& d : page.draws)
            if (d.kind == Kind::image)
            {
                const auto source = sourceOf (type, k++, images, height);
                const auto to = d.destination.toNearestInt();
                g.setColour (d.colour);
                g.drawImage (StsResor::loadImage (source.image), to.getX(), to.getY(), to.getWidth(), to.getHeight(),
                             source.area.getX(), source.area.getY(), source.area.getWidth(), source.area.getHeight());
            }
            else if (d.kind == Kind::glyph)
            {
                context.setFont (d.font);
                context.setFill (d.colour);
                context.drawGlyph (d.glyph, juce::AffineTransform::translation (d.position.x, d.position.y));
            }
        return page;
    }

    static int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                for (const auto& [u, v] :
                     {std::pair (p.getRed(), q.getRed()), std::pair (p.getGreen(), q.getGreen()),
                      std::pair (p.getBlue(), q.getBlue()), std::pair (p.getAlpha(), q.getAlpha())})
                    largest = juce::jmax (largest, std::abs ((int)u - (int)v));
            }
        return largest;
    }

    // Every background drawn by the groups at the zoom, in order.
    std::vector<RecordedDraw> pageImages (float zoom)
    {
        std::vector<RecordedDraw> images;
        for (const auto type : paintedTypes)
            for (const auto& d : paint (type, zoom).of (Kind::image))
                images.push_back (d);
        return images;
    }

    const juce::Colour pageColour{0xff141414};
};

TEST_F (ScaledBackgrounds, ThePageLooksAsWhenEachBackgroundWasResampledAtEachPaint)
{
    for (const auto zoom : {1.0f, 0.6f, 0.37f})
        for (const auto type : paintedTypes)
        {
            SCOPED_TRACE ("type " + juce::String (type) + " at zoom " + juce::String (zoom));
            const auto page = paintOnPage (type, zoom);
            ASSERT_FALSE (vorlix::test::drawsOfKind (page.draws, Kind::image).empty());
            // Rounding at the art's soft edges, blended once or twice, moves
            // a channel by a level or two.
            EXPECT_LE (largestDifference (page.picture, page.direct), 2);
        }
}

TEST_F (ScaledBackgrounds, OnAScaledDisplayTheCopiesTakeTheDevicesPixels)
{
    for (const auto type : {1, 13, 20})
    {
        SCOPED_TRACE (type);
        const auto page = paintOnPage (type, 1.0f, 2.0f);
        const auto images = vorlix::test::drawsOfKind (page.draws, Kind::image);
        ASSERT_FALSE (images.empty());
        for (const auto& d : images)
        {
            // Twice the size in pixels, into the same destination in units.
            EXPECT_EQ (d.imageWidth, 2 * (int)d.destination.getWidth());
            EXPECT_EQ (d.imageHeight, 2 * (int)d.destination.getHeight());
        }
        EXPECT_EQ (images[0].destination.toNearestInt(),
                   paint (type, 1.0f).of (Kind::image)[0].destination.toNearestInt());
        EXPECT_LE (largestDifference (page.picture, page.direct), 2);
    }
}

TEST_F (ScaledBackgrounds, EachZoomDrawsItsOwnCopiesAndAPaintAgainReusesThem)
{
    const auto whole = pageImages (1.0f);
    const auto copies = GroupPainters::ScaledCopies::count();
    // 16 backgrounds (the three envelope groups share one), the strip's
    // slice and the logo.
    EXPECT_EQ (copies, 18);
    EXPECT_GT (GroupPainters::ScaledCopies::bytes(), (size_t)4 << 20);

    const auto half = pageImages (0.5f);
    EXPECT_EQ (GroupPainters::ScaledCopies::count(), 2 * copies);
    ASSERT_FALSE (half.empty());
    std::set<const juce::uint8*> wholePixels;
    for (const auto& d : whole)
        wholePixels.insert (d.pixels);
    for (const auto& d : half)
    {
        // Drawn 1:1 from a copy of its own size, never one of the other zoom.
        EXPECT_EQ (d.imageWidth, (int)d.destination.getWidth());
        EXPECT_EQ (d.imageHeight, (int)d.destination.getHeight());
        EXPECT_EQ (wholePixels.count (d.pixels), 0u);
    }

    const auto again = pageImages (1.0f);
    EXPECT_EQ (GroupPainters::ScaledCopies::count(), 2 * copies);
    ASSERT_EQ (again.size(), whole.size());
    for (size_t i = 0; i < again.size(); ++i)
    {
        EXPECT_EQ (again[i].pixels, whole[i].pixels);
        EXPECT_EQ (again[i].destination, whole[i].destination);
    }
}

TEST_F (ScaledBackgrounds, CopiesOfOtherArtAreasOrSizesAreNeverShared)
{
    const auto tile = "skin_panel_tile.png";
    const std::vector<juce::Image> copies = {
        scaledCopy (tile, {0, 0, 125, 100}, 100, 80),
        scaledCopy (tile, {0, 0, 125, 101}, 100, 80),                    // another area
        scaledCopy (tile, {0, 0, 125, 100}, 101, 80),                    // another width
        scaledCopy (tile, {0, 0, 125, 100}, 100, 81),                    // another height
        scaledCopy ("skin_group_filler.png", {0, 0, 125, 100}, 100, 80), // another image
        scaledCopy (tile, {366, 249}, 100, 80),
    };
    std::set<const juce::uint8*> distinct;
    for (const auto& c : copies)
        distinct.insert (pixelsOf (c));
    EXPECT_EQ (distinct.size(), copies.size());
    EXPECT_EQ (GroupPainters::ScaledCopies::count(), (int)copies.size());
    EXPECT_EQ (copies[2].getWidth(), 101);
    EXPECT_EQ (copies[3].getHeight(), 81);
    EXPECT_EQ (pixelsOf (scaledCopy (tile, {0, 0, 125, 100}, 100, 80)), pixelsOf (copies[0]));

    // Missing art or an empty size draws nothing and keeps nothing.
    EXPECT_FALSE (GroupPainters::ScaledCopies::copyOf ("no_such.png", {}, {0, 0, 10, 10}, 10, 10).isValid());
    EXPECT_FALSE (scaledCopy (tile, {0, 0, 125, 100}, 0, 80).isValid());
    EXPECT_EQ (GroupPainters::ScaledCopies::count(), (int)copies.size());
}

TEST_F (ScaledBackgrounds, ZoomingThroughManyLevelsKeepsTheRecentCopiesWithinTheBounds)
{
    using namespace GroupPainters::ScaledCopies;
    pageImages (0.1f);
    const auto recent = pageImages (1.0f);
    // The copies the painters hand out stay valid while held, so a copy made
    // again after it was dropped cannot take the same pixels.
    std::vector<juce::Image> heldFirst, heldRecent;
    for (const auto& b : backgrounds)
    {
        heldFirst.push_back (
            scaledCopy (b.image, {b.width, b.height}, (int)(b.width * 0.8 * 0.1), (int)(b.height * 0.8 * 0.1)));
        heldRecent.push_back (scaledCopy (b.image, {b.width, b.height}, (int)(b.width * 0.8), (int)(b.height * 0.8)));
    }

    for (int permille = 150; permille < 1000; permille += 50)
    {
        pageImages ((float)permille / 1000.0f);
        pageImages (1.0f); // the page at zoom 1 keeps being painted, in another editor
        EXPECT_LE (count(), maxCopies);
        EXPECT_LE (bytes(), maxBytes);
    }
    EXPECT_EQ (count(), maxCopies);

    const auto afterwards = pageImages (1.0f);
    ASSERT_EQ (afterwards.size(), recent.size());
    for (size_t i = 0; i < recent.size(); ++i)
        EXPECT_EQ (afterwards[i].pixels, recent[i].pixels) << "recently used copy " << i << " was dropped";
    for (size_t i = 0; i < heldFirst.size(); ++i)
    {
        const auto& b = backgrounds[i];
        EXPECT_NE (pixelsOf (scaledCopy (b.image, {b.width, b.height}, (int)(b.width * 0.8 * 0.1),
                                         (int)(b.height * 0.8 * 0.1))),
                   pixelsOf (heldFirst[i]))
            << "least recently used copy " << b.image << " was kept";
    }
}

TEST_F (ScaledBackgrounds, TheBytesHeldStayWithinTheirBoundWhateverTheSizes)
{
    using namespace GroupPainters::ScaledCopies;
    // About 8 MB each: six fit, the seventh drops the oldest.
    const auto envelopes = "skin_group_envelopes.png";
    for (int i = 0; i < 8; ++i)
    {
        scaledCopy (envelopes, {1136, 270}, 2000, 1000 + i);
        EXPECT_LE (bytes(), maxBytes);
    }
    EXPECT_EQ (count(), (int)(maxBytes / ((size_t)2000 * 1007 * 4)));

    // A copy beyond the whole bound is drawn but never kept.
    const auto huge = scaledCopy (envelopes, {1136, 270}, 4000, 3200);
    EXPECT_TRUE (huge.isValid());
    EXPECT_LE (bytes(), maxBytes);
    EXPECT_NE (pixelsOf (scaledCopy (envelopes, {1136, 270}, 4000, 3200)), pixelsOf (huge));
}
} // namespace
} // namespace group_painters_tests
