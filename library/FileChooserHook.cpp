/*
 * Routes each file request either to the hook held in one process-wide slot or to JUCE's modal
 * dialog. Scoped objects swap their hook into that slot and put the previous one back on
 * destruction, so nested ones behave as a stack. A script is such a hook, fed from a queue of
 * files.
 */
#include "library/FileChooserHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace FileChooserHook
{
namespace
{
// Only the message thread installs or runs hooks; the lock keeps a hook that
// another thread would install from tearing the function object.
juce::CriticalSection& hookLock()
{
    static juce::CriticalSection lock;
    return lock;
}

Answer& installed()
{
    static Answer hook;
    return hook;
}

juce::File runRealDialog (const Request& request)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    const auto filters = request.filters.trim().isEmpty() ? juce::String ("*") : request.filters;
    juce::FileChooser chooser (request.title, request.startFile, filters, true);
    const int flags = request.save ? Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting
                                   : Flags::openMode | Flags::canSelectFiles;
    if (!chooser.showDialog (flags, nullptr))
        return {};
    return chooser.getResult();
}
} // namespace

juce::File choose (const Request& request)
{
    // The hook is copied under the lock and called after its release: a dialog may stay open for
    // long, and a hook that installs another would otherwise replace the function object it is
    // running in.
    Answer hook;
    {
        const juce::ScopedLock sl (hookLock());
        hook = installed();
    }
    return hook ? hook (request) : runRealDialog (request);
}

ScopedHook::ScopedHook (Answer answer)
{
    const juce::ScopedLock sl (hookLock());
    previous = std::exchange (installed(), std::move (answer));
}

// Scopes must end in the reverse order of their creation, or an outer hook's saved predecessor
// overwrites one still in use.
ScopedHook::~ScopedHook()
{
    const juce::ScopedLock sl (hookLock());
    installed() = std::move (previous);
}

ScopedScript::ScopedScript (std::vector<juce::File> files)
    : answers (files.begin(), files.end()), hook (
                                                [this] (const Request& request)
                                                {
                                                    // Recorded before the queue is looked at, so
                                                    // cancelled requests are kept too.
                                                    requests.push_back (request);
                                                    if (answers.empty())
                                                        return juce::File();
                                                    auto file = answers.front();
                                                    answers.pop_front();
                                                    return file;
                                                })
{
}
} // namespace FileChooserHook
