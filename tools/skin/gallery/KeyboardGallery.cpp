// Pictures of the keyboard strip: the whole strip as the editor opens it
// (off-line, base note 60, velocity 100, one key held), the same strip with a
// notice and a computer key's status, and the wheels at 0, 64 and 127.
#include "Gallery.h"
#include "controls/KeyBrd.h"
#include "core/MidiCntrState.h"
#include "core/VirtualMidiBus.h"

namespace
{
constexpr int stripWidth = 1200;
constexpr int heldKey = 28;    // the E above the middle of the pad
constexpr int wheelPitch = 63; // room of one wheel in the wheels picture

juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// A synth link without ports, the keyboard settings as the pictures need them.
struct GalleryLink
{
    GalleryLink()
    {
        const auto store = link.lockStore();
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 60);
        store->settings.setSettingsByte (SettingsBlock::keyVelocity, 100);
        store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
    }
    VirtualMidiBus bus;
    MidiCntrState link{PluginKind::instrument, bus.createBackend()};
};

juce::Image strip (float zoom, bool withNotice)
{
    GalleryLink g;
    KeyBrd keyboard (&g.link);
    keyboard.layoutChildren (zoom, 0, (int)((float)stripWidth * zoom), SettingsBlock::defaultKeyboardHeight);
    keyboard.getPianoPad().getKey (heldKey).noteOn (120);
    if (withNotice)
    {
        keyboard.setLinkStatusText ("MIDI OUT not open");
        keyboard.getKeyPlayer().keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 'Z'));
    }
    auto image = paint (keyboard);
    keyboard.getPianoPad().releaseAllKeys();
    g.link.computerKeys().releaseAllComputerNotes();
    return image;
}

// The wheel, as the strip draws it in its well, at 0, 64 and 127.
juce::Image wheels (float zoom)
{
    GalleryLink g;
    struct Wheels : juce::Component
    {
        Wheels (MidiCntrState& link, float z) : zoom (z)
        {
            for (int i = 0; i < 3; ++i)
            {
                auto* wheel = wheelsShown.add (new WheelCnt (&link, values[i], true));
                wheel->setZoom (z);
                wheel->setBounds ((int)((float)(i * pitch + 11) * z), (int)(22 * z), (int)(31 * z), (int)(112 * z));
                addAndMakeVisible (wheel);
            }
            setSize ((int)((float)(3 * pitch) * z), (int)(160 * z));
        }
        void paint (juce::Graphics& gr) override
        {
            gr.fillAll (juce::Colour (0xff111214));
            const auto well = StsResor::loadImage ("skin_wheel_well.png");
            gr.setFont (juce::Font ("Arial", 12.0f * zoom, juce::Font::plain));
            for (int i = 0; i < 3; ++i)
            {
                gr.setColour (juce::Colours::black);
                gr.drawImage (well, (int)((float)(i * pitch + 10) * zoom), (int)(20 * zoom), (int)(43 * zoom),
                              (int)(116 * zoom), 0, 0, 81, 206);
                gr.setColour (juce::Colour (0xfff0e5e5));
                gr.drawText (juce::String (values[i]),
                             juce::Rectangle<float> ((float)(i * pitch) * zoom, 138 * zoom, 63 * zoom, 18 * zoom),
                             juce::Justification::centred, true);
            }
        }
        const int values[3] = {0, 64, 127};
        const int pitch = wheelPitch;
        float zoom;
        juce::OwnedArray<WheelCnt> wheelsShown;
    } shown (g.link, zoom);
    return paint (shown);
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        for (const auto zoom : {1.0f, 0.5f})
        {
            const auto suffix = galleryZoomSuffix (zoom);
            pictures.push_back ({"keybrd_offline_" + suffix + ".png", [zoom] { return strip (zoom, false); }});
            pictures.push_back ({"keybrd_notice_" + suffix + ".png", [zoom] { return strip (zoom, true); }});
            pictures.push_back ({"keybrd_wheels_" + suffix + ".png", [zoom] { return wheels (zoom); }});
        }
    });
} // namespace
