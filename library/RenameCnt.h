#pragma once

#include "controls/MenuTextEditor.h"
#include "controls/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The write dialog's name box: a one-line name field of at most 16
// characters over Cancel and OK. The dialog listens to the two buttons;
// Enter in the field applies nothing.
class RenameCnt : public juce::Component
{
public:
    static constexpr int okButtonId = 1111;
    static constexpr int cancelButtonId = 1113;
    static constexpr int maxNameLength = 16;
    static constexpr int boxHeight = 50;

    RenameCnt (int x, int y, int width, const juce::String& text);
    ~RenameCnt() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    std::unique_ptr<StsBut> okButton;
    std::unique_ptr<StsBut> cancelButton;
    std::unique_ptr<MenuTextEditor> nameEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameCnt)
};
