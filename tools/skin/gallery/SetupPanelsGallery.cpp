// Pictures of the MIDI setup panels over an editor-sized area: the MIDI
// settings overlay of each build (ports chosen and open, the link on-line),
// the same with the synth globals panel open, the globals panel alone (as
// the synthesizer's answer fills it, and before any answer), and the
// latency bar at 0, 250 and 1000 ms and with a button held. The panels
// keep a fixed pixel layout; the z050 pictures show them at half scale.
#include "../Gallery.h"
#include "core/LinkEvent.h"
#include "core/MidiCntrState.h"
#include "core/VirtualMidiBus.h"
#include "setup/GlobalItems.h"
#include "setup/MIDI_Setup.h"
#include "setup/MidiSetupActions.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
constexpr int editorWidth = 1000, editorHeight = 700;

juce::Image render (juce::Component& scene, float zoom)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float)scene.getWidth() * zoom)),
                       juce::jmax (1, juce::roundToInt ((float)scene.getHeight() * zoom)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    scene.paintEntireComponent (g, true);
    return image;
}

void addForZooms (std::vector<GalleryPicture>& pictures, const juce::String& stem,
                  const std::function<juce::Image (float)>& draw)
{
    for (const auto zoom : {1.0f, 0.5f})
        pictures.push_back ({stem + "_" + galleryZoomSuffix (zoom) + ".png", [draw, zoom] { return draw (zoom); }});
}

// A link with an interface and the synthesizer plugged in, the global
// block as a synthesizer sends it, and the MIDI settings opened over a
// stand-in for the editor page.
struct Rig
{
    explicit Rig (PluginKind kind, bool answered = true)
    {
        bus.addInputDevice ("USB MIDI Interface In");
        bus.addInputDevice ("VIRE 5 USB In");
        bus.addOutputDevice ("USB MIDI Interface Out", {});
        bus.addOutputDevice ("VIRE 5 USB Out", {});
        link = std::make_unique<MidiCntrState> (kind, bus.createBackend());
        link->setMidiClockOn (true);
        link->setProgramChangeWithAutomation (true);
        link->timing().setSampleRateCode (1);
        link->timing().setTimingOffsets ({0, 250, 0, 0, 0, 0, 0});
        if (answered)
        {
            const auto store = link->lockStore();
            const juce::uint8 block[numGlobalItems] = {12, 50, 1, 0, 1, 2, 2, 1, 1, 2, 1, 0, 1, 0, 1, 0, 0, 16};
            store->globals.copyFrom (block, 0, sizeof (block));
            for (int item = 0; item < numGlobalItems; ++item)
                store->globalsKnown.set ((size_t)item);
        }

        page.setSize (editorWidth, editorHeight);
        panel = std::make_unique<MIDI_Setup> (link.get());
        page.addAndMakeVisible (*panel);
        panel->setBounds (page.getLocalBounds());
        MidiSetupActions::fillPanel (*panel, *link);
        // The synthesizer's ports chosen and open, and its answer in.
        panel->selectedInput = 2;
        panel->selectedOutput = 2;
        panel->inputOpen = panel->outputOpen = true;
        panel->showLinkEvent (LinkEvent::LinkOnline);
    }

    // What the overlay covers: a page of the editor.
    struct Page : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff2c2e32));
            g.setColour (juce::Colour (0xff44474d));
            for (int x = 0; x < getWidth(); x += 120)
                g.fillRect (x, 0, 2, getHeight());
            for (int y = 0; y < getHeight(); y += 90)
                g.fillRect (0, y, getWidth(), 2);
        }
    };

    VirtualMidiBus bus;
    std::unique_ptr<MidiCntrState> link;
    Page page;
    std::unique_ptr<MIDI_Setup> panel;
};

juce::Image overlayPicture (PluginKind kind, bool globalsOpen, float zoom)
{
    Rig rig (kind);
    if (globalsOpen)
        rig.panel->openGlobals();
    return render (rig.page, zoom);
}

juce::Image globalsPicture (bool answered, float zoom)
{
    Rig rig (PluginKind::control, answered);
    Global_Container globals (rig.link.get());
    globals.setBounds (0, 0, MIDI_Setup::frameWidth, 400);
    return render (globals, zoom);
}

juce::Image sliderPicture (int value, bool plusHeld, float zoom)
{
    struct Scene : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xdd15222a).withAlpha (1.0f)); }
    } scene;
    RateSlider slider;
    scene.addAndMakeVisible (slider);
    slider.setBounds (10, 10, RateSlider::barWidth, RateSlider::barHeight);
    scene.setSize (220, 38);
    slider.setValue ((float)value, false);
    slider.plusHeld = plusHeld;
    return render (scene, zoom);
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        addForZooms (pictures, "midi_setup_instrument",
                     [] (float z) { return overlayPicture (PluginKind::instrument, false, z); });
        addForZooms (pictures, "midi_setup_control",
                     [] (float z) { return overlayPicture (PluginKind::control, false, z); });
        addForZooms (pictures, "midi_setup_globals_open",
                     [] (float z) { return overlayPicture (PluginKind::instrument, true, z); });
        addForZooms (pictures, "synth_globals", [] (float z) { return globalsPicture (true, z); });
        addForZooms (pictures, "synth_globals_unanswered", [] (float z) { return globalsPicture (false, z); });
        for (const int value : {0, 250, 1000})
            addForZooms (pictures, "rate_slider_" + juce::String (value) + "ms",
                         [value] (float z) { return sliderPicture (value, false, z); });
        addForZooms (pictures, "rate_slider_plus_held", [] (float z) { return sliderPicture (999, true, z); });
    });
} // namespace
