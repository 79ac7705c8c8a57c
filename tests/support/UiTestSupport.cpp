#include "support/UiTestSupport.h"

namespace juce
{
// JUCE's own step of its message loop on Linux: delivers the next message
// waiting (false at once where none does, when told to return). JUCE's
// plug-in wrappers run their message thread on it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorlix::test
{
juce::Image paintComponent (juce::Component& component, float scale)
{
    const auto w = juce::jmax (1, juce::roundToInt ((float)component.getWidth() * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float)component.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

juce::uint32 pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

bool areaHasPixelOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return true;
    return false;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                             int clicks, juce::Point<float> downPosition, bool wasDragged)
{
    if (downPosition.x < 0.0f && downPosition.y < 0.0f)
        downPosition = position;
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             clicks, wasDragged);
}

void mouseDown (juce::Component& c, float x, float y, juce::ModifierKeys mods)
{
    c.mouseDown (mouseEvent (c, {x, y}, mods));
}

void mouseDrag (juce::Component& c, float downX, float downY, float x, float y, juce::ModifierKeys mods)
{
    c.mouseDrag (mouseEvent (c, {x, y}, mods, 1, {downX, downY}, true));
}

void mouseUp (juce::Component& c, float downX, float downY, float x, float y, juce::ModifierKeys mods)
{
    // JUCE reports the released button among the modifiers of a mouse-up.
    c.mouseUp (mouseEvent (c, {x, y}, mods, 1, {downX, downY}, downX != x || downY != y));
}

void click (juce::Component& c, float x, float y, juce::ModifierKeys mods)
{
    juce::Component::SafePointer<juce::Component> alive (&c);
    mouseDown (c, x, y, mods);
    if (alive != nullptr)
        mouseUp (c, x, y, x, y, mods);
}

void rightClick (juce::Component& c, float x, float y)
{
    click (c, x, y, juce::ModifierKeys::rightButtonModifier);
}

void doubleClick (juce::Component& c, float x, float y)
{
    c.mouseDoubleClick (mouseEvent (c, {x, y}, juce::ModifierKeys::leftButtonModifier, 2));
}

void mouseMove (juce::Component& c, float x, float y)
{
    c.mouseMove (mouseEvent (c, {x, y}, {}, 0));
}

void mouseExit (juce::Component& c, float x, float y)
{
    c.mouseExit (mouseEvent (c, {x, y}, {}, 0));
}

void wheel (juce::Component& c, float x, float y, float deltaY, float deltaX)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    c.mouseWheelMove (mouseEvent (c, {x, y}, {}, 0), details);
}

bool pressKey (juce::Component& c, const juce::KeyPress& key)
{
    return c.keyPressed (key);
}

void parkMousePointer()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
}

void runMessageLoop (int milliseconds)
{
    // Ends by the monotonic clock. JUCE's runDispatchLoopUntil ends by the
    // wall clock: a step of the system clock back (an hour, say) would hold
    // it that much longer, whatever the test waits for.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

void deliverQueuedMessages (int turns)
{
    for (int turn = 0; turn < turns; ++turn)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        while (!*delivered)
            runMessageLoop (0);
    }
}

void dispatchPendingMessages()
{
    // A short turn of the loop delivers what is queued; timers due within it
    // may fire too.
    runMessageLoop (1);
}
} // namespace vorlix::test
