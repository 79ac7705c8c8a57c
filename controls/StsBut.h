#pragma once

#include "controls/ListenerList.h"
#include "controls/stsbutListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's text push button: a grey gradient face cut from one of four
// built-in images (chosen by height), a caption, a hover and a pressed look
// and a fixed id. A press that is released inside the button (edges
// included) is a click, reported to every listener, the last added first.
// The button knows nothing of commands; its listeners decide what an id
// means. A listener may delete the button from its click: the button then
// touches nothing of itself.
class StsBut : public juce::Component, public juce::SettableTooltipClient
{
public:
    StsBut (const juce::String& caption, int buttonId);
    ~StsBut() override;

    // Records the bounds, picks the face image by the height and resets the
    // caption colours and font height; apply places the button.
    void setButtonBounds (int x, int y, int width, int height, bool apply);
    // Moves the button, keeping the size last given to setButtonBounds.
    void setButtonPosition (int x, int y);

    // Once per listener; listeners are never removed (they outlive the
    // button).
    void addListener (stsbutListener* listener);

    // The face image for a button height: 16, 18, 20 or 22 pixels high.
    static juce::Image imageForHeight (int height);

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // Owners replace the caption (and then repaint) and the font height.
    juce::String caption;
    const int buttonId;
    juce::uint32 textColour = 0xFF000000;
    juce::uint32 pressedTextColour = 0xFFFFFFFF;
    int storedX = 0, storedY = 0, storedWidth = 0, storedHeight = 0;
    // The height the face was chosen for; centres the face vertically.
    int referenceHeight = 18;
    float fontHeight = 12.0f;
    bool isPressed = false;
    bool isHovered = false;
    juce::Image background;

    static constexpr float defaultFontHeight = 12.0f;
    static constexpr int capWidth = 2; // the end caps of every face image
    static constexpr int faceImageWidth = 100;

private:
    ListenerList<stsbutListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsBut)
};
