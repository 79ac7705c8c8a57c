/*
 * Hosts the sequencer content in a resizable desktop window. The constructor creates and attaches
 * the content, and showCentred() then applies the limits and the saved size before the window
 * appears. Moving and closing work through the content: its drag delta moves the window, and the
 * close button only reports a tool code to its tool strip.
 */
#include "sequencer/SQP_win.h"

#include "core/MidiCntrState.h"
#include "sequencer/SeqEditCon.h"

SQP_win::SQP_win (VorlixAudioProcessor* processor, MidiCntrState* l)
    : juce::DocumentWindow ({}, juce::Colours::black, 0, true), link (l)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    content = new SeqEditCon (processor, link);
    content->window = this;
    setContentOwned (content, true);
}

SQP_win::~SQP_win()
{
    // Deletes the content now, while the SQP_win it points back to is still whole.
    clearContentComponent();
}

void SQP_win::showCentred()
{
    const auto& model = link->sequencerModel;
    setResizable (true, false);
    // The limits are the content's; the border lies around it.
    const auto border = getContentComponentBorder();
    const int extraWidth = border.getLeftAndRight(), extraHeight = border.getTopAndBottom();
    setResizeLimits (minimumWidth + extraWidth, minimumHeight + extraHeight, maximumWidth + extraWidth,
                     maximumHeight + extraHeight);
    const int width = juce::jlimit (minimumWidth, maximumWidth, model.windowWidth);
    const int height = juce::jlimit (minimumHeight, maximumHeight, model.windowHeight);
    centreWithSize (width + extraWidth, height + extraHeight);
    setVisible (true);
    setAlwaysOnTop (true);
}

void SQP_win::moveByContentDrag()
{
    setTopLeftPosition (getPosition() + content->getDragDelta());
}

void SQP_win::focusGained (FocusChangeType)
{
    setAlwaysOnTop (true);
}

void SQP_win::focusLost (FocusChangeType)
{
    setAlwaysOnTop (false);
}

void SQP_win::closeButtonPressed()
{
    content->getToolStrip().notifyTool (WinMovCan::closeTool);
}
