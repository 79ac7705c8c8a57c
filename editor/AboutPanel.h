#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About overlay: it dims the whole editor and shows, in a 600 x 460
// content box centred across and a third of the way down, the built-in
// picture, the version line and the maker's inset. A click anywhere, Esc or
// the automatic close (when a time was given) sends a change message; the
// owner closes the panel on it. Being modal it takes every click and key in
// the editor, so Esc is answered here and not by the keyboard strip.
class AboutPanel : public juce::Component, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    static constexpr int contentWidth = 600, contentHeight = 460;
    static constexpr juce::uint32 dimColour = 0x66000000;
    static constexpr float versionFontHeight = 15.0f;
    static constexpr const char* dateText = " - March 28, 2025";

    // The version line's box and the inset's, relative to the content box.
    static constexpr int versionX = 420, versionY = 340, versionWidth = 300, versionHeight = 30;
    static constexpr int insetX = 400, insetY = 390, insetWidth = 194, insetHeight = 81;

    // autoCloseMs above 0 closes the panel by itself after that time.
    AboutPanel (const juce::String& version, int autoCloseMs);
    ~AboutPanel() override;

    // Covers (0, 0, width, height) and places the content box in it; brings
    // the panel to the front. The box is cut off where the area is smaller.
    void fitToParent (int width, int height);

    // "Version 1.4.2  - March 28, 2025".
    juce::String getVersionLine() const;

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    bool autoClose = false;
    int boxX = 0;
    int boxHeight = contentHeight;
    int boxY = 0;
    int boxWidth = contentWidth;
    juce::String versionText;
    juce::Image backgroundImage;
    juce::Image insetImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
