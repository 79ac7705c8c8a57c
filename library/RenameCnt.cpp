/*
 * Lays out a small name-entry box: a single-line text field across the top, with Cancel at the
 * left and OK at the right below it. The constructor does all the work once, and the box stays at
 * the width it was given; the buttons and the field are public, so the owner attaches its
 * listeners and reads the name directly.
 */
#include "library/RenameCnt.h"

namespace
{
constexpr int renameButtonWidth = 50, renameButtonHeight = 18;
constexpr int buttonsY = 26;
constexpr int renameFieldHeight = 24;
constexpr float renameFieldFontHeight = 14.0f;
} // namespace

RenameCnt::RenameCnt (int x, int y, int width, const juce::String& text)
{
    okButton = std::make_unique<StsBut> ("OK", okButtonId);
    cancelButton = std::make_unique<StsBut> ("Cancel", cancelButtonId);
    // Flush with the right edge: at width 200 the button starts at x 150.
    okButton->setButtonBounds (width - renameButtonWidth, buttonsY, renameButtonWidth, renameButtonHeight, true);
    cancelButton->setButtonBounds (0, buttonsY, renameButtonWidth, renameButtonHeight, true);
    addAndMakeVisible (okButton.get());
    addAndMakeVisible (cancelButton.get());

    nameEditor = std::make_unique<MenuTextEditor>();
    nameEditor->setMultiLine (false);
    nameEditor->setReturnKeyStartsNewLine (false);
    nameEditor->setReadOnly (false);
    nameEditor->setScrollbarsShown (false);
    nameEditor->setCaretVisible (true);
    nameEditor->setPopupMenuEnabled (true);
    // Set before the text, since a JUCE text editor applies this font only to text added later.
    nameEditor->setFont (juce::Font ("Arial", renameFieldFontHeight, juce::Font::plain));
    nameEditor->setBounds (0, 0, width, renameFieldHeight);
    nameEditor->setInputRestrictions (maxNameLength);
    nameEditor->setText (text, true);
    addAndMakeVisible (nameEditor.get());

    setBounds (x, y, width, boxHeight);
}

RenameCnt::~RenameCnt() = default;

void RenameCnt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}
