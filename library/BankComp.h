#pragma once

#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "controls/SwitchLED.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class VorlixAudioProcessor;

// The banks panel: an overlay of the editor with a button per program bank,
// the program grid of one bank or of one category's user programs, a button
// per category, the "Use Loaded Data" switch and the FILE, MIDI and PRESETS
// buttons. It only shows the grid and publishes a message code; the editor
// listens (change message, then messageCode) and does what the codes ask.
// Category buttons refill the grid here and publish nothing. Message thread.
class BankComp : public juce::Component,
                 public juce::ChangeListener,
                 public stsbutListener,
                 public juce::ChangeBroadcaster
{
public:
    // The codes the panel publishes.
    static constexpr int bankClicked = 200;
    static constexpr int presetsClicked = 201;
    static constexpr int useLoadedDataChanged = 206;
    static constexpr int fileClicked = 890;
    static constexpr int midiClicked = 891;

    static constexpr int numBanks = 32;
    static constexpr int numCategories = 26;
    static constexpr int rowHeight = 46;

    explicit BankComp (VorlixAudioProcessor* processor);
    ~BankComp() override;

    // Places the children (pixels, not zoomed; only the height changes the
    // grid), then the panel at (0, y, width, height). The first argument is
    // not used.
    void layoutChildren (int, int y, int width, int height);
    // Whole rows of 46 pixels below the panel's top 60.
    static int gridHeightFor (int panelHeight);

    // The grid shows bank with program's row selected and scrolled to the
    // top where the list allows; no listener hears of it (opening the panel
    // recalls nothing).
    void showBank (int bank, int program);

    void stsbutClicked (StsBut* button, int buttonId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    // Keys go on to the editor, which handles them for the panel.
    bool keyPressed (const juce::KeyPress&) override { return false; }

    VorlixAudioProcessor* const processor;
    std::unique_ptr<StsBut> okButton;
    juce::OwnedArray<StsBut> bankButtons;
    std::unique_ptr<StsBut> fileButton, midiButton, presetsButton;
    std::unique_ptr<StsGrid> programGrid;
    std::unique_ptr<SwitchLED> useLoadedDataSwitch;
    int messageCode = 0;
    juce::Image nameImage;
    juce::OwnedArray<StsBut> categoryButtons;

private:
    void publish (int code);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankComp)
};

// Grid set-up shared by the banks panel and the write dialog: the click
// columns, 16 rows of 46 pixels, the standard colours and the wide scroll
// strip.
void configureProgramGrid (StsGrid& grid);

// The grid lists bank with program's row selected (no listener told) and,
// where the list allows, scrolled so that row is the first shown.
void showBankInGrid (StsGrid& grid, int bank, int program);

// The y of bank button row i (0-15) from top: 28 pixels apart, closer when
// the area is too low for all sixteen, so that every button can be reached.
int bankButtonY (int top, int row, int areaHeight);
