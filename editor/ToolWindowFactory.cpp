/*
 * Wraps each of the editor's two tool windows so that callers work the same way with a desktop
 * window or with its content alone. A wrapper is built with just one of its two owning pointers
 * set, and its methods choose their path by testing desktopWindow. The factory functions read the
 * headless flag at the moment of creation, so a ScopedHeadless must be alive when the window is
 * made; ending it later does not change a wrapper that already exists.
 */
#include "editor/ToolWindowFactory.h"

#include "core/MidiCntrState.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
bool headless = false;
} // namespace

//==============================================================================
LibraryWindow::LibraryWindow (std::unique_ptr<Lib_Manager_Win> w) : desktopWindow (std::move (w))
{
    jassert (desktopWindow != nullptr);
}

LibraryWindow::LibraryWindow (std::unique_ptr<Lib_Manager_Comp> c) : bareContent (std::move (c))
{
    jassert (bareContent != nullptr);
}

LibraryWindow::~LibraryWindow() = default;

Lib_Manager_Comp& LibraryWindow::content() const noexcept
{
    return desktopWindow != nullptr ? desktopWindow->content() : *bareContent;
}

juce::Component& LibraryWindow::component() const noexcept
{
    if (desktopWindow != nullptr)
        return *desktopWindow;
    return *bareContent;
}

bool LibraryWindow::show()
{
    if (desktopWindow != nullptr)
        return desktopWindow->showWindow();

    auto& c = *bareContent;
    // The bare content makes the transfer check here, while the desktop path leaves the answer to
    // showWindow(). It comes before setVisible, so a refused call changes nothing. With a null
    // processor the check is skipped.
    if (c.processor != nullptr && c.processor->synthLink.transferRunning().load())
        return false;
    c.setVisible (true);
    if (c.presetBankShown())
    {
        c.showPresetBankTab();
        c.presetBankPage()->showSetCurrent();
    }
    return true;
}

void LibraryWindow::hide()
{
    if (desktopWindow != nullptr)
        desktopWindow->hideWindow();
    else
        bareContent->setVisible (false);
}

//==============================================================================
SequencerWindow::SequencerWindow (std::unique_ptr<SQP_win> w) : desktopWindow (std::move (w))
{
    jassert (desktopWindow != nullptr);
}

SequencerWindow::SequencerWindow (std::unique_ptr<SeqEditCon> c) : bareContent (std::move (c))
{
    jassert (bareContent != nullptr);
}

SequencerWindow::~SequencerWindow() = default;

SeqEditCon& SequencerWindow::content() const noexcept
{
    return desktopWindow != nullptr ? desktopWindow->getContent() : *bareContent;
}

juce::Component& SequencerWindow::component() const noexcept
{
    if (desktopWindow != nullptr)
        return *desktopWindow;
    return *bareContent;
}

void SequencerWindow::show()
{
    if (desktopWindow != nullptr)
    {
        desktopWindow->showCentred();
        desktopWindow->toFront (true);
        return;
    }
    auto& c = *bareContent;
    const auto& model = c.model;
    // The saved size is clamped to the window's limits, so a width below minimumWidth becomes
    // minimumWidth.
    c.setSize (juce::jlimit (SQP_win::minimumWidth, SQP_win::maximumWidth, model.windowWidth),
               juce::jlimit (SQP_win::minimumHeight, SQP_win::maximumHeight, model.windowHeight));
    c.setVisible (true);
}

void SequencerWindow::hide()
{
    component().setVisible (false);
}

void SequencerWindow::moveByContentDrag()
{
    if (desktopWindow != nullptr)
    {
        desktopWindow->moveByContentDrag();
        return;
    }
    // The delta is added to the current position: (40, 30) with a drag of (5, -2) moves to (45,
    // 28).
    bareContent->setTopLeftPosition (bareContent->getPosition() + bareContent->getDragDelta());
}

//==============================================================================
namespace ToolWindowFactory
{
std::unique_ptr<LibraryWindow> makeLibraryWindow (VorlixAudioProcessor& processor)
{
    if (!headless)
        return std::make_unique<LibraryWindow> (std::make_unique<Lib_Manager_Win> (&processor));

    auto content = std::make_unique<Lib_Manager_Comp> (&processor);
    // LibraryWindow::show() sets no size, so the bare content must get it here.
    content->setSize (Lib_Manager_Comp::contentWidth, Lib_Manager_Comp::contentHeight);
    content->setVisible (false);
    return std::make_unique<LibraryWindow> (std::move (content));
}

std::unique_ptr<SequencerWindow> makeSequencerWindow (VorlixAudioProcessor& processor, MidiCntrState& link)
{
    if (!headless)
        return std::make_unique<SequencerWindow> (std::make_unique<SQP_win> (&processor, &link));

    auto content = std::make_unique<SeqEditCon> (&processor, &link);
    // No size is needed here, since SequencerWindow::show() sets it from the model at each call.
    content->setVisible (false);
    return std::make_unique<SequencerWindow> (std::move (content));
}

// Keeping the old value lets scopes nest: an inner one restores true, the outermost false. They
// must end in reverse order of creation.
ScopedHeadless::ScopedHeadless() : previous (headless)
{
    headless = true;
}

ScopedHeadless::~ScopedHeadless()
{
    headless = previous;
}
} // namespace ToolWindowFactory
