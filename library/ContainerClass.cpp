/*
 * Typed keys drive everything here: keyPressed extends or shortens the query, moves the selection,
 * recalls a program or asks for the close. Each entry carries its program number in its last
 * digits, so searching, moving and recalling need only the strings, and the bank holders are read
 * when the entries are built and again for the categories of the visible rows. The query, results,
 * selection and two text fields form one state that searchByName and moveSelection update
 * together; recalling reads the number back from the hidden field. prepareToOpen has to run before
 * the first search, as the entries are empty until then.
 */
#include "library/ContainerClass.h"

#include "controls/KeyboardSettings.h"
#include "core/VorlixAudioProcessor.h"
#include "library/BankNames.h"
#include "params/ValueFormat.h"

#include <algorithm>

namespace
{
constexpr float containerFieldFontHeight = 24.0f;
constexpr juce::uint32 fieldTextColour = 0xffe9e5e1;
// The alpha is zero, so the band and the selected row that paintResults draws underneath show
// through the field.
constexpr juce::uint32 fieldBackgroundColour = 0x00e9e5e1;
constexpr juce::uint32 caretColour = 0xffe5e5e3;
constexpr juce::uint32 highlightColour = 0xffe9e5e1;

// The two fields side by side in the middle of the overlay.
constexpr int searchFieldWidth = 320, fieldHeight = 32;
constexpr int numberFieldOffset = -21, numberFieldWidth = 50;
constexpr int searchFieldOffset = 60;
constexpr int listLeftOfNumberField = 5, containerListWidth = 720;

constexpr juce::uint32 headlineColour = 0xccffffff;
constexpr float headlineFontHeight = 18.0f;
constexpr int headlineOffset = -341, headlineWidth = 300, headlineHeight = 30;

constexpr juce::uint32 bandColour = 0x99000000;
constexpr int rowMargin = 36; // rows are drawn only this far inside the overlay
constexpr int rowTextIndent = 4;
constexpr int nameWidth = 300;
constexpr int labelWidth = 80;
constexpr int categoryGap = 310, categoryWidth = 300;
constexpr juce::uint32 rowTextColour = 0x66ffffff;
constexpr juce::uint32 selectedLabelColour = 0xffffffff;
constexpr juce::uint32 categoryColour = 0x55ffffff;
constexpr float rowFontHeight = 24.0f, categoryFontHeight = 20.0f;

constexpr juce::uint32 helpColour = 0xddffffff;
constexpr float helpFontHeight = 14.0f;
constexpr int helpX = 20, helpTop = 20, helpLineHeight = 20, helpWidth = 300;

constexpr int lowerCaseOffset = 'a' - 'A';
constexpr int computerKeyCharacterOffset = 32; // the lower-case character of a letter key

juce::Font containerArial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

void setUpField (juce::TextEditor& field)
{
    // A TextEditor applies its font to text added afterwards, so this has to come before any text
    // is set.
    field.setFont (containerArial (containerFieldFontHeight));
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setScrollbarsShown (false);
    field.setPopupMenuEnabled (false);
    field.setText ({}, false);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (fieldTextColour));
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (fieldBackgroundColour));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (caretColour));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (highlightColour));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0));
    field.setColour (juce::TextEditor::shadowColourId, juce::Colour (0));
}

// Case-insensitive order: character by character, each upper-cased, by
// code point; a text that is the beginning of another comes first.
bool entryLess (const juce::String& a, const juce::String& b)
{
    // The number's digits take part in the comparison: "Pad!0001" sorts before "Pad0500" because
    // '!' has a lower code than '0'.
    auto p = a.getCharPointer(), q = b.getCharPointer();
    for (;;)
    {
        const auto c = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());
        const auto d = juce::CharacterFunctions::toUpperCase (q.getAndAdvance());
        if (c != d)
            return c < d;
        // Both texts ended together, so they are equal. Returning false here gives std::sort the
        // strict order it requires and keeps the pointers from running past the terminators.
        if (c == 0)
            return false;
    }
}

