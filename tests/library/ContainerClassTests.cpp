// The program search: the sorted entries, typing with Alt in the key codes
// of both systems, moving through the results, the texts keys add, and the
// recalls, closes and notes that the synthesizer simulator sees.
#include "controls/KeyState.h"
#include "core/ProcessorTestSupport.h"
#include "library/ContainerClass.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace container_class_tests
{
namespace
{
using namespace vorlix::test;

// Named programs of the fixture; every other program is "Zz".
const std::pair<int, const char*> fixtureNames[] = {
    {3, "Bass Deep"}, {301, "Ba"},        {7, "pad"},    {40, "Pad"},    {100, "Pad"},     {200, "Bright"},
    {201, ""},        {300, "80s Brass"}, {410, "Hit!"}, {511, "Zebra"}, {150, "PadWide"}, {302, "0ne Shot"},
};

// Also switches computer-key playing off, whatever the settings say.
void nameAllPrograms (MidiCntrState& link)
{
    // The lock is held until the function returns, so the setting and all 512 names change as one
    // step.
    const auto store = link.lockStore();
    // With playing on, Shift and a letter would sound a note or be refused instead of typing, so
    // the typing tests need it off.
    store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 0);
    for (int n = 0; n < 512; ++n)
        store->bankHolders[n / 16]->setProgramName (n % 16, "Zz");
    // Runs second, as it replaces some of the "Zz" names. A program number is bank * 16 + program:
    // 301 is bank 18, program 13.
    for (const auto& [n, name] : fixtureNames)
        store->bankHolders[n / 16]->setProgramName (n % 16, name);
}

struct CloseListener : juce::ChangeListener
{
    explicit CloseListener (ContainerClass& o) : overlay (o) { overlay.addChangeListener (this); }
    ~CloseListener() override { overlay.removeChangeListener (this); }
    // Counts messages that arrive, not calls that sent them; several closes before the loop runs
    // can merge into one.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++closes; }
    int take()
    {
        // Delivers the messages still pending; without it a close just requested would be missed
        // and counted by the next call.
        dispatchPendingMessages();
        return std::exchange (closes, 0);
    }
    ContainerClass& overlay;
    int closes = 0;
};

// A key as each system reports it: Windows gives letters upper-case and a
// shifted digit as the digit, X11 the character the key types.
struct Key
{
    int windows, x11;
    bool shift = false;
};

// Takes a small letter: 'b' becomes 'B' for Windows and stays 'b' for X11.
Key letter (char c)
{
    return {c - 'a' + 'A', c};
}

// For keys that both systems report alike, such as unshifted digits and the space bar.
Key plain (char c)
{
    return {c, c};
}

// The text character is passed as 0, so the overlay has to work out what was typed from the key
// code and Shift alone.
juce::KeyPress altKey (int code, bool shift)
{
    return juce::KeyPress (code,
                           shift ? juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier
                                 : juce::ModifierKeys (juce::ModifierKeys::altModifier),
                           0);
}

juce::KeyPress namedKey (int code)
{
    return juce::KeyPress (code);
}

// An overlay on a processor without devices, opened as the editor opens it.
class SearchFixture : public ::testing::Test
{
protected:
    // The names are set before prepareToOpen, so the entries it leaves ready hold the fixture's
    // programs.
    SearchFixture()
    {
        nameAllPrograms (processor->synthLink);
        overlay.prepareToOpen();
        overlay.setBounds (0, 0, 1000, 700);
    }

    bool type (const std::vector<Key>& keys, bool x11)
    {
        bool consumed = true;
        // The call stands before the &&, so every key reaches the overlay even after one was
        // refused; the result is true only if all were consumed.
        for (const auto& k : keys)
            consumed = overlay.keyPressed (altKey (x11 ? k.x11 : k.windows, k.shift)) && consumed;
        return consumed;
    }

    juce::String searchText() const { return overlay.searchField->getText(); }
    // This field shows three digits, while the entries end in four: "Ba0301" appears here as
    // "301".
    juce::String numberText() const { return overlay.numberField->getText(); }

    // The bus must outlive the processor, and the processor the overlay, which holds a plain
    // pointer to it. Keep this order.
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor =
        std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
    ContainerClass overlay{processor.get()};
};

TEST_F (SearchFixture, EntriesAreNamesWithFourDigitNumbersSortedIgnoringCase)
{
    const auto& entries = overlay.getEntries();
    ASSERT_EQ (entries.size(), 512);
    EXPECT_EQ (entries[0], "0201"); // the unnamed program: digits sort before letters
    // An entry is the name with its number appended, and the whole text is sorted. That puts
    // "Ba0301" before "Bass Deep0003", as a digit sorts before a letter, and orders the three
    // programs named pad by number whatever their case.
    const juce::StringArray named{"0ne Shot0302", "80s Brass0300", "Ba0301",  "Bass Deep0003", "Bright0200", "Hit!0410",
                                  "pad0007",      "Pad0040",       "Pad0100", "PadWide0150",   "Zebra0511",  "Zz0000"};
    // Index 0 is the unnamed program, so the named ones start at 1.
    for (int i = 0; i < named.size(); ++i)
        EXPECT_EQ (entries[i + 1], named[i]) << i;
    // 511 is "Zebra", which leaves 510 as the highest program still named "Zz".
    EXPECT_EQ (entries[511], "Zz0510");
}

TEST_F (SearchFixture, AltSequencesFindProgramsInWindowsAndX11Codes)
{
    struct Case
    {
        const char* what;
        std::vector<Key> keys;
        const char* query;
        const char* number;
    };
    // The query is matched against the beginning of an entry, number included, and takes over that
    // entry's case. For pad0100, "pad0" still finds pad0007 first; the 1 leaves only Pad0100, so
    // the query turns into "Pad01" and ends as "Pad0100".
    const Case cases[] = {
        {"a beginning takes the first match's case and number", {letter ('b'), letter ('a')}, "Ba", "301"},
        {"shifted letters count as small ones", {{'B', 'B', true}, {'R', 'R', true}}, "Br", "200"},
        {"equal names: the lowest number first", {letter ('p'), letter ('a'), letter ('d')}, "pad", "007"},
        {"a whole name and digits pick one of equal names",
         {letter ('p'), letter ('a'), letter ('d'), plain ('0'), plain ('1'), plain ('0'), plain ('0')},
         "Pad0100",
         "100"},
        {"an unnamed program by its digits", {plain ('0'), plain ('2')}, "02", "201"},
        {"a name that begins with digits", {plain ('8'), plain ('0'), letter ('s')}, "80s", "300"},
        {"Shift+1 is the exclamation mark",
         {letter ('h'), letter ('i'), letter ('t'), {'1', '!', true}},
         "Hit!",
         "410"},
        {"a miss empties the query and both fields", {letter ('p'), letter ('a'), letter ('q')}, "", ""},
        {"a space adds nothing", {letter ('z'), plain (' '), letter ('e')}, "Ze", "511"},
    };
    for (const bool x11 : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (x11 ? "X11: " : "Windows: ") + c.what);
            // Each case starts from an empty query; otherwise its keys would be added to what the
            // last case left.
            overlay.searchByName ({});
            // Keys that find nothing, and the space that adds nothing, are still consumed.
            EXPECT_TRUE (type (c.keys, x11));
            EXPECT_EQ (overlay.getQuery(), c.query);
            EXPECT_EQ (searchText(), c.query);
            EXPECT_EQ (numberText(), c.number);
            // The selection is 0 even after a miss, when there are no results, so it does not show
            // by itself that something is selected.
            EXPECT_EQ (overlay.getSelection(), 0);
        }
}

