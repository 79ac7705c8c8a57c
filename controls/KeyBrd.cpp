/*
 * Builds and places the children of the keyboard strip, and lets the user move the strip up and
 * down by its handle. All geometry is kept unzoomed and multiplied by zoom when it is applied, so
 * layoutChildren has to reach each child again when the layout changes. Mouse events on the strip
 * and pointer calls for the key player share beginDrag, dragTo and endDrag. The caption shows
 * either the link state or a passing notice, with noticeTimer deciding which.
 */
#include "controls/KeyBrd.h"

#include "controls/KeyboardSettings.h"

namespace
{
constexpr int initialPitch = WheelCnt::centre, initialModulation = 0;
const juce::Rectangle<float> pitchWheelBounds (110.0f, 45.0f, 31.0f, 112.0f);
const juce::Rectangle<float> modulationWheelBounds (170.0f, 45.0f, 31.0f, 112.0f);
const juce::Rectangle<int> padBounds (PianoPad::stripX, PianoPad::stripY, 900, PianoPad::padHeight);
const juce::Rectangle<int> keyPlayerBounds (400, 4, 200, 12); // on the handle, never scaled
constexpr float octaveScaleAtStart = 0.5f, octaveScale = 0.7f;
constexpr float keyPlayerTextHeight = 10.0f;

// Images and drawing geometry, unzoomed.
constexpr int handleImageWidth = 100, handleImageHeight = 20;
constexpr int wellImageWidth = 81, wellImageHeight = 206;
// Each well frames its wheel: the first covers x 109 to 152 and y 43 to 159, around a wheel at 110
// to 141 and 45 to 157.
constexpr int wellX[] = {109, 169};
constexpr int wellY = 43, wellWidth = 43, wellHeight = 116;
constexpr int captionX = 20, captionWidth = 1000;
constexpr float captionFontHeight = 12.0f;

// Cuts the fraction off: 31 at zoom 0.7 is 21.7 and becomes 21.
int scaledDown (float v, float z)
{
    return (int)(v * z);
}

juce::Rectangle<int> scaled (juce::Rectangle<float> r, float z)
{
    return {scaledDown (r.getX(), z), scaledDown (r.getY(), z), scaledDown (r.getWidth(), z),
            scaledDown (r.getHeight(), z)};
}
} // namespace

// Runs once per notice, then puts back the link state, including one that arrived while the notice
// was up.
void KeyBrd::NoticeTimer::timerCallback()
{
    stopTimer();
    strip.showCaption (strip.linkState);
}

KeyBrd::KeyBrd (MidiCntrState* l) : link (l)
{
    // The link is dereferenced below and handed to the children, so it must not be null.
    jassert (link != nullptr);
    setOpaque (true);
    wheelWellImage = StsResor::loadImage ("skin_wheel_well.png");
    handleImage = StsResor::loadImage ("skin_keyboard_handle.png");

    velocityIndicator = std::make_unique<VelIndClass> (link);
    addAndMakeVisible (*velocityIndicator);
    velocityIndicator->setBounds (VelIndClass::stripX, VelIndClass::stripY, VelIndClass::stripWidth,
                                  VelIndClass::stripHeight);
    velocityIndicator->setVelocity (KeyboardSettings::readSigned (*link, SettingsBlock::keyVelocity));

    pianoPad = std::make_unique<PianoPad> (link);
    addAndMakeVisible (*pianoPad);
    pianoPad->setBounds (padBounds);
    pianoPad->layoutKeys (zoom);

    pitchWheel = std::make_unique<WheelCnt> (link, initialPitch, true);
    modulationWheel = std::make_unique<WheelCnt> (link, initialModulation, false);
    pitchWheel->setUnzoomedBounds (pitchWheelBounds);
    modulationWheel->setUnzoomedBounds (modulationWheelBounds);
    for (auto* wheel : {pitchWheel.get(), modulationWheel.get()})
    {
        addAndMakeVisible (*wheel);
        wheel->setBounds (scaled (wheel->getUnzoomedBounds(), zoom));
    }

    octaveSelector = std::make_unique<OctaveKeyClass> (link);
    addAndMakeVisible (*octaveSelector);
    // This scale holds only until the first full layoutChildren, which uses octaveScale instead.
    const float scale = octaveScaleAtStart * zoom;
    octaveSelector->setZoom (scale);
    octaveSelector->setBounds (scaledDown (OctaveKeyClass::stripX, scale), scaledDown (OctaveKeyClass::stripY, scale),
                               scaledDown ((float)scaledDown (OctaveKeyClass::stripWidth, zoom), scale),
                               scaledDown (OctaveKeyClass::stripHeight, scale));
    octaveSelector->setBaseNote (KeyboardSettings::readSigned (*link, SettingsBlock::keyOctave));

    keyPlayer = std::make_unique<KeyPlayClass> (link, keyPlayerRoutingId);
    addAndMakeVisible (*keyPlayer);
    keyPlayer->setBounds (keyPlayerBounds);
    keyPlayer->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Alpha 0, so the handle image shows through behind the text.
    keyPlayer->setBackgroundColour (juce::Colour (0x000a0a0a));
    keyPlayer->setTextColour (juce::Colour (0xffffffff));
    keyPlayer->setTextHeight (keyPlayerTextHeight);
    keyPlayer->setWantsKeyboardFocus (true);
    // The key player lies over the handle and takes the mouse there; its calls to the pointer
    // methods let a drag begun on it move the strip.
    keyPlayer->addListener (this);
}

