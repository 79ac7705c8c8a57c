#pragma once

#include "controls/ListenerList.h"
#include "controls/winToolListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The close button of the editor's tool windows, and the channel through
// which a window's content reports its window actions. A press on the
// strip always ends in a close report, wherever the button is released.
// The content also reports close from its other close paths, and move while
// the window is dragged by it, through notifyTool. A listener may delete
// the window (and so the strip) from its call.
class WinMovCan : public juce::Component
{
public:
    static constexpr int closeTool = 122;
    static constexpr int moveTool = 123;

    WinMovCan();
    ~WinMovCan() override;

    // Once per listener; listeners are never removed.
    void addListener (winToolListener* listener);
    // Tells every listener, the last added first.
    void notifyTool (int toolCode);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    int pressedTool = 0;
    int releasedTool = 0;
    juce::Image toolImage;

    static constexpr int glyphX = 36, glyphWidth = 17, glyphHeight = 15;
    static constexpr int stripWidth = 17, stripHeight = 30;

private:
    ListenerList<winToolListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMovCan)
};
