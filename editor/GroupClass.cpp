/*
 * Builds one parameter group and keeps what it shows in line with the edit buffer. The group type
 * selects everything: the table entries that carry it become parameter controls, and a few types
 * add a display, a graph or switches. A control's change message comes back through
 * changeListenerCallback and either asks the page to enlarge the group or refreshes the parts that
 * depend on that parameter; refreshAll does the same for a whole program. Placing runs from
 * setBaseBounds through setZoom to placeSelf, so base and zoom together fix the bounds on the
 * page.
 */
#include "editor/GroupClass.h"

#include "controls/Envel.h"
#include "controls/LCD_Comp.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/GroupPainters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int numPanelParameters = 231; // panel parameters 0-230

// The values are the types the page passes in and indexes its own layout by, and the parameter
// table uses them too, so they cannot be renumbered here alone.
enum GroupType
{
    programDisplayGroup = 3,
    outputGroup = 5,
    envelopeRoutingGroup = 6,
    envelope1Group = 7,
    envelope2Group = 8,
    effectGroup = 10,
    lfoGroup = 12,
    modulationGroup = 13,
    sequencerGroup = 18,
    fillerGroup = 19,
    bottomStripGroup = 20,
};

// The stage controls of each envelope graph: attack, decay, sustain, release.
constexpr int envelope1Stages[] = {89, 92, 95, 98};
constexpr int envelope2Stages[] = {90, 93, 96, 99};

constexpr int fxType = 46, fxDepth = 47, fxTime = 48, fxFeedback = 49, fxSync = 50, fxSyncRate = 51;
// The effect types 1-4 (the delays and tapes) can follow the clock.
constexpr int firstSyncedEffect = 1, lastSyncedEffect = 4;
// The effect controls draw their own captions, which follow the effect type.
constexpr int effectOwnCaptions[] = {fxDepth, fxTime, fxFeedback, fxSync, fxSyncRate};

constexpr int lfo1Frequency = 63, lfo1SyncedRate = 73, lfo1ClockSync = 69;

constexpr int envAuxDestination = 100, envRouting = 107;

// Parameters whose change from outside must also refresh their group.
struct NotifyList
{
    int type;
    std::initializer_list<int> indexes;
};
// These match the parameters refreshParameter reacts to. The page looks at the resulting
// notifyGroup flag when it repaints a single parameter, so a new case there needs its id here as
// well.
const NotifyList notifyLists[] = {
    {envelope1Group, {89, 92, 95, 98}}, {envelope2Group, {90, 93, 96, 99}},   {effectGroup, {fxSync, fxType}},
    {lfoGroup, {lfo1ClockSync}},        {envelopeRoutingGroup, {envRouting}},
};

// The switches outside the program: range 0-1, shown as on or off.
constexpr int switchMaximum = 1;
constexpr int switchFormat = 12;
constexpr int volumeMaximum = 127;
constexpr int volumeFormat = 0;

const juce::Colour pageColour (0xff141414);

const int* stagesOf (int type)
{
    if (type == envelope1Group)
        return envelope1Stages;
    if (type == envelope2Group)
        return envelope2Stages;
    return nullptr;
}
} // namespace

const juce::Rectangle<int> GroupClass::programDisplayBox{28, 16, LCD_Comp::unscaledWidth, LCD_Comp::unscaledHeight};
const juce::Rectangle<int> GroupClass::volumeBox{15, 33, 66, 68};
const juce::Rectangle<int> GroupClass::envelope1Box{524, 26, Envel::unscaledWidth, Envel::unscaledHeight};
const juce::Rectangle<int> GroupClass::envelope2Box{524, 16, Envel::unscaledWidth, Envel::unscaledHeight};
const juce::Rectangle<int> GroupClass::recordSwitchBox{18, 45, 52, 52};
const juce::Rectangle<int> GroupClass::playSwitchBox{18, 130, 52, 52};
const juce::Rectangle<int> GroupClass::factoryBox{820, 13, 52, 52};

GroupClass::GroupClass (VorlixAudioProcessor& p, int groupType) : processor (p), type (groupType)
{
    // Skin images the editor has not loaded yet are loaded once here; a skin
    // already filled (by an earlier group or a test) is kept.
    if (!skin->knobStripSmall.isValid())
        skin->loadSkinImages();
    if (!skin->envelopeBackground.isValid())
        skin->loadEnvelopeImage();

    setBufferedToImage (true);
    setOpaque (true);
    // Has to come before the flags below, because controlOf finds a control through the list and
    // slots filled here.
    addControls();
    addSpecialComponents();

    if (type == effectGroup)
        for (const auto index : effectOwnCaptions)
            if (auto* c = controlOf (index))
                c->captionByGroup = false;
    if (type == envelopeRoutingGroup)
        if (auto* c = controlOf (envAuxDestination))
            c->setAlwaysOnTop (true); // a value list lying over ENV ROUTING
    for (const auto& list : notifyLists)
        if (list.type == type)
            for (const auto index : list.indexes)
                if (auto* c = controlOf (index))
                    c->notifyGroup = true;
}

