/*
 * Turns mouse gestures on one panel control into parameter edits and draws that control from the
 * shared skin. controlType selects the branch in both mouseDown and paint; geometry is written in
 * unscaled pixels and multiplied by zoom when tested or drawn. Edits pass through setValue, which
 * clamps, reports to the processor and may then tell the group; the next paint reads the value
 * back from the processor's link. bindToParameter has to run before setZoom, which relies on the
 * bound index and the copied size.
 */
#include "controls/StsCont.h"

#include "controls/ControlPainting.h"
#include "controls/MenuRunner.h"
#include "controls/StsResor.h"
#include "core/VorlixAudioProcessor.h"

#include <algorithm>
#include <iterator>

namespace
{
using namespace ControlPainting;

constexpr int cutoff = 27;
constexpr int arpRepeat = 221;

// The value list opens its menu from its top band; the bar is as high.
constexpr int valueListZone = 18;

// The ARP selectors' LED column and its three 20-px bands.
constexpr int arpLedColumnWidth = 28;
constexpr int arpBandHeight = 20;
constexpr int arpBands = 3;

constexpr int lfoShapeBands = 5;

// ENV ROUTING advances from its step button below this line.
constexpr int envRoutingButtonTop = 140;

// The switch reacts in a 20-px strip in its middle.
constexpr int stsContSwitchHotWidth = 20;

// Pixels of mouse travel per value step.
constexpr float stsContStepForFewValues = 15.0f;
constexpr float stsContStepForHugeRange = 0.1f;
constexpr float stsContStepForLargeRange = 1.0f;
constexpr float stsContStepForByteRange = 1.5f;
constexpr float selectorStepForFewValues = 20.0f;
constexpr float selectorStepOtherwise = 0.5f;
constexpr float stsContFewValues = 15.0f;
constexpr float stsContHugeRange = 1000.0f;
constexpr float stsContLargeRange = 200.0f;

// Knob geometry: the small knob is centred on the control, the large one
// (CUTOFF) too; value texts sit across the knob's lower half.
constexpr int stsContSmallKnobInset = 46;
constexpr int largeKnobInset = 97;
constexpr int stsContKnobShift = 3;
constexpr int stsContSmallKnobTop = 2;
constexpr int largeKnobTop = 15;
constexpr int smallKnobTextY = 40;
constexpr int largeKnobTextY = 60;
constexpr int knobCaptionY = 50;
constexpr int switchCaptionY = 38;

struct OctavePosition
{
    int ledX, ledY, frame;
};
// OSC OCTAVE 0-4: the LED on an arc around the knob.
constexpr OctavePosition octavePositions[] = {{11, 29, 18}, {22, 18, 25}, {37, 14, 31}, {52, 18, 37}, {64, 29, 43}};
constexpr int octaveKnobX = 21;
constexpr int octaveKnobY = 28;

struct ArpPosition
{
    int frame, ledY; // ledY 0: no LED and no text
};
// Indexed by value, with LED heights running upwards: value 3 lights the LED at y 7, in the top
// band, which is the band mouseDown maps to the maximum. Keep the tables and the click bands in
// step.
constexpr ArpPosition arpRepeatPositions[] = {{1, 0}, {20, 41}, {40, 24}, {59, 7}};
constexpr ArpPosition arpOctavePositions[] = {{1, 41}, {30, 24}, {59, 7}};
constexpr int arpRepeatTextY = 47;
constexpr int arpOctaveTextY = 46;
constexpr int arpLedX = 15;
constexpr int arpKnobInset = 50;
constexpr int arpKnobShift = 6;

constexpr int lfoLedX = 23;
constexpr int lfoLedPitch = 17;
constexpr int lfoLedTop = 10;

struct RoutingLeds
{
    int firstY, secondY;
};
constexpr RoutingLeds routingLeds[] = {{10, 95}, {28, 112}, {28, 130}};
constexpr int routingLedX = 28;
constexpr int routingButtonX = 2;
constexpr int routingButtonY = 150;

constexpr int broadcastParameters[] = {46, 50, 89, 90, 92, 93, 95, 96, 98, 99, 107};
} // namespace

StsCont::StsCont (VorlixAudioProcessor& p, StsResor& s) : processor (p), skin (s) {}

StsCont::~StsCont() = default;

