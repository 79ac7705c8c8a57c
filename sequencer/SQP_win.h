#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;
class SeqEditCon;
class VorlixAudioProcessor;

// The sequencer window: a desktop window without a title bar that owns its
// content (SeqEditCon). It stays on top while it has the keyboard focus.
// Its close button (from the window manager) reports tool code 122 through
// the content's window-tool strip, like the close tool, so that the editor
// closes it; the editor deletes it on a later turn of the message loop.
class SQP_win : public juce::DocumentWindow
{
public:
    static constexpr int minimumWidth = 1024, minimumHeight = 748;
    static constexpr int maximumWidth = 3200, maximumHeight = 3200;

    // Neither is owned. The window is made and filled, not yet shown.
    SQP_win (VorlixAudioProcessor* processor, MidiCntrState* link);
    ~SQP_win() override;

    // Shows the window centred, its content at the size the sequencer model
    // saved (within the limits), resizable by its border, on top.
    void showCentred();
    // Tool code 123: moves the window by the content's drag delta.
    void moveByContentDrag();

    SeqEditCon& getContent() const noexcept { return *content; }

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void closeButtonPressed() override;

    MidiCntrState* const link;

private:
    SeqEditCon* content = nullptr; // owned by the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SQP_win)
};