KeyBrd::~KeyBrd()
{
    noticeTimer.stopTimer();
    // Last child first; each stops what it still plays as it goes.
    keyPlayer.reset();
    octaveSelector.reset();
    modulationWheel.reset();
    pitchWheel.reset();
    pianoPad.reset();
    velocityIndicator.reset();
}

void KeyBrd::layoutChildren (float z, int y, int width, int height)
{
    // A zoom above 1 is ignored and the previous one stays in force.
    if (z <= 1.0f)
        zoom = z;
    // The width alone decides whether to lay out again. A call with the same width leaves the
    // bounds as they are, so a top the user has dragged to is kept.
    if (lastLayoutWidth == width)
        return;
    lastLayoutWidth = width;
    // The width is taken as final pixels, while the height is still unzoomed: 200 at zoom 0.5
    // becomes 100.
    setBounds (0, y, width, scaledDown ((float)height, zoom));

    const float scale = zoom * octaveScale;
    octaveSelector->setZoom (scale);
    octaveSelector->setBounds (scaled (
        {OctaveKeyClass::stripX, OctaveKeyClass::stripY, OctaveKeyClass::stripWidth, OctaveKeyClass::stripHeight},
        scale));

    for (auto* wheel : {pitchWheel.get(), modulationWheel.get()})
    {
        wheel->setZoom (zoom);
        wheel->setBounds (scaled (wheel->getUnzoomedBounds(), zoom));
    }

    pianoPad->layoutKeys (zoom);

    velocityIndicator->setBounds (
        scaled ({VelIndClass::stripX, VelIndClass::stripY, VelIndClass::stripWidth, VelIndClass::stripHeight}, zoom));
    velocityIndicator->setZoom (zoom);

    bringToFront();
}

// The running timer is itself the flag, so there is no second state to keep in step.
bool KeyBrd::isShowingNotice() const noexcept
{
    return noticeTimer.isTimerRunning();
}

// Takes three kinds of text. The online and offline texts are remembered, and shown at once unless
// a notice is up. An empty text ends a notice early. Anything else is a notice, and starting the
// timer again gives the newest one its full time.
void KeyBrd::setLinkStatusText (const juce::String& text)
{
    if (text == onlineText || text == offlineText)
    {
        linkState = text;
        if (!isShowingNotice())
            showCaption (linkState);
        return;
    }
    if (text.isEmpty())
    {
        noticeTimer.stopTimer();
        showCaption (linkState);
        return;
    }
    showCaption (text);
    noticeTimer.startTimer (noticeMs);
}

void KeyBrd::showCaption (const juce::String& text)
{
    caption = text;
    repaint (captionArea());
}

