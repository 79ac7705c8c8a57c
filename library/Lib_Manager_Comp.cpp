/*
 * Holds the two library pages under a title strip and two tabs, and moves or closes the window
 * around them. Each page is made when its tab is first opened, then kept and parked while the
 * other shows. Clicks from the tabs and from both pages' done buttons arrive in libButClicked and
 * are told apart by id alone. Showing a page follows a fixed order: park the other, create if
 * needed, make visible, then lay out.
 */
#include "library/Lib_Manager_Comp.h"

#include "core/VorlixAudioProcessor.h"

namespace
{
constexpr int managerInitialWidth = 500;
constexpr juce::uint32 panelColour = 0xff373535;
constexpr juce::uint32 stripColour = 0xff0a0a0a;
constexpr juce::uint32 titleColour = 0xffede9e9;
constexpr juce::uint32 managerHintColour = 0xffcebdbd;
constexpr float titleFontHeight = 15.0f, managerHintFontHeight = 15.0f;
constexpr int stripY = 4, stripHeight = 20;
constexpr int toolRightGap = 20, toolY = 6, toolWidth = 18, toolHeight = 22;
constexpr int tabY = 22, tabWidth = 100, tabHeight = 34, presetTabX = 20, libraryTabX = 130;
constexpr int pageY = 50, pageHeightLoss = 92;
constexpr int parkedPosition = -1000, managerParkedSize = 20;
constexpr int managerHintWidth = 400, managerHintHeight = 24, managerHintBottomGap = 30;
constexpr int keyStripX = 100, keyStripY = 4, keyStripWidth = 200, keyStripHeight = 20;
constexpr const char* titlePrefix = "VIRE 5 : ";
} // namespace

Lib_Manager_Comp::Lib_Manager_Comp (VorlixAudioProcessor* p)
    : processor (p), keyStrip (p != nullptr ? &p->synthLink : nullptr, keyRoutingId)
{
    for (auto* tab : {&presetBankTab, &libraryTab})
    {
        addAndMakeVisible (tab);
        tab->addListener (this);
    }
    addAndMakeVisible (toolStrip);
    setSize (managerInitialWidth, contentHeight);
    // Opens the first page through the same path as a user's click, so the listeners must already
    // be attached and the size set for the page to be laid out.
    presetBankTab.performClick();

    keyStrip.addListener (this);
    // The transparent background lets the dark strip drawn by paint show behind the key strip,
    // which lies at the same y and height.
    keyStrip.setBackgroundColour (juce::Colours::transparentBlack);
    keyStrip.setTextColour (juce::Colours::white);
    addAndMakeVisible (keyStrip);

    hintLabel.setFont (juce::Font (managerHintFontHeight, juce::Font::plain));
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (managerHintColour));
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setEditable (false);
    addAndMakeVisible (hintLabel);
    resized();
}

Lib_Manager_Comp::~Lib_Manager_Comp()
{
    // The pages first: the library writes its default file as it goes.
    library.reset();
    presetBank.reset();
}

//==============================================================================
void Lib_Manager_Comp::park (juce::Component& page)
{
    // Hiding comes with moving away because resized skips hidden pages: a parked page keeps these
    // bounds until its tab is chosen again.
    page.setVisible (false);
    page.setBounds (parkedPosition, parkedPosition, managerParkedSize, managerParkedSize);
}

void Lib_Manager_Comp::showPresetBankTab()
{
    if (library != nullptr)
        park (*library);
    pageTitle = "PRESET BANK";
    if (presetBank == nullptr)
    {
        presetBank = std::make_unique<Plugin_Bank> (processor);
        addChildComponent (*presetBank);
        presetBank->doneButton()->addListener (this);
        presetBank->doneButton()->hintText = {};
    }
    // Done at every showing, not just the first, so the row matches a program chosen while the
    // page was parked.
    if (processor != nullptr)
        presetBank->list().setCurrentRow (processor->getCurrentProgram());
    presetBank->setVisible (true);
    resized();
    repaint();
}

void Lib_Manager_Comp::showLibraryTab()
{
    if (presetBank != nullptr)
        park (*presetBank);
    pageTitle = "LIBRARY";
    // Noted before the page is made, because the default library must be loaded once only, and
    // that happens further down, after the page is visible and has its size. Later showings keep
    // the existing page and its records.
    const auto first = library == nullptr;
    if (first)
    {
        library = std::make_unique<LibClass> (processor);
        addChildComponent (*library);
        library->doneButton()->addListener (this);
    }
    library->setVisible (true);
    resized();
    if (first)
        library->loadDefaultLibrary();
    repaint();
}

void Lib_Manager_Comp::hostProgramSelected()
{
    if (presetBank != nullptr && processor != nullptr)
        presetBank->list().setCurrentRow (processor->getCurrentProgram());
}