TEST_F (SearchFixture, KeysAddTheirTextsWithAndWithoutShift)
{
    struct Case
    {
        int code;
        bool shift;
        const char* text;
    };
    // Shifted keys follow the US layout. Codes that are already shifted characters, as X11 sends
    // them, must give the same text as the base key with Shift: both '\\' with Shift and '|' give
    // "|". Letters come out small either way, and '-' and '_' both give "-". Keys without a text
    // here, such as F1, space or an accented letter, give an empty string.
    const Case cases[] = {
        {'A', false, "a"},
        {'A', true, "a"},
        {'q', false, "q"},
        {'0', false, "0"},
        {'0', true, ")"},
        {'2', true, "@"},
        {'9', true, "("},
        {',', true, "<"},
        {'.', false, "."},
        {'/', true, "?"},
        {'[', true, "{"},
        {']', false, "]"},
        {';', true, ":"},
        {'\'', true, "\""},
        {'=', true, "+"},
        {'-', true, "-"},
        {'_', true, "-"},
        {'+', false, "+"},
        {'*', true, "*"},
        {'`', true, "~"},
        {'\\', false, ""},
        {'\\', true, "|"},
        {'|', true, "|"},
        {' ', true, ""},
        {'!', true, "!"},
        {juce::KeyPress::numberPad7, true, "7"},
        {juce::KeyPress::F1Key, false, ""},
        {0x00e9, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ContainerClass::keyCodeText (c.shift, c.code), c.text) << c.code << " shift " << c.shift;
}

TEST_F (SearchFixture, ArrowsMoveThroughTheResultsAndStopAtTheirEnds)
{
    type ({letter ('p'), letter ('a')}, false);
    // Results keep the order of the sorted entries, so equal names stand lowest number first.
    ASSERT_EQ (overlay.getResults(), juce::StringArray ({"pad0007", "Pad0040", "Pad0100", "PadWide0150"}));
    EXPECT_EQ (searchText(), "pa");

    // Up at the first result changes nothing.
    EXPECT_TRUE (overlay.keyPressed (namedKey (juce::KeyPress::upKey)));
    EXPECT_EQ (overlay.getSelection(), 0);
    // The typed "pa" stays; a real move would have put the whole name "pad" in the field.
    EXPECT_EQ (searchText(), "pa");
    EXPECT_EQ (numberText(), "007");

    struct Step
    {
        int key, selection;
        const char* text;
        const char* number;
    };
    // A move writes the selected program's whole name into the field. Steps one and two both show
    // "Pad" and differ only in the number, and the fourth step asks for a row past the last and
    // stays at 3.
    const Step steps[] = {
        {juce::KeyPress::downKey, 1, "Pad", "040"},     {juce::KeyPress::downKey, 2, "Pad", "100"},
        {juce::KeyPress::downKey, 3, "PadWide", "150"}, {juce::KeyPress::downKey, 3, "PadWide", "150"},
        {juce::KeyPress::upKey, 2, "Pad", "100"},
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (overlay.keyPressed (namedKey (s.key)));
        EXPECT_EQ (overlay.getSelection(), s.selection);
        EXPECT_EQ (searchText(), s.text);
        EXPECT_EQ (numberText(), s.number);
    }
    // The next letter goes on from the whole name, searching again.
    type ({letter ('w')}, false);
    // The last step left "Pad" in the field, so w makes "Padw", which takes the spelling of its
    // only match, PadWide.
    EXPECT_EQ (searchText(), "PadW");
    EXPECT_EQ (overlay.getResults().size(), 1);

    // With one result the arrows do nothing.
    for (const auto key : {juce::KeyPress::downKey, juce::KeyPress::upKey})
    {
        overlay.keyPressed (namedKey (key));
        EXPECT_EQ (overlay.getSelection(), 0);
        // The field keeps the typed part; the arrow does not complete it to "PadWide".
        EXPECT_EQ (searchText(), "PadW");
        EXPECT_EQ (numberText(), "150");
    }

    // Backspace drops a character and searches again; on an empty query
    // everything stays empty.
    EXPECT_TRUE (overlay.keyPressed (namedKey (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (searchText(), "pad"); // the first match's case again
    // Three characters are left, so the fourth press meets an empty query.
    for (int i = 0; i < 4; ++i)
        overlay.keyPressed (namedKey (juce::KeyPress::backspaceKey));
    EXPECT_EQ (searchText(), "");
    EXPECT_EQ (numberText(), "");
    EXPECT_TRUE (overlay.getResults().isEmpty());
}

TEST_F (SearchFixture, MovingOntoAnUnnamedProgramLeavesNothingToSelect)
{
    type ({plain ('0')}, false);
    // A digit matches an unnamed program by its number and a named one by its name, so both turn
    // up for "0".
    ASSERT_EQ (overlay.getResults(), juce::StringArray ({"0201", "0ne Shot0302"}));
    EXPECT_EQ (searchText(), "0");
    overlay.keyPressed (namedKey (juce::KeyPress::downKey));
    EXPECT_EQ (searchText(), "0ne Shot");
    overlay.keyPressed (namedKey (juce::KeyPress::upKey));
    // The selected program's name is empty, and so is the field, although the typed "0" had found
    // it. The number still shows which program it is.
    EXPECT_EQ (searchText(), "");
    EXPECT_EQ (numberText(), "201");

    // Enter and Right find an empty search field: nothing is recalled.
    processor->synthLink.setCurrentBank (3);
    // The key is consumed even though nothing is recalled. Program 201 lies in bank 12, so a
    // recall would have changed the bank from 3.
    EXPECT_TRUE (overlay.keyPressed (namedKey (juce::KeyPress::returnKey)));
    EXPECT_TRUE (overlay.keyPressed (namedKey (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor->synthLink.currentBank().load(), 3);
}

TEST_F (SearchFixture, KeysWithoutAltAreNotConsumedAndChangeNothing)
{
    type ({letter ('b')}, false);
    // Shift with a letter is among these because computer-key playing is off in this fixture; Ctrl
    // does not stand in for Alt either.
    for (const auto& key :
         {juce::KeyPress ('A'), juce::KeyPress ('a'), juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 0),
          juce::KeyPress ('1', juce::ModifierKeys::ctrlModifier, 0), namedKey (juce::KeyPress::insertKey),
          namedKey (juce::KeyPress::F5Key)})
    {
        EXPECT_FALSE (overlay.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (searchText(), "B");
    }
    // Tab and Left change nothing but are consumed, so they do not travel on to the parent
    // components.
    for (const auto& key : {namedKey (juce::KeyPress::tabKey), namedKey (juce::KeyPress::leftKey)})
    {
        EXPECT_TRUE (overlay.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (searchText(), "B");
    }
    overlay.mouseWheelMove (mouseEvent (overlay, {500, 100}), juce::MouseWheelDetails{});
    EXPECT_EQ (overlay.getSelection(), 0);
}

TEST_F (SearchFixture, PaintsTheHeadlineTheBandTheRowsAndTheHelp)
{
    type ({letter ('p'), letter ('a')}, false);
    // Selects the second of four results, so that there is a row above the selected one to look
    // for.
    overlay.keyPressed (namedKey (juce::KeyPress::downKey));
    const auto image = paintComponent (overlay);
    // The corner of a 320 by 32 box centred in the overlay: a is 340 and b is 334. The areas below
    // are measured from it.
    const auto a = (1000 - 320) / 2, b = (700 - 32) / 2;
    // The selected row lies behind the search field, the one above it higher.
    EXPECT_TRUE (areaHasPixelOtherThan (image, {a + 60 - 80, b, 70, 32}, image.getPixelAt (a - 30, b + 16)));
    // Each check compares an area with one pixel of its surroundings. It shows that something was
    // drawn there without tying the test to a font or a colour.
    EXPECT_TRUE (areaHasPixelOtherThan (image, {a + 64, b - 34, 60, 34}, image.getPixelAt (5, b - 17)));
    EXPECT_TRUE (areaHasPixelOtherThan (image, {20, 20, 200, 100}, image.getPixelAt (10, 10)));
    EXPECT_TRUE (areaHasPixelOtherThan (image, {a - 341, b, 300, 30}, image.getPixelAt (10, b + 5)));
}

//==============================================================================
// The overlay on a processor cabled to the simulator.
struct SearchRig
{
    SearchRig()
    {
        nameAllPrograms (p.link());
        overlay.prepareToOpen();
        overlay.setBounds (0, 0, 1000, 700);
        // Fetches and drops whatever the set-up sent, because the tests compare later messages
        // exactly.
        p.sentToSynthesizer();
    }

    ByteArray slot (int bank, int program)
    {
        const auto store = p.link().lockStore();
        // The data is returned by value, taken while the lock is still held, so callers can
        // compare it without holding the lock.
        return store->bankHolders[bank]->getSlotData (program);
    }

    void typeName (const char* text)
    {
        // Sends the characters unchanged and without Shift, so text must be given in small letters
        // and digits, as X11 would report them.
        for (auto* c = text; *c != 0; ++c)
            overlay.keyPressed (altKey (*c, false));
    }

    // The overlay is destroyed before the processor it points to, and the close listener before
    // the overlay it must unregister from.
    SimulatorProcessor p;
    ContainerClass overlay{p.processor.get()};
    CloseListener closes{overlay};
};

using Bytes = SynthSimulator::Bytes;

TEST (ProgramSearch, EnterRecallsTheMatchAndCloses)
{
    SearchRig rig;
    rig.typeName ("pad0040");
    ASSERT_EQ (rig.overlay.numberField->getText(), "040");
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::returnKey)));

    const auto sent = rig.p.sentToSynthesizer();
    // Program 40 is bank 2, program 8. The bank goes out first as controller 32, then the program
    // change, because a program change is taken from the bank selected before it.
    EXPECT_EQ (sent.messages, (std::vector<Bytes>{{0xb0, 32, 2}, {0xc0, 8}}));
    EXPECT_EQ (rig.p.link().currentBank().load(), 2);
    EXPECT_EQ (rig.p.link().currentProgram().load(), 8);
    // The recall also loads the stored program into the edit buffer.
    EXPECT_EQ (rig.p.editBuffer(), rig.slot (2, 8));
    EXPECT_EQ (rig.closes.take(), 1);
}

TEST (ProgramSearch, RightRecallsAndStaysOpenAndAgain)
{
    SearchRig rig;
    rig.typeName ("br");
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::rightKey)));
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::rightKey)));
    const auto sent = rig.p.sentToSynthesizer();
    // Program 200 is 12 * 16 + 8. The second press sends bank and program again, although both are
    // already current.
    EXPECT_EQ (sent.messages, (std::vector<Bytes>{{0xb0, 32, 12}, {0xc0, 8}, {0xb0, 32, 12}, {0xc0, 8}}));
    EXPECT_EQ (rig.closes.take(), 0);
    // Recalling does not complete the typed text to "Bright", so typing can go on from it.
    EXPECT_EQ (rig.overlay.searchField->getText(), "Br");
}

