/*
 * Builds a fixed-size bar: a menu button at the left, a row of command buttons, a framed label and
 * a row of panel tabs. Two tables give the buttons their captions, codes and order, and the
 * constructor creates and places everything from them once. No clicks are handled here.
 */
#include "editor/AppBar.h"

#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "editor/AppSetBarBut.h"

namespace
{
constexpr int fileCode = 75, editCode = 73, sendCode = 701;

struct ButtonSpec
{
    const char* caption;
    int code;
    const char* tooltip; // nullptr: none
};

// Each entry becomes a button, in this order from left to right. The array has the declared
// length, so numCommandButtons must change with the table: a missing entry would still make a
// button, with a null caption and code 0.
const ButtonSpec commandSpecs[AppBar::numCommandButtons] = {
    {"BANKS", 99, "Program Banks  ( F6 )"},       {"FILE", fileCode, nullptr}, {"EDIT", editCode, nullptr},
    {"MIDI", 77, "MIDI Settings  ( F7 )"},        {"SEND", sendCode, nullptr}, {"RECV", 71, nullptr},
    {"WRITE", 969, "Write to VIRE 5  (Ctrl+ W)"}, {"KEYS", 967, nullptr},
};

const ButtonSpec tabSpecs[AppBar::numPanelTabs] = {
    {"GLIDE", 2005, nullptr},     {"OSC / LFO", 2001, nullptr},  {"MIXER", 2002, nullptr},
    {"ENVELOPES", 2006, nullptr}, {"MODULATION", 2013, nullptr},
};

constexpr int buttonTop = 3, buttonHeight = 16;
constexpr int commandLeft = 40, commandWidth = 60;
constexpr int labelGap = 8, labelWidth = 70;
// Five tabs of 76 end at 986, inside the bar of an editor at its opening
// width of 1000 (the bar starts 5 pixels in): at 80 the last one was cut.
constexpr int tabLeft = 606, tabWidth = 76;
constexpr float captionHeight = 11.0f;
constexpr float labelFontHeight = 12.0f;
constexpr juce::uint32 labelBox = 0xff000000, labelFrame = 0xff9f9f9f;
} // namespace

AppBar::AppBar (int height, MidiCntrState& link) : synthLink (link), barHeight (height)
{
    menuButton = std::make_unique<AppSetBarBut> (synthLink);
    addAndMakeVisible (*menuButton);
    menuButton->setTooltip ("Preset Manager  ( F5 )");
    menuButton->setBounds (0, 0, AppSetBarBut::size, AppSetBarBut::size);

    for (const auto& spec : commandSpecs)
    {
        auto* button = commandButtons.add (new StsBut (spec.caption, spec.code));
        addChildComponent (*button);
        if (spec.tooltip != nullptr)
            button->setTooltip (spec.tooltip);
        // The button just added is the last one, so its index is the size less one: FILE gets 1,
        // EDIT 2 and SEND 4. Matching by code keeps these right when the table is reordered.
        const auto position = commandButtons.size() - 1;
        if (spec.code == fileCode)
            fileButtonIndex = position;
        else if (spec.code == editCode)
            editButtonIndex = position;
        else if (spec.code == sendCode)
            sendButtonIndex = position;
    }

    for (const auto& spec : tabSpecs)
        addChildComponent (*panelTabs.add (new StsBut (spec.caption, spec.code)));

    // The buttons were added hidden and are shown only once they have their bounds.
    for (int n = 0; n < commandButtons.size(); ++n)
    {
        auto* button = commandButtons[n];
        button->setButtonBounds (commandLeft + commandWidth * n, buttonTop, commandWidth, buttonHeight, true);
        button->fontHeight = captionHeight;
        button->setVisible (true);
    }
    // With eight commands this is 40 + 60 * 8 = 520, so the label spans 528 to 598 and the tabs
    // follow at 606. tabLeft is a fixed number: a wider command row or label needs it moved by
    // hand.
    const auto commandsRight = commandLeft + commandWidth * numCommandButtons;

    statusLabel = std::make_unique<StsLabel>();
    statusLabel->setup ({}, "Arial", labelFontHeight);
    statusLabel->setFrame (labelBox, labelFrame);
    statusLabel->setBounds (commandsRight + labelGap, buttonTop, labelWidth, buttonHeight);
    addAndMakeVisible (*statusLabel);

    for (int n = 0; n < panelTabs.size(); ++n)
    {
        auto* tab = panelTabs[n];
        tab->setButtonBounds (tabLeft + tabWidth * n, buttonTop, tabWidth, buttonHeight, true);
        tab->fontHeight = captionHeight;
        tab->setVisible (true);
    }

    setBounds (getX(), getY(), barWidth, barHeight);
}

AppBar::~AppBar()
{
    // Children first, as they were added, before the arrays forget them.
    menuButton.reset();
    commandButtons.clear();
    statusLabel.reset();
    panelTabs.clear();
}
