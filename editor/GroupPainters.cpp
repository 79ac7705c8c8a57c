/*
 * Paints the fixed art and captions of each editor group, working in unscaled canvas units that
 * are multiplied by the zoom and truncated to pixels at the last moment. paintGroup picks a
 * painter by group type; the painter draws its art first and then, where it has any, its captions
 * over it. Art goes through drawScaled, which asks a process-wide store for a copy already
 * resampled to the wanted size, so repeated paints at one zoom skip the resampling. The store is
 * bounded by count and by bytes and drops the least recently used copy first. Caption positions
 * and texts come from the parameter table carried in the paint info.
 */
#include "editor/GroupPainters.h"

#include "controls/StsResor.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace GroupPainters
{
namespace
{
// The process's scaled copies. Deleted when JUCE shuts down, like JUCE's own
// image cache, rather than among the static destructors.
class CopyStore : private juce::DeletedAtShutdown
{
public:
    // Reserving the full count up front means the vector does not reallocate later, because copyOf
    // makes room before it adds an entry.
    CopyStore() { copies.reserve ((size_t)ScaledCopies::maxCopies); }
    // Resets the singleton pointer, so that getInstanceWithoutCreating gives null after shutdown
    // instead of a pointer to the deleted store.
    ~CopyStore() override { clearSingletonInstance(); }

    // Looks the copy up by linear search and makes it on a miss. The pixels of the source are not
    // part of the key: another image under the same name with the same bounds gets the copy
    // already held until clear() is called. The returned juce::Image shares its pixels with the
    // stored one, so callers must only read from it.
    juce::Image copyOf (const char* name, const juce::Image& source, juce::Rectangle<int> area, int width, int height)
    {
        // The integer comparisons come first and the string comparison last, so the name is
        // compared only for entries whose size and areas already match.
        for (auto& c : copies)
            if (c.width == width && c.height == height && c.sourceArea == area &&
                c.sourceBounds == source.getBounds() && c.name == name)
            {
                // A hit takes a fresh number from the counter, which makes this entry the newest
                // and the last in line to be dropped.
                c.lastUse = ++uses;
                return c.image;
            }

        auto image = resampled (source, area, width, height);
        const auto size = bytesOf (image);
        if (!image.isValid() || size > ScaledCopies::maxBytes)
            return image; // nothing to keep, or drawn once and never kept
        // Makes room before adding, so both limits hold after the push as well. The image is
        // already known to fit maxBytes by itself, so dropping entries one by one ends at the
        // latest with an empty store.
        while (!copies.empty() &&
               ((int)copies.size() >= ScaledCopies::maxCopies || held + size > ScaledCopies::maxBytes))
            dropLeastRecentlyUsed();
        copies.push_back ({name, source.getBounds(), area, width, height, image, ++uses});
        held += size;
        return image;
    }

    int count() const { return (int)copies.size(); }
    size_t bytes() const { return held; }

    void clear()
    {
        // The use counter is left running; only the order of its values matters, not where they
        // start.
        copies.clear();
        held = 0;
    }

    // The single-threaded variant creates the instance without a lock, so the store, and with it
    // all painting that reaches it, has to stay on one thread.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (CopyStore)

private:
    // The name, both rectangles and the size together form the key; image and lastUse are the
    // payload. The name is held as its own string, so a lookup matches on the text and not on the
    // address of the caller's pointer.
    struct Copy
    {
        std::string name;
        juce::Rectangle<int> sourceBounds, sourceArea;
        int width, height;
        juce::Image image;
        juce::uint64 lastUse;
    };

    // Counts width times height times the size of an ARGB pixel, which is 4 bytes: a 100 x 50 copy
    // counts as 20000. It is computed from the image both on adding and on dropping, so the two
    // amounts cancel exactly in held. An invalid image counts as 0.
    static size_t bytesOf (const juce::Image& image)
    {
        return image.isValid() ? (size_t)image.getWidth() * (size_t)image.getHeight() * sizeof (juce::PixelARGB) : 0;
    }

    // As Graphics::drawImage resamples at its default quality, into a clear
    // image, so that the copy drawn 1:1 gives the pixels the direct draw gave.
    static juce::Image resampled (const juce::Image& source, juce::Rectangle<int> area, int width, int height)
    {
        // An invalid source or an empty size yields a null image, which copyOf hands back without
        // storing and drawScaled then does not draw.
        if (!source.isValid() || width <= 0 || height <= 0)
            return {};
        juce::Image copy (juce::Image::ARGB, width, height, true);
        juce::Graphics g (copy);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (source, 0, 0, width, height, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        return copy;
    }

    // Must not be called on an empty store, since the result of min_element is dereferenced; the
    // loop in copyOf checks this first. The byte count has to be lowered before the erase, while
    // the iterator still refers to the entry.
    void dropLeastRecentlyUsed()
    {
        const auto oldest = std::min_element (copies.begin(), copies.end(),
                                              [] (const Copy& a, const Copy& b) { return a.lastUse < b.lastUse; });
        held -= bytesOf (oldest->image);
        copies.erase (oldest);
    }

    std::vector<Copy> copies;
    // Invariant: the sum of bytesOf over all entries in copies. Each change to the vector has to
    // change this too, or the byte limit drifts.
    size_t held = 0;
    // Grows by one on each hit and each insertion, so no two entries carry the same lastUse and
    // the oldest is unambiguous.
    juce::uint64 uses = 0;
};

JUCE_IMPLEMENT_SINGLETON (CopyStore)

// Backgrounds are drawn at 0.8 of their pixel size times the zoom.
constexpr double backgroundScale = 0.8;

constexpr float captionHeight = 12.0f;
const juce::Colour captionColour (0xffffffff);

// The modulation matrix: 16 slot tiles in two rows of eight, labelled in bold.
constexpr int modSlotsPerRow = 8;
constexpr float modSlotPitch = 134.0f;
constexpr float modRowPitch = 200.0f;
constexpr float modLabelTop = 4.0f;
constexpr float modLabelHeight = 30.0f;
constexpr float modLabelFontHeight = 15.0f;
const juce::Colour modLabelColour (0xffeaeaea);
// Each first index starts a run of 16 consecutive parameters, one per slot: sources 109-124,
// amounts 125-140, destinations 157-172. The runs are not adjacent; 141-156 get no caption from
// this painter.
constexpr int firstModSource = 109, firstModAmount = 125, firstModDestination = 157, numModSlots = 16;

// The bottom strip: 100-unit slices of the plain tile at a 98-unit pitch
// (from its 125-pixel left part), and the logo.
constexpr float stripTileWidth = 100.0f;
// Smaller than the tile's width of 100, so each tile overlaps the one before it by 2 units.
constexpr float stripTilePitch = 98.0f;
constexpr int stripTileSourceWidth = 125;
// The inverse of the 0.8 background scale: 125 source pixels fill 100 units across, and a strip 80
// pixels high takes 100 source pixels down.
constexpr double stripTileSourceScale = 1.25;
// Pixels past the strip's right edge in which tiles may still start, not scaled by the zoom. With
// a width of 980 at zoom 1 the last tile starts at 1078; tiles that miss the clip region are
// skipped in drawScaled.
constexpr float stripTileOverrun = 100.0f;
constexpr float logoX = 20.0f, logoY = 10.0f;

const char* const oscillatorsImage = "skin_group_oscillators.png";
const char* const mixerImage = "skin_group_mixer.png";
const char* const panelTileImage = "skin_panel_tile.png";
const char* const filterImage = "skin_group_filter.png";
const char* const outputImage = "skin_group_output.png";
const char* const envelopesImage = "skin_group_envelopes.png";
const char* const effectImage = "skin_group_effect.png";
const char* const reverbImage = "skin_group_reverb.png";
const char* const lfoImage = "skin_group_lfo.png";
const char* const modSlotImage = "skin_group_mod_slot.png";
const char* const clockImage = "skin_group_clock.png";
const char* const arpeggiatorImage = "skin_group_arpeggiator.png";
const char* const glideImage = "skin_group_glide.png";
const char* const unisonImage = "skin_group_unison.png";
const char* const stepSequencerImage = "skin_group_step_seq.png";
const char* const fillerImage = "skin_group_filler.png";
const char* const logoImage = "skin_logo.png";

// The envelope groups are windows onto one panel: routing at its left,
// envelope 1 beside it, envelope 2 under envelope 1.
constexpr float envelopePanelLeft = -101.0f;
// Negative offsets push the shared panel up and left, so that the part belonging to the group
// lands at the group's own origin.
constexpr float envelope2PanelTop = -97.0f;

int scaled (float units, float zoom)
{
    return (int)(units * zoom);
}

// Turns source pixels into destination pixels: an image 500 pixels wide at zoom 0.5 is drawn 500 *
// 0.8 * 0.5 = 200 wide.
int scaledImageSize (int pixels, float zoom)
{
    return (int)((double)pixels * backgroundScale * (double)zoom);
}

juce::Font arial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

// The area of the named image drawn into the destination (pixels) from its
// copy at the destination's size, so that the draw itself is a plain copy of
// pixels rather than a resampling.
void drawScaled (juce::Graphics& g, const char* imageName, const juce::Image& image, juce::Rectangle<int> area,
                 juce::Rectangle<int> destination)
{
    // The clip test comes before the lookup, so art outside the region being repainted neither
    // costs a resampling nor pushes other copies out of the store.
    if (!image.isValid() || destination.isEmpty() || !g.clipRegionIntersects (destination))
        return;
    // On a scaled display the copy takes the device's pixels, so that the art
    // is not drawn small and then enlarged.
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // These are the copy's size and part of its key, while the destination stays in logical units.
    // At a device scale of 1.5 a 100 x 40 destination uses a 150 x 60 copy, drawn into 100 x 40
    // units that cover just those 150 x 60 device pixels.
    auto width = destination.getWidth(), height = destination.getHeight();
    if (deviceScale != 1.0f)
    {
        width = juce::roundToInt ((float)width * deviceScale);
        height = juce::roundToInt ((float)height * deviceScale);
    }
    const auto copy = ScaledCopies::copyOf (imageName, image, area, width, height);
    if (copy.isValid())
        g.drawImage (copy, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(), 0,
                     0, width, height);
}

// The whole image with its top-left at (dx, dy) units, at 0.8 of its size.
void drawImageAt (juce::Graphics& g, const char* imageName, const juce::Image& image, float zoom, float dx, float dy)
{
    if (!image.isValid())
        return;
    drawScaled (g, imageName, image, image.getBounds(),
                {scaled (dx, zoom), scaled (dy, zoom), scaledImageSize (image.getWidth(), zoom),
                 scaledImageSize (image.getHeight(), zoom)});
}

// Leaves black as the current colour, so a painter has to call setCaptionStyle after this and not
// before, or its captions come out black.
void drawBackground (juce::Graphics& g, const GroupPaintInfo& group, const char* imageName, float dx = 0.0f,
                     float dy = 0.0f)
{
    // Opaque, whatever colour the context carries in.
    g.setColour (juce::Colours::black);
    drawImageAt (g, imageName, StsResor::loadImage (imageName), group.zoom, dx, dy);
}

// The font height follows the zoom, 12 at zoom 1 and 6 at zoom 0.5, to keep the text in proportion
// to the boxes, which drawTextInBox scales separately.
void setCaptionStyle (juce::Graphics& g, const GroupPaintInfo& group)
{
    g.setFont (arial (captionHeight * group.zoom));
    g.setColour (captionColour);
}

void drawTextInBox (juce::Graphics& g, const GroupPaintInfo& group, const juce::String& text, float left, float top,
                    float width, float height)
{
    if (text.isEmpty())
        return;
    const auto z = group.zoom;
    // Position and size are truncated separately. The final false means that text too long for the
    // box gets no ellipsis.
    g.drawText (text, scaled (left, z), scaled (top, z), scaled (width, z), scaled (height, z),
                juce::Justification::centred, false);
}

// Caption boxes are 200 units wider than their control and 20 high.
constexpr float captionWidening = 200.0f;
constexpr float captionBoxHeight = 20.0f;
constexpr float captionGap = 20.0f;  // from the control's top to a caption's top
constexpr float belowOffset = 50.0f; // from the control's top to a caption below it

// Places the box from the control's table entry. The box is 200 units wider than the control, so a
// left shift of 100 centres it: a control at x 100 and 40 wide gets a box from 0 to 240, centred
// on 120 like the control. The index goes into the table unchecked and must be a valid parameter
// index.
void captionAt (juce::Graphics& g, const GroupPaintInfo& group, int index, float leftShift, float top)
{
    const auto& t = group.table;
    drawTextInBox (g, group, t.shortName[index], (float)t.x[(size_t)index] - leftShift, top,
                   (float)t.width[(size_t)index] + captionWidening, captionBoxHeight);
}

void below (juce::Graphics& g, const GroupPaintInfo& group, std::initializer_list<int> indexes)
{
    for (auto i : indexes)
        drawCaptionBelow (g, group, i);
}

void caption (juce::Graphics& g, const GroupPaintInfo& group, std::initializer_list<int> indexes)
{
    for (auto i : indexes)
        drawCaption (g, group, i);
}

void centred (juce::Graphics& g, const GroupPaintInfo& group, std::initializer_list<int> indexes)
{
    for (auto i : indexes)
        drawCaptionCentred (g, group, i);
}
} // namespace

void drawCaption (juce::Graphics& g, const GroupPaintInfo& group, int index)
{
    // 2 units left of the control's centre.
    captionAt (g, group, index, captionWidening / 2.0f + 2.0f, (float)group.table.y[(size_t)index] + captionGap);
}

void drawCaptionCentred (juce::Graphics& g, const GroupPaintInfo& group, int index)
{
    captionAt (g, group, index, captionWidening / 2.0f, (float)group.table.y[(size_t)index] + captionGap);
}

// The extra units push the caption further down: for a control at y 30 with extra 6 the caption's
// top is at 30 + 6 + 50 = 86.
void drawCaptionBelow (juce::Graphics& g, const GroupPaintInfo& group, int index, int extra)
{
    captionAt (g, group, index, captionWidening / 2.0f, (float)(group.table.y[(size_t)index] + extra) + belowOffset);
}

// For labels that belong to no table parameter. Takes the centre and not the left edge: centreX 55
// gives a box from -45 to 155. Both coordinates are unscaled units, as the zoom is applied further
// down.
void drawTextAt (juce::Graphics& g, const GroupPaintInfo& group, const juce::String& text, int centreX, int top)
{
    drawTextInBox (g, group, text, (float)centreX - captionWidening / 2.0f, (float)top, captionWidening,
                   captionBoxHeight);
}

void paintGroup1 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, oscillatorsImage);
    setCaptionStyle (g, group);
    drawCaptionBelow (g, group, 1, 26);
    below (g, group, {2, 3, 6, 7});
    caption (g, group, {12, 10, 11, 182});
}

