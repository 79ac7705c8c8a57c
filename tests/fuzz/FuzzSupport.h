#pragma once

// What the fuzz targets share: the invariant check, a private HOME for the
// whole run, and the writing of a target's seed corpus.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace vorlix::fuzz
{
using Bytes = std::vector<juce::uint8>;

inline void check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

// A private HOME that goes with the run. On a memory file system where there
// is one: the plug-in's saves sync to disk, which would otherwise set the pace.
class PrivateHome
{
public:
    PrivateHome() : folder (make()) {}
    ~PrivateHome() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    static juce::File make()
    {
        char inMemory[] = "/dev/shm/vorlix-fuzz-home-XXXXXX";
        char onDisk[] = "/tmp/vorlix-fuzz-home-XXXXXX";
        const char* path = ::mkdtemp (inMemory);
        if (path == nullptr)
            path = ::mkdtemp (onDisk);
        check (path != nullptr, "a private HOME");
        ::setenv ("HOME", path, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        return juce::File (path);
    }
};

// Bytes of a file as a test writes them: plainly, without the product's
// atomic replacement (which is not under test here).
inline void writeFile (const juce::File& file, const juce::uint8* data, size_t size)
{
    // Not juce::File::replaceWithData, which deletes the file for 0 bytes.
    file.getParentDirectory().createDirectory();
    auto* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    check (f != nullptr && (size == 0 || std::fwrite (data, 1, size, f) == size), "the input written to its file");
    std::fclose (f);
}

inline Bytes readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        file.loadFileAsData (block);
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    return Bytes (b, b + block.getSize());
}

// A seed: its file name and bytes.
struct Seed
{
    const char* name;
    Bytes bytes;
};

// With VORLIX_FUZZ_WRITE_SEEDS set to a folder, a target writes its seeds
// there and ends instead of fuzzing (called from LLVMFuzzerInitialize):
//   VORLIX_FUZZ_WRITE_SEEDS=tests/fuzz/corpus/<Name> build/fuzz/tests/fuzz/<Name>
inline void writeSeedsIfAsked (const std::function<std::vector<Seed>()>& makeSeeds)
{
    const char* folder = std::getenv ("VORLIX_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == 0)
        return;
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    target.createDirectory();
    for (const auto& seed : makeSeeds())
        writeFile (target.getChildFile (seed.name), seed.bytes.data(), seed.bytes.size());
    std::exit (0);
}
}
