#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The small LCD that shows a program: bank and number ("U-101"), name and
// category name, over the skin's LCD picture. It shows only what its owner
// hands it. On the editor page (editorMode) a click asks the editor for the
// program search through the link-event queue; in the write dialog
// (writeDialogMode) a click left of the dividing line selects field 2, right
// of it field 3, and sends a change message.
class LCD_Comp : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int writeDialogMode = 0;
    static constexpr int editorMode = 1;
    static constexpr int leftField = 2;
    static constexpr int rightField = 3;
    static constexpr int unscaledWidth = 238;
    static constexpr int unscaledHeight = 64;

    // The processor is not owned.
    LCD_Comp (VorlixAudioProcessor& processor, int mode);
    ~LCD_Comp() override;

    // The flag texts are kept and not drawn.
    void showProgram (int bank, int program, int category, const juce::String& name, const juce::String& categoryName,
                      const juce::String& flagText1, const juce::String& flagText2);
    void showSlot (int bank, int program);
    // The program name shown, which getName returns (the component's own
    // name, set and read through juce::Component, is another thing).
    void showName (const juce::String& text);
    // zoom z; bounds (x·z, y·z, 238·z, 64·z), each truncated.
    void setZoomedBounds (int x, int y, float zoom);

    // Bank short name and the program number with two digits, "U-101";
    // only the number for a bank outside 0-31.
    static juce::String firstLineFor (int bank, int program);

    const juce::String& getFirstLine() const noexcept { return firstLine; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getCategoryName() const noexcept { return categoryName; }
    int getBank() const noexcept { return bank; }
    int getProgram() const noexcept { return program; }
    int getCategory() const noexcept { return category; }
    float getZoom() const noexcept { return zoom; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    int selectedField = 0; // read by the write dialog after the change message

private:
    VorlixAudioProcessor& processor;
    const int mode;
    juce::String name;
    int program = 0, bank = 0, category = 0;
    float zoom = 1.0f;
    juce::String firstLine;
    juce::String categoryName;
    juce::String flagText1, flagText2;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LCD_Comp)
};