// Leaves zoom as it was while placing the control unscaled, so a control rebound on a zoomed page
// needs setZoom afterwards. The index goes straight into the table's arrays and must be a valid
// parameter.
void StsCont::bindToParameter (int parameterIndex)
{
    index = parameterIndex;
    const auto& table = processor.parameterTable;
    const auto i = (size_t)index;
    group = table.group[i];
    unscaledWidth = table.width[i];
    unscaledHeight = table.height[i];
    controlType = table.controlType[i];
    valueFormat = table.valueFormat[i];
    setBounds (table.x[i], table.y[i], unscaledWidth, unscaledHeight);
}

void StsCont::setZoom (float newZoom)
{
    zoom = newZoom;
    const auto i = (size_t)index;
    setBounds (StsResor::scaled (processor.parameterTable.x[i], processor.parameterTable.y[i], unscaledWidth,
                                 unscaledHeight, zoom));
    repaint();
}

float StsCont::maximum() const noexcept
{
    return processor.parameterTable.maxValue[index];
}

int StsCont::minimum() const noexcept
{
    return processor.parameterTable.minValue[(size_t)index];
}

int StsCont::getValue() const
{
    return processor.synthLink.readParameter (index);
}

int StsCont::clampToRange (int value) const noexcept
{
    // The minimum is applied last and wins if the table holds a maximum below it. The maximum
    // loses its fraction: 127.9 limits to 127.
    return juce::jmax (juce::jmin (value, (int)maximum()), minimum());
}

void StsCont::setValue (int value)
{
    const auto clamped = clampToRange (value);
    // Compared before the report, because parameterChanged may already have stored the new value
    // by the time it returns, and the difference would be gone.
    if (clamped != getValue())
        repaint();
    // The clamped value: an out-of-range one would reach the host, the edit
    // buffer and the wire.
    static_cast<Cable_Listener&> (processor).parameterChanged (index, clamped);
    if (isBroadcastParameter())
        sendCode (groupRefreshCode);
}

void StsCont::setValueFromDrag (int value)
{
    const auto clamped = clampToRange (value);
    // Several mouse moves can fall within one step; the comparison keeps them from reporting the
    // same value again.
    if (clamped != getValue())
        setValue (clamped);
}

void StsCont::stepValue (int delta)
{
    setValue (clampToRange (getValue() + delta));
}

bool StsCont::isBroadcastParameter() const noexcept
{
    return std::find (std::begin (broadcastParameters), std::end (broadcastParameters), index) !=
           std::end (broadcastParameters);
}

void StsCont::sendCode (int code)
{
    // sendChangeMessage delivers later and merges pending messages, so the code is stored first,
    // and a second code set before delivery replaces the first.
    messageCode = code;
    sendChangeMessage();
}

int StsCont::showValueMenu()
{
    juce::PopupMenu menu;
    const auto last = maximum();
    for (int value = 0; (float)value < last + 1.0f; ++value)
    {
        const auto text = ParameterTable::formatParameterValue (valueFormat, value);
        // Ids are value + 1 because PopupMenu returns 0 when dismissed, which the final
        // subtraction turns into -1. Skipping an unnamed value leaves the other ids tied to their
        // values: with value 2 unnamed, value 3 still has id 4.
        if (text != unnamedValueText)
            menu.addItem (value + 1, text);
    }
    // Nothing of this control may be touched once the menu returns.
    return MenuRunner::showAttachedTo (menu, this) - 1;
}

// The first match decides, so huge is tested before large: a maximum of 1023 gets 0.1 pixel per
// step, 255 gets 1 and 127 gets 1.5. The octave selector has steps of its own, 20 pixels below a
// maximum of 15.
float StsCont::dragPixelsPerStep() const noexcept
{
    const auto top = maximum();
    if (controlType == octaveSelector)
        return top < stsContFewValues ? selectorStepForFewValues : selectorStepOtherwise;
    if (top < stsContFewValues)
        return stsContStepForFewValues;
    if (top > stsContHugeRange)
        return stsContStepForHugeRange;
    if (top > stsContLargeRange)
        return stsContStepForLargeRange;
    return stsContStepForByteRange;
}