void paintGroup2 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, mixerImage);
    setCaptionStyle (g, group);
    below (g, group, {23, 24, 25, 26});
    caption (g, group, {177});
}

void paintGroup3 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, panelTileImage);
    setCaptionStyle (g, group);
    below (g, group, {34, 31});
}

void paintGroup4 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, filterImage);
    setCaptionStyle (g, group);
    below (g, group, {27, 29, 30});
}

void paintGroup5 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, outputImage);
    setCaptionStyle (g, group);
    below (g, group, {44});
    drawTextAt (g, group, "VOLUME", 55, 82); // the group's own volume knob
    below (g, group, {43});
}

void paintGroup6 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // The routing panel carries its captions in its art.
    drawBackground (g, group, envelopesImage);
}

void paintGroup7 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // Groups 6, 7 and 8 draw the same whole image and differ only in the offset, so at one zoom
    // and device scale they share a single stored copy.
    drawBackground (g, group, envelopesImage, envelopePanelLeft);
    setCaptionStyle (g, group);
    below (g, group, {89, 92, 95, 98, 83});
    caption (g, group, {86});
    below (g, group, {178});
}

void paintGroup8 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, envelopesImage, envelopePanelLeft, envelope2PanelTop);
    setCaptionStyle (g, group);
    below (g, group, {90, 93, 96, 99, 84});
    caption (g, group, {87});
    below (g, group, {179});
}

