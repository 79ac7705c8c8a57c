#pragma once

// The editor's command dispatch under test: an editor open at a chosen size
// whose tool windows are their bare contents (no display needed), the keys
// as the key players hand them over, and a record of the link events posted
// that leaves the editor's own drain alone.
#include "MainCompTestSupport.h"
#include "controls/KeyBrd.h"
#include "controls/KeyPlayClass.h"
#include "core/LinkEvent.h"
#include "editor/EditorPanel.h"
#include "editor/ToolWindowFactory.h"
#include "library/BankComp.h"
#include "library/ContainerClass.h"
#include "library/WriteSnd.h"
#include "setup/MIDI_Setup.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorlix::test
{
// Function key n (1-12) as the key players code it.
constexpr juce::uint8 fKey (int n)
{
    return (juce::uint8) (KeyPlayClass::firstFunctionKeyCode + n - 1);
}

// Every code posted to the link from now on, in order, read as it is queued
// (under the event queue's lock) without taking it from the queue.
class PostedEvents : public stateListener
{
public:
    explicit PostedEvents (MidiCntrState& l) : link (l) { link.addLinkListener (this); }
    ~PostedEvents() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        const auto code = link.events().last();
        if (!code)
            return;
        const std::lock_guard<std::mutex> guard (lock);
        codes.push_back (*code);
    }

    int count (int code) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int)std::count (codes.begin(), codes.end(), code);
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        codes.clear();
    }

private:
    MidiCntrState& link;
    mutable std::mutex lock;
    std::vector<int> codes;
};

// Which overlays are open, as one text ("banks about"), for messages.
inline juce::String openOverlays (const MainComp& m)
{
    juce::StringArray names;
    if (m.writeOpen)
        names.add ("write");
    if (m.banksOpen)
        names.add ("banks");
    if (m.midiSetupOpen)
        names.add ("midi");
    if (m.aboutOpen)
        names.add ("about");
    if (m.searchOpen)
        names.add ("search");
    return names.joinIntoString (" ");
}

// The editor on a processor without ports, MainComp `height` high (the page
// 20 less), its first messages delivered.
struct DispatchRig
{
    explicit DispatchRig (int height = 560, PluginKind kind = PluginKind::control) : p (kind)
    {
        storeSizes (p.link(), {1000, height, height - MainComp::collapsedStripHeight, 0, 0});
        open = std::make_unique<OpenEditor> (*p.processor);
        open->settle();
    }

    ~DispatchRig()
    {
        open.reset();
        dispatchPendingMessages();
    }

    MainComp& main() const { return open->main(); }
    MidiCntrState& link() const { return p.link(); }
    void settle() const { open->settle(); }

    bool key (int routingId, juce::uint8 keyCode, bool ctrl = false) const
    {
        return main().keyCommand (routingId, keyCode, false, false, ctrl, ctrl);
    }

    juce::String openOverlays() const { return vorlix::test::openOverlays (main()); }

    ToolWindowFactory::ScopedHeadless headless;
    PortlessProcessor p;
    std::unique_ptr<OpenEditor> open;
};
} // namespace vorlix::test
