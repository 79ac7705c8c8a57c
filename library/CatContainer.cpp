/*
 * Shows the category buttons with a label under each and passes a click on to the listeners as the
 * button's index. The constructor creates and sizes the children but leaves them at the origin, so
 * placeButtons() must run before the panel is usable.
 */
#include "library/CatContainer.h"

#include "params/ValueFormat.h"

namespace
{
constexpr float labelFontHeight = 12.0f;
constexpr int allButtonX = 330, allButtonY = 276;
} // namespace

CatContainer::CatContainer()
{
    setBufferedToImage (true);
    for (int i = 0; i < numButtons; ++i)
    {
        auto* button = buttons.add (new StBut ({}, i, StBut::imageStyle));
        auto* label = labels.add (
            new SimpleLabel (labelFontHeight, backgroundColour, juce::Font::plain, juce::Justification::centred));
        addAndMakeVisible (button);
        addAndMakeVisible (label);
        button->addChangeListener (this);
        // Index 0 and "All" get fixed captions, so categoryName() is asked only for 1 to 25.
        button->caption = i == 0           ? juce::String ("-----")
                          : i == allButton ? juce::String ("All")
                                           : categoryName (i).toUpperCase();
        button->setButtonBounds (0, 0, buttonWidth, buttonHeight);
        label->setSize (buttonWidth, buttonHeight);
    }
    setSize (containerWidth, containerHeight);
}

CatContainer::~CatContainer()
{
    for (auto* button : buttons)
        button->removeChangeListener (this);
}

void CatContainer::addListener (CatListener* listener)
{
    listeners.add (listener);
}

void CatContainer::placeButtons()
{
    for (int i = 0; i < numButtons; ++i)
    {
        auto* button = buttons[i];
        // The grid formula would put index 26 in the third place, at x = 220; "All" goes to 330
        // instead, on the same row, as 6 * 46 = 276.
        if (i == allButton)
            button->setPosition (allButtonX, allButtonY);
        else
            button->setPosition (columnPitch * (i % columns), rowPitch * (i / columns));
        labels[i]->setBounds (button->getX(), button->getY() + labelGap, buttonWidth, labelHeight);
    }
}

void CatContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void CatContainer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The index found is the value reported: 0 to 25 for a category, 26 for "All".
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == source)
        {
            listeners.call ([i] (CatListener& l) { l.categorySelected (i); });
            return;
        }
}
