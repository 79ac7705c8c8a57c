#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text box whose right-click menu (cut, copy, paste, delete, select all,
// undo, redo) is shown through MenuRunner like every other menu of the
// editor, rather than by JUCE on a desktop window of its own: so it gets
// the popup look, tests and the random run can answer it, and it needs no
// display to exist.
class MenuTextEditor : public juce::TextEditor
{
public:
    explicit MenuTextEditor (const juce::String& componentName = {});

    void mouseDown (const juce::MouseEvent& e) override;
};
