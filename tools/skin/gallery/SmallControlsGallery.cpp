// Pictures of the small controls in their named states: text and push
// buttons, check boxes, the window tool strip, the page's corner control,
// labels and the group image panel. These controls take no page zoom of
// their own; the z050 pictures draw the same scene at half scale, as a
// person sees them on a half-size editor.
#include "../Gallery.h"
#include "controls/Check_But.h"
#include "controls/CorButton.h"
#include "controls/GroupImg.h"
#include "controls/SimpleLabel.h"
#include "controls/StBut.h"
#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "controls/StsResor.h"
#include "controls/WinMovCan.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
// Fills the gallery's list with named pictures, each paired with a function that draws it when
// called. Such a function builds a fresh control on the stack, brings it into a state by setting
// fields or calling its mouse handlers directly, places it in a small parent component and renders
// that parent into an image. No control outlives its picture, so one picture's state cannot leak
// into the next. Sizes have to be set before rendering, because the image takes its dimensions
// from the parent.
constexpr int margin = 10;
const juce::uint32 panelColour = 0xff121315;

// A piece of panel around one control, as its owner would hold it.
struct Scene : juce::Component
{
    // Keeps a reference and takes no ownership, so the control must be declared before its Scene
    // and outlive it.
    explicit Scene (juce::Component& c, juce::uint32 colour = panelColour) : control (c), background (colour)
    {
        addAndMakeVisible (control);
    }
    // Call this once the control has its final size, as later changes are not followed. An 80 by
    // 16 label ends at 90 and 26 after the move, which gives a scene of 100 by 36.
    void fit (int extraWidth = 0)
    {
        control.setTopLeftPosition (margin, margin);
        setSize (control.getRight() + margin + extraWidth, control.getBottom() + margin);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (background)); }
    juce::Component& control;
    juce::uint32 background;
};

juce::Image render (juce::Component& scene, float zoom)
{
    // The lower limit of 1 keeps the image valid even for an empty scene. A 260 by 35 panel at
    // zoom 0.5 gives 130 by 18 pixels.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float)scene.getWidth() * zoom)),
                       juce::jmax (1, juce::roundToInt ((float)scene.getHeight() * zoom)), true);
    juce::Graphics g (image);
    // Must come before painting: the components still draw in their full-size coordinates and the
    // transform shrinks the result to fit the image.
    g.addTransform (juce::AffineTransform::scale (zoom));
    scene.paintEntireComponent (g, true);
    return image;
}

// Builds a single left click without a drag, at a position relative to the given component. That
// component is both the event's target and its originator, and the event keeps pointers to it.
juce::MouseEvent eventAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y},
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             {x, y}, now, 1, false);
}

// Adds two entries per stem, for full and half scale. The draw function is captured by copy
// because it runs after this call has returned.
void addForZooms (std::vector<GalleryPicture>& pictures, const juce::String& stem,
                  const std::function<juce::Image (float)>& draw)
{
    for (const auto zoom : {1.0f, 0.5f})
        pictures.push_back ({stem + "_" + galleryZoomSuffix (zoom) + ".png", [draw, zoom] { return draw (zoom); }});
}

juce::Image stsButPicture (int width, const juce::String& state, float zoom)
{
    StsBut button ("BANKS", 99);
    button.setButtonBounds (0, 0, width, 16, true);
    button.fontHeight = 11.0f; // as the top bar sets it
    // A pressed button gets the enter event as well as the down event, in the order a real mouse
    // would send them.
    if (state != "normal")
        button.mouseEnter (eventAt (button, 5, 5));
    if (state == "pressed")
        button.mouseDown (eventAt (button, 5, 5));
    Scene scene (button);
    scene.fit();
    return render (scene, zoom);
}

// The flag has two meanings: for imageStyle it sends a mouse press, for the other styles it sets
// the toggle state.
juce::Image stButPicture (int style, bool onOrPressed, float zoom)
{
    StBut button (style == StBut::imageStyle ? "Bass" : "TRACK 1", 1, style);
    button.setButtonBounds (0, 0, style == StBut::imageStyle ? 100 : 64, 18);
    if (style == StBut::imageStyle && onOrPressed)
        button.mouseDown (eventAt (button, 5, 5));
    else
        button.setToggleState (onOrPressed);
    Scene scene (button);
    scene.fit();
    return render (scene, zoom);
}

// The owner of check boxes: draws their captions from its own paint.
struct CheckPanel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (panelColour));
        // The caption goes into the panel's own graphics context, so a plain Scene would leave it
        // out. The box, being a child, is painted afterwards.
        box.drawCaption (g);
    }
    Check_But box;
};

juce::Image checkPicture (const juce::String& state, float zoom)
{
    CheckPanel panel;
    panel.addAndMakeVisible (panel.box);
    panel.box.setup ("THRU: Host -> MIDI Out Port", 10, 220, 14.0f);
    // Only "on" sets this; "pressed" starts from an unchecked box.
    panel.box.isOn = state == "on";
    if (state == "pressed")
        panel.box.mouseDown (eventAt (panel.box, 5, 5));
    panel.setSize (260, 35);
    return render (panel, zoom);
}

juce::Image winMovCanPicture (float zoom)
{
    WinMovCan strip;
    Scene scene (strip, 0xff000000); // a tool window's black content
    // Leaves 60 more pixels of background to the right of the strip, beyond the usual margin.
    scene.fit (60);
    return render (scene, zoom);
}

