#pragma once

#include "library/Lib_Manager_Comp.h"
#include "library/Lib_Manager_Win.h"
#include "sequencer/SQP_win.h"
#include "sequencer/SeqEditCon.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MidiCntrState;
class VorlixAudioProcessor;

// The library window as the editor holds it: the desktop window with its
// content, or the bare content standing in for it where there is no display
// (see ToolWindowFactory). The editor reaches the content, shows and hides
// it the same way in both cases.
class LibraryWindow
{
public:
    explicit LibraryWindow (std::unique_ptr<Lib_Manager_Win> desktopWindow);
    explicit LibraryWindow (std::unique_ptr<Lib_Manager_Comp> bareContent);
    ~LibraryWindow();

    Lib_Manager_Comp& content() const noexcept;
    // The desktop window; nullptr for a bare content.
    Lib_Manager_Win* window() const noexcept { return desktopWindow.get(); }
    // What is shown and hidden: the window, or the bare content.
    juce::Component& component() const noexcept;

    // Brings it up (on the PRESET BANK page with its set-current popup);
    // false, showing nothing, while a bank transfer runs.
    bool show();
    // Hidden, not deleted.
    void hide();
    bool isShown() const noexcept { return component().isVisible(); }

private:
    std::unique_ptr<Lib_Manager_Win> desktopWindow;
    std::unique_ptr<Lib_Manager_Comp> bareContent;

    JUCE_DECLARE_NON_COPYABLE (LibraryWindow)
};

// The sequencer window as the editor holds it, the same way.
class SequencerWindow
{
public:
    explicit SequencerWindow (std::unique_ptr<SQP_win> desktopWindow);
    explicit SequencerWindow (std::unique_ptr<SeqEditCon> bareContent);
    ~SequencerWindow();

    SeqEditCon& content() const noexcept;
    SQP_win* window() const noexcept { return desktopWindow.get(); }
    juce::Component& component() const noexcept;

    // Centred at the size the sequencer model saved, on top.
    void show();
    void hide();
    bool isShown() const noexcept { return component().isVisible(); }
    // Tool code 123: moved by the drag the content recorded.
    void moveByContentDrag();

private:
    std::unique_ptr<SQP_win> desktopWindow;
    std::unique_ptr<SeqEditCon> bareContent;

    JUCE_DECLARE_NON_COPYABLE (SequencerWindow)
};

// The one place where the editor's two tool windows are made. Normally each
// is a desktop window; while a ScopedHeadless lives (tests without a
// display) each is its bare content, sized as the window would show it and
// on no desktop. Message thread.
namespace ToolWindowFactory
{
std::unique_ptr<LibraryWindow> makeLibraryWindow (VorlixAudioProcessor& processor);
std::unique_ptr<SequencerWindow> makeSequencerWindow (VorlixAudioProcessor& processor, MidiCntrState& link);

class ScopedHeadless
{
public:
    ScopedHeadless();
    ~ScopedHeadless();

private:
    bool previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedHeadless)
};
} // namespace ToolWindowFactory
