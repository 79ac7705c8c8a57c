#include "editor/VorlixAudioProcessorEditor.h"

#include "controls/CorButton.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "editor/MainComp.h"

namespace
{
constexpr juce::uint32 backgroundColour = 0xff000000;
}

VorlixAudioProcessorEditor::VorlixAudioProcessorEditor (VorlixAudioProcessor& p)
    : juce::AudioProcessorEditor (p), vorlixProcessor (p)
{
    mainComp = std::make_unique<MainComp> (p);
    addAndMakeVisible (*mainComp);
    mainComp->addChangeListener (this);

    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizeCorner);

    constrainer.setSizeLimits (SettingsBlock::minWindowWidth, SettingsBlock::minWindowHeight,
                               SettingsBlock::maxWindowWidth, SettingsBlock::maxWindowHeight);

    auto& link = p.synthLink;
    int storedHeight;
    {
        const auto store = link.lockStore();
        storedHeight = store->settings.getSettingsInt (SettingsBlock::editorHeight);
    }
    // MainComp is this high until it names its own height; a damaged file
    // must not make it taller than any window.
    mainComp->fixedHeight = juce::jmin (storedHeight, SettingsBlock::maxWindowHeight);

    const auto size = MainComp::openingSize (link);
    setBounds (getX(), getY(), size.x, size.y);

    const auto& page = *mainComp->editorPanel;
    mainComp->setPageHeight (CorButton::dragging, page.getY() + page.getHeight());

    vorlixProcessor.addChangeListener (this);
}

VorlixAudioProcessorEditor::~VorlixAudioProcessorEditor()
{
    mainComp->removeChangeListener (this);
    vorlixProcessor.removeChangeListener (this);
    resizeCorner.reset();
    mainComp.reset();
}

void VorlixAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void VorlixAudioProcessorEditor::resized()
{
    if (mainComp == nullptr || resizeCorner == nullptr)
        return;

    // A host may size the window to anything: cut off or left with an empty
    // band, the editor would also store a width it never opens at again.
    const auto width = juce::jlimit (SettingsBlock::minWindowWidth, SettingsBlock::maxWindowWidth, getWidth());
    const auto height = heightChosen ? juce::jmax (0, mainComp->fixedHeight) : getHeight();
    if (width != getWidth() || height != getHeight())
    {
        setSize (width, height); // lays out from here
        return;
    }

    resizeCorner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);

    // Limits on the constrainer itself: the editor's own setResizeLimits
    // would set the bounds again from inside this call.
    const auto mainHeight = juce::jmax (0, mainComp->fixedHeight);
    constrainer.setSizeLimits (SettingsBlock::minWindowWidth, mainHeight, SettingsBlock::maxWindowWidth, mainHeight);

    mainComp->setBounds (0, 0, getWidth(), mainHeight);

    if (auto* page = mainComp->editorPanel.get(); page != nullptr && page->isVisible())
        page->getGroup (EditorPanel::bottomStripGroup)
            ->setBaseBounds (0, EditorPanel::groupsHeight, vorlixProcessor.parameterTable.storedPageWidth,
                             EditorPanel::bottomStripHeight);
}

void VorlixAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (mainComp == nullptr || source != mainComp.get())
        return;
    mainComp->fixedHeight = mainComp->getHeight();
    heightChosen = true;
    // The limits follow even when the window already has that height.
    constrainer.setSizeLimits (SettingsBlock::minWindowWidth, mainComp->fixedHeight, SettingsBlock::maxWindowWidth,
                               mainComp->fixedHeight);
    setBounds (getX(), getY(), mainComp->getWidth(), mainComp->fixedHeight);
}

// The processor creates its editor here, so that core/ never includes the editor.
juce::AudioProcessorEditor* VorlixAudioProcessor::createEditor()
{
    return new VorlixAudioProcessorEditor (*this);
}