juce::Image cornerPicture (int percent, bool gripOnly, float zoom)
{
    CorButton corner;
    corner.zoomPercent = percent;
    corner.setSize (gripOnly ? CorButton::gripSize : CorButton::readoutWidth, CorButton::gripSize);
    Scene scene (corner, 0xff000000);
    scene.fit();
    return render (scene, zoom);
}

juce::Image stsLabelPicture (int mode, float zoom)
{
    StsLabel label;
    label.setup ("Channel: 1", "Arial", 12.0f);
    // A mode that matches neither branch keeps the label as setup left it.
    if (mode == StsLabel::framedBox)
        label.setFrame (0xFF000000, 0xFF9F9F9F);
    else if (mode == StsLabel::filledBox)
    {
        label.frameMode = StsLabel::filledBox;
        label.boxColour = 0xFF2B3A4A;
    }
    label.setSize (80, 16);
    Scene scene (label, 0xff3a3d41); // a lighter panel, so the box shows
    scene.fit();
    return render (scene, zoom);
}

juce::Image simpleLabelPicture (float zoom)
{
    juce::Component column;
    SimpleLabel caption (16.0f, 0xff1c1f22, juce::Font::bold, juce::Justification::centredLeft);
    caption.text = "Strings and Pads, Evolving Textures";
    caption.setBounds (0, 0, 180, 20);
    SimpleLabel count (12.0f, 0xff1c1f22, juce::Font::plain, juce::Justification::centred);
    count.text = "12";
    count.setBounds (0, 26, 40, 20);
    column.addAndMakeVisible (caption);
    column.addAndMakeVisible (count);
    Scene scene (column);
    // Sizing after wrapping works because Scene holds a reference, but it has to precede fit. The
    // height of 46 is the second label's top, 26, plus its height of 20.
    column.setSize (180, 46);
    scene.fit();
    return render (scene, zoom);
}

juce::Image groupImgPicture (bool colourMode, float zoom)
{
    const auto group = StsResor::loadImage ("skin_group_mixer.png");
    struct Page : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            g.drawImageAt (background, 0, 0);
        }
        juce::Image background;
    } page;
    page.background = group;
    page.setSize (group.getWidth(), group.getHeight());

    GroupImg panel (colourMode ? 0x77000000 : 0);
    // Added without being made visible; showing it is left to the calls below.
    page.addChildComponent (panel);
    // Subtracting the half, rather than halving again, reaches the right edge for odd widths too:
    // 101 gives a start of 50 and a width of 51.
    if (colourMode)
    {
        // A dimming panel over the right half of the group.
        panel.setBounds (group.getWidth() / 2, 0, group.getWidth() - group.getWidth() / 2, group.getHeight());
        panel.showOnTop (0);
    }
    else
    {
        // A snapshot of the group's upper left, shown over a blank page.
        page.background = {};
        // The local image is still valid here, since clearing the page's background dropped only
        // that reference to the shared pixels.
        panel.showSnapshot ({20, 20, group.getWidth() / 2, group.getHeight() / 2}, group);
    }
    return render (page, zoom);
}

// Constructed during static initialisation. The lambda itself draws nothing, it only appends names
// and draw functions.
const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        // Two widths, three states and two zooms make twelve pictures.
        for (const int width : {60, 300})
            for (const juce::String state : {"normal", "hover", "pressed"})
                addForZooms (pictures, "stsbut_w" + juce::String (width) + "_" + state,
                             [width, state] (float z) { return stsButPicture (width, state, z); });

        const struct
        {
            int style;
            const char* name;
        } styles[] = {{StBut::imageStyle, "style0"}, {StBut::bevelStyle, "style1"}, {StBut::flatStyle, "style2"}};
        for (const auto& s : styles)
            for (const bool on : {false, true})
            {
                // These words go into the file name and mirror how stButPicture reads the flag for
                // each style.
                const auto state = s.style == StBut::imageStyle ? (on ? "pressed" : "normal") : (on ? "on" : "off");
                // A local copy lets the lambda capture a plain int instead of referring to the
                // array, which is gone by the time the picture is drawn.
                const auto style = s.style;
                addForZooms (pictures, juce::String ("stbut_") + s.name + "_" + state,
                             [style, on] (float z) { return stButPicture (style, on, z); });
            }

        // The spelling must match the tests in checkPicture, where an unknown state would quietly
        // draw the unchecked box.
        for (const juce::String state : {"off", "on", "pressed"})
            addForZooms (pictures, "check_but_" + state, [state] (float z) { return checkPicture (state, z); });

        addForZooms (pictures, "winmovcan", winMovCanPicture);

        addForZooms (pictures, "corbutton_75", [] (float z) { return cornerPicture (75, false, z); });
        addForZooms (pictures, "corbutton_100", [] (float z) { return cornerPicture (100, false, z); });
        addForZooms (pictures, "corbutton_grip", [] (float z) { return cornerPicture (100, true, z); });

        for (const int mode : {0, 1, 2})
            addForZooms (pictures, "stslabel_mode" + juce::String (mode),
                         [mode] (float z) { return stsLabelPicture (mode, z); });

        addForZooms (pictures, "simplelabel_ellipsis", simpleLabelPicture);

        addForZooms (pictures, "groupimg_colour", [] (float z) { return groupImgPicture (true, z); });
        addForZooms (pictures, "groupimg_image", [] (float z) { return groupImgPicture (false, z); });
    });
} // namespace