TEST (ProgramSearch, EnterAndRightWithAnEmptyFieldSelectNothing)
{
    SearchRig rig;
    // No entry begins with q, so the query and the field are emptied again.
    rig.typeName ("q"); // no match
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::rightKey)));
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::returnKey)));
    EXPECT_TRUE (rig.p.sentToSynthesizer().messages.empty());
    // Enter closes only when it has something to recall.
    EXPECT_EQ (rig.closes.take(), 0);

    // Escape closes without selecting.
    rig.typeName ("ba");
    EXPECT_TRUE (rig.overlay.keyPressed (namedKey (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.closes.take(), 1);
    // "ba" had found program 301, so there was something that Escape could have recalled.
    EXPECT_TRUE (rig.p.sentToSynthesizer().messages.empty());
}

TEST (ProgramSearch, APressOutsideTheFieldClosesWithoutRecalling)
{
    SearchRig rig;
    rig.typeName ("ba");
    // Bounds are relative to the overlay, the same coordinates its mouse events use.
    const auto field = rig.overlay.searchField->getBounds();

    // On the field itself: nothing.
    rig.overlay.mouseDown (mouseEvent (rig.overlay, field.getCentre().toFloat()));
    EXPECT_EQ (rig.closes.take(), 0);

    mouseDown (rig.overlay, 900, 650);
    EXPECT_EQ (rig.closes.take(), 1);
    doubleClick (rig.overlay, 10, 10);
    // At least one, since a double click is made of several mouse events and may ask to close more
    // than once.
    EXPECT_GE (rig.closes.take(), 1);
    EXPECT_TRUE (rig.p.sentToSynthesizer().messages.empty());
    // The match, program 301, is in bank 18, so a recall would have moved the bank away from 0.
    EXPECT_EQ (rig.p.link().currentBank().load(), 0);
}

TEST (ProgramSearch, ShiftPlaysNotesWithComputerKeysOnAndTypesNothing)
{
    SearchRig rig;
    {
        // The rig's set-up turned playing off, so this has to come after it. The lock ends with
        // the block, before any key is pressed.
        const auto store = rig.p.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 60);
    }
    // Alt without Shift still types while playing is on.
    rig.typeName ("ba");
    std::set<int> held;
    // Replaces the query for keys physically held, so the test decides which are down. The lambda
    // refers to held, which must therefore be declared first.
    KeyState::ScopedFunction keys ([&] (int code) { return held.count (code) > 0; });

    held.insert ('Z');
    EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (rig.overlay.getQuery(), "Ba");
    EXPECT_TRUE (rig.p.sim.waitUntilSent (linkTimeoutMs));
    // The note reaches the simulator some time after the key press, so the test runs the message
    // loop until it sounds or the limit passes.
    EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().size() == 1; }, linkTimeoutMs));
    // Z plays the note given by keyOctave itself.
    EXPECT_EQ (rig.p.sim.soundingNotes()[0].second, 60);

    // X11 hands the letter over small; Shift+a key that plays nothing is
    // not consumed, and with Alt typed nothing either while playing is on.
    EXPECT_FALSE (rig.overlay.keyPressed (juce::KeyPress ('k', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (rig.overlay.keyPressed (altKey ('K', true)));
    EXPECT_EQ (rig.overlay.getQuery(), "Ba");

    held.erase ('Z');
    // The call names no key; the overlay finds the released one by asking KeyState, so Z has to
    // leave the set first.
    EXPECT_TRUE (rig.overlay.keyStateChanged (false));
    EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().empty(); }, linkTimeoutMs));

    // A note still held when the overlay goes is stopped with it.
    held.insert ('X');
    {
        // X stays in the held set throughout, so only the destruction of this overlay can end its
        // note.
        ContainerClass other (rig.p.processor.get());
        EXPECT_TRUE (other.keyPressed (juce::KeyPress ('X', juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().size() == 1; }, linkTimeoutMs));
    }
    EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().empty(); }, linkTimeoutMs));

    // Shift+Space arrives as the at sign, which silences every note.
    held.insert ('C');
    EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress ('C', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().size() == 1; }, linkTimeoutMs));
    EXPECT_TRUE (
        rig.overlay.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (pumpUntil ([&] { return rig.p.sim.soundingNotes().empty(); }, linkTimeoutMs));
    // None of the playing keys, nor the at sign, has changed the query.
    EXPECT_EQ (rig.overlay.getQuery(), "Ba");
}

