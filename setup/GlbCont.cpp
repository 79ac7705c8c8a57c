#include "setup/GlbCont.h"

#include "controls/MenuRunner.h"
#include "core/MidiCntrState.h"
#include "setup/GlobalItems.h"

#include <cmath>

namespace
{
constexpr int applyWorkingValue = 1;
constexpr int applyFromMenu = 99;

constexpr juce::uint32 boxTextColour = 0xFFF7D8D2;
constexpr juce::uint32 knobTextColour = 0xFFCCCCCC;
constexpr float boxFontHeight = 12.0f;
constexpr float knobFontHeight = 11.0f;
constexpr float captionFontHeight = 12.0f;
constexpr int captionWidth = 200, captionHeight = 18;
// The knob sits centred in its control; its value text below it.
constexpr int knobFrameWidth = 46, knobInset = 3;
constexpr int knobTextY = 48, knobTextHeight = 18;
// A switch's lamp sits inside its 25-px hit strip.
constexpr int switchLampX = 5, switchLampSize = 14;
constexpr float switchLampCorner = 3.0f;
constexpr juce::uint32 switchLitColour = 0xffff0000, switchDarkColour = 0xff432d24, switchOutlineColour = 0xff9f9f9f;
// A knob whose setting is not known shows faintly.
constexpr float unknownKnobOpacity = 0.3f;
} // namespace

GlbCont::GlbCont (MidiCntrState* l) : link (l)
{
    if (!skin->knobStripSmall.isValid() || !skin->barImage.isValid())
        skin->loadSkinImages();
}

GlbCont::~GlbCont() = default;

void GlbCont::setItem (int newItem)
{
    item = newItem;
    const auto bounds = globalItemBounds (item);
    x = (float)bounds.getX();
    y = (float)bounds.getY();
    width = (float)bounds.getWidth();
    height = (float)bounds.getHeight();
    boxWidth = bounds.getWidth();
    boxHeight = bounds.getHeight();
    minimum = 0;
    maximum = globalItemMax (item);
    valueList = globalItemKey (item);
    kind = globalItemControlType (item);
    setBounds ((int)x, (int)y, (int)width, (int)height);
}

int GlbCont::blockValue() const
{
    if (link == nullptr || item < 0 || item >= MidiCntrState::globalBlockSize)
        return 0;
    const auto store = link->lockStore();
    if ((size_t)item >= store->globals.getSize())
        return 0;
    return (int)(juce::int8) static_cast<const juce::uint8*> (store->globals.getData())[item];
}

bool GlbCont::valueKnown() const
{
    if (link == nullptr || item < 0 || item >= MidiCntrState::globalBlockSize)
        return false;
    const auto store = link->lockStore();
    return store->globalsKnown.test ((size_t)item);
}

juce::String GlbCont::valueText() const
{
    return valueKnown() ? globalValueName (valueList, blockValue()) : juce::String();
}

bool GlbCont::refusedWithoutOutput() const
{
    if (link == nullptr || (link->midiPorts != nullptr && link->midiPorts->outputOpen().load()))
        return false;
    // Kept, the setting would show what the synthesizer never heard.
    link->addNotice (MidiCntrState::DumpSend::noOutputText);
    return true;
}

void GlbCont::storeAndSend()
{
    if (link == nullptr || item < 0 || item >= MidiCntrState::globalBlockSize || refusedWithoutOutput())
        return;
    value = juce::jlimit (minimum, maximum, value);
    int sent = value;
    bool changed = false, newlyKnown = false;
    {
        // A dump from the synthesizer writes the block under the same lock.
        const auto store = link->lockStore();
        if ((size_t)item < store->globals.getSize())
        {
            auto* bytes = static_cast<juce::uint8*> (store->globals.getData());
            changed = (int)(juce::int8)bytes[item] != value;
            if (changed)
                bytes[item] = (juce::uint8)value;
            // A value not known yet shows once it is sent.
            newlyKnown = !store->globalsKnown.test ((size_t)item);
            store->globalsKnown.set ((size_t)item);
            sent = (int)(juce::int8)bytes[item];
        }
    }
    if (changed || newlyKnown)
        repaint();
    // Sent on the channel the synthesizer listens on now; a new MIDI
    // CHANNEL then moves the plug-in's own channel with it. Notes still held
    // stop first, while the synthesizer still hears their channel: their
    // note offs would not reach it afterwards.
    if (changed && item == MidiCntrState::globalsChannelByte)
        link->stopNotesBeforeChannelMove();
    link->sendNrpn (globalItemNrpn (item), sent);
    if (changed)
        link->adoptChannelFromGlobals();
}

void GlbCont::applyValue (int mode)
{
    if (mode == applyWorkingValue)
    {
        storeAndSend();
    }
    else if (mode == applyFromMenu)
    {
        if (refusedWithoutOutput())
            return;
        juce::Component::SafePointer<GlbCont> alive (this);
        const auto chosen = showValueMenu();
        if (alive == nullptr || chosen < 0)
            return;
        value = chosen;
        storeAndSend();
    }
}

