// Pictures of the parameter controls as the editor draws them, every
// control type in each state it can show, and the envelope display, the
// program LCD, the seven-segment display and the LED switch; at zoom 1.0
// and 0.5, each control under a label that says what it shows.
#include "../Gallery.h"
#include "controls/Envel.h"
#include "controls/LCD_Comp.h"
#include "controls/SevenSeg.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"
#include "controls/StsResor.h"
#include "controls/SwitchLED.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "params/ValueFormat.h"

#include <functional>
#include <memory>

namespace
{
// The sheet keeps this width at both zooms. Only the controls shrink, so the labels stay readable
// and more cells fit in a row.
constexpr int sheetWidth = 1180;
constexpr int margin = 14;
constexpr int labelHeight = 16;
const juce::Colour sheetColour (0xff202020), panelColour (0xff141414), labelColour (0xffc8c8c8);

// A processor without ports, its skin loaded, and the controls it feeds.
struct Rig
{
    // The body runs once all members exist, so the skin images are loaded before a picture
    // function can build its first control.
    Rig() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend()))
    {
        skin->loadSkinImages();
        skin->loadEnvelopeImage();
    }

    // Values stay in the link until they are overwritten, so cells drawn later from the same Rig
    // also see what earlier ones stored.
    void store (int id, int value) { processor->synthLink.storeParameter (id, value); }

    // Declared before the processor, which is given a backend made from this bus, and therefore
    // destroyed after it.
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
    // Shares a single StsResor among all the pointers alive at the time; it is deleted when the
    // last of them goes.
    juce::SharedResourcePointer<StsResor> skin;
};

// Holds a finished image and not the control, so the control can be destroyed as soon as its cell
// has been made.
struct Cell
{
    juce::String label;
    juce::Image picture;
};

