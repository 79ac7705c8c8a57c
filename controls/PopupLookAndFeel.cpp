#include "controls/PopupLookAndFeel.h"

std::unique_ptr<juce::LookAndFeel_V2> createPopupLookAndFeel()
{
    auto lf = std::make_unique<juce::LookAndFeel_V2>();
    lf->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    lf->setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    lf->setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff));
    lf->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff808080));
    lf->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    return lf;
}

std::unique_ptr<juce::LookAndFeel_V2> createPanelPopupLookAndFeel()
{
    return createPopupLookAndFeel();
}
