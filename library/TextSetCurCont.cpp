/*
 * Lets the user name the edit buffer and pick the host program it is to replace. prepare loads the
 * name field and the current slot and so belongs before each showing; a press on the box then
 * changes chosenSlot through a menu, and OK hands that slot to the listeners. boxText is a
 * snapshot of slotText, so painting takes no store lock, but a program renamed meanwhile keeps its
 * old name in the box until prepare or the next choice. resized computes boxX, which both paint
 * and mouseDown rely on.
 */
#include "library/TextSetCurCont.h"

#include "controls/MenuRunner.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
constexpr int setCurPopupWidth = 600, setCurPopupHeight = 400;
constexpr float setCurFieldFontHeight = 16.0f, boxFontHeight = 20.0f, setCurCaptionFontHeight = 24.0f;
constexpr int setCurCaptionX = 20, setCurCaptionY = 24, setCurCaptionHeight = 30, replaceCaptionHeight = 180;
constexpr int setCurTwoButtonSpan = 220;
constexpr const char* setCurUntitled = "Untitled";
constexpr const char* separator = "    ";
} // namespace

TextSetCurCont::TextSetCurCont (VorlixAudioProcessor* p) : processor (p)
{
    for (auto* button : {&okButton, &cancelButton})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    nameField.setMultiLine (false);
    nameField.setReturnKeyStartsNewLine (false);
    nameField.setReadOnly (false);
    nameField.setScrollbarsShown (true);
    nameField.setCaretVisible (true);
    nameField.setPopupMenuEnabled (true);
    nameField.setFont (juce::Font (setCurFieldFontHeight));
    addAndMakeVisible (nameField);
    setSize (setCurPopupWidth, setCurPopupHeight);
}

TextSetCurCont::~TextSetCurCont() = default;

void TextSetCurCont::addListener (textSetCurListener* listener)
{
    listeners.add (listener);
}

// Takes the store lock itself for the time of one read. Slot 0 gives "1", four spaces and the
// name; without a processor the name part stays empty.
juce::String TextSetCurCont::slotText (int slot) const
{
    juce::String name;
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        name = store->hostPrograms->getProgramName (slot);
    }
    return juce::String (slot + 1) + separator + name.trimEnd();
}

void TextSetCurCont::prepare()
{
    juce::String name;
    if (processor != nullptr)
    {
        // The lock ends with this block, before slotText below takes it again.
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        name = store->hostPrograms->getEditBufferName();
    }
    if (name.isEmpty() || name.startsWith ("---"))
        name = setCurUntitled;
    nameField.setText (name.trimEnd(), false);

    chosenSlot = processor != nullptr ? processor->getCurrentProgram() : 0;
    boxText = slotText (chosenSlot);
    resized();
    repaint();
}

void TextSetCurCont::libButClicked (LibBut*, int buttonId)
{
    if (buttonId == okId)
    {
        const auto slot = chosenSlot;
        listeners.call ([slot] (textSetCurListener& l) { l.setCurrentConfirmed (slot); });
    }
    else if (buttonId == cancelId)
    {
        listeners.call ([] (textSetCurListener& l) { l.setCurrentCancelled(); });
    }
}

void TextSetCurCont::mouseDown (const juce::MouseEvent& e)
{
    // The edges do not count: with boxX at 160, x has to lie between 161 and 439.
    if (!(e.x > boxX && e.x < boxX + boxWidth && e.y > boxY && e.y < boxY + boxHeight))
        return;

    juce::PopupMenu menu;
    // Item ids run from 1000 to 1127 for the 128 programs, which keeps them apart from the 0 of a
    // dismissed menu. Item 1005 is slot 5, shown as number 6.
    for (int slot = 0; slot < VorlixAudioProcessor::numHostPrograms; ++slot)
        menu.addItem (firstSlotItem + slot, slotText (slot));

    // Guards against the popup being deleted while the menu is open.
    const juce::Component::SafePointer<TextSetCurCont> self (this);
    const auto chosen = MenuRunner::showAtMouse (menu);
    if (self == nullptr || chosen < firstSlotItem || chosen >= firstSlotItem + VorlixAudioProcessor::numHostPrograms)
        return;
    chosenSlot = chosen - firstSlotItem;
    boxText = slotText (chosenSlot);
    repaint();
}

void TextSetCurCont::resized()
{
    const auto w = getWidth();
    nameField.setBounds ((w - fieldWidth) / 2, fieldY, fieldWidth, fieldHeight);
    boxX = (w - boxWidth) / 2;
    const auto x0 = (w - setCurTwoButtonSpan) / 2;
    okButton.setBounds (x0, buttonY, buttonWidth, buttonHeight);
    cancelButton.setBounds (x0 + buttonPitch, buttonY, buttonWidth, buttonHeight);
    okButton.repaint();
    cancelButton.repaint();
}

void TextSetCurCont::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (juce::Colour (backgroundColour));
    // Reaches one pixel beyond the box at the left, right and top, and three below it: y 139 to
    // 173 around a box from 140 to 170.
    const juce::Rectangle<int> frame (boxX - 1, boxY - 1, boxWidth + 2, boxHeight + 4);
    g.setColour (juce::Colours::black);
    g.fillRect (frame);
    g.setColour (juce::Colours::white);
    g.drawRect (frame, 1);

    g.setFont (juce::Font (boxFontHeight));
    g.drawText (boxText, boxX, boxY, boxWidth, boxHeight, juce::Justification::centred, true);
    g.setFont (juce::Font (setCurCaptionFontHeight));
    g.drawText ("Preset name:", setCurCaptionX, setCurCaptionY, w - 2 * setCurCaptionX, setCurCaptionHeight,
                juce::Justification::centred, false);
    // Shares the top of the caption above; the height of 180 centres it at y 114, between the name
    // field and the box.
    g.drawText ("Replace:", setCurCaptionX, setCurCaptionY, w - 2 * setCurCaptionX, replaceCaptionHeight,
                juce::Justification::centred, false);
}