void paintGroup10 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // The effect's knobs and SYNC draw their own captions, which follow the
    // effect type.
    drawBackground (g, group, effectImage);
    setCaptionStyle (g, group);
    caption (g, group, {45});
    centred (g, group, {46});
}

void paintGroup11 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, reverbImage);
    setCaptionStyle (g, group);
    caption (g, group, {54});
    below (g, group, {56, 57, 58, 59, 60});
}

void paintGroup12 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // 63 and 73 share one box; 63's caption serves both.
    drawBackground (g, group, lfoImage);
    setCaptionStyle (g, group);
    below (g, group, {63, 64, 65, 66});
    caption (g, group, {69, 70});
    centred (g, group, {71, 72});
    caption (g, group, {75, 76});
    below (g, group, {77, 78});
}

void paintGroup13 (juce::Graphics& g, const GroupPaintInfo& group)
{
    const auto z = group.zoom;
    const auto tile = StsResor::loadImage (modSlotImage);
    // Set once before the loop, which works because drawImageAt, unlike drawBackground, leaves the
    // colour alone. The colour is opaque, so the tiles are drawn at full strength too.
    g.setColour (modLabelColour);
    g.setFont (arial (modLabelFontHeight * z, true));
    for (int row = 0; row < numModSlots / modSlotsPerRow; ++row)
        for (int i = 0; i < modSlotsPerRow; ++i)
        {
            const auto x = modSlotPitch * (float)i, y = modRowPitch * (float)row;
            // The tile is loaded once and its 16 draws share one stored copy. The slot at row 1,
            // column 1 lies at (134, 200) and is labelled 1 * 8 + 1 + 1 = 10.
            drawImageAt (g, modSlotImage, tile, z, x, y);
            g.drawText ("MOD " + juce::String (row * modSlotsPerRow + i + 1), scaled (x, z),
                        scaled (y + modLabelTop, z), scaled (modSlotPitch, z), scaled (modLabelHeight, z),
                        juce::Justification::centred, true);
        }
    // Switches from the bold label style back to the caption style. The captions wait until all
    // tiles are drawn, so no later tile can cover them.
    setCaptionStyle (g, group);
    for (int s = 0; s < numModSlots; ++s)
    {
        drawCaption (g, group, firstModSource + s);
        drawCaptionBelow (g, group, firstModAmount + s);
        drawCaption (g, group, firstModDestination + s);
    }
}