GroupClass::~GroupClass()
{
    // The children go before the images and the look they draw with.
    controls.clear();
    envelope.reset();
    factoryIndicator.reset();
    playSwitch.reset();
    recordSwitch.reset();
    volumeKnob.reset();
    programDisplay.reset();
}

void GroupClass::addControls()
{
    auto& slots = processor.controlIndexOfParameter;
    if (slots.size() < numControlSlots)
        slots.resize (numControlSlots);
    const auto& table = processor.parameterTable;
    for (int i = 0; i < numPanelParameters; ++i)
    {
        if (table.group[(size_t)i] != type)
            continue;
        auto control = std::make_unique<StsCont> (processor, *skin);
        control->bindToParameter (i);
        addAndMakeVisible (*control);
        control->addChangeListener (this);
        // The list size before the push is the position the control is about to take: the third
        // control gets 2.
        slots.set (i, (int)controls.size());
        controls.push_back (std::move (control));
    }
}

// The caller has to keep the returned control, as addAndMakeVisible takes no ownership. It is not
// entered in the controls list, so setZoom and the destructor name each such control themselves.
std::unique_ptr<StSOtherCont> GroupClass::addOtherControl (int id, juce::Rectangle<int> box, int maximum,
                                                           int controlType, int valueFormat)
{
    auto control = std::make_unique<StSOtherCont> (processor, *skin);
    control->configure (id, type, box.getX(), box.getY(), box.getWidth(), box.getHeight(), maximum, controlType,
                        valueFormat);
    addAndMakeVisible (*control);
    control->addChangeListener (this); // its messages are not the group's business
    return control;
}

void GroupClass::addSpecialComponents()
{
    switch (type)
    {
    case programDisplayGroup:
        programDisplay = std::make_unique<LCD_Comp> (processor, LCD_Comp::editorMode);
        programDisplay->setZoomedBounds (programDisplayBox.getX(), programDisplayBox.getY(), zoom);
        programDisplay->setAlwaysOnTop (true);
        addAndMakeVisible (*programDisplay);
        break;
    case outputGroup:
        volumeKnob = addOtherControl (ParameterId::volume, volumeBox, volumeMaximum, StsCont::knob, volumeFormat);
        break;
    case envelope1Group:
    case envelope2Group:
        envelope = std::make_unique<Envel> (*skin);
        envelope->envelopeId = type;
        envelope->zoom = zoom;
        envelope->setBounds (type == envelope1Group ? envelope1Box : envelope2Box);
        addAndMakeVisible (*envelope);
        envelope->addChangeListener (this);
        break;
    case sequencerGroup:
        playSwitch = addOtherControl (ParameterId::sequencerPlay, playSwitchBox, switchMaximum, StsCont::onOffSwitch,
                                      switchFormat);
        recordSwitch = addOtherControl (ParameterId::sequencerRec, recordSwitchBox, switchMaximum, StsCont::onOffSwitch,
                                        switchFormat);
        break;
    case bottomStripGroup:
        factoryIndicator = addOtherControl (StSOtherCont::factoryIndicator, factoryBox, switchMaximum,
                                            StsCont::onOffSwitch, switchFormat);
        break;
    default:
        break;
    }
}

StsCont* GroupClass::getControl (int position) const noexcept
{
    return juce::isPositiveAndBelow (position, (int)controls.size()) ? controls[(size_t)position].get() : nullptr;
}

// Three tests guard the answer: the id must be a panel parameter, the table must assign it to this
// group, and the control found must report the same id. The last catches a slot that leads to
// another control, since a slot is a bare position in the list.
StsCont* GroupClass::controlOf (int parameterIndex) const noexcept
{
    if (!juce::isPositiveAndBelow (parameterIndex, numPanelParameters) ||
        processor.parameterTable.group[(size_t)parameterIndex] != type)
        return nullptr;
    auto* control = getControl (processor.controlIndexOfParameter[parameterIndex]);
    return control != nullptr && control->getIndex() == parameterIndex ? control : nullptr;
}

