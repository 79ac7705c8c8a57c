#pragma once

#include <functional>
#include <juce_graphics/juce_graphics.h>
#include <vector>

// The gallery's pictures beyond the contact sheet: each family of components
// registers the pictures it wants a person to look at from a source file of
// its own (tools/skin/gallery/), with a static GalleryRegistration. The
// gallery renders every one after JUCE is set up, with HOME pointing at a
// private folder, and writes it as <fileName> into its output folder.
struct GalleryPicture
{
    juce::String fileName; // e.g. "stsbut_w60_hover_z100.png"
    std::function<juce::Image()> render;
};

std::vector<GalleryPicture>& galleryPictures();

struct GalleryRegistration
{
    explicit GalleryRegistration (const std::function<void (std::vector<GalleryPicture>&)>& add)
    {
        add (galleryPictures());
    }
};

// "z100" for zoom 1.0, "z050" for 0.5: the suffix every picture carries.
juce::String galleryZoomSuffix (float zoom);
