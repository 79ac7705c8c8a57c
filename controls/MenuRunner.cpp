/*
 * Shows popup menus, or lets an installed script answer them instead. The helpers only prepare
 * options and end in show, which reads one process-wide pair of script and scope; ScopedScript
 * swaps that pair in and puts the old one back. Scripts read a menu through items, which flattens
 * it, and look a text up in that flat list with find.
 */
#include "controls/MenuRunner.h"

#include "controls/PopupLookAndFeel.h"

namespace MenuRunner
{
namespace
{
// Built on first use, so a scope made during static initialisation also finds it constructed.
Script& currentScript()
{
    static Script script;
    return script;
}

ScopedScript*& currentScope()
{
    static ScopedScript* scope = nullptr;
    return scope;
}

void collect (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<Item>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& source = it.getItem();
        Item item;
        item.text = source.text;
        item.path = prefix + source.text;
        item.isSeparator = source.isSeparator;
        item.isHeader = source.isSectionHeader;
        item.isEnabled = source.isEnabled;
        item.isTicked = source.isTicked;
        item.isSubMenu = source.subMenu != nullptr;
        // A sub-menu entry gets 0 whatever id it carries, so choosing it by its text reads as a
        // dismissal.
        item.id = item.isSubMenu ? 0 : source.itemID;
        out.push_back (item);
        if (source.subMenu != nullptr)
            collect (*source.subMenu, item.path + "/", out);
    }
}
} // namespace

std::vector<Item> items (const juce::PopupMenu& menu)
{
    std::vector<Item> out;
    collect (menu, {}, out);
    return out;
}

// The pointer leads into menuItems and is valid only while that vector is unchanged.
const Item* find (const std::vector<Item>& menuItems, const juce::String& text)
{
    for (const auto& item : menuItems)
        if (!item.isSeparator && !item.isHeader && (item.text == text || item.path == text))
            return &item;
    return nullptr;
}

int show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    // Runs a copy, so a script that ends its scope or installs another does not destroy the
    // function being executed.
    if (auto script = currentScript())
    {
        if (auto* scope = currentScope())
        {
            ++scope->shown;
            scope->last = items (menu);
        }
        return script (menu, options);
    }

    // The look must outlive the modal loop; a copy of the menu carries it.
    const auto look = createPopupLookAndFeel();
    juce::PopupMenu shown (menu);
    shown.setLookAndFeel (look.get());
    return shown.showMenu (options);
}

int showAttachedTo (const juce::PopupMenu& menu, juce::Component* target)
{
    auto options = juce::PopupMenu::Options();
    if (target != nullptr)
        options = options.withTargetComponent (target);
    return show (menu, options);
}

int showAtMouse (const juce::PopupMenu& menu)
{
    return show (menu, juce::PopupMenu::Options().withMousePosition());
}

ScopedScript::ScopedScript (Script script) : previous (std::move (currentScript())), previousScope (currentScope())
{
    currentScript() = std::move (script);
    currentScope() = this;
}

// Scopes must end in reverse order of creation, or the pointer to an ended one comes back.
ScopedScript::~ScopedScript()
{
    currentScript() = std::move (previous);
    currentScope() = previousScope;
}

Script choose (const juce::String& text)
{
    return [text] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
    {
        const auto all = items (menu);
        const auto* item = find (all, text);
        return item != nullptr ? item->id : 0;
    };
}

Script answer (int id)
{
    return [id] (const juce::PopupMenu&, const juce::PopupMenu::Options&) { return id; };
}
} // namespace MenuRunner
