#pragma once

#include "library/Lib_Manager_Comp.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The library window: a desktop window without title bar or buttons that
// owns its content (Lib_Manager_Comp) at 1000 x 620, centred on the screen.
// It lives until the editor goes; closing only hides it. Message thread.
class Lib_Manager_Win : public juce::DocumentWindow
{
public:
    explicit Lib_Manager_Win (VorlixAudioProcessor* processor);
    ~Lib_Manager_Win() override;

    // Brings the window up, always on top, to the front, the keys going to
    // its key strip; on the PRESET BANK page the current program's row is
    // selected again and the set-current popup opens. Nothing while a bank
    // transfer runs (false).
    bool showWindow();
    void hideWindow() { setVisible (false); }

    Lib_Manager_Comp& content() const noexcept { return *libraryContent; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    // No frame: the window is exactly its content.
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    void closeButtonPressed() override { hideWindow(); }

private:
    Lib_Manager_Comp* libraryContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lib_Manager_Win)
};
