// Writes pictures of the skin for a person to look at, into the build folder
// (or the folder given as the argument):
//   contact_sheet.png     every built-in image, film strips cut into their
//                         frames with the frame grid and frame numbers
//   every picture registered in tools/skin/gallery/ (see Gallery.h)
#include "Gallery.h"
#include "SkinArt.h"
#include "controls/SkinLookAndFeel.h"

#include <cstdlib>
#include <iostream>
#include <juce_events/juce_events.h>

namespace
{
constexpr int sheetWidth = 1500;
constexpr int margin = 16;
// Height of the title line above each entry; layoutEntry adds it both when measuring and when
// drawing.
constexpr int labelHeight = 22;
const juce::Colour gridColour (0xff27c4ff);

// Looks the face up by name, so it depends on the SkinLookAndFeel that main keeps alive while the
// sheet is drawn.
juce::Font arial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old picture has to go first or the new
    // PNG would land behind its bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Backs each image with two greys so that its transparent pixels show.
void checkerboard (juce::Graphics& g, juce::Rectangle<int> area)
{
    constexpr int cell = 8;
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff474747));
    // Every second row starts one cell further right: with the area at x 0, row 0 fills x 0, 16,
    // 32 and row 1 fills x 8, 24, 40. The intersection trims cells that would stick out at the
    // right and bottom.
    for (int y = area.getY(); y < area.getBottom(); y += cell)
        for (int x = area.getX() + ((y - area.getY()) / cell % 2) * cell; x < area.getRight(); x += 2 * cell)
            g.fillRect (juce::Rectangle<int> (x, y, cell, cell).getIntersection (area));
}

// The seven-segment strip is labelled with its 17 glyphs, other strips with the frame index.
// StringArray returns an empty string for an index past the end, so an extra frame would simply go
// unlabelled.
juce::String frameLabel (const SkinImageSpec& spec, int i)
{
    if (spec.fileName == "skin_seven_seg_glyphs.png")
        return juce::StringArray ("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "b", "C", "d", "E", "F",
                                  "G")[i];
    return juce::String (i);
}

// Lays out one entry; draws it when g is given. Returns its height.
int layoutEntry (juce::Graphics* g, const SkinImageSpec& spec, const juce::Image& image, int top)
{
    const auto& f = spec.frames;
    juce::String title = spec.fileName + "   " + juce::String (spec.width) + " x " + juce::String (spec.height);
    if (f.count > 1)
        title << "   " << f.count << " frames of " << f.width << " x " << f.height << " at a pitch of "
              << juce::jmax (f.pitchX, f.pitchY);
    if (g != nullptr)
    {
        g->setColour (juce::Colours::white);
        g->setFont (arial (14.0f, true));
        g->drawText (title, margin, top, sheetWidth - 2 * margin, labelHeight, juce::Justification::centredLeft);
    }
    top += labelHeight;

    const bool framed = f.count > 1 && f.width > 0;
    const auto unitW = framed ? f.width : spec.width, unitH = framed ? f.height : spec.height;
    // Aims at 120 pixels for the longer side: a 30 pixel frame is drawn at 4x, a 240 pixel one at
    // 0.5x.
    auto scale = juce::jlimit (0.25f, 4.0f, 120.0f / (float)juce::jmax (unitW, unitH));
    // A whole image is not shrunk below its real size unless it is wider than the 1468 pixels
    // between the margins; 2000 pixels wide gives a scale of about 0.73.
    if (!framed)
        scale = juce::jmin (scale < 1.0f ? 1.0f : scale, (float)(sheetWidth - 2 * margin) / (float)unitW);
    // The extra height under a framed cell holds its number, 14 pixels high and 2 below the frame.
    const auto cellW = (int)((float)unitW * scale) + 10, cellH = (int)((float)unitH * scale) + (framed ? 18 : 6);
    const auto count = framed ? f.count : 1;
    const auto perRow = juce::jmax (1, (sheetWidth - 2 * margin) / cellW);
    // Rounds up, so a part-filled last row counts: 31 frames of 30 x 30 make cells 130 wide, 11 to
    // a row, hence (31 + 10) / 11 = 3 rows.
    const auto rows = (count + perRow - 1) / perRow;
    if (g != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto x = margin + (i % perRow) * cellW, y = top + (i / perRow) * cellH;
            const juce::Rectangle<int> dest (x, y, (int)((float)unitW * scale), (int)((float)unitH * scale));
            checkerboard (*g, dest);
            // Both axes step with i, so a strip in a straight line needs a pitch of 0 on the other
            // axis.
            const auto sx = framed ? f.originX + i * f.pitchX : 0, sy = framed ? f.originY + i * f.pitchY : 0;
            // drawImage takes its opacity from the current colour, so this must be an opaque one.
            g->setColour (juce::Colours::black);
            // Low quality keeps enlarged pixels sharp instead of blurring them together.
            g->setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g->drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), sx, sy, unitW, unitH);
            g->setColour (framed ? gridColour : juce::Colour (0xff808080));
            // One pixel outside the image, so the outline hides none of its edge pixels.
            g->drawRect (dest.expanded (1), 1);
            if (!framed)
            {
                // The parts of the image that the controls draw.
                g->setColour (gridColour);
                // Areas are in image pixels: x 12, width 10 at a scale of 4 is outlined 48 pixels
                // into the picture, 40 wide.
                for (const auto& area : spec.areas)
                    g->drawRect (area.toFloat().transformedBy (juce::AffineTransform::scale (scale).translated (
                                     (float)dest.getX(), (float)dest.getY())),
                                 1.0f);
            }
            if (framed)
            {
                g->setColour (juce::Colour (0xffc8c8c8));
                g->setFont (arial (11.0f));
                g->drawText (frameLabel (spec, i), x, dest.getBottom() + 2, dest.getWidth(), 14,
                             juce::Justification::centred);
            }
        }
    }
    return labelHeight + rows * cellH + margin;
}

