/*
 * Opens the desktop window around the library content. The constructor hands the content to the
 * window, which takes its size from it; showWindow refuses while a bank transfer runs, otherwise
 * raises the window, gives the key strip the focus and reopens the set-current popup if the PRESET
 * BANK page is the one shown.
 */
#include "library/Lib_Manager_Win.h"

#include "core/VorlixAudioProcessor.h"

Lib_Manager_Win::Lib_Manager_Win (VorlixAudioProcessor* processor)
    : juce::DocumentWindow ({}, juce::Colours::black, 0, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    libraryContent = new Lib_Manager_Comp (processor);
    libraryContent->setSize (Lib_Manager_Comp::contentWidth, Lib_Manager_Comp::contentHeight);
    setContentOwned (libraryContent, true);
    libraryContent->setWindow (this);
    centreWithSize (getWidth(), getHeight());
}

Lib_Manager_Win::~Lib_Manager_Win()
{
    clearContentComponent();
}

bool Lib_Manager_Win::showWindow()
{
    if (auto* processor = libraryContent->processor;
        processor != nullptr && processor->synthLink.transferRunning().load())
        return false;
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (true);
    // Only a component that is showing can take the keyboard focus, so this follows setVisible.
    if (libraryContent->keyStrip.isShowing())
        libraryContent->keyStrip.grabKeyboardFocus();
    if (libraryContent->presetBankShown())
    {
        libraryContent->showPresetBankTab();
        libraryContent->presetBankPage()->showSetCurrent();
    }
    return true;
}

void Lib_Manager_Win::resized()
{
    // Lay out the content only: no title bar or border to draw.
    if (auto* c = getContentComponent())
        c->setBounds (getLocalBounds());
}
