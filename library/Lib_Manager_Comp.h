#pragma once

#include "controls/KeyPlayClass.h"
#include "controls/WinMovCan.h"
#include "library/LibBut.h"
#include "library/LibClass.h"
#include "library/Plugin_Bank.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The content of the library window: the title strip, the PRESET BANK and
// LIBRARY tab buttons, each tab's page (made the first time it is shown,
// then only hidden and shown), the hint line, the key strip (routing id
// 110) and the close tool. A drag on the top strip (y < 20) or on the key
// strip moves the window. DONE of either page, a double click on a list row
// and Esc report tool code 122 through the close tool's strip, whose
// listener (the editor) hides the window. Message thread.
class Lib_Manager_Comp : public juce::Component,
                         public LibButListener,
                         public KeyPlayListener,
                         public juce::ChangeBroadcaster
{
public:
    static constexpr int keyRoutingId = 110;
    static constexpr int presetBankTabId = 1218;
    static constexpr int libraryTabId = 1217;
    static constexpr int doneId = 1201;
    static constexpr int contentWidth = 1000, contentHeight = 620;
    static constexpr int dragStripHeight = 20; // a press above y 20 moves the window
    static constexpr int handCursorLimit = 21; // the hand shows down to y 21
    // The dragging hand over the top strip. JUCE draws its Linux dragging
    // hand from a GIF whose decoder reads before its buffer; there the
    // system's hand stands in for it.
#if JUCE_LINUX
    static constexpr auto stripCursor = juce::MouseCursor::PointingHandCursor;
#else
    static constexpr auto stripCursor = juce::MouseCursor::DraggingHandCursor;
#endif

    explicit Lib_Manager_Comp (VorlixAudioProcessor* processor);
    ~Lib_Manager_Comp() override;

    void showPresetBankTab();
    void showLibraryTab();

    // For the editor. The host chose a program (link event 0x50000000): the
    // PRESET BANK list selects its row, once that page exists.
    void hostProgramSelected();
    // Up (-1) and Down (+1) from the key strip: the LIBRARY list's selection
    // moves by one row, once that page exists (Down with none selected
    // selects the first row).
    void moveLibrarySelection (int step);

    // The window the content moves (not owned); none: no moving.
    void setWindow (juce::Component* w) noexcept
    {
        window = w;
    }

    void libButClicked (LibBut* button, int buttonId) override;
    void libButEntered (LibBut* button, int buttonId) override;
    void libButExited (LibBut* button, int buttonId) override;
    bool keyCommand (int sourceId, juce::uint8 key, bool shift, bool alt, bool ctrl, bool command) override;
    void pointerDown (int x, int y) override;
    void pointerDrag (int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    // Keys that reach the content (a list holding the focus passes them
    // on) go to the key strip, as if it had the focus; so do their releases,
    // which stop the notes those keys started.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // A note held from here stops when the focus leaves the window's
    // content: its key's release would reach the new owner of the focus.
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    // The pages; null until first shown.
    Plugin_Bank* presetBankPage() const noexcept
    {
        return presetBank.get();
    }
    LibClass* libraryPage() const noexcept
    {
        return library.get();
    }
    bool presetBankShown() const noexcept
    {
        return presetBank != nullptr && presetBank->isVisible();
    }

    VorlixAudioProcessor* const processor;
    juce::Label hintLabel;
    juce::String pageTitle;
    bool dragging = false;
    juce::Point<int> dragPoint, pressPoint;
    KeyPlayClass keyStrip;
    WinMovCan toolStrip;
    LibBut presetBankTab{"PRESET BANK", presetBankTabId, 12.0f};
    LibBut libraryTab{"LIBRARY", libraryTabId, 12.0f};

private:
    void moveWindowBy (juce::Point<int> delta);
    void park (juce::Component& page);

    juce::Component* window = nullptr;
    std::unique_ptr<Plugin_Bank> presetBank;
    std::unique_ptr<LibClass> library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lib_Manager_Comp)
};
