#pragma once

#include <functional>

// The one place where computer-key playing asks whether a key is held now.
// Every key player (the keyboard strip's, the sequencer's, the library's, the
// program search) polls through it, so tests and other windows can drive the
// key state in place of the real keyboard. Message thread only.
namespace KeyState
{
// Given a key code (letters as their upper-case character), true while held.
using Function = std::function<bool (int keyCode)>;

// Asks the installed function; juce::KeyPress::isKeyCurrentlyDown unless
// another was installed.
bool isKeyDown (int keyCode);

// Installs f; an empty function brings back the real keyboard. Returns the
// function it replaces.
Function setFunction (Function f);

// Installs a function for its own lifetime, then puts the previous one back.
class ScopedFunction
{
public:
    explicit ScopedFunction (Function f) : previous (setFunction (std::move (f))) {}
    ~ScopedFunction() { setFunction (std::move (previous)); }

    ScopedFunction (const ScopedFunction&) = delete;
    ScopedFunction& operator= (const ScopedFunction&) = delete;

private:
    Function previous;
};
} // namespace KeyState
