#pragma once

#include <juce_core/juce_core.h>

// What a file operation of the librarian came to. The message, set for a
// refusal or a failure, is a short text for the musician's status line.
struct FileOutcome
{
    enum class Kind
    {
        done,      // read or written
        cancelled, // the user dismissed the dialog: nothing changed
        refused,   // the file or the data was not taken: nothing changed
        failed     // the file could not be written: the old one is as it was
    };

    Kind kind = Kind::done;
    juce::String message;

    static FileOutcome done() { return {}; }
    static FileOutcome cancelled() { return {Kind::cancelled, {}}; }
    static FileOutcome refused (juce::String why) { return {Kind::refused, std::move (why)}; }
    static FileOutcome failed (juce::String why) { return {Kind::failed, std::move (why)}; }

    bool wasDone() const noexcept { return kind == Kind::done; }
};
