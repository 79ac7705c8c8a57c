/*
 * Lays out, fills and paints the overlay for a running transfer. The constructor places the
 * children at fixed offsets from a centred box, and setProgress then rewrites the label and
 * stretches the bar as steps arrive. paint draws the backing behind the children and reads their
 * bounds, so they must exist whenever it runs. Positions are worked out once from the size passed
 * in, so a later resize leaves the children where they were.
 */
#include "controls/ProgBar.h"

#include "core/BankName.h"

namespace
{
constexpr juce::uint32 veilColour = 0xaa000000;
constexpr juce::uint32 boxColour = 0xff050606;
constexpr int labelGap = 40; // the text and CANCEL sit under the track
constexpr int labelWidth = 160, rowHeight = 24;
// 319 + 60 = 379, so the button ends five pixels short of the 384-pixel track.
constexpr int cancelX = 319, cancelWidth = 60;
constexpr float labelFontHeight = 18.0f;

std::unique_ptr<juce::TextButton> makeBarPart (juce::uint32 colour, juce::uint32 onColour)
{
    auto part = std::make_unique<juce::TextButton> ("new button");
    part->setButtonText ({});
    part->setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
    part->setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
    return part;
}
} // namespace

ProgBar::ProgBar (int width, int height)
{
    // An owner 800 pixels wide gives (800 - 400) / 2 = 200.
    boxX = (width - boxWidthPixels) / 2;
    boxY = (height - boxHeightPixels) / 2;

    track = makeBarPart (0xff767681, 0xff9b9ba6);
    addAndMakeVisible (*track);
    track->setBounds (boxX, boxY, trackWidth, trackHeight);

    bar = makeBarPart (0xff37a6c8, 0xff113f48);
    // Asks for a square right end, the one that moves as the bar grows.
    bar->setConnectedEdges (juce::Button::ConnectedOnRight);
    addAndMakeVisible (*bar);
    bar->setBounds (boxX, boxY, 0, trackHeight);

    textLabel = std::make_unique<juce::Label> ("-", "-");
    textLabel->setFont (juce::Font ("Arial", labelFontHeight, juce::Font::bold));
    textLabel->setJustificationType (juce::Justification::centredLeft);
    textLabel->setEditable (false, false, false);
    textLabel->setColour (juce::Label::textColourId, juce::Colour (0xfffcf5f5));
    textLabel->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    textLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*textLabel);
    textLabel->setBounds (boxX, boxY + labelGap, labelWidth, rowHeight);

    cancelButton = std::make_unique<StsBut> ("CANCEL", cancelButtonId);
    addAndMakeVisible (*cancelButton);
    // The final true makes the call move the button as well as record its bounds.
    cancelButton->setButtonBounds (boxX + cancelX, boxY + labelGap, cancelWidth, rowHeight, true);

    setBounds (0, 0, width, height);
}

ProgBar::~ProgBar()
{
    textLabel.reset();
    cancelButton.reset();
    bar.reset();
    track.reset();
}

void ProgBar::setProgress (int bank, int step)
{
    const auto text = bankName (bank, true, true) + ": " + juce::String (step + 1);
    // The clamp affects the bar alone: the label text above was built from the step as passed.
    value = juce::jlimit (minimum, steps, step);
    textLabel->setText (text, juce::dontSendNotification);
    // Whole pixels per step: 384 / 15 = 25, so step 15 fills 375 of 384.
    const auto perStep = steps > 1 ? track->getWidth() / (steps - 1) : 0;
    // Step 7 gives a bar of 7 * 25 = 175 pixels; the left edge stays put.
    bar->setBounds (bar->getX(), bar->getY(), value * perStep, trackHeight);
}

void ProgBar::paint (juce::Graphics& g)
{
    // Alpha 0xaa is 170 of 255, so about a third of what lies beneath still shows through.
    g.fillAll (juce::Colour (veilColour));
    g.setColour (juce::Colour (boxColour));
    g.fillRoundedRectangle (juce::Rectangle<int> (track->getX(), track->getY(), trackWidth, trackHeight).toFloat(),
                            10.0f);
    g.fillRoundedRectangle (textLabel->getBounds().toFloat(), 5.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (cancelButton->getBounds());
}
