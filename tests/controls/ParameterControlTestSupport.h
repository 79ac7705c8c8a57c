#pragma once

// A processor without a synthesizer, a skin whose pictures tell by their
// colour which frame landed where, and a recorder of what the controls
// reported to the processor (as the host hears it).
#include "controls/StsResor.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace vorlix::test
{
// Frame k of the small strip is (4k, 0, 255), of the large strip (4k, 255,
// 0); the lit LED quarter green, the rest of the LED image red; switches on
// blue, off yellow; the bar grey with a cyan cap; the envelope background
// dark blue.
namespace coded
{
const juce::Colour ledLit (0xff00ff00), ledUnlit (0xffff0000), switchOn (0xff0000ff), switchOff (0xffffff00),
    bar (0xff406080), barCap (0xff00ffff), envelope (0xff000040);

inline juce::Colour smallFrame (int k)
{
    return juce::Colour ((juce::uint8) (4 * k), 0, 255);
}
inline juce::Colour largeFrame (int k)
{
    return juce::Colour ((juce::uint8) (4 * k), 255, 0);
}

inline juce::Image solid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

inline void fill (StsResor& skin)
{
    skin.knobStripSmall = juce::Image (juce::Image::ARGB, 4400, 52, true);
    {
        juce::Graphics g (skin.knobStripSmall);
        for (int k = 0; k <= 60; ++k)
        {
            g.setColour (smallFrame (k));
            g.fillRect (70 * k, 0, 52, 52);
        }
    }
    skin.knobStripLarge = juce::Image (juce::Image::ARGB, 8000, 94, true);
    {
        juce::Graphics g (skin.knobStripLarge);
        for (int k = 0; k <= 59; ++k)
        {
            g.setColour (largeFrame (k));
            g.fillRect (120 * k, 0, 96, 94);
        }
    }
    skin.ledImage = solid (24, 24, ledUnlit);
    {
        juce::Graphics g (skin.ledImage);
        g.setColour (ledLit);
        g.fillRect (12, 0, 12, 12);
    }
    skin.switchOnImage = solid (21, 19, switchOn);
    skin.switchOffImage = solid (21, 19, switchOff);
    skin.barImage = solid (200, 18, bar);
    {
        juce::Graphics g (skin.barImage);
        g.setColour (barCap);
        g.fillRect (196, 0, 4, 18);
    }
    skin.envelopeBackground = solid (202, 76, envelope);
}

// The small-strip frame a pixel shows, -1 when it shows none.
inline int smallFrameAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    if (c.getAlpha() != 255 || c.getGreen() != 0 || c.getBlue() != 255 || c.getRed() % 4 != 0)
        return -1;
    return c.getRed() / 4;
}

inline int largeFrameAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    if (c.getAlpha() != 255 || c.getGreen() != 255 || c.getBlue() != 0 || c.getRed() % 4 != 0)
        return -1;
    return c.getRed() / 4;
}
} // namespace coded

// The rows or the area of an image where some pixel is (nearly) white: text.
inline bool hasWhiteIn (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > 128 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                return true;
        }
    return false;
}

inline bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// What the processor passed on to the host: every value report, as the
// parameter id and the normalised value.
struct Reports : juce::AudioProcessorListener
{
    struct Report
    {
        int id;
        float value;
        // The processor divides some in double precision: equal to a float ulp.
        bool operator== (const Report& o) const { return id == o.id && std::abs (value - o.value) < 1.0e-6f; }
    };

    explicit Reports (VorlixAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~Reports() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int h, float v) override
    {
        reports.push_back ({(int)processor.hostToParameter[(size_t)h], v});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Report> take() { return std::exchange (reports, {}); }

    VorlixAudioProcessor& processor;
    std::vector<Report> reports;
};

inline void PrintTo (const Reports::Report& r, std::ostream* out)
{
    *out << "{" << r.id << ", " << r.value << "}";
}

// Counts change messages of one broadcaster and keeps the code it read at
// each delivery.
template <typename Broadcaster> struct ChangeLog : juce::ChangeListener
{
    explicit ChangeLog (Broadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeLog() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { codes.push_back (broadcaster.messageCode); }

    // Delivers what is pending and returns the codes read since the last call.
    std::vector<int> take()
    {
        dispatchPendingMessages();
        return std::exchange (codes, {});
    }

    Broadcaster& broadcaster;
    std::vector<int> codes;
};

// A processor on a bus without devices (no ports open), with a coded skin.
struct ControlRig
{
    ControlRig()
        : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend())),
          reports (*processor)
    {
        coded::fill (skin);
    }

    MidiCntrState& link() { return processor->synthLink; }

    // Writes a value straight into the edit buffer, as a received program would.
    void store (int id, int value) { link().storeParameter (id, value); }
    int stored (int id) { return link().readParameter (id); }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
    Reports reports;
    StsResor skin;
};
} // namespace vorlix::test