// Runs layoutEntry twice, first without a Graphics to learn the sheet's height, then to draw. Both
// passes pair images with skinImageSpecs() by index, so that list must keep its order between
// calls.
juce::Image contactSheet()
{
    std::vector<juce::Image> images;
    for (const auto& spec : skinImageSpecs())
        images.push_back (renderSkinImage (spec));
    int height = margin;
    for (size_t i = 0; i < images.size(); ++i)
        height += layoutEntry (nullptr, skinImageSpecs()[i], images[i], height);
    juce::Image sheet (juce::Image::ARGB, sheetWidth, height, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202020));
    int top = margin;
    for (size_t i = 0; i < images.size(); ++i)
        top += layoutEntry (&g, skinImageSpecs()[i], images[i], top);
    return sheet;
}
} // namespace

// The list is built on the first call, so a static initialiser in another source file can add to
// it whatever the initialisation order.
std::vector<GalleryPicture>& galleryPictures()
{
    static std::vector<GalleryPicture> pictures;
    return pictures;
}

juce::String galleryZoomSuffix (float zoom)
{
    return "z" + juce::String (juce::roundToInt (zoom * 100.0f)).paddedLeft ('0', 3);
}

int main (int argc, char** argv)
{
    // Pictures of live components build a processor, which reads and writes
    // the settings folder: never the user's own.
    const auto home = juce::File::createTempFile ("vorlix_gallery_home");
    home.createDirectory();
    // Set before JUCE starts and before any picture is rendered, so that no settings path is
    // worked out from the real home.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Declared before the look and feel, and so destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<SkinLookAndFeel> look; // "Arial" from the built-in faces
    const juce::File folder =
        argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : juce::File (VORLIX_GALLERY_FOLDER);
    folder.createDirectory();
    bool ok = writePng (contactSheet(), folder.getChildFile ("contact_sheet.png"));

    // A failed picture is reported and the rest are still written; the exit code is 1 if any of
    // them, or the contact sheet, failed.
    for (const auto& picture : galleryPictures())
    {
        const auto image = picture.render();
        const bool written = image.isValid() && writePng (image, folder.getChildFile (picture.fileName));
        if (!written)
            std::cerr << "could not draw or write " << picture.fileName << "\n";
        ok = written && ok;
    }
    home.deleteRecursively();
    std::cout << "gallery written to " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