// Numbers are padded to exactly four digits, so the split also works for names that end in a
// digit: "Lead 20040" is "Lead 2" and 40.
int numberOfEntry (const juce::String& entry)
{
    return entry.getLastCharacters (ContainerClass::numberDigits).getIntValue();
}

juce::String nameOfEntry (const juce::String& entry)
{
    return entry.dropLastCharacters (ContainerClass::numberDigits);
}

const char* const helpLines[] = {
    "To search: Use Alt + letter keys.",   "To navigate: Use Arrow-up and Arrow-down key.",
    "Select programs: > Arrow-right key.", "Close: Esc key.",
    "Select and close: Enter key.",
};
} // namespace

ContainerClass::ContainerClass (VorlixAudioProcessor* p) : processor (p)
{
    // Without a processor the watch gets a null link; the other uses of the processor in this
    // class are guarded by a null check as well.
    releaseWatch = std::make_unique<KeyReleaseWatch> (processor != nullptr ? &processor->synthLink : nullptr);
    numberField = std::make_unique<juce::TextEditor> ("keynum");
    searchField = std::make_unique<juce::TextEditor> ("search");
    setUpField (*numberField);
    setUpField (*searchField);
    addAndMakeVisible (numberField.get());
    addAndMakeVisible (searchField.get());
}

ContainerClass::~ContainerClass()
{
    // Their key releases would reach whoever has the focus next.
    if (processor != nullptr)
        processor->synthLink.computerKeys().releaseAllComputerNotes();
}

void ContainerClass::prepareToOpen()
{
    // Although hidden, this field still holds the number that selectShownProgram recalls.
    numberField->setVisible (false);
    numberField->setReadOnly (true);
    numberField->setCaretVisible (false);
    searchField->setVisible (true);
    // The field only displays the query. Editing it directly would leave query and results behind,
    // so text reaches it through searchByName and moveSelection.
    searchField->setReadOnly (true);
    searchField->setCaretVisible (true);
    searchField->setCaretPosition (0);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    rebuildResults();
}

void ContainerClass::rebuildResults()
{
    // Results and selection are not touched; the new entries take effect at the next search.
    // Without a processor the list stays empty and no search finds anything.
    entries.clearQuick();
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        // The lock covers only the reading of the names and is released at the end of this block,
        // before the sort.
        const auto store = link.lockStore();
        for (int n = 0; n < numPrograms; ++n)
        {
            // Program 40 is bank 2, slot 8. A bank without a holder still yields its 16 entries,
            // each made of the number alone, such as "0040".
            const auto* holder = store->bankHolders[n / programsPerBank];
            const auto name = holder != nullptr ? holder->getProgramName (n % programsPerBank) : juce::String();
            entries.add (name + juce::String (n).paddedLeft ('0', numberDigits));
        }
    }
    std::sort (entries.begin(), entries.end(), entryLess);
}

void ContainerClass::searchByName (const juce::String& newQuery)
{
    selection = 0;
    query = newQuery;
    results.clearQuick();
    const auto length = query.length();
    if (length > 0)
    {
        const auto wanted = query.toLowerCase();
        // Scanning the sorted entries keeps the results sorted. The whole entry is compared,
        // digits included, so "pad00" finds "Pad0040".
        for (const auto& entry : entries)
            if (entry.length() >= length && entry.substring (0, length).toLowerCase() == wanted)
                results.add (entry);
    }

    if (results.isEmpty())
    {
        // One character that matches nothing discards the whole query.
        query.clear();
        numberField->setText ({}, false);
    }
    else
    {
        // For the query "pa" and the first result "Pad0040", the query becomes "Pa" and the number
        // field "040". Three digits are enough because the highest number is 511.
        query = results[0].substring (0, length);
        numberField->setText (results[0].getLastCharacters (numberFieldDigits), false);
    }
    searchField->setText (query, false);
    repaintList();
}