//==============================================================================
void GroupClass::setZoom (float newZoom)
{
    zoom = newZoom;
    for (auto& control : controls)
        control->setZoom (zoom);
    if (programDisplay != nullptr)
        programDisplay->setZoomedBounds (programDisplayBox.getX(), programDisplayBox.getY(), zoom);
    for (auto* other : {volumeKnob.get(), recordSwitch.get(), playSwitch.get(), factoryIndicator.get()})
        if (other != nullptr)
            other->setZoom (zoom);
    if (envelope != nullptr)
    {
        const auto& box = type == envelope1Group ? envelope1Box : envelope2Box;
        envelope->zoom = zoom; // before the bounds, which rebuild its shape
        envelope->setBounds (StsResor::scaled (box.getX(), box.getY(), box.getWidth(), box.getHeight(), zoom));
        envelope->repaint();
    }
    // Derives the group's own bounds from base again, so a position set by the page's enlarging
    // move is dropped here.
    placeSelf();
}

void GroupClass::setBaseBounds (int x, int y, int width, int height)
{
    base = {x, y, width, height};
    // Tests whether the right edge lies left of the page. At zoom 1 and width 807 an x of -807
    // gives 807 > 807, which is false, so the group stays visible; -808 hides it. A positive x
    // makes the left side negative or 0 and does not hide.
    if ((float)(-(int)((float)x * zoom)) > (float)width * zoom)
    {
        // Wholly left of the page: nothing to rescale or paint.
        setVisible (false);
        shown = false;
        placeSelf();
        return;
    }
    setZoom (zoom);
    setVisible (true);
    // Separate from the component's visible flag, which the page clears by itself after building a
    // group; paint looks at this one.
    shown = true;
    repaint();
}

void GroupClass::placeSelf()
{
    const auto z = zoom;
    // The bottom strip spans the page at every zoom.
    const auto width = type == bottomStripGroup ? base.getWidth() : (int)((float)base.getWidth() * z);
    // The bar's height is added unscaled and before the cut to int. At zoom 0.5, with a 24 pixel
    // bar, a base of (476, 192, 404, 210) becomes (238, 120, 202, 105).
    setBounds ((int)((float)base.getX() * z), (int)((float)base.getY() * z + (float)topBarHeight), width,
               (int)((float)base.getHeight() * z));
}

//==============================================================================
void GroupClass::paint (juce::Graphics& g)
{
    if (!shown)
        return;
    // Opaque: every pixel the art leaves uncovered shows the page's colour.
    g.fillAll (pageColour);
    GroupPainters::paintGroup (g, {processor.parameterTable, type, zoom, base.getWidth(), getWidth(), getHeight()});
}

void GroupClass::mouseDown (const juce::MouseEvent& e)
{
    // The matrix, the transport, the filler and the bottom strip are never
    // enlarged from their background.
    if (type == modulationGroup || type == sequencerGroup || type == fillerGroup || type == bottomStripGroup)
        return;
    // A left click counts just below the threshold, a right click at any zoom. The message is only
    // a request: the page refuses it near full size or while a group is enlarged.
    if (zoom < zoomClickThreshold || e.mods.isRightButtonDown())
        sendChangeMessage();
}

void GroupClass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The graph is tested first because it is not in the controls list. The return also swallows
    // message codes other than the two handled.
    if (envelope != nullptr && source == envelope.get())
    {
        if (envelope->messageCode == Envel::zoomRequestCode)
            sendChangeMessage();
        else if (envelope->messageCode == Envel::stagesChangedCode)
            writeEnvelopeStages();
        return;
    }
    const auto found =
        std::find_if (controls.begin(), controls.end(), [source] (const auto& c) { return c.get() == source; });
    if (found == controls.end())
        return; // the controls outside the program report nothing the group needs
    if ((*found)->messageCode == StsCont::zoomRequestCode)
        sendChangeMessage();
    else
        refreshParameter ((*found)->getIndex());
}

// The way back from the graph to the parameters, the reverse of setStageFromEditBuffer; types
// without a graph have no stages and leave at once.
void GroupClass::writeEnvelopeStages()
{
    const auto* stages = stagesOf (type);
    if (stages == nullptr)
        return;
    const float values[] = {envelope->attack, envelope->decay, envelope->sustain, envelope->release};
    const auto& table = processor.parameterTable;
    for (int stage = 0; stage < 4; ++stage)
    {
        auto* control = controlOf (stages[stage]);
        if (control == nullptr)
            continue;
        const auto index = stages[stage];
        // The fraction is cut off, then the result is held to the parameter's range: 63.9 becomes
        // 63. A drag that does not reach another whole number therefore writes nothing.
        const auto value =
            juce::jlimit (table.minValue[(size_t)index], (int)table.maxValue[index], (int)std::trunc (values[stage]));
        // Only the stages the drag moved: the others would open host
        // gestures (and write automation) for knobs nobody touched.
        if (value != control->getValue())
            control->setValue (value);
    }
}

