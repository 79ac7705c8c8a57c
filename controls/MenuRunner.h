#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// Every popup menu of the editor is shown through here: value menus of the
// controls, the channel popup, the bank, program, SEND, EDIT and FILE menus,
// the category, slot, sequencer and globals popups. It gives each menu the
// popup look (white on black) and runs it in a nested modal loop, returning
// the chosen item id, 0 when dismissed. Tests install a script that reads the
// built items and answers in place of the user; a script may do anything a
// user could do meanwhile (close the editor, say) before it answers.
//
// The caller must not touch itself after show() before checking that it
// still exists (a Component::SafePointer): the host may close the editor
// while the menu is open.
namespace MenuRunner
{
struct Item
{
    int id = 0; // 0 for separators, headers and sub-menu entries
    juce::String text;
    juce::String path; // "Sub menu/Item" for items of sub-menus
    bool isSubMenu = false;
    bool isSeparator = false;
    bool isHeader = false;
    bool isEnabled = true;
    bool isTicked = false;
};

// Every item of a menu, sub-menus entered depth first right after their
// entry.
std::vector<Item> items (const juce::PopupMenu& menu);

// The first item whose text (or path, for sub-menu items) equals text;
// nullptr when there is none.
const Item* find (const std::vector<Item>& menuItems, const juce::String& text);

// The answer a script gives: the chosen id, 0 to dismiss.
using Script = std::function<int (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)>;

// Shows the menu and returns the chosen id (0: dismissed).
int show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options = {});

// A menu attached under (or beside) a component, as buttons open theirs.
int showAttachedTo (const juce::PopupMenu& menu, juce::Component* target);

// A menu at the mouse position, as grid rows and displays open theirs.
int showAtMouse (const juce::PopupMenu& menu);

// Installs the script that answers every following menu, for a scope; the
// previous script returns when it ends. Menus shown meanwhile are counted.
class ScopedScript
{
public:
    explicit ScopedScript (Script script);
    ~ScopedScript();

    int menusShown() const noexcept { return shown; }

    // The items of the last menu this script answered.
    const std::vector<Item>& lastItems() const noexcept { return last; }

private:
    friend int show (const juce::PopupMenu&, const juce::PopupMenu::Options&);
    Script previous;
    ScopedScript* previousScope = nullptr;
    int shown = 0;
    std::vector<Item> last;

    JUCE_DECLARE_NON_COPYABLE (ScopedScript)
};

// A script that answers every menu with the item whose text is given
// (0 when no item has it), e.g. ScopedScript s (MenuRunner::choose ("Channel 5")).
Script choose (const juce::String& text);
// A script that answers every menu with a fixed id (0: dismiss).
Script answer (int id);
} // namespace MenuRunner