void paintGroup14 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, clockImage);
    setCaptionStyle (g, group);
    below (g, group, {173, 222});
}

void paintGroup15 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, arpeggiatorImage);
    setCaptionStyle (g, group);
    caption (g, group, {218, 223});
    centred (g, group, {219});
    drawCaptionBelow (g, group, 220, 6);
    drawCaptionBelow (g, group, 221, 7);
}

void paintGroup16 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, glideImage);
    setCaptionStyle (g, group);
    below (g, group, {8, 9});
    caption (g, group, {20});
    centred (g, group, {19});
}

void paintGroup17 (juce::Graphics& g, const GroupPaintInfo& group)
{
    drawBackground (g, group, unisonImage);
    setCaptionStyle (g, group);
    caption (g, group, {35});
    centred (g, group, {174});
    caption (g, group, {175});
    below (g, group, {36, 37});
}

void paintGroup18 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // The labels of the group's record and play switches, centred on the group.
    drawBackground (g, group, stepSequencerImage);
    setCaptionStyle (g, group);
    // Half of the unscaled width, because drawTextAt applies the zoom itself; the zoomed width
    // would be scaled twice.
    const auto centre = group.baseWidth / 2;
    drawTextAt (g, group, "RECORD", centre, 83);
    drawTextAt (g, group, "PLAY", centre, 168);
}