void StsCont::mouseDown (const juce::MouseEvent& e)
{
    // Tested before the control type, so a page too small to edit sends the zoom request whatever
    // the control is and changes no value. Clearing dragging stops the drag events that follow
    // from editing.
    if (e.mods.isRightButtonDown() || zoom < minimumEditZoom)
    {
        dragging = false;
        sendCode (zoomRequestCode);
        return;
    }

    pressX = e.x;
    pressY = e.y;
    const auto x = (float)e.x, y = (float)e.y;
    switch (controlType)
    {
    case valueList:
        if (y < (float)valueListZone * zoom)
            popupArmed = true;
        break;
    case knob:
    case octaveSelector:
        // The start value is kept for the whole gesture because mouseDrag works out the value from
        // the total travel, not from the last event.
        dragging = true;
        dragStartValue = getValue();
        break;
    case arpSelector:
        if (x < (float)arpLedColumnWidth * zoom)
        {
            for (int band = 0; band < arpBands; ++band)
                if (y < (float)(arpBandHeight * (band + 1)) * zoom)
                {
                    // The top band gives the maximum and the ones below count down: with a maximum
                    // of 3 at zoom 1, y 25 falls in band 1 and sets 2. The first band whose lower
                    // edge lies below the pointer wins, hence the break.
                    setValue (clampToRange ((int)maximum() - band));
                    break;
                }
        }
        else if (minimum() == 0)
        {
            // A click on the knob side steps on and wraps to 0, so a selector whose minimum is not
            // 0 takes clicks on its LED column alone.
            const auto value = getValue();
            setValue (value >= 0 && value < (int)maximum() ? value + 1 : 0);
        }
        break;
    case lfoShapeColumn:
        // A height of 0 would divide by zero. With 100 pixels at zoom 1 a band is 20 high, so y 45
        // gives shape 2.
        if (unscaledHeight > 0)
            setValue (clampToRange ((int)(y / ((float)unscaledHeight * zoom / (float)lfoShapeBands))));
        break;
    case envRouting:
        if (y > (float)envRoutingButtonTop * zoom)
        {
            const auto value = getValue();
            setValue (value < (int)maximum() ? value + 1 : 0);
        }
        break;
    case onOffSwitch:
    {
        const auto half = (unscaledWidth - stsContSwitchHotWidth) / 2;
        if ((float)half * zoom < x && x < (float)(half + stsContSwitchHotWidth) * zoom)
            setValue (getValue() == 0 ? 1 : 0);
        break;
    }
    default:
        break;
    }
}

void StsCont::mouseDrag (const juce::MouseEvent& e)
{
    if (zoom < minimumEditZoom || !dragging)
        return;
    const auto step = dragPixelsPerStep();
    // Moving right or up raises the value, and the two directions add. Starting at 64 with 1.5
    // pixels per step, 30 pixels right and 15 down give 64 + 20 - 10 = 74; the cast below drops a
    // fraction.
    const auto moved = (float)dragStartValue + (float)(e.x - pressX) / step - (float)(e.y - pressY) / step;
    setValueFromDrag ((int)moved);
}

void StsCont::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (controlType != valueList)
    {
        dragging = false;
        popupArmed = false;
        return;
    }
    // Copied and cleared before the menu runs, because the control may be deleted while it is open
    // and its fields must not be written afterwards.
    const bool armed = popupArmed;
    popupArmed = false;
    const bool inZone = e.x >= 0 && e.x < getWidth() && e.y >= 0 && (float)e.y < (float)valueListZone * zoom;
    if (!armed || !inZone)
        return;

    juce::Component::SafePointer<StsCont> alive (this);
    const auto chosen = showValueMenu();
    if (alive == nullptr)
        return; // deleted while the menu was open
    if (chosen >= 0)
        setValue (chosen);
}

void StsCont::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0.0f)
        stepValue (1);
    else if (wheel.deltaY < 0.0f)
        stepValue (-1);
}

void StsCont::paint (juce::Graphics& g)
{
    const auto value = getValue();
    switch (controlType)
    {
    case valueList:
        skin.drawBar (g, unscaledWidth, zoom);
        drawCentredText (g, ParameterTable::formatParameterValue (valueFormat, value), 0, 0, unscaledWidth,
                         valueListTextHeight, juce::Colour (valueListTextColour), zoom);
        break;
    case knob:
        paintKnob (g, value);
        break;
    case octaveSelector:
        paintOctaveSelector (g, value);
        break;
    case arpSelector:
        paintArpSelector (g, value);
        break;
    case lfoShapeColumn:
        skin.drawLed (g, (float)lfoLedX, (float)(lfoLedPitch * value + lfoLedTop), zoom);
        break;
    case envRouting:
        paintEnvRouting (g, value);
        break;
    case onOffSwitch:
        skin.drawSwitchState (g, unscaledWidth, value, zoom);
        if (!captionByGroup)
            paintOwnCaption (g, switchCaptionY);
        break;
    default:
        break;
    }
}