void GlbCont::setDraggedValue (int newValue)
{
    value = juce::jlimit (minimum, maximum, newValue);
    if (value != blockValue())
        applyValue (applyWorkingValue);
}

int GlbCont::showValueMenu()
{
    juce::PopupMenu menu;
    for (int v = minimum; v <= maximum; ++v)
        menu.addItem (v + 1, globalValueName (valueList, v));
    juce::Component::SafePointer<GlbCont> alive (this);
    const auto result = MenuRunner::showAttachedTo (menu, this);
    if (alive == nullptr || result <= 0)
        return -1;
    return result - 1;
}

void GlbCont::drawCaption (juce::Graphics& g) const
{
    const auto at = globalItemCaptionPosition (item);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", captionFontHeight, juce::Font::plain));
    g.drawText (globalItemCaption (item), at.x, at.y, captionWidth, captionHeight, juce::Justification::centredLeft,
                true);
}

void GlbCont::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        dragging = false;
        return;
    }
    if (!e.mods.isLeftButtonDown())
        return;

    pressX = e.x;
    pressY = e.y;
    if (kind == globalValueBox)
    {
        if (e.y < boxStripHeight)
            popupArmed = true;
    }
    else if (kind == globalKnob)
    {
        dragStartValue = blockValue();
        dragging = true;
    }
    else if (kind == globalSwitch && e.x < switchHitWidth)
    {
        value = blockValue() == 0 ? 1 : 0;
        applyValue (applyWorkingValue);
    }
}

void GlbCont::mouseDrag (const juce::MouseEvent& e)
{
    if (kind != globalKnob || !dragging || !e.mods.isLeftButtonDown())
        return;
    const auto step = maximum > longRange ? fineDragStep : coarseDragStep;
    const auto dx = (double)(e.x - pressX), dy = (double)(e.y - pressY);
    // Truncated as a whole: a value rises only after a whole step, but
    // falls by one as soon as the pointer moves down or left.
    const auto raw = (double)dragStartValue + dx / step - dy / step;
    setDraggedValue ((int)std::trunc (raw));
}

void GlbCont::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (kind == globalValueBox)
    {
        const bool open = popupArmed && e.y >= 0 && e.y < boxStripHeight;
        popupArmed = false;
        if (open)
            applyValue (applyFromMenu);
        return;
    }
    dragging = false;
    popupArmed = false;
}

void GlbCont::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto current = blockValue();
    int next = current;
    if (wheel.deltaY > 0.0f)
        next = current + 1;
    else if (wheel.deltaY < 0.0f)
        next = current - 1;
    next = juce::jlimit (minimum, maximum, next);
    if (next == current)
        return;
    value = next;
    applyValue (applyWorkingValue);
}

void GlbCont::paint (juce::Graphics& g)
{
    if (kind == globalValueBox)
        paintValueBox (g);
    else if (kind == globalKnob)
        paintKnob (g);
    else if (kind == globalSwitch)
        paintSwitch (g);
}

void GlbCont::paintSwitch (juce::Graphics& g)
{
    // A lamp in the part that toggles, lit while the setting is on, in the
    // colours of the MIDI settings' port lamps; only its outline while the
    // setting is not known.
    const auto lamp = juce::Rectangle<float> ((float)switchLampX, (float)((getHeight() - switchLampSize) / 2),
                                              (float)switchLampSize, (float)switchLampSize);
    if (!valueKnown())
    {
        g.setColour (juce::Colour (switchOutlineColour));
        g.drawRoundedRectangle (lamp, switchLampCorner, 1.0f);
        return;
    }
    const auto on = blockValue() != 0;
    g.setColour (juce::Colour (on ? switchLitColour : switchDarkColour));
    g.fillRoundedRectangle (lamp, switchLampCorner);
    g.setColour (juce::Colour (on ? switchDarkColour : switchOutlineColour));
    g.drawRoundedRectangle (lamp, switchLampCorner, 1.0f);
}

void GlbCont::paintValueBox (juce::Graphics& g)
{
    skin->drawBar (g, getWidth(), 1.0f);
    g.setColour (juce::Colour (boxTextColour));
    g.setFont (juce::Font ("Arial", boxFontHeight, juce::Font::plain));
    g.drawText (valueText(), 0, 0, getWidth(), StsResor::barHeight, juce::Justification::centred, true);
}

void GlbCont::paintKnob (juce::Graphics& g)
{
    // Not known yet: the knob faint at its lowest frame, without a value.
    if (!valueKnown())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (unknownKnobOpacity);
        skin->drawSmallKnob (g, (getWidth() - knobFrameWidth) / 2 + knobInset, StsResor::knobFrame (maximum, 0), 1.0f);
        return;
    }
    const auto v = blockValue();
    skin->drawSmallKnob (g, (getWidth() - knobFrameWidth) / 2 + knobInset, StsResor::knobFrame (maximum, v), 1.0f);
    g.setColour (juce::Colour (knobTextColour));
    g.setFont (juce::Font ("Arial", knobFontHeight, juce::Font::plain));
    g.drawText (globalValueName (valueList, v), 0, knobTextY, getWidth(), knobTextHeight, juce::Justification::centred,
                true);
}
