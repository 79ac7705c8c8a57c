#include "library/Lib_Manager_Win.h"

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

void Lib_Manager_Win::showWindow()
{
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (true);
    if (libraryContent->presetBankShown())
    {
        libraryContent->showPresetBankTab();
        libraryContent->presetBankPage()->showSetCurrent();
    }
}

void Lib_Manager_Win::resized()
{
    // Lay out the content only: no title bar or border to draw.
    if (auto* c = getContentComponent())
        c->setBounds (getLocalBounds());
}
