#pragma once

#include "controls/ListenerList.h"
#include "controls/MenuTextEditor.h"
#include "library/LibBut.h"
#include "library/textmsgListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The question and name popup of the library panels: a title, optionally a
// one-line text field and a category box (a press on it opens the category
// menu), and up to three buttons. It answers through textmsgListener with
// the question's message id and argument; it decides nothing and never
// closes itself: the owner hides it when it handles the answer. Return and
// Escape are no answers. Message thread.
//
// A notice is a question whose only button is NO, captioned "OK", with
// message id 0.
class TextInputCont : public juce::Component, public LibButListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int okId = 1201;
    static constexpr int noId = 1200;
    static constexpr int cancelId = 1202;
    static constexpr int noticeId = 0;
    static constexpr int noCategory = -1;
    static constexpr int fieldWidth = 280, fieldHeight = 24, fieldY = 64;
    static constexpr int buttonRowY = 116, buttonRowWithCategoryY = 136;
    static constexpr int categoryBoxY = 94;
    static constexpr int buttonWidth = 100, buttonHeight = 34, buttonPitch = 120;

    TextInputCont();
    ~TextInputCont() override;

    // Once per listener; there is no removal.
    void addListener (textmsgListener* listener);

    // Fills the popup for one question; an empty caption hides its button.
    // A category of 0 or more shows the category box ("*/*" above 25).
    void setContent (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                     const juce::String& okCaption, const juce::String& noCaption, int categoryValue, int messageId,
                     int arg);
    // Invisible, parked at (-100, -100, 50, 50).
    void hide();

    void libButClicked (LibBut* button, int buttonId) override;
    void libButEntered (LibBut*, int) override {}
    void libButExited (LibBut*, int) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override { return false; }

    MenuTextEditor textField;
    juce::uint32 backgroundColour = 0xff191919;
    juce::Rectangle<int> categoryBox{0, 0, 150, 30};
    bool categoryShown = false;
    juce::String categoryText;
    int category = noCategory;
    float categoryFontHeight = 15.0f;
    int messageId = 0;
    int arg = 0;
    LibBut okButton{"OK", okId, 12.0f};
    LibBut cancelButton{"Cancel", cancelId, 12.0f};
    LibBut noButton{"NO", noId, 12.0f};
    juce::Label titleLabel;

    static constexpr juce::uint32 categoryBoxColour = 0xff272527;
    static constexpr juce::uint32 categoryTextColour = 0xfff2f0f0;

private:
    ListenerList<textmsgListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputCont)
};