void Lib_Manager_Comp::moveLibrarySelection (int step)
{
    // selectRow ignores rows outside the list, so a step up from row 0 does nothing. With nothing
    // selected, selectedRow is -1 and a step down selects row 0. Before the library tab was first
    // opened there is no list to move in.
    if (library != nullptr)
        library->list().selectRow (library->list().selectedRow + step);
}

//==============================================================================
void Lib_Manager_Comp::libButClicked (LibBut*, int buttonId)
{
    switch (buttonId)
    {
    case doneId:
        // The done buttons and Escape both close through the strip's close tool, so they share one
        // route.
        toolStrip.notifyTool (WinMovCan::closeTool);
        break;
    case libraryTabId:
        showLibraryTab();
        break;
    case presetBankTabId:
        showPresetBankTab();
        break;
    default:
        break;
    }
}

void Lib_Manager_Comp::libButEntered (LibBut* button, int)
{
    hintLabel.setText (button->hintText, juce::dontSendNotification);
}

void Lib_Manager_Comp::libButExited (LibBut*, int)
{
    hintLabel.setText ({}, juce::dontSendNotification);
}

bool Lib_Manager_Comp::keyCommand (int, juce::uint8 key, bool, bool, bool, bool)
{
    if (key != KeyPlayClass::escapeCode)
        return false;
    toolStrip.notifyTool (WinMovCan::closeTool);
    return true;
}

void Lib_Manager_Comp::pointerDown (int x, int y)
{
    // Only the difference between this point and the drag point is used, so both must be in the
    // same coordinates.
    pressPoint = {x, y};
    dragging = true;
}

void Lib_Manager_Comp::pointerDrag (int x, int y)
{
    dragPoint = {x, y};
    if (dragging)
        moveWindowBy (dragPoint - pressPoint);
}

bool Lib_Manager_Comp::keyPressed (const juce::KeyPress& key)
{
    // A key that the focused child declines, as the program list does, reaches this component
    // through JUCE and is handed to the key strip.
    return keyStrip.translateKey (key);
}

bool Lib_Manager_Comp::keyStateChanged (bool isKeyDown)
{
    return keyStrip.keyStateChanged (isKeyDown);
}

void Lib_Manager_Comp::focusOfChildComponentChanged (FocusChangeType)
{
    // The test includes the children, so moving the focus between them keeps held notes sounding.
    // Once the focus leaves altogether, key releases no longer arrive here and the notes would
    // hang.
    if (processor != nullptr && !hasKeyboardFocus (true))
        processor->synthLink.computerKeys().releaseAllComputerNotes();
}

//==============================================================================
void Lib_Manager_Comp::moveWindowBy (juce::Point<int> delta)
{
    // The content moves with its window, so the press point stays where it
    // was in the content's own coordinates.
    if (window != nullptr && delta != juce::Point<int>())
        window->setTopLeftPosition (window->getPosition() + delta);
}

void Lib_Manager_Comp::mouseDown (const juce::MouseEvent& e)
{
    dragging = e.y < dragStripHeight;
    if (dragging)
        pressPoint = e.getPosition();
}

void Lib_Manager_Comp::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    dragPoint = e.getPosition();
    // pressPoint must not follow the pointer. Pressed at x 50 and dragged to 60, the window moves
    // by 10, which puts the pointer back at 50 in the content; the next event then measures only
    // new movement.
    moveWindowBy (dragPoint - pressPoint);
}

void Lib_Manager_Comp::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.y <= handCursorLimit ? stripCursor : juce::MouseCursor::NormalCursor);
}

void Lib_Manager_Comp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
    const juce::Rectangle<int> strip (0, stripY, getWidth(), stripHeight);
    g.setColour (juce::Colour (stripColour));
    g.fillRect (strip);
    g.setColour (juce::Colour (titleColour));
    g.setFont (juce::Font (titleFontHeight, juce::Font::plain));
    // The title is drawn from pageTitle, which is why both tab methods end with a repaint.
    g.drawText (titlePrefix + pageTitle, strip, juce::Justification::centred, false);
}

void Lib_Manager_Comp::resized()
{
    const auto w = getWidth(), h = getHeight();
    toolStrip.setBounds (w - toolRightGap, toolY, toolWidth, toolHeight);
    presetBankTab.setBounds (presetTabX, tabY, tabWidth, tabHeight);
    libraryTab.setBounds (libraryTabX, tabY, tabWidth, tabHeight);
    // Only the visible page is laid out, so setVisible has to come before resized when a tab
    // opens. A height of h - 92 from y 50 leaves 42 pixels below the page, where the hint line
    // sits.
    for (juce::Component* page : {(juce::Component*)presetBank.get(), (juce::Component*)library.get()})
        if (page != nullptr && page->isVisible())
            page->setBounds (0, pageY, w, h - pageHeightLoss);
    hintLabel.setBounds (w - managerHintWidth, h - managerHintBottomGap, managerHintWidth, managerHintHeight);
    keyStrip.setBounds (keyStripX, keyStripY, keyStripWidth, keyStripHeight);
}
