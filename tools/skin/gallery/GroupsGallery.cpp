// The editor page's groups as the editor builds them, art, captions and
// controls, on the default program:
//   group_NN_zZZZ.png          every group type at zoom 1.0 and 0.5
//   group_10_sync_zZZZ.png     the effect at DELAY with FX SYNC on
//   group_12_sync_zZZZ.png     the LFOs with LFO 1 CLK SYNC on
//   group_06_routing0_zZZZ.png ENV ROUTING 0 (no aux destination)
//   group_06_routing1_zZZZ.png ENV ROUTING 1 (the aux destination shows)
//   groups_zZZZ.png            the whole page, every group at its place
#include "../Gallery.h"
#include "controls/CorButton.h"
#include "controls/LCD_Comp.h"
#include "controls/StsResor.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "params/ValueFormat.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
// The bottom strip on its own: wide enough for all its controls, narrow
// enough to be looked at.
constexpr int stripPictureWidth = 1000;
// The page's height at a zoom: the groups, the bar above and the scroll
// bar below.
constexpr int pageFrame = 38;
constexpr int canvasHeight = 502;

// The group types the page shows (group 0 is a holder of hidden controls,
// group 9 is parked off the page).
std::vector<int> shownTypes()
{
    std::vector<int> types;
    for (int type = 1; type < EditorPanel::numGroups; ++type)
        if (type != 9)
            types.push_back (type);
    return types;
}

juce::Rectangle<int> canvasBox (int type, int pageWidth)
{
    return {EditorPanel::groupX (type), EditorPanel::groupY (type), EditorPanel::groupWidth (type, pageWidth),
            EditorPanel::groupHeight (type)};
}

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
        const auto r = canvasBox (type, pageWidth);
        group->setBaseBounds (r.getX() - offset, r.getY(), r.getWidth(), r.getHeight());
        group->refreshAll();
        if (auto* lcd = group->getProgramDisplay())
        {
            auto& link = processor->synthLink;
            const auto category = link.readParameter (programCategory);
            juce::String name;
            {
                const auto store = link.lockStore();
                name = store->hostPrograms->getEditBufferName();
            }
            lcd->showProgram (link.currentBank().load(), link.currentProgram().load(), category, name,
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
    auto group = rig.makeGroup (type, zoom, stripPictureWidth, EditorPanel::groupX (type));
    return paintGroup (*group);
}

// The real page as wide as the canvas at the zoom, as the editor shows it:
// the program, the zoom, then the layout from scroll position 0.
juce::Image pagePicture (float zoom)
{
    Rig rig;
    EditorPanel page (*rig.processor);
    page.setBounds (0, 0, (int)((float)EditorPanel::canvasWidth * zoom),
                    (int)((float)canvasHeight * zoom + (float)pageFrame));
    page.refreshFromProgram();
    page.setZoom (zoom);
    page.getCornerButton().zoomPercent = (int)(zoom * 100.0f);
    page.layoutGroups (0);
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g (image);
    page.paintEntireComponent (g, true);
    return image;
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        for (const auto zoom : {1.0f, 0.5f})
        {
            const auto suffix = galleryZoomSuffix (zoom) + ".png";
            for (const auto type : shownTypes())
                pictures.push_back ({"group_" + juce::String (type).paddedLeft ('0', 2) + "_" + suffix,
                                     [type, zoom] { return groupPicture (type, zoom); }});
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