TEST (ProgramSearch, ShiftWithComputerKeysOffTypesAsAnyAltKey)
{
    SearchRig rig;
    // With playing off, Shift alone neither plays nor types, so the key is left for others.
    EXPECT_FALSE (rig.overlay.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (rig.overlay.keyPressed (altKey ('Z', true)));
    // The letter is typed as a small z and takes the capital of its first match, Zebra.
    EXPECT_EQ (rig.overlay.getQuery(), "Z");
    EXPECT_TRUE (rig.p.sentToSynthesizer().messages.empty());
}

// In a real window (xvfb-run): a note held from the overlay stops when the
// focus leaves it for another component, not when its own field takes it.
TEST (ProgramSearchOnScreen, TheFocusLeavingStopsComputerKeyNotes)
{
    // Keyboard focus needs a real window, so the test is skipped where there is no display.
    if (!juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        GTEST_SKIP() << "no display";

    SearchRig rig;
    {
        const auto store = rig.p.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 60);
    }
    // Z counts as held for the whole test, so when the note ends it is the focus and not a
    // released key that ended it.
    std::set<int> held{'Z'};
    KeyState::ScopedFunction keys ([&] (int code) { return held.count (code) > 0; });

    juce::Component window;
    juce::TextEditor elsewhere;
    window.setSize (1000, 700);
    // Gives the focus somewhere to go outside the overlay.
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (10, 10, 100, 20);
    window.addAndMakeVisible (rig.overlay);
    rig.overlay.setBounds (0, 40, 1000, 660);
    // A component can take the keyboard focus only once it is showing in a desktop window.
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    rig.overlay.grabKeyboardFocus();
    // The window system grants the focus later, or not at all; the remaining checks mean nothing
    // without it, so the test stops here.
    ASSERT_TRUE (pumpUntil ([&] { return rig.overlay.hasKeyboardFocus (false); }, linkTimeoutMs))
        << "the window got no keyboard focus";

    // Waits until exactly n notes sound and gives false when the time limit passes first.
    const auto sounding = [&] (size_t n)
    { return pumpUntil ([&] { return rig.p.sim.soundingNotes().size() == n; }, linkTimeoutMs); };
    EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sounding (1));

    rig.overlay.searchField->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return rig.overlay.searchField->hasKeyboardFocus (false); }, linkTimeoutMs));
    // Waiting for one note would succeed at once here, even with a note-off still on its way. What
    // was sent is therefore fetched first and the notes are counted directly afterwards.
    rig.p.sentToSynthesizer();
    EXPECT_EQ (rig.p.sim.soundingNotes().size(), 1u) << "the overlay's own field took the focus";

    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return elsewhere.hasKeyboardFocus (false); }, linkTimeoutMs));
    EXPECT_TRUE (sounding (0)) << "the focus went elsewhere";
    // The rig owns the overlay and outlives the window, so the overlay is taken out before the
    // window is destroyed.
    window.removeChildComponent (&rig.overlay);
}
} // namespace
} // namespace container_class_tests
