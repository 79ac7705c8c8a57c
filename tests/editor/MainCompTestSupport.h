#pragma once

// The editor window as the host opens it, on a processor without ports or
// on the synthesizer simulator, with the sizes a settings file may hold, and
// a record of what in the window asks to be repainted.
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/VorlixAudioProcessorEditor.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlix::test
{
// What a settings file says of the window, the page and the strip; 0
// leaves a field as a new user's block has it.
struct StoredSizes
{
    int width = 0, height = 0, pageHeight = 0, keyboardY = 0, keyboardHeight = 0;
};

// A new user's settings, then the sizes given.
inline void storeSizes (MidiCntrState& link, const StoredSizes& sizes)
{
    const auto store = link.lockStore();
    auto& s = store->settings;
    s.setDefaultSettings();
    s.setSettingsInt (SettingsBlock::editorWidth, sizes.width);
    s.setSettingsInt (SettingsBlock::editorHeight, sizes.height);
    s.setSettingsInt (SettingsBlock::pageHeight, sizes.pageHeight);
    s.setSettingsInt (SettingsBlock::keyboardY, sizes.keyboardY);
    s.setSettingsInt (SettingsBlock::keyboardHeight, sizes.keyboardHeight);
}

inline int storedInt (MidiCntrState& link, int offset)
{
    const auto store = link.lockStore();
    return store->settings.getSettingsInt (offset);
}

// The editor window the host shows, made visible as the host makes it.
struct OpenEditor
{
    explicit OpenEditor (VorlixAudioProcessor& p) : editor (std::make_unique<VorlixAudioProcessorEditor> (p))
    {
        editor->setVisible (true);
    }

    MainComp& main() const { return editor->getMainComp(); }
    // Delivers the change messages and the link-event drain that are due.
    void settle() const { dispatchPendingMessages(); }

    std::unique_ptr<VorlixAudioProcessorEditor> editor;
};

// A processor on a bus without devices.
struct PortlessProcessor
{
    PortlessProcessor (PluginKind kind = PluginKind::control)
        : processor (std::make_unique<VorlixAudioProcessor> (kind, bus.createBackend()))
    {
    }

    MidiCntrState& link() const { return processor->synthLink; }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

// Every area of a component (in its own coordinates) that it or anything
// inside it asks to have repainted; nothing is painted. The component owns
// the recorder; the areas live in the test.
class RepaintLog : public juce::CachedComponentImage
{
public:
    explicit RepaintLog (std::vector<juce::Rectangle<int>>& a) : areas (a) {}

    static void attach (juce::Component& c, std::vector<juce::Rectangle<int>>& areas)
    {
        c.setCachedComponentImage (new RepaintLog (areas));
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (entireComponent());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    // Stands for a repaint of the whole component.
    static juce::Rectangle<int> entireComponent() { return {-1, -1, -1, -1}; }

private:
    std::vector<juce::Rectangle<int>>& areas;
};
} // namespace vorlix::test
