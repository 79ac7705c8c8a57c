/*
 * Asks one question at a time in a popup and passes the pressed button on to the listeners.
 * setContent loads the texts, the category and the message id with its argument, then lays the
 * popup out; a press arrives in libButClicked, which sends that id and argument out as OK, NO or
 * Cancel. The answer carries neither the typed text nor the category, so a listener has to read
 * textField and category itself. The category box is not a child component: paint draws it and
 * mouseDown tests it, both from categoryBox and categoryShown.
 */
#include "library/TextInputCont.h"

#include "library/BankNames.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int popupWidth = 600, popupHeight = 400;
constexpr float fieldFontHeight = 16.0f, textInputTitleFontHeight = 24.0f;
constexpr int titleX = 20, titleY = 24, titleHeight = 30;
constexpr int categoryBoxWidth = 280;
constexpr int twoButtonSpan = 220, threeButtonSpan = 340;
constexpr int textInputParkedX = -100, textInputParkedY = -100, textInputParkedSize = 50;
} // namespace

TextInputCont::TextInputCont()
{
    for (auto* button : {&okButton, &cancelButton, &noButton})
    {
        addChildComponent (button);
        button->addListener (this);
    }
    okButton.setVisible (true);

    textField.setMultiLine (false);
    textField.setReturnKeyStartsNewLine (false);
    textField.setReadOnly (false);
    textField.setScrollbarsShown (true);
    textField.setCaretVisible (true);
    textField.setPopupMenuEnabled (true);
    textField.setFont (juce::Font (fieldFontHeight));
    addAndMakeVisible (textField);

    titleLabel.setFont (juce::Font (textInputTitleFontHeight));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setEditable (false);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    setSize (popupWidth, popupHeight);
}

TextInputCont::~TextInputCont() = default;

void TextInputCont::addListener (textmsgListener* listener)
{
    listeners.add (listener);
}

// Neither shows the popup nor restores its bounds, so after hide() the owner has to do both. A
// category of 0 already counts as one, since noCategory is -1.
void TextInputCont::setContent (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                                const juce::String& okCaption, const juce::String& noCaption, int categoryValue,
                                int newMessageId, int newArg)
{
    titleLabel.setText (title, juce::dontSendNotification);
    textField.setText (text, false);
    messageId = newMessageId;
    arg = newArg;
    category = categoryValue;
    categoryShown = categoryValue > noCategory;
    if (categoryShown)
        categoryText = categoryName (categoryValue).toUpperCase();

    const std::pair<LibBut*, const juce::String*> captions[] = {
        {&cancelButton, &cancelCaption}, {&okButton, &okCaption}, {&noButton, &noCaption}};
    for (const auto& [button, caption] : captions)
    {
        // An empty caption leaves the old one on the button, which is hidden anyway.
        if (caption->isNotEmpty())
            button->caption = *caption;
        button->setVisible (caption->isNotEmpty());
    }
    // Called by hand because the size has not changed, while the row's position and spacing depend
    // on the category and on the NO button.
    resized();
    repaint();
}

void TextInputCont::hide()
{
    setVisible (false);
    setBounds (textInputParkedX, textInputParkedY, textInputParkedSize, textInputParkedSize);
}

void TextInputCont::libButClicked (LibBut*, int buttonId)
{
    // Copied first: a listener that asks a follow-up question through setContent would otherwise
    // change the id and argument for the listeners still to be called.
    const auto id = messageId, value = arg;
    switch (buttonId)
    {
    case okId:
        listeners.call ([=] (textmsgListener& l) { l.textMsgOk (id, value); });
        break;
    case noId:
        listeners.call ([=] (textmsgListener& l) { l.textMsgNo (id, value); });
        break;
    case cancelId:
        listeners.call ([=] (textmsgListener& l) { l.textMsgCancel (id, value); });
        break;
    default:
        break;
    }
}

void TextInputCont::resized()
{
    const auto w = getWidth();
    textField.setBounds ((w - fieldWidth) / 2, fieldY, fieldWidth, fieldHeight);
    auto rowY = buttonRowY;
    if (categoryShown)
    {
        rowY = buttonRowWithCategoryY;
        categoryBox.setWidth (categoryBoxWidth);
        categoryBox.setY (categoryBoxY);
    }
    titleLabel.setBounds (titleX, titleY, w - 2 * titleX, titleHeight);

    if (noButton.isVisible())
    {
        // At width 600 the row starts at 130, with buttons at 130, 250 and 370, and ends at 470.
        const auto x0 = (w - threeButtonSpan) / 2;
        okButton.setBounds (x0, rowY, buttonWidth, buttonHeight);
        noButton.setBounds (x0 + buttonPitch, rowY, buttonWidth, buttonHeight);
        cancelButton.setBounds (x0 + 2 * buttonPitch, rowY, buttonWidth, buttonHeight);
    }
    else
    {
        const auto x0 = (w - twoButtonSpan) / 2;
        okButton.setBounds (x0, rowY, buttonWidth, buttonHeight);
        cancelButton.setBounds (x0 + buttonPitch, rowY, buttonWidth, buttonHeight);
    }
    for (auto* button : {&okButton, &cancelButton, &noButton})
        button->repaint();
}

void TextInputCont::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    if (!categoryShown)
        return;
    categoryBox.setX ((getWidth() - categoryBox.getWidth()) / 2);
    g.setColour (juce::Colour (categoryBoxColour));
    g.fillRect (categoryBox);
    g.setColour (juce::Colour (categoryTextColour));
    g.setFont (juce::Font ("Arial", categoryFontHeight, juce::Font::plain));
    g.drawText (categoryText, categoryBox, juce::Justification::centred, true);
}

void TextInputCont::mouseDown (const juce::MouseEvent& e)
{
    if (!categoryShown)
        return;
    // Centred here as well as in paint, so that the test does not depend on a paint since the last
    // resize.
    categoryBox.setX ((getWidth() - categoryBox.getWidth()) / 2);
    const auto& box = categoryBox;
    if (!(e.x > box.getX() && e.x < box.getRight() && e.y > box.getY() && e.y < box.getBottom()))
        return;

    // The popup may be deleted while the menu is open, so no member is touched before self is
    // checked.
    const juce::Component::SafePointer<TextInputCont> self (this);
    const auto chosen = showCategoryMenu (&textField);
    if (self == nullptr || chosen < 1)
        return;
    // Menu items count from 1 and categories from 0: item 3 gives category 2, and a result below 1
    // changes nothing.
    category = chosen - 1;
    categoryText = categoryName (category).toUpperCase();
    repaint();
}