void StsCont::paintKnob (juce::Graphics& g, int value) const
{
    // Counted from the minimum so that positions start at 0: limits of -64 and 63 give a range of
    // 127, and value 0 the position 64.
    const auto range = (int)(maximum() - (float)minimum());
    const auto position = value - minimum();
    const auto text = ParameterTable::formatParameterValue (valueFormat, value);
    const juce::Colour white (knobTextColour);
    if (index == cutoff)
    {
        drawLargeKnobAt (g, skin, (unscaledWidth - largeKnobInset) / 2 + stsContKnobShift, largeKnobTop,
                         StsResor::largeKnobFrame (range, position), zoom);
        drawCentredText (g, text, 0, largeKnobTextY, unscaledWidth, knobTextHeight, white, zoom);
        return;
    }
    drawSmallKnobAt (g, skin, (unscaledWidth - stsContSmallKnobInset) / 2 + stsContKnobShift, stsContSmallKnobTop,
                     StsResor::knobFrame (range, position), zoom);
    drawCentredText (g, text, 0, smallKnobTextY, unscaledWidth - 2, knobTextHeight, white, zoom);
    if (!captionByGroup)
        paintOwnCaption (g, knobCaptionY);
}

void StsCont::paintOctaveSelector (juce::Graphics& g, int value) const
{
    if (!juce::isPositiveAndBelow (value, (int)std::size (octavePositions)))
        return;
    const auto& at = octavePositions[value];
    skin.drawLed (g, (float)at.ledX, (float)at.ledY, zoom);
    drawSmallKnobAt (g, skin, octaveKnobX, octaveKnobY, at.frame, zoom);
}

void StsCont::paintArpSelector (juce::Graphics& g, int value) const
{
    const bool repeat = index == arpRepeat;
    const auto* positions = repeat ? arpRepeatPositions : arpOctavePositions;
    const auto count = repeat ? (int)std::size (arpRepeatPositions) : (int)std::size (arpOctavePositions);
    if (!juce::isPositiveAndBelow (value, count))
        return;
    const auto& at = positions[value];
    // JUCE draws images with the alpha of the current colour, so an opaque one is set before the
    // knob.
    g.setColour (juce::Colours::black);
    skin.drawSmallKnob (g, (unscaledWidth - arpKnobInset) / 2 + arpKnobShift, at.frame, zoom);
    if (at.ledY == 0)
        return;
    skin.drawLed (g, (float)arpLedX, (float)at.ledY, zoom);
    drawCentredText (g, ParameterTable::formatParameterValue (valueFormat, value), 0,
                     repeat ? arpRepeatTextY : arpOctaveTextY, unscaledWidth, knobTextHeight,
                     juce::Colour (knobTextColour), zoom);
}

void StsCont::paintEnvRouting (juce::Graphics& g, int value) const
{
    g.setColour (juce::Colours::black);
    // The button does not depend on the value and is drawn before the range check, so it stays
    // visible for a value with no LEDs.
    const auto button =
        StsResor::scaled (routingButtonX, routingButtonY, StsResor::switchWidth, StsResor::switchHeight, zoom);
    g.drawImage (skin.switchOffImage, button.getX(), button.getY(), button.getWidth(), button.getHeight(), 0, 0,
                 StsResor::switchWidth, StsResor::switchHeight);
    if (!juce::isPositiveAndBelow (value, (int)std::size (routingLeds)))
        return;
    skin.drawLed (g, (float)routingLedX, (float)routingLeds[value].firstY, zoom);
    skin.drawLed (g, (float)routingLedX, (float)routingLeds[value].secondY, zoom);
}

void StsCont::paintOwnCaption (juce::Graphics& g, int y) const
{
    drawCentredText (g, processor.parameterTable.shortName[index], 0, y, unscaledWidth, captionHeight,
                     juce::Colour (knobTextColour), zoom);
}