// Used both to repaint and to draw the caption, so the area refreshed always matches the text box.
juce::Rectangle<int> KeyBrd::captionArea() const
{
    return {scaledDown (captionX, zoom), 0, scaledDown (captionWidth, zoom), scaledDown (handleHeight, zoom)};
}

void KeyBrd::paint (juce::Graphics& g)
{
    const float z = zoom;
    // The strip is declared opaque, so the whole area has to be filled before the images go on
    // top.
    g.fillAll (juce::Colour (0xff111214));
    g.setColour (juce::Colour (0xff000000));
    g.drawImage (handleImage, 0, 0, getWidth(), scaledDown (handleHeight, z), 0, 0, handleImageWidth,
                 handleImageHeight);
    for (const int x : wellX)
        g.drawImage (wheelWellImage, scaledDown ((float)x, z), scaledDown (wellY, z), scaledDown (wellWidth, z),
                     scaledDown (wellHeight, z), 0, 0, wellImageWidth, wellImageHeight);

    g.setColour (juce::Colour (0xfff0e5e5));
    g.setFont (juce::Font ("Arial", captionFontHeight * z, juce::Font::plain));
    g.drawText (caption, captionArea(), juce::Justification::centredLeft, true);
}

// Setting the flag when it is already set does nothing in JUCE. Clearing it first makes the second
// call raise the strip above its siblings again.
void KeyBrd::bringToFront()
{
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);
}

void KeyBrd::beginDrag (int y)
{
    dragStartY = y;
    dragging = true;
}

// The pointer y is relative to the moving strip. With the top at 500 and a press at 5, a pointer
// at 12 moves the top to 507; the same pointer then reads 5, and the strip rests. Only the
// difference from the press counts, so y may come from the key player's own coordinates too.
void KeyBrd::dragTo (int y)
{
    if (!dragging)
        return;
    int top = getY() - dragStartY + y;
    const int lowest = scaledDown ((float)KeyboardSettings::keyboardTop (*link), zoom);
    if (top > lowest)
        top = lowest;
    // Tested last, so this upper limit wins if the two limits ever cross.
    if (top < lowestTop)
        top = lowestTop;
    setBounds (0, top, getWidth(), getHeight());
}

// A press and release on the handle without any movement also sends the message.
void KeyBrd::endDrag()
{
    if (dragging)
        sendChangeMessage();
}

void KeyBrd::mouseMove (const juce::MouseEvent& e)
{
    const bool onHandle = (float)e.y < (float)handleHeight * zoom && e.x < getWidth() - rightEdgeNoDrag;
    setMouseCursor (onHandle ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

void KeyBrd::mouseDown (const juce::MouseEvent& e)
{
    bringToFront();
    // A press below the handle must not carry on an earlier drag, as the flag stays set after a
    // release.
    dragging = false;
    if ((float)e.y < (float)handleHeight * zoom)
        beginDrag (e.y);
}

void KeyBrd::mouseDrag (const juce::MouseEvent& e)
{
    if (e.x > getWidth() - rightEdgeNoDrag)
    {
        // Entering the right edge ends the drag for good: moving back does not resume it until a
        // new press.
        dragging = false;
        return;
    }
    dragTo (e.y);
}

void KeyBrd::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void KeyBrd::visibilityChanged()
{
    // A press in progress gets no release once the strip is hidden.
    if (isVisible())
        return;
    // Keys and wheels are let go here, so no note or bend stays held by a press whose release
    // never arrives.
    pianoPad->releaseAllKeys();
    pitchWheel->cancelDrag();
    modulationWheel->cancelDrag();
}

bool KeyBrd::keyCommand (int, juce::uint8, bool, bool, bool, bool)
{
    return false;
}

// Needs no handle test as mouseDown does, because the key player's bounds lie on the handle.
void KeyBrd::pointerDown (int, int y)
{
    bringToFront();
    beginDrag (y);
}

void KeyBrd::pointerUp (int, int)
{
    endDrag();
}

void KeyBrd::pointerDrag (int, int y)
{
    dragTo (y);
}
