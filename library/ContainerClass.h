#pragma once

#include "controls/KeyReleaseWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class VorlixAudioProcessor;

// The program search: an overlay over the whole editor that finds one of the
// 512 programs of the 32 banks (n = 16 bank + slot) by the beginning of its
// name, typed with Alt held. Up and Down move through the matches, Right
// recalls the match and stays, Enter recalls it and closes; Esc or a press
// outside the search field closes. Shift plus a key still plays notes while
// computer-key playing is on.
//
// An entry is a program's name (trailing spaces removed) followed by its
// number in four digits, "Pad0040"; the entries are sorted once per opening,
// case-insensitively, so equal names come lowest number first. A change
// message asks the editor to close (hide and delete) the overlay.
// Message thread.
class ContainerClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int numPrograms = 512;
    static constexpr int programsPerBank = 16;
    static constexpr int numberDigits = 4; // of an entry
    static constexpr int numberFieldDigits = 3;
    static constexpr int rowHeight = 34; // the search field's height + 2

    explicit ContainerClass (VorlixAudioProcessor* processor);
    // Stops the notes that the computer keys still hold here.
    ~ContainerClass() override;

    // The state the editor opens it in: the number field hidden, both fields
    // read-only, the search field's caret at the start, the overlay on top
    // and wanting the keyboard focus; then the entries are built. The
    // editor adds it, gives it its whole area and the focus.
    void prepareToOpen();

    // The 512 entries, sorted. Reads the bank holders under the store lock.
    void rebuildResults();
    // Results: the entries whose beginning equals query, ignoring case. With
    // none, the query and both fields empty; otherwise the query takes the
    // first result's letter case and the number field its number.
    void searchByName (const juce::String& newQuery);
    // Moves through the results; at either end, or with fewer than two,
    // nothing changes.
    void moveSelection (int delta);
    // Recalls program n (toward the synthesizer and the host); nothing for
    // n outside 0-511.
    void selectProgram (int n);
    void sendClose();
    void repaintList();

    // The text a key adds to the query (Windows key codes, and the shifted
    // characters that X11 hands over as codes).
    static juce::String keyCodeText (bool shifted, int keyCode);
    // "U-1: 5": the bank's short name and the slot from 1.
    static juce::String bankProgramText (int n);

    const juce::String& getQuery() const noexcept { return query; }
    const juce::StringArray& getEntries() const noexcept { return entries; }
    const juce::StringArray& getResults() const noexcept { return results; }
    int getSelection() const noexcept { return selection; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // A note held from here stops when the focus leaves the overlay and its
    // fields: its key's release would reach the new owner of the focus.
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    VorlixAudioProcessor* const processor;
    std::unique_ptr<juce::TextEditor> numberField; // "keynum": the match's number, "000"-"511"
    std::unique_ptr<juce::TextEditor> searchField; // "search": the query

private:
    // The number field's program, when the search field holds a query.
    void selectShownProgram();
    void releaseNotesUnlessFocused();
    void paintResults (juce::Graphics& g);
    juce::Rectangle<int> listArea() const;
    int fieldsX() const noexcept;
    int fieldsY() const noexcept;

    std::unique_ptr<KeyReleaseWatch> releaseWatch;
    int selection = 0;
    juce::String query;
    juce::StringArray entries;
    juce::StringArray results;
    juce::Colour backgroundColour{0xcc000000};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContainerClass)
};
