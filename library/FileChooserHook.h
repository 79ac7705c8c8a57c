#pragma once

#include <deque>
#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

// Every open and save dialog of the plug-in goes through this one function,
// so that tests can read what would be asked and answer it. Without a hook
// the real juce::FileChooser runs modally. Message thread.
namespace FileChooserHook
{
// What the dialog shows.
struct Request
{
    bool save = false;    // a save dialog (it warns before overwriting); else an open dialog
    juce::String title;   // "Load Single VIRE 5 Program"
    juce::String filters; // as the dialog gets them: "*.vire5_prog;*.syx;" (open), "*.vire5_prog;*.syx" (save)
    juce::File startFile; // save: the proposed file; open: none

    bool operator== (const Request& other) const
    {
        return save == other.save && title == other.title && filters == other.filters && startFile == other.startFile;
    }
};

// The chosen file, or an empty juce::File for a cancel.
using Answer = std::function<juce::File (const Request&)>;

// Shows the dialog (or asks the installed hook) and returns the chosen file;
// an empty file means the user cancelled.
juce::File choose (const Request& request);

// Answers every dialog in place of the user while it lives; the hook it
// replaced (or the real dialog) comes back afterwards.
class ScopedHook
{
public:
    explicit ScopedHook (Answer answer);
    ~ScopedHook();

private:
    Answer previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedHook)
};

// A scripted user: answers the dialogs with the given files in turn (an
// empty file cancels; once they run out, every dialog is cancelled) and
// keeps every request it saw.
class ScopedScript
{
public:
    explicit ScopedScript (std::vector<juce::File> answers = {});

    void answerNext (const juce::File& file) { answers.push_back (file); }

    std::vector<Request> requests;

private:
    std::deque<juce::File> answers;
    ScopedHook hook;
};
} // namespace FileChooserHook