void ContainerClass::moveSelection (int delta)
{
    selection += delta;
    // This test comes before any indexing, so an empty result list is never read. keyPressed moves
    // by one step at a time, so restoring 0 here, or the last index below, gives back the old
    // selection and no repaint is needed.
    if (results.size() < 2 || selection < 0)
    {
        selection = 0;
        return;
    }
    if (selection >= results.size())
    {
        selection = results.size() - 1;
        return;
    }
    const auto& result = results[selection];
    // The query becomes the full name without a new search, so the other matches stay reachable.
    // The next Backspace or Alt key then searches from this full name, not from what was typed
    // before.
    query = nameOfEntry (result);
    searchField->setText (query, false);
    numberField->setText (result.getLastCharacters (numberFieldDigits), false);
    repaintList();
}

void ContainerClass::selectProgram (int n)
{
    // The range check protects the bank and slot computed below: 511 gives bank 31, slot 15, the
    // last program.
    if (!juce::isPositiveAndBelow (n, numPrograms) || processor == nullptr)
        return;
    auto& link = processor->synthLink;
    link.recallProgram (n / programsPerBank, n % programsPerBank, true, true);
    // The program is current here; that the synthesizer was not told is said.
    if (link.midiPorts == nullptr || !link.midiPorts->outputOpen().load())
        link.addNotice (MidiCntrState::DumpSend::noOutputText);
}

void ContainerClass::selectShownProgram()
{
    const auto number = numberField->getText();
    // Both fields are empty after a search without a match. Without these checks the empty number
    // would read as 0 and recall program 0.
    if (searchField->getText().isNotEmpty() && number.isNotEmpty())
        selectProgram (number.getIntValue());
}

void ContainerClass::sendClose()
{
    // The change message is delivered later on the message thread, so the overlay still exists
    // while the key or mouse handler that called this returns.
    sendChangeMessage();
}

juce::String ContainerClass::keyCodeText (bool shifted, int keyCode)
{
    // Shift makes no difference for letters, since the search ignores case: 'A' (65) becomes 'a'
    // (97).
    if (keyCode >= 'A' && keyCode <= 'Z')
        return juce::String::charToString ((juce::juce_wchar) (keyCode + lowerCaseOffset));
    if (keyCode >= 'a' && keyCode <= 'z')
        return juce::String::charToString ((juce::juce_wchar)keyCode);
    if (keyCode >= '0' && keyCode <= '9')
    {
        // The string is indexed by the digit itself: Shift+2 takes index 2, which is '@'.
        static const char* const shiftedDigits = ")!@#$%^&*(";
        const auto digit = keyCode - '0';
        return juce::String::charToString ((juce::juce_wchar) (shifted ? shiftedDigits[digit] : keyCode));
    }
    const int numberPad[] = {juce::KeyPress::numberPad0, juce::KeyPress::numberPad1, juce::KeyPress::numberPad2,
                             juce::KeyPress::numberPad3, juce::KeyPress::numberPad4, juce::KeyPress::numberPad5,
                             juce::KeyPress::numberPad6, juce::KeyPress::numberPad7, juce::KeyPress::numberPad8,
                             juce::KeyPress::numberPad9};
    for (int digit = 0; digit < 10; ++digit)
        if (keyCode == numberPad[digit])
            return juce::String (digit);

    struct Key
    {
        int code;
        const char* plain;
        const char* withShift;
    };
    static const Key keys[] = {
        {',', ",", "<"}, {'.', ".", ">"},   {'/', "/", "?"}, {'[', "[", "{"}, {']', "]", "}"},
        {';', ";", ":"}, {'\'', "'", "\""}, {'=', "=", "+"}, {'-', "-", "-"}, {'+', "+", "+"},
        {'*', "*", "*"}, {'`', "`", "~"},   {'\\', "", "|"},
    };
    for (const auto& key : keys)
        if (key.code == keyCode)
            return shifted ? key.withShift : key.plain;

    // X11 hands a shifted key over as the character it types.
    if (keyCode == '_')
        return "-"; // Shift+minus
    // '*' and '+' are not in this list because the table above has already answered for them.
    static const juce::String shiftedCharacters (")!@#$%^&(<>?{}:\"~|");
    if (keyCode > 0 && shiftedCharacters.containsChar ((juce::juce_wchar)keyCode))
        return juce::String::charToString ((juce::juce_wchar)keyCode);
    // An unknown key adds nothing to the query, but the caller still repeats the search, which
    // puts the selection back on the first match.
    return {};
}