void paintGroup19 (juce::Graphics& g, const GroupPaintInfo& group)
{
    // Two copies fill the group's width.
    drawBackground (g, group, fillerImage);
    drawBackground (g, group, fillerImage, 120.0f);
}

void paintGroup20 (juce::Graphics& g, const GroupPaintInfo& group)
{
    const auto z = group.zoom;
    // Already in pixels, unlike the units used elsewhere, so it is passed to the tile's
    // destination without scaling.
    const auto h = group.height;
    g.setColour (juce::Colours::black);
    // The tile keeps a vertical scale of 0.8 at every zoom: its source height
    // follows the strip's pixel height.
    const auto tile = StsResor::loadImage (panelTileImage);
    // The source height changes with the strip's height, and as the area is part of the store's
    // key, each strip height gets its own copy of the tile.
    const juce::Rectangle<int> tileArea (0, 0, stripTileSourceWidth, (int)(stripTileSourceScale * (double)h));
    if (tile.isValid())
        for (float x = 0.0f; x < (float)group.width + stripTileOverrun; x += stripTilePitch * z)
            drawScaled (g, panelTileImage, tile, tileArea, {(int)x, 0, scaled (stripTileWidth, z), h});
    drawImageAt (g, logoImage, StsResor::loadImage (logoImage), z, logoX, logoY);
    setCaptionStyle (g, group);
    caption (g, group, {228});
    centred (g, group, {229});
    caption (g, group, {230});
    centred (g, group, {21, 22, 181});
    drawTextAt (g, group, "FACTORY", 844, 34); // the group's factory-bank indicator
}

