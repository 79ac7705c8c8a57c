// The editor page's groups as the editor builds them, art, captions and
// controls, on the default program:
//   group_NN_zZZZ.png          every group type at zoom 1.0 and 0.5
//   group_10_sync_zZZZ.png     the effect at DELAY with FX SYNC on
//   group_12_sync_zZZZ.png     the LFOs with LFO 1 CLK SYNC on
//   group_06_routing0_zZZZ.png ENV ROUTING 0 (no aux destination)
//   group_06_routing1_zZZZ.png ENV ROUTING 1 (the aux destination shows)
//   groups_zZZZ.png            all groups at their page places
#include "../Gallery.h"
#include "controls/LCD_Comp.h"
#include "controls/StsResor.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/GroupClass.h"
#include "params/ValueFormat.h"

#include <functional>
#include <map>
#include <memory>

namespace
{
// The page's canvas rectangles of the groups; the bottom strip is as wide as
// the page, 3314 units at zoom 1.
const std::map<int, juce::Rectangle<int>> groupRectangles = {
    {1, {476, 192, 404, 210}}, {2, {880, 192, 199, 210}},  {3, {726, 0, 292, 192}},   {4, {1079, 192, 264, 210}},
    {5, {0, 0, 96, 402}},      {6, {1343, 192, 101, 210}}, {7, {1443, 192, 807, 97}}, {8, {1443, 288, 807, 114}},
    {10, {1448, 0, 498, 98}},  {11, {1448, 98, 498, 94}},  {12, {96, 0, 630, 192}},   {13, {2250, 0, 1064, 402}},
    {14, {1018, 0, 171, 192}}, {15, {1189, 0, 174, 192}},  {16, {96, 192, 190, 210}}, {17, {286, 192, 190, 210}},
    {18, {1363, 0, 85, 192}},  {19, {1946, 0, 304, 192}},  {20, {0, 402, 3314, 80}},
};
constexpr int canvasWidth = 3314;
// The bottom strip on its own: wide enough for all its controls, narrow
// enough to be looked at.
constexpr int stripPictureWidth = 1000;
constexpr int topBar = GroupClass::topBarHeight;
const juce::Colour pageColour (0xff141414);

constexpr int programCategory = 215;
constexpr int arpeggiatorOn = 218;

// A processor without ports, holding the default program in its edit buffer.
struct Rig
{
    Rig() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend())) {}

    void store (int id, int value) { processor->synthLink.storeParameter (id, value); }

    // A group of the type at zoom, placed at the page's left edge (its own
    // left edge is the page's, as the page's tabs place it) and refreshed
    // from the edit buffer as the page does for a new program.
    std::unique_ptr<GroupClass> makeGroup (int type, float zoom, int pageWidth, int offset)
    {
        auto group = std::make_unique<GroupClass> (*processor, type);
        group->setZoom (zoom);
        const auto r = groupRectangles.at (type);
        group->setBaseBounds (r.getX() - offset, r.getY(), type == 20 ? pageWidth : r.getWidth(), r.getHeight());
        group->refreshAll();
        if (auto* lcd = group->getProgramDisplay())
        {
            auto& link = processor->synthLink;
            const auto category = link.readParameter (programCategory);
            juce::String name;
            {
                const juce::ScopedLock sl (link.storeLock);
                name = link.hostPrograms->getEditBufferName();
            }
            lcd->showProgram (link.currentBank.load(), link.currentProgram.load(), category, name,
                              categoryName (category), {}, link.readParameter (arpeggiatorOn) != 0 ? "(A)" : "");
        }
        return group;
    }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

juce::Image paintGroup (GroupClass& group)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, group.getWidth()), juce::jmax (1, group.getHeight()), true);
    juce::Graphics g (image);
    group.paintEntireComponent (g, true);
    return image;
}

juce::Image groupPicture (int type, float zoom, const std::function<void (Rig&)>& prepare = {})
{
    Rig rig;
    if (prepare)
        prepare (rig);
    const auto r = groupRectangles.at (type);
    auto group = rig.makeGroup (type, zoom, stripPictureWidth, r.getX());
    return paintGroup (*group);
}

// Every group at its page place below an empty top bar.
juce::Image pagePicture (float zoom)
{
    Rig rig;
    const auto pageWidth = (int)((float)canvasWidth * zoom);
    juce::Component page;
    page.setBounds (0, 0, pageWidth, topBar + (int)(482.0f * zoom));
    std::vector<std::unique_ptr<GroupClass>> groups;
    for (const auto& [type, r] : groupRectangles)
    {
        groups.push_back (rig.makeGroup (type, zoom, pageWidth, 0));
        page.addAndMakeVisible (*groups.back());
    }
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (pageColour);
    page.paintEntireComponent (g, true);
    return image;
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        for (const auto zoom : {1.0f, 0.5f})
        {
            const auto suffix = galleryZoomSuffix (zoom) + ".png";
            for (const auto& [type, r] : groupRectangles)
                pictures.push_back ({"group_" + juce::String (type).paddedLeft ('0', 2) + "_" + suffix,
                                     [type = type, zoom] { return groupPicture (type, zoom); }});
            pictures.push_back ({"group_10_sync_" + suffix, [zoom]
                                 {
                                     return groupPicture (10, zoom,
                                                          [] (Rig& rig)
                                                          {
                                                              rig.store (46, 1);
                                                              rig.store (50, 1);
                                                          });
                                 }});
            pictures.push_back ({"group_12_sync_" + suffix,
                                 [zoom] { return groupPicture (12, zoom, [] (Rig& rig) { rig.store (69, 1); }); }});
            for (const auto routing : {0, 1})
                pictures.push_back ({"group_06_routing" + juce::String (routing) + "_" + suffix, [zoom, routing] {
                                         return groupPicture (6, zoom,
                                                              [routing] (Rig& rig) { rig.store (107, routing); });
                                     }});
            pictures.push_back ({"groups_" + suffix, [zoom] { return pagePicture (zoom); }});
        }
    });
} // namespace
