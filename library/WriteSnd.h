#pragma once

#include "controls/GridListener.h"
#include "controls/LCD_Comp.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "library/RenameCnt.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MidiCntrState;
class VorlixAudioProcessor;

// The write dialog: the overlay in which the program being edited gets its
// target slot (bank buttons and the program grid move the display's target),
// its name (the rename box over the display) and its category, before WRITE.
// The editor creates one per opening, listens to WRITE, CANCEL and the
// display, and deletes it on closing. Message thread.
class WriteSnd : public juce::Component,
                 public juce::ChangeListener,
                 public stsbutListener,
                 public GridListener,
                 public juce::ChangeBroadcaster
{
public:
    static constexpr int numBanks = 32;
    static constexpr int writeButtonId = 999;
    static constexpr int rowHeight = 46;

    // bank and program: the target it opens on (the current ones); name and
    // category: the edit buffer's 20-character name and byte 215.
    WriteSnd (VorlixAudioProcessor* processor, int bank, int program, const juce::String& name, int category);
    ~WriteSnd() override;

    // Places the children (pixels, not zoomed), shows the display and the
    // grid, then the dialog at (0, y, width, height). The first argument is
    // not used.
    void layoutChildren (int, int y, int width, int height);
    // Whole rows of 46 pixels below the dialog's top 20.
    static int gridHeightFor (int dialogHeight);

    // The grid lists bank with program's row selected and scrolled into
    // view; the display's target is left as it is.
    void showBank (int bank, int program);

    void stsbutClicked (StsBut* button, int buttonId) override;
    void gridChanged (StsGrid* grid) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // Opens the rename box over the display with name's first 16
    // characters, trimmed; nothing while a box is open.
    void openRenameBox (const juce::String& name);
    // programName becomes text cut or padded to 16 characters; the display
    // shows text itself.
    void applyName (const juce::String& text);
    // The display's category value and name become category's.
    void setCategory (int category);

    bool isRenameOpen() const noexcept { return renameOpen; }

    void paint (juce::Graphics& g) override;
    void resized() override {}

    VorlixAudioProcessor* const processor;
    juce::OwnedArray<StsBut> bankButtons;
    std::unique_ptr<StsGrid> programGrid;
    std::unique_ptr<StsBut> writeButton;
    std::unique_ptr<StsBut> cancelButton;
    std::unique_ptr<LCD_Comp> slotDisplay;
    bool renameOpen = false;
    std::unique_ptr<RenameCnt> renameBox;
    juce::String programName;

private:
    // Hides the box and takes it out of the dialog at once; it is deleted on
    // the next turn of the message loop, since this runs inside its button's
    // click.
    void closeRenameBox();

    // The target slot's flags as the display keeps them.
    juce::String arpText, unisonText;
    // Boxes closed and waiting for the next message-loop turn.
    juce::OwnedArray<RenameCnt> closedBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WriteSnd)
};

// WRITE: stores a copy of the edit buffer under the display's name
// (16 characters at most, padded with spaces) and with the display's
// category in byte 215 into the display's slot, makes that slot current and
// sends its program dump to the synthesizer. Returns the notice for the
// status line: empty when the program was stored and sent, otherwise what
// went wrong (the slot is still written when only the output is missing).
juce::String writeFromDialog (const WriteSnd& dialog, MidiCntrState& link);

// The notice when WRITE stored the program but found no MIDI output.
juce::String writtenNotSentText();