namespace ScaledCopies
{
juce::Image copyOf (const char* resourceName, const juce::Image& source, juce::Rectangle<int> sourceArea, int width,
                    int height)
{
    return CopyStore::getInstance()->copyOf (resourceName, source, sourceArea, width, height);
}

int count()
{
    // Asks without creating, so that a query made before anything was painted answers 0 and does
    // not bring the store into being.
    auto* store = CopyStore::getInstanceWithoutCreating();
    return store != nullptr ? store->count() : 0;
}

size_t bytes()
{
    auto* store = CopyStore::getInstanceWithoutCreating();
    return store != nullptr ? store->bytes() : 0;
}

void clear()
{
    if (auto* store = CopyStore::getInstanceWithoutCreating())
        store->clear();
}
} // namespace ScaledCopies

void paintGroup (juce::Graphics& g, const GroupPaintInfo& group)
{
    using Painter = void (*) (juce::Graphics&, const GroupPaintInfo&);
    // Indexed directly by group type, so the order matters and the null entries for types 0 and 9,
    // which have nothing to paint, must keep their places. A new type goes at the end.
    static constexpr Painter painters[] = {
        nullptr,      paintGroup1,  paintGroup2,  paintGroup3,  paintGroup4,  paintGroup5,  paintGroup6,
        paintGroup7,  paintGroup8,  nullptr,      paintGroup10, paintGroup11, paintGroup12, paintGroup13,
        paintGroup14, paintGroup15, paintGroup16, paintGroup17, paintGroup18, paintGroup19, paintGroup20,
    };
    // The range is tested before the table is read; a type outside 0-20 or one without a painter
    // draws nothing.
    if (group.type < 0 || group.type >= (int)std::size (painters) || painters[group.type] == nullptr)
        return;
    painters[group.type](g, group);
}
} // namespace GroupPainters
