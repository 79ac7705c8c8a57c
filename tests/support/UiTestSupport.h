#pragma once

// Headless driving of components: paint them into an image and hand them
// synthetic mouse, wheel and key events, as the message thread would.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vorlix::test
{
// The component (and its children) painted into a new ARGB image of its
// size, at scale 1 unless given.
juce::Image paintComponent (juce::Component& component, float scale = 1.0f);

// The colour at (x, y) of an image, as ARGB.
juce::uint32 pixelAt (const juce::Image& image, int x, int y);

// True when some pixel in the area differs from the colour (text, a mark).
bool areaHasPixelOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour);

// Writes an image as PNG (for the gallery and screenshots). False on failure.
bool writePng (const juce::Image& image, const juce::File& file);

// A synthetic mouse event at a position in the component's own coordinates.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {},
                             int clicks = 1, juce::Point<float> downPosition = {-1.0f, -1.0f}, bool wasDragged = false);

// One press-release pair, or each step alone, at component coordinates.
// The modifiers should carry the mouse button (left by default).
void mouseDown (juce::Component& c, float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
void mouseDrag (juce::Component& c, float downX, float downY, float x, float y,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
void mouseUp (juce::Component& c, float downX, float downY, float x, float y,
              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
void click (juce::Component& c, float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
void rightClick (juce::Component& c, float x, float y);
void doubleClick (juce::Component& c, float x, float y);
void mouseMove (juce::Component& c, float x, float y);
void mouseExit (juce::Component& c, float x, float y);
// A wheel step (deltaY > 0 is towards the user's screen top, as JUCE sends).
void wheel (juce::Component& c, float x, float y, float deltaY, float deltaX = 0.0f);

// Sends a key press to the component's keyPressed.
bool pressKey (juce::Component& c, const juce::KeyPress& key);

// Real windows (under xvfb-run): moves the display's mouse pointer to the
// bottom-right corner of the primary display, away from the windows the
// tests show (centred, or at the top left). A window that appears under the
// pointer gets the pointer's real enter and move events, late on a busy
// machine, and those release a press the test made by synthetic events.
// Call it before the window is shown.
void parkMousePointer();

// Runs the message loop for a while so that change messages, async updates
// and timers due meanwhile are delivered.
void runMessageLoop (int milliseconds);
// Delivers what is already queued on the message loop (change messages,
// async updates) without waiting for timers.
void dispatchPendingMessages();
// Delivers every message queued so far, and then, turns - 1 times, what
// those posted in turn: each turn ends when a marker posted behind the queue
// has run, however long the machine takes. For a deletion or an update that
// a handler posts for the next turn of the loop.
void deliverQueuedMessages (int turns = 1);
} // namespace vorlix::test
