// The groups' painted backgrounds and captions as the editor draws them under
// their controls: group_painter_NN_zZZZ.png for every painted group type at
// zoom 1.0 and 0.5, on the page's colour. The controls are not drawn; the
// real groups with their controls are group_NN_zZZZ.png.
#include "Gallery.h"
#include "editor/GroupPainters.h"
#include "params/ParameterModel.h"

#include <memory>

namespace
{
// Canvas sizes of the groups on the page; the bottom strip is as wide as the page.
struct GroupSize
{
    int type, width, height;
};

const GroupSize groupSizes[] = {
    {1, 404, 210},  {2, 199, 210},  {3, 292, 192}, {4, 264, 210},  {5, 96, 402},    {6, 101, 210},  {7, 807, 97},
    {8, 807, 114},  {10, 498, 98},  {11, 498, 94}, {12, 630, 192}, {13, 1064, 402}, {14, 171, 192}, {15, 174, 192},
    {16, 190, 210}, {17, 190, 210}, {18, 85, 192}, {19, 304, 192}, {20, 1200, 80},
};

const juce::Colour pageColour (0xff141414);

juce::Image renderPainter (const GroupSize& size, float zoom)
{
    static const auto table = []
    {
        auto t = std::make_unique<ParameterTable>();
        ParameterModel::initPanelParameters (*t);
        return t;
    }();
    // The bottom strip keeps its width unscaled.
    const auto width = size.type == 20 ? size.width : (int)((float)size.width * zoom);
    const auto height = (int)((float)size.height * zoom);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (pageColour);
    GroupPainters::paintGroup (g, {*table, size.type, zoom, size.width, width, height});
    return image;
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        for (const auto zoom : {1.0f, 0.5f})
            for (const auto& size : groupSizes)
                pictures.push_back ({"group_painter_" + juce::String (size.type).paddedLeft ('0', 2) + "_" +
                                         galleryZoomSuffix (zoom) + ".png",
                                     [size, zoom] { return renderPainter (size, zoom); }});
    });
} // namespace
