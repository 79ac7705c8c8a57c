// The README's key table against the editor's key dispatch: every key the
// page's key player takes is in the table and every key in the table is
// taken, and the Shift letters listed are exactly the ones computer-key
// playing answers, the notes in semitone order. A key added to or dropped
// from the dispatch without the table, or the other way round, fails here.
#include "DispatchTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace readme_key_table_tests
{
namespace
{
using vorlix::test::DispatchRig;

// A key as the table names it: "F5", "Esc", "Ctrl+T", "Shift+O".
using KeyName = juce::String;

struct TableRow
{
    juce::StringArray keys;
};

// The rows of the table headed "| Key | Where | What it does |".
std::vector<TableRow> readKeyTable()
{
    const juce::File readme (VORLIX_README_PATH);
    juce::StringArray lines;
    lines.addLines (readme.loadFileAsString());

    std::vector<TableRow> rows;
    const int header = lines.indexOf ("| Key | Where | What it does |");
    if (header < 0)
        return rows;
    // The header's separator line follows; the rows end at the first line
    // that is no table line.
    for (int n = header + 2; n < lines.size() && lines[n].startsWith ("|"); ++n)
    {
        juce::StringArray cells;
        cells.addTokens (lines[n].substring (1), "|", {});
        cells.trim();
        TableRow row;
        // "F1, F2", "Ctrl+F, Ctrl+N", and "Shift+Z S X" for Shift with each letter.
        for (auto part : juce::StringArray::fromTokens (cells[0], ",", {}))
        {
            part = part.trim();
            if (part.startsWith ("Shift+") && part.containsChar (' '))
            {
                for (const auto& letter :
                     juce::StringArray::fromTokens (part.fromFirstOccurrenceOf ("+", false, false), " ", {}))
                    row.keys.add ("Shift+" + letter);
            }
            else
            {
                row.keys.add (part);
            }
        }
        rows.push_back (row);
    }
    return rows;
}

std::set<KeyName> keysOf (const std::vector<TableRow>& rows, bool shiftLetters)
{
    std::set<KeyName> keys;
    for (const auto& row : rows)
        for (const auto& key : row.keys)
            if (key.startsWith ("Shift+") == shiftLetters)
                keys.insert (key);
    return keys;
}

juce::String listed (const std::set<KeyName>& keys)
{
    juce::StringArray names;
    for (const auto& key : keys)
        names.add (key);
    return names.joinIntoString (" ");
}

struct Probe
{
    KeyName name;
    juce::KeyPress press;
};

// Every key without Shift that a musician could try on the page: the
// function keys, the named keys and Ctrl with a letter or a digit.
std::vector<Probe> unshiftedProbes()
{
    using K = juce::KeyPress;
    std::vector<Probe> probes;
    constexpr int functionKeys = 12; // F1-F12
    for (int n = 1; n <= functionKeys; ++n)
        probes.push_back ({"F" + juce::String (n), K (K::F1Key + n - 1)});
    const std::pair<const char*, int> named[] = {{"Esc", K::escapeKey},
                                                 {"Enter", K::returnKey},
                                                 {"Up", K::upKey},
                                                 {"Down", K::downKey},
                                                 {"Left", K::leftKey},
                                                 {"Right", K::rightKey},
                                                 {"Home", K::homeKey},
                                                 {"End", K::endKey},
                                                 {"Insert", K::insertKey},
                                                 {"Tab", K::tabKey},
                                                 {"Backspace", K::backspaceKey},
                                                 {"Delete", K::deleteKey},
                                                 {"Page Up", K::pageUpKey},
                                                 {"Page Down", K::pageDownKey},
                                                 {"Space", K::spaceKey}};
    for (const auto& [name, code] : named)
        probes.push_back ({name, K (code)});
    for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; *c != 0; ++c)
        probes.push_back ({"Ctrl+" + juce::String::charToString ((juce::juce_wchar)*c),
                           K ((int)juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)*c),
                              juce::ModifierKeys::ctrlModifier, 0)});
    return probes;
}

// The Shift letters the page's key player takes, with computer-key playing
// switched as given.
std::set<KeyName> shiftLettersTaken (DispatchRig& r, bool playing)
{
    r.link().computerKeys().setComputerKeyPlaying (playing);
    auto& player = r.main().keyboardStrip->getKeyPlayer();
    std::set<KeyName> taken;
    for (juce::juce_wchar c = 'A'; c <= 'Z'; ++c)
    {
        if (player.translateKey (juce::KeyPress ((int)c, juce::ModifierKeys::shiftModifier, c)))
            taken.insert ("Shift+" + juce::String::charToString (c));
        r.link().computerKeys().releaseAllComputerNotes();
    }
    return taken;
}

TEST (ReadmeKeyTable, ListsExactlyTheKeysThePageTakes)
{
    const auto rows = readKeyTable();
    ASSERT_FALSE (rows.empty()) << "no key table in " << VORLIX_README_PATH;

    DispatchRig r;
    auto& player = r.main().keyboardStrip->getKeyPlayer();
    std::set<KeyName> taken;
    for (const auto& probe : unshiftedProbes())
    {
        // Each key as the page sends it, whatever the one before opened.
        player.setRoutingId (MainComp::pageRoutingId);
        if (player.translateKey (probe.press))
            taken.insert (probe.name);
        r.settle();
    }
    EXPECT_EQ (listed (keysOf (rows, false)), listed (taken));
}

TEST (ReadmeKeyTable, ListsTheComputerKeysInSemitoneOrder)
{
    const auto rows = readKeyTable();
    ASSERT_FALSE (rows.empty()) << "no key table in " << VORLIX_README_PATH;

    DispatchRig r;
    EXPECT_EQ (listed (keysOf (rows, true)), listed (shiftLettersTaken (r, true)));
    EXPECT_EQ (listed (shiftLettersTaken (r, false)), "") << "Shift letters play only with computer-key playing on";

    // The note row names the 12 semitones from the base note up.
    juce::StringArray notes;
    for (const auto code : ComputerKeys::computerNoteKeyCodes)
        notes.add ("Shift+" + juce::String::charToString ((juce::juce_wchar)code));
    const auto noteRow =
        std::find_if (rows.begin(), rows.end(),
                      [] (const TableRow& row) { return row.keys.size() == ComputerKeys::numComputerNoteKeys; });
    ASSERT_NE (noteRow, rows.end()) << "no row of 12 note keys";
    EXPECT_EQ (noteRow->keys.joinIntoString (" "), notes.joinIntoString (" "));
}
} // namespace
} // namespace readme_key_table_tests