juce::String ContainerClass::bankProgramText (int n)
{
    return bankShortName (n / programsPerBank) + ": " + juce::String (n % programsPerBank + 1);
}

bool ContainerClass::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // The fixed keys are tested before Shift and Alt, so Shift+Enter or Alt+Up acts like the plain
    // key.
    if (code == juce::KeyPress::escapeKey)
    {
        sendClose();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        // With an empty search field, Enter is consumed but neither recalls nor closes.
        if (searchField->getText().isNotEmpty())
        {
            selectShownProgram();
            sendClose();
        }
        return true;
    }
    // These are consumed without effect; an unhandled Tab would let JUCE move the focus to another
    // component.
    if (code == juce::KeyPress::tabKey || code == juce::KeyPress::leftKey)
        return true;
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        // Removing the only character searches for an empty text, which clears the results and
        // both fields.
        searchByName (query.dropLastCharacters (1));
        return true;
    }
    if (code == juce::KeyPress::insertKey)
        return false;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        moveSelection (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::rightKey)
    {
        selectShownProgram();
        return true;
    }

    // Shift is tested before Alt: while key playing is on, Shift+Alt plus a key goes to the notes,
    // and only while it is off does it add a shifted character to the query.
    if (mods.isShiftDown() && processor != nullptr &&
        KeyboardSettings::isOn (processor->synthLink, SettingsBlock::playNotesWithKeys))
    {
        // A letter counts as its upper-case key, whichever the system gave.
        const auto letter = code >= 'a' && code <= 'z' ? code - lowerCaseOffset : code;
        // Both 'A' (65) and 'a' (97, turned into 65 above) arrive here as 97. Keys that are not
        // letters get the same offset.
        return processor->synthLink.computerKeys().computerKeyPressed (letter + computerKeyCharacterOffset);
    }
    if (mods.isAltDown())
    {
        searchByName (query + keyCodeText (mods.isShiftDown(), code));
        return true;
    }
    return false;
}

bool ContainerClass::keyStateChanged (bool)
{
    return releaseWatch->keyStateChanged();
}

void ContainerClass::focusLost (FocusChangeType)
{
    releaseNotesUnlessFocused();
}

void ContainerClass::focusOfChildComponentChanged (FocusChangeType)
{
    releaseNotesUnlessFocused();
}

// Both focus callbacks end here. The check includes the child fields, so moving the focus between
// the overlay and its fields does not cut off a held note.
void ContainerClass::releaseNotesUnlessFocused()
{
    // Key releases go to the new owner of the focus, unless it is a field here.
    if (processor != nullptr && !hasKeyboardFocus (true))
        processor->synthLink.computerKeys().releaseAllComputerNotes();
}

void ContainerClass::mouseDown (const juce::MouseEvent& e)
{
    if (!searchField->getBounds().contains (e.getPosition()))
        sendClose();
}

void ContainerClass::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE has already called mouseDown for the second press; close requests that are still
    // pending merge into one message.
    mouseDown (e);
}

int ContainerClass::fieldsX() const noexcept
{
    return (getWidth() - searchFieldWidth) / 2;
}

int ContainerClass::fieldsY() const noexcept
{
    return (getHeight() - fieldHeight) / 2;
}