// Paints at the control's own size with no scaling. The zoom has to be given to the control
// beforehand, and its bounds must already be set; a control without a size still gives a one-pixel
// image.
juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Cells laid out in rows, each control on the page's background under its label.
juce::Image sheet (const juce::String& title, const std::vector<Cell>& cells)
{
    // The same font measures the labels and later draws them, so a cell is always wide enough for
    // its text.
    const auto font = juce::Font ("Arial", 12.0f, juce::Font::plain);
    struct Placed
    {
        juce::Rectangle<int> box;
        // Points into the caller's vector, which outlives this list, so no image or label is
        // copied.
        const Cell* cell;
    };
    // The layout is done in a first pass and the drawing in a second, because the image height is
    // known only once the last row has been placed.
    std::vector<Placed> placed;
    // The first row starts at 14 + 22 = 36, below the title, which is drawn from 4 to 24.
    int x = margin, y = margin + 22, rowHeight = 0;
    for (const auto& cell : cells)
    {
        // A cell is as wide as the wider of its picture with 8 pixels each side and its label with
        // 5 each side. The height adds 8 pixels above and below the picture to the label line.
        const auto w = juce::jmax (cell.picture.getWidth() + 16, font.getStringWidth (cell.label) + 10);
        const auto h = labelHeight + cell.picture.getHeight() + 16;
        // A cell that would pass 1180 - 14 = 1166 starts a new row: at x = 1000 a width of 170
        // reaches 1170 and wraps. The second condition keeps a cell too wide for the sheet from
        // leaving an empty row before it; such a cell is cut off at the edge.
        if (x + w > sheetWidth - margin && x > margin)
        {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        placed.push_back ({{x, y, w, h}, &cell});
        x += w + margin;
        // The tallest cell so far sets the distance to the next row.
        rowHeight = juce::jmax (rowHeight, h);
    }
    // After the loop y is the top of the last row and rowHeight its height, so both are needed
    // here. Without cells the sheet is 36 + 0 + 14 = 50 pixels high.
    juce::Image image (juce::Image::ARGB, sheetWidth, y + rowHeight + margin, true);
    juce::Graphics g (image);
    g.fillAll (sheetColour);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
    g.drawText (title, margin, 4, sheetWidth - 2 * margin, 20, juce::Justification::centredLeft);
    g.setFont (font);
    for (const auto& p : placed)
    {
        g.setColour (labelColour);
        g.drawText (p.cell->label, p.box.getX(), p.box.getY(), p.box.getWidth(), labelHeight,
                    juce::Justification::centred);
        // The panel is the cell without its label line, so the label stands on the sheet colour
        // and the picture on the darker background.
        const auto panel = p.box.withTrimmedTop (labelHeight);
        g.setColour (panelColour);
        g.fillRect (panel);
        g.drawImageAt (p.cell->picture, panel.getCentreX() - p.cell->picture.getWidth() / 2, panel.getY() + 8);
    }
    return image;
}

// Falls back on the short name for parameters that have no long one. The number is the raw value
// that was asked for, not the text the control draws.
juce::String valueLabel (Rig& rig, int id, int value)
{
    return rig.processor->parameterTable.longName[(size_t)id].isNotEmpty()
               ? rig.processor->parameterTable.longName[(size_t)id] + " " + juce::String (value)
               : rig.processor->parameterTable.shortName[id] + " " + juce::String (value);
}

// Draws one parameter control in one state. The value goes into the link before the control is
// built and bound, and the painting is done before returning, so the same parameter can be used
// again with another value in the next cell.
Cell control (Rig& rig, int id, int value, float zoom, bool ownCaption = false)
{
    rig.store (id, value);
    StsCont c (*rig.processor, *rig.skin);
    c.bindToParameter (id);
    c.setZoom (zoom);
    // Set before painting, as it chooses where the caption comes from. The effect parameters pass
    // ownCaption as true, which turns the group caption off.
    c.captionByGroup = !ownCaption;
    return {valueLabel (rig, id, value), paint (c)};
}

// Covers the controls whose state is not an ordinary stored parameter. Each case first sets the
// state through its own call on the link and then configures the control by hand, where control()
// would bind it by id.
Cell other (Rig& rig, int id, int value, float zoom)
{
    StSOtherCont c (*rig.processor, *rig.skin);
    auto& link = rig.processor->synthLink;
    switch (id)
    {
    case ParameterId::volume:
        link.setVolume (value);
        c.configure (id, 5, 15, 33, 66, 68, 127, StsCont::knob, ValueFormatCode::number);
        break;
    case ParameterId::sequencerPlay:
        link.setSequencerPlay (value);
        c.configure (id, 18, 18, 130, 52, 52, 1, StsCont::onOffSwitch, ValueFormatCode::onOff);
        break;
    // Any other id is treated as the factory indicator. It has no value of its own to store: it
    // follows the current bank, so 1 selects bank 16, the first factory bank, and any other value
    // selects bank 0.
    default:
        link.setCurrentBank (value == 1 ? 16 : 0);
        c.configure (id, 20, 820, 13, 52, 52, 1, StsCont::onOffSwitch, ValueFormatCode::onOff);
        break;
    }
    c.setZoom (zoom);
    // These names are written out here and not looked up in the parameter table. The last one must
    // match the default case above.
    const auto name = id == ParameterId::volume          ? juce::String ("VOLUME")
                      : id == ParameterId::sequencerPlay ? juce::String ("SEQUENCER PLAY")
                                                         : juce::String ("FACTORY");
    return {name + " " + juce::String (value), paint (c)};
}

// Parameter ids, used both to store values and to index the name tables, so they must agree with
// the processor's parameter table.
constexpr int osc1Octave = 0, osc1Pitch = 2, osc1KeyFollow = 10, osc1Level = 23, cutoff = 27, resonance = 29,
              fxType = 46, fxDepthMix = 47, fxTime = 48, fxSync = 50, lfo1Shape = 67, lfo1Amount = 65,
              lfo1Destination = 71, routing = 107, mod1Source = 109, mod1Destination = 157, tempo = 173,
              envRepeat = 181, glideMode = 19, arpOctave = 220, arpRepeat = 221, clockDivide = 222, splitNote = 229,
              pbRangeUp = 21;

juce::Image knobs (float zoom)
{
    Rig rig;
    // Has to come before the effect cells are made, since they are painted at once with the
    // captions in force at that moment.
    rig.processor->parameterTable.updateEffectCaptions (1); // DELAY: "DELAY TIME", "MIX"
    // The cells in the braces are evaluated from left to right, and each is stored and painted
    // before the next one starts. That is why cutoff can appear three times with different values
    // on one Rig.
    return sheet (
        "Knobs (control type 3)",
        {control (rig, cutoff, 0, zoom), control (rig, cutoff, 1023, zoom), control (rig, cutoff, 512, zoom),
         control (rig, osc1Level, 0, zoom), control (rig, osc1Level, 64, zoom), control (rig, osc1Level, 127, zoom),
         control (rig, osc1Pitch, 700, zoom), control (rig, osc1Pitch, 1400, zoom), control (rig, resonance, 200, zoom),
         control (rig, lfo1Amount, 127, zoom), control (rig, lfo1Amount, 254, zoom), control (rig, tempo, 120, zoom),
         control (rig, clockDivide, 2, zoom), control (rig, fxTime, 90, zoom, true),
         control (rig, fxDepthMix, 100, zoom, true), other (rig, ParameterId::volume, 100, zoom)});
}

juce::Image selectors (float zoom)
{
    Rig rig;
    std::vector<Cell> cells;
    // Shows each position from 0 to 4 once; the value 7 below lies outside them.
    for (int v = 0; v <= 4; ++v)
        cells.push_back (control (rig, osc1Octave, v, zoom));
    cells.push_back (control (rig, osc1Octave, 7, zoom)); // from a received program: empty
    for (int v = 0; v <= 2; ++v)
        cells.push_back (control (rig, arpOctave, v, zoom));
    for (int v = 0; v <= 3; ++v)
        cells.push_back (control (rig, arpRepeat, v, zoom));
    return sheet ("Selectors: OSC OCTAVE (type 9), ARP OCTAVE and ARP REPEAT (type 33)", cells);
}

juce::Image ledControls (float zoom)
{
    Rig rig;
    std::vector<Cell> cells;
    for (int v = 0; v <= 4; ++v)
        cells.push_back (control (rig, lfo1Shape, v, zoom));
    for (int v = 0; v <= 2; ++v)
        cells.push_back (control (rig, routing, v, zoom));
    return sheet ("LED columns: LFO SHAPE (type 40), ENV ROUTING (type 51)", cells);
}

juce::Image switches (float zoom)
{
    Rig rig;
    // Each switch appears off and then on. For the factory indicator that means bank 0 followed by
    // bank 16.
    return sheet ("Switches (type 101)",
                  {control (rig, osc1KeyFollow, 0, zoom), control (rig, osc1KeyFollow, 1, zoom),
                   control (rig, fxSync, 0, zoom, true), control (rig, fxSync, 1, zoom, true),
                   other (rig, ParameterId::sequencerPlay, 0, zoom), other (rig, ParameterId::sequencerPlay, 1, zoom),
                   other (rig, StSOtherCont::factoryIndicator, 0, zoom),
                   other (rig, StSOtherCont::factoryIndicator, 1, zoom)});
}

juce::Image valueLists (float zoom)
{
    Rig rig;
    // The effect type is left at 11 by the third cell while the other lists are drawn from the
    // same Rig.
    return sheet ("Value lists (type 0)", {control (rig, fxType, 0, zoom), control (rig, fxType, 5, zoom),
                                           control (rig, fxType, 11, zoom), control (rig, glideMode, 2, zoom),
                                           control (rig, pbRangeUp, 12, zoom), control (rig, lfo1Destination, 15, zoom),
                                           control (rig, mod1Source, 9, zoom), control (rig, mod1Destination, 3, zoom),
                                           control (rig, envRepeat, 3, zoom), control (rig, splitNote, 60, zoom)});
}

juce::Image envelope (float zoom)
{
    Rig rig;
    auto& link = rig.processor->synthLink;
    std::vector<Cell> cells;
    // The four ids follow the order of the stages, 0 to 3. Ids of one envelope lie three apart,
    // and those of ENV 2 are one higher than those of ENV 1.
    for (const auto& [label, ids] :
         {std::pair{juce::String ("ENV 1, the default program"), std::array<int, 4>{89, 92, 95, 98}},
          std::pair{juce::String ("ENV 2, the default program"), std::array<int, 4>{90, 93, 96, 99}}})
    {
        Envel e (*rig.skin);
        e.zoom = zoom;
        // The zoom field and the bounds are set separately and must use the same factor, or the
        // curve would not fit its component.
        e.setBounds (StsResor::scaled (0, 0, Envel::unscaledWidth, Envel::unscaledHeight, zoom));
        // Nothing has been stored in this Rig, so the values read here are those of the default
        // program.
        for (int stage = 0; stage < 4; ++stage)
            e.setStage (stage, link.readParameter (ids[(size_t)stage]));
        // The label is made from the fields of the display after the stages are set, so it reports
        // what is really drawn.
        cells.push_back ({label + " " + juce::String ((int)e.attack) + "/" + juce::String ((int)e.decay) + "/" +
                              juce::String ((int)e.sustain) + "/" + juce::String ((int)e.release),
                          paint (e)});
    }
    Envel full (*rig.skin);
    full.zoom = zoom;
    full.setBounds (StsResor::scaled (0, 0, Envel::unscaledWidth, Envel::unscaledHeight, zoom));
    // Stage 2 is the sustain and gets 100, the others 127. The label below is fixed text and has
    // to be changed together with these numbers.
    for (int stage = 0; stage < 4; ++stage)
        full.setStage (stage, stage == 2 ? 100 : 127);
    cells.push_back ({"127/127/100/127 (clipped at the right)", paint (full)});
    return sheet ("Envelope display", cells);
}

juce::Image displays (float zoom)
{
    Rig rig;
    auto& link = rig.processor->synthLink;
    std::vector<Cell> cells;
    {
        LCD_Comp lcd (*rig.processor, LCD_Comp::editorMode);
        lcd.setZoomedBounds (0, 0, zoom);
        // Declared outside the inner block so that the copies survive it: the lock is held only
        // while name and category are read, and is released before the LCD is filled and painted.
        juce::String name;
        int category = 0;
        {
            const auto store = link.lockStore();
            name = store->hostPrograms->getEditBufferName();
            category = store->hostPrograms->getEditBufferCategory();
        }
        lcd.showProgram (0, 0, category, name, categoryName (category), {}, "(A)");
        cells.push_back ({"LCD: bank 0, program 0", paint (lcd)});
        // The texts are handed over directly, so no program in the store has to carry such a long
        // name.
        lcd.showProgram (25, 11, 4, "A Name Far Too Long For Its Box", "Strings", {}, {});
        cells.push_back ({"LCD: F-A12, long name", paint (lcd)});
    }
    // Two banks below 16 and two from 16 upwards, so that user and factory banks both appear, with
    // one-digit and two-digit program numbers.
    for (const auto& [bank, program] : {std::pair{9, 6}, {0, 15}, {16, 0}, {31, 8}})
    {
        // The display is given only the processor, so bank and program have to be in the link
        // before it is built and painted.
        link.setCurrentBank (bank);
        link.setCurrentProgram (program);
        SevenSeg display (*rig.processor);
        display.zoom = zoom;
        display.setBounds (StsResor::scaled (0, 0, 80, 40, zoom));
        cells.push_back (
            {"7-seg: bank " + juce::String (bank) + ", program " + juce::String (program), paint (display)});
    }
    // The LED switch has no zoom.
    for (const bool on : {false, true})
    {
        SwitchLED led ("Use Loaded Data", 10.0f);
        // Only the position is set; the picture takes the size the switch already has. It
        // therefore looks the same on the sheets of both zooms.
        led.setTopLeftPosition (0, 0);
        led.state = on;
        // The first literal is wrapped in a juce::String because two plain character pointers
        // cannot be added.
        cells.push_back ({juce::String ("LED switch ") + (on ? "on" : "off"), paint (led)});
    }
    return sheet ("Program LCD, seven-segment display, LED switch", cells);
}

const GalleryRegistration registration (
    [] (std::vector<GalleryPicture>& pictures)
    {
        // Each entry pairs the stem of a file name with the function that draws the sheet. Seven
        // entries at two zooms give fourteen pictures.
        const std::pair<const char*, std::function<juce::Image (float)>> families[] = {
            {"params_knobs", knobs},       {"params_selectors", selectors},    {"params_led_columns", ledControls},
            {"params_switches", switches}, {"params_value_lists", valueLists}, {"params_envelope", envelope},
            {"params_displays", displays},
        };
        for (const auto& [name, render] : families)
            for (const auto zoom : {1.0f, 0.5f})
                pictures.push_back ({juce::String (name) + "_" + galleryZoomSuffix (zoom) + ".png",
                                     [render = render, zoom] { return render (zoom); }});
    });
} // namespace
