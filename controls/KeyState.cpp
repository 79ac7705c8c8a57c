/*
 * Keeps one replaceable function, empty at first, that answers whether a key is held; while it is
 * empty, isKeyDown asks JUCE for the real keyboard.
 */
#include "controls/KeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

namespace
{
KeyState::Function& installed()
{
    static KeyState::Function function;
    return function;
}
} // namespace

namespace KeyState
{
bool isKeyDown (int keyCode)
{
    const auto& f = installed();
    return f != nullptr ? f (keyCode) : juce::KeyPress::isKeyCurrentlyDown (keyCode);
}

Function setFunction (Function f)
{
    return std::exchange (installed(), std::move (f));
}
} // namespace KeyState
