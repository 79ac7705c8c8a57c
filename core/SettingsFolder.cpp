#include "core/SettingsFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace SettingsFolder
{
juce::File location()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getParentDirectory()
        .getChildFile (folderName);
}

juce::File ensureExists()
{
    auto folder = location();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};
    return folder;
}

juce::File file (const juce::String& name)
{
    return location().getChildFile (name);
}

namespace
{
    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            size -= (size_t) written;
        }
        return true;
    }
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A unique name in the same folder, so the rename cannot cross file systems.
    auto pattern = (folder.getChildFile ("." + target.getFileName() + ".XXXXXX").getFullPathName()).toStdString();
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (pattern.c_str(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (pattern.c_str());
        return false;
    }

    // Make the rename itself durable.
    if (const int dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY); dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }
    return true;
}
}
