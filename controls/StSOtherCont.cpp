/*
 * Shows and edits one value that lives in the processor or its link; the control keeps no copy, so
 * getValue reads it again whenever it is needed. configure picks the value and the range, and
 * setZoom then scales the stored box. Mouse edits go through sendValue to the processor, and the
 * repaint that follows reads the result back. A knob drag runs from mouseDown, which records the
 * starting point, through mouseDrag to mouseUp.
 */
#include "controls/StSOtherCont.h"

#include "controls/ControlPainting.h"
#include "controls/StsCont.h"
#include "controls/StsResor.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
using namespace ControlPainting;

constexpr int firstFactoryBank = 16;
constexpr int switchHotWidth = 20;

constexpr float stepForFewValues = 15.0f;
constexpr float stepForHugeRange = 0.1f;
constexpr float stepForLargeRange = 1.0f;
constexpr float stepForByteRange = 1.5f;
constexpr int fewValues = 15;
constexpr int hugeRange = 1000;
constexpr int largeRange = 200;

constexpr int smallKnobInset = 46;
constexpr int knobShift = 3;
constexpr int smallKnobTop = 2;
constexpr int knobTextY = 40;
} // namespace

StSOtherCont::StSOtherCont (VorlixAudioProcessor& p, StsResor& s) : processor (p), skin (s) {}

StSOtherCont::~StSOtherCont() = default;

void StSOtherCont::configure (int newId, int newGroupType, int x, int y, int width, int height, int newMaximum,
                              int newControlType, int newValueFormat)
{
    id = newId;
    groupType = newGroupType;
    boxX = x;
    boxY = y;
    boxWidth = width;
    boxHeight = height;
    minimum = 0;
    maximum = newMaximum;
    controlType = newControlType;
    valueFormat = newValueFormat;
    // The bounds are unscaled but the stored zoom is kept, so at a zoom other than 1 setZoom has
    // to follow.
    setBounds (x, y, width, height);
}

void StSOtherCont::setZoom (float newZoom)
{
    zoom = newZoom;
    setBounds (StsResor::scaled (boxX, boxY, boxWidth, boxHeight, zoom));
    repaint();
}

int StSOtherCont::getValue() const
{
    const auto& link = processor.synthLink;
    switch (id)
    {
    case ParameterId::sequencerPlay:
        return link.sequencerPlay().load();
    case ParameterId::sequencerRec:
        return link.sequencerRec().load();
    case ParameterId::volume:
        return link.volume().load();
    case factoryIndicator:
        return link.currentBank().load() >= firstFactoryBank ? 1 : 0;
    default:
        return 0;
    }
}

void StSOtherCont::sendValue (int value)
{
    // The value is sent as it comes: the callers here keep it in range first.
    if (id != factoryIndicator)
        static_cast<Cable_Listener&> (processor).parameterChanged (id, value);
    repaint();
}

void StSOtherCont::setValueFromDrag (int value)
{
    const auto clamped = juce::jlimit (minimum, maximum, value);
    // Drag events that land on the same value send nothing.
    if (clamped != getValue())
        sendValue (clamped);
}

float StSOtherCont::dragPixelsPerStep() const noexcept
{
    // Tested from the ends inwards, the larger limit first, since 2000 is above both. A maximum of
    // 14 gives 15 pixels per step, 127 gives 1.5, 300 gives 1 and 2000 gives 0.1.
    if (maximum < fewValues)
        return stepForFewValues;
    if (maximum > hugeRange)
        return stepForHugeRange;
    if (maximum > largeRange)
        return stepForLargeRange;
    return stepForByteRange;
}

void StSOtherCont::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || zoom < minimumEditZoom)
    {
        // Clears any drag in progress, so further movement does not edit the value.
        dragging = false;
        messageCode = zoomRequestCode;
        sendChangeMessage();
        return;
    }
    pressX = e.x;
    pressY = e.y;
    if (controlType == StsCont::knob)
    {
        dragging = true;
        dragStartValue = getValue();
        return;
    }
    if (controlType == StsCont::onOffSwitch && id != factoryIndicator)
    {
        // Only a 20-pixel strip in the middle reacts, at any height. A box 60 wide gives half =
        // 20, so x must lie strictly between 20 and 40 at zoom 1, or 40 and 80 at zoom 2.
        const auto half = (boxWidth - switchHotWidth) / 2;
        const auto x = (float)e.x;
        if ((float)half * zoom < x && x < (float)(half + switchHotWidth) * zoom)
            sendValue (getValue() == 0 ? 1 : 0);
    }
}

void StSOtherCont::mouseDrag (const juce::MouseEvent& e)
{
    if (zoom < minimumEditZoom || !dragging)
        return;
    const auto step = dragPixelsPerStep();
    // Right and up both raise the value. From 64 with a maximum of 127, moving 30 right and 15 up
    // gives 64 + 20 + 10 = 94. Measuring from the press rather than the last event keeps
    // truncation from adding up.
    const auto moved = (float)dragStartValue + (float)(e.x - pressX) / step - (float)(e.y - pressY) / step;
    setValueFromDrag ((int)moved);
}

void StSOtherCont::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void StSOtherCont::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (id == factoryIndicator || wheel.deltaY == 0.0f)
        return;
    // Only the sign of the wheel movement counts: one step per event, at any zoom.
    sendValue (juce::jlimit (minimum, maximum, getValue() + (wheel.deltaY > 0.0f ? 1 : -1)));
}

void StSOtherCont::paint (juce::Graphics& g)
{
    const auto value = getValue();
    if (controlType == StsCont::onOffSwitch)
    {
        skin.drawSwitchState (g, boxWidth, value, zoom);
        return;
    }
    if (controlType != StsCont::knob)
        return;
    // A box 60 wide puts the knob at (60 - 46) / 2 + 3 = 10, before zoom.
    drawSmallKnobAt (g, skin, (boxWidth - smallKnobInset) / 2 + knobShift, smallKnobTop,
                     StsResor::knobFrame (maximum - minimum, value - minimum), zoom);
    drawCentredText (g, ParameterTable::formatParameterValue (valueFormat, value), 0, knobTextY, boxWidth,
                     knobTextHeight, juce::Colour (knobTextColour), zoom);
}