void ContainerClass::resized()
{
    const auto a = fieldsX(), b = fieldsY();
    numberField->setBounds (a + numberFieldOffset, b, numberFieldWidth, fieldHeight);
    searchField->setBounds (a + searchFieldOffset, b, searchFieldWidth, fieldHeight);
}

juce::Rectangle<int> ContainerClass::listArea() const
{
    // In an overlay 1000 wide, fieldsX is 340 and this area runs from 314 to 1034. It has to cover
    // all that a row draws, from the label at 324 to the end of the category at 1014, or moving
    // the selection would leave old text behind.
    return {fieldsX() + numberFieldOffset - listLeftOfNumberField, 0, containerListWidth, getHeight()};
}

void ContainerClass::repaintList()
{
    repaint (listArea());
}

void ContainerClass::paint (juce::Graphics& g)
{
    const auto a = fieldsX(), b = fieldsY();
    g.fillAll (backgroundColour);

    g.setColour (juce::Colour (headlineColour));
    g.setFont (containerArial (headlineFontHeight));
    g.drawText ("Find Program by name: ", a + headlineOffset, b, headlineWidth, headlineHeight,
                juce::Justification::centredRight, true);

    paintResults (g);

    g.setColour (juce::Colour (helpColour));
    g.setFont (containerArial (helpFontHeight));
    int y = helpTop;
    for (const auto* line : helpLines)
    {
        g.drawText (line, helpX, y, helpWidth, helpLineHeight, juce::Justification::centredLeft, true);
        y += helpLineHeight;
    }
}

void ContainerClass::paintResults (juce::Graphics& g)
{
    g.setColour (juce::Colour (bandColour));
    g.fillRect (searchField->getBounds());

    // The rows that lie inside the overlay, the selected one behind the field.
    const auto height = getHeight();
    // The list scrolls while the selection stays in place. With a height of 600 the field is at
    // 284; for selection 2 the first row starts at 216 and row 2 lands on 284.
    const auto firstTop = fieldsY() - rowHeight * selection;
    struct Row
    {
        int top, number;
        juce::String name;
        bool selected;
        int category = 0;
    };
    // The visible rows are collected first, so the store lock below is held only while their
    // categories are read and not while text is drawn.
    std::vector<Row> rows;
    for (int i = 0; i < results.size(); ++i)
    {
        const auto top = firstTop + rowHeight * i;
        // Only the top edge is tested. As a row is 34 high and the margin 36, a row that passes
        // also ends inside the overlay.
        if (top > rowMargin && top < height - rowMargin)
            rows.push_back ({top, numberOfEntry (results[i]), nameOfEntry (results[i]), i == selection});
    }
    if (rows.empty())
        return;
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        for (auto& row : rows)
            if (const auto* holder = store->bankHolders[row.number / programsPerBank])
                row.category = holder->getCategory (row.number % programsPerBank);
    }

    // The selected name starts just inside the search field, so the field's text is drawn over the
    // beginning of that name. This relies on both using the same font height and on the query
    // having the name's letter case.
    const auto x = searchField->getX() + rowTextIndent;
    for (const auto& row : rows)
    {
        // The font and colour are set again for each row because the label of the selected row
        // changes them to bold and full white.
        g.setFont (containerArial (rowFontHeight));
        g.setColour (juce::Colour (rowTextColour));
        g.drawText (row.name, x, row.top, nameWidth, rowHeight, juce::Justification::centredLeft, true);
        g.setFont (containerArial (rowFontHeight, row.selected));
        g.setColour (juce::Colour (row.selected ? selectedLabelColour : rowTextColour));
        g.drawText (bankProgramText (row.number), x - labelWidth, row.top, labelWidth, rowHeight,
                    juce::Justification::centredLeft, false);
    }
    g.setFont (containerArial (categoryFontHeight));
    g.setColour (juce::Colour (categoryColour));
    for (const auto& row : rows)
        g.drawText (categoryName (row.category), x + categoryGap, row.top, categoryWidth, rowHeight,
                    juce::Justification::centredLeft, true);
}
