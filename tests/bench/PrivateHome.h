/*
 * Gives the process a new temporary HOME and no XDG_CONFIG_HOME while an object lives, then
 * restores both and deletes the folder with its contents. The environment is shared by all
 * threads, so objects that use these paths belong inside its lifetime.
 */
#pragma once

#include <cstdlib>
#include <juce_core/juce_core.h>
#include <optional>
#include <string>

namespace vorlix::bench
{
// The benchmarks write real files: HOME points at a private folder meanwhile.
class PrivateHome
{
public:
    PrivateHome()
        : oldHome (variable ("HOME")), oldConfig (variable ("XDG_CONFIG_HOME")),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vorlix-bench-home-", "", false))
    {
        // getNonexistentChildFile only picks a free name; the folder is made here.
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~PrivateHome()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);
        folder.deleteRecursively();
    }

private:
    static std::optional<std::string> variable (const char* name)
    {
        const char* value = std::getenv (name);
        // The copy outlives the setenv that follows; nullopt keeps unset apart from empty.
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> oldHome, oldConfig;
    juce::File folder;
};
} // namespace vorlix::bench