//==============================================================================
int GroupClass::readValue (int index) const
{
    return processor.synthLink.readParameter (index);
}

void GroupClass::setControlVisible (int index, bool visible)
{
    if (auto* c = controlOf (index))
        c->setVisible (visible);
}

void GroupClass::repaintControl (int index)
{
    if (auto* c = controlOf (index))
        c->repaint();
}

// Uses the envelope without a null check: refreshParameter tests it first, and refreshAll gets
// here only for the two types whose constructor makes one.
void GroupClass::setStageFromEditBuffer (int stage, int index)
{
    const auto& table = processor.parameterTable;
    const auto value = juce::jlimit (table.minValue[(size_t)index], (int)table.maxValue[index], readValue (index));
    envelope->setStage (stage, value);
}

void GroupClass::refreshParameter (int index)
{
    switch (type)
    {
    case envelopeRoutingGroup:
        // The index is not looked at, so a change of any control in this group reads the routing
        // again; 0 hides the destination list.
        setControlVisible (envAuxDestination, readValue (envRouting) != 0);
        break;
    case envelope1Group:
    case envelope2Group:
    {
        const auto* stages = stagesOf (type);
        // Only the stage whose id matches is moved: in envelope 1, id 95 is position 2, the
        // sustain.
        for (int stage = 0; stage < 4; ++stage)
            if (stages[stage] == index && envelope != nullptr)
                setStageFromEditBuffer (stage, index);
        break;
    }
    case effectGroup:
        if (index == fxType || index == fxSync)
            updateEffectCaptions();
        break;
    case lfoGroup:
        if (index == lfo1ClockSync)
            updateLfo1Frequency();
        break;
    default:
        break;
    }
}

void GroupClass::refreshAll()
{
    // Reaches the parameter controls only; the volume knob, the switches and the program display
    // are not in this list.
    for (auto& control : controls)
        control->repaint();
    switch (type)
    {
    case envelope1Group:
    case envelope2Group:
    {
        const auto* stages = stagesOf (type);
        for (int stage = 0; stage < 4; ++stage)
            setStageFromEditBuffer (stage, stages[stage]);
        break;
    }
    case effectGroup:
        updateEffectCaptions();
        break;
    case lfoGroup:
        updateLfo1Frequency();
        break;
    case envelopeRoutingGroup:
        setControlVisible (envAuxDestination, readValue (envRouting) != 0);
        break;
    default:
        break;
    }
}

void GroupClass::updateEffectCaptions()
{
    const auto effect = readValue (fxType);
    // The table's captions and maxima are shared with hosts reading names
    // and normalising on their own threads; it rewrites them safely.
    auto& table = processor.parameterTable;
    // Copied first, since the call below may change the entry and the comparison needs the old
    // maximum. If it went from 100 to 200, say, a depth of 50 would drop from 0.5 to 0.25 on the
    // host's scale.
    const float depthMaximum = table.maxValue[fxDepth];
    table.updateEffectCaptions (effect);
    // The host scales the depth by its maximum: a new maximum moves the
    // host's reading of the same value, so the host hears it again.
    if (table.maxValue[fxDepth] != depthMaximum && table.maxValue[fxDepth] > 0.0f)
        processor.reportParameterWithoutApplying (
            fxDepth, (float)processor.currentParameterValue (fxDepth) / table.maxValue[fxDepth], true);
    // An effect number outside the known types leaves the visibility as it was.
    if (juce::isPositiveAndBelow (effect, ParameterTable::numEffectTypes))
    {
        const bool syncable = effect >= firstSyncedEffect && effect <= lastSyncedEffect;
        // A stored sync setting counts only for types 1 to 4. Type 2 with sync on shows the sync
        // switch and the synced rate and hides the time; a type above 4 shows the time and hides
        // the other two, whatever the sync value.
        const bool synced = syncable && readValue (fxSync) != 0;
        setControlVisible (fxSync, syncable);
        setControlVisible (fxSyncRate, synced);
        setControlVisible (fxTime, !synced);
    }
    // Captions can change with the type even where visibility does not, so these are repainted on
    // every call.
    for (const auto index : {fxSync, fxTime, fxDepth, fxFeedback})
        repaintControl (index);
}

// The two controls take turns: sync on shows the synced rate, sync off the free frequency, so one
// of them is visible at a time.
void GroupClass::updateLfo1Frequency()
{
    const bool synced = readValue (lfo1ClockSync) != 0;
    setControlVisible (lfo1Frequency, !synced);
    setControlVisible (lfo1SyncedRate, synced);
}
