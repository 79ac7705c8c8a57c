#pragma once

// What the fuzz targets share: the invariant check, a private HOME for the
// whole run, files written and read plainly, the writing of a target's seed
// corpus, and what keeps an input cheap.
//
// The pattern every target follows, so that an input costs what the parser
// under test costs and little more:
//  - One harness per process (a function-local static): JUCE, the product
//    objects, their files. Nothing is built per input.
//  - Its known state is what a fresh instance holds (one that loaded the
//    same earlier file, where a refusal must keep something). After each
//    input the target brings the harness back to it (restores what the
//    input changed, empties the queues), so every input starts from the
//    same state and a crash found replays alone. Large product buffers are
//    kept in step with a WatchedBytes, which reads only the pages an input
//    wrote.
//  - The checks compare with that known state; a refused input must leave it.
//  - SelfCheck compares the reset harness with a freshly built instance
//    early in the run, now and again, and at its end, so that a reset that
//    forgets something stops the run.
//  - An input that must be large to be accepted is encoded compactly: a few
//    header bytes (Encoded) choose the size and what the reader branches on,
//    over a fixed valid body the target builds; a share of inputs stays raw
//    bytes (the librarian targets: every input not starting with 0xFF).
//  - A file the product reads by its path is an InputFile: kept open and
//    rewritten in place, only where its bytes change.
#include "core/SettingsFolder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <sys/mman.h>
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
// A short name: the plug-in builds its files' paths on it at each use.
class PrivateHome
{
public:
    PrivateHome() : folder (make()) {}
    ~PrivateHome() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    static juce::File make()
    {
        char inMemory[] = "/dev/shm/vfz-XXXXXX";
        char onDisk[] = "/tmp/vfz-XXXXXX";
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

// Does now what was asked of the link's writer, on this thread (no
// hand-over to the writer's thread and back, which on a busy machine waits
// for that thread to get a core): a file the writer is still to rewrite is
// not the input's yet. A write that fails is asked again for later: it is
// run now too, a few times at the most.
template <typename Link> void flushTheWriter (Link& link)
{
    for (int i = 0; i < 3 && link.fileWritePending(); ++i)
        link.flushFileWritesHere();
}

// The same for a path known beforehand (a target resolves its files' paths
// once), into storage kept from input to input.
inline void writeFile (const char* path, const juce::uint8* data, size_t size)
{
    // The settings folder is made by the plug-in's first write, which may
    // not have happened yet.
    juce::File (juce::String::fromUTF8 (path)).getParentDirectory().createDirectory();
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check (fd >= 0, "the input's file opened");
    for (size_t done = 0; done < size;)
    {
        const auto n = ::write (fd, data + done, size - done);
        check (n > 0, "the input written to its file");
        done += (size_t)n;
    }
    ::close (fd);
}

// Whether the file holds exactly these bytes (a missing file holds none),
// read and compared a piece at a time.
inline bool fileHolds (const char* path, const juce::uint8* data, size_t size)
{
    const int fd = ::open (path, O_RDONLY);
    if (fd < 0)
        return size == 0;
    static juce::uint8 piece[1 << 16];
    size_t done = 0;
    bool same = true;
    for (ssize_t n; same && (n = ::read (fd, piece, sizeof (piece))) != 0;)
    {
        same = n > 0 && done + (size_t)n <= size && std::memcmp (piece, data + done, (size_t)n) == 0;
        done += same ? (size_t)n : 0;
    }
    ::close (fd);
    return same && done == size;
}

// The file an input becomes, at a path the product reads, kept open for the
// whole run and rewritten in place: only the blocks whose bytes differ from
// what it holds are written, then it is cut or grown to the new size. Inputs
// built over a fixed body differ from one another in a few blocks (and
// truncating to 0 would free and clear every page each time).
class InputFile
{
public:
    // largest: the size of the largest file an input makes.
    InputFile (const juce::File& file, size_t largest) : path (file.getFullPathName().toStdString())
    {
        file.getParentDirectory().createDirectory();
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        check (fd >= 0, "the input's file opened");
        held.reserve (largest);
    }

    ~InputFile() { ::close (fd); }

    void write (const juce::uint8* data, size_t size)
    {
        constexpr size_t block = 4096;
        const auto before = held.size();
        const auto kept = std::min (size, before);
        held.resize (size);
        // Each run of changed blocks in one write.
        auto run = size; // where the open run starts; size: none open
        for (size_t at = 0; at < size; at += block)
        {
            const auto n = std::min (block, size - at);
            const bool same = at + n <= kept && std::memcmp (held.data() + at, data + at, n) == 0;
            if (!same && run == size)
                run = at;
            if (same && run < size)
            {
                writeAt (data, run, at);
                run = size;
            }
        }
        if (run < size)
            writeAt (data, run, size);
        if (size < before)
            check (::ftruncate (fd, (off_t)size) == 0, "the input's file cut to its size");
    }

    const std::string path;

private:
    void writeAt (const juce::uint8* data, size_t from, size_t to)
    {
        for (size_t done = from; done < to;)
        {
            const auto written = ::pwrite (fd, data + done, to - done, (off_t)done);
            check (written > 0, "the input written to its file");
            done += (size_t)written;
        }
        std::memcpy (held.data() + from, data + from, to - from);
    }

    int fd = -1;
    Bytes held; // what the file holds
};

// The target's one harness, made at the first input. A run that ends
// normally compares it with a fresh instance once more after its last input
// (checkAgainstFresh, given the harness).
template <typename Harness> Harness& harnessCheckedAtExit (void (*checkAgainstFresh) (Harness&))
{
    static Harness instance;
    static void (*const checkAtExit) (Harness&) = checkAgainstFresh;
    static const bool registered = std::atexit ([] { checkAtExit (instance); }) == 0;
    (void)registered;
    return instance;
}

// The first byte that marks a file target's input as encoded.
constexpr juce::uint8 encodedTag = 0xff;

// The bytes a file target writes for an input: the input itself, or, when it
// starts with encodedTag, content, into which decode builds the file the
// input encodes.
struct FileBytes
{
    const juce::uint8* data;
    size_t size;
};

template <typename Decode>
FileBytes fileBytesOf (const juce::uint8* input, size_t size, const Bytes& content, Decode&& decode)
{
    if (size == 0 || input[0] != encodedTag)
        return {input, size};
    decode();
    return {content.data(), content.size()};
}

// An input read as a header of n bytes (bytes past the input's end read as
// 0) and the payload after it.
template <size_t n> struct Encoded
{
    Encoded (const juce::uint8* input, size_t size)
    {
        const auto h = std::min (size, n);
        std::memcpy (head, input, h);
        payload = input + h;
        payloadSize = size - h;
    }

    juce::uint8 head[n] = {};
    const juce::uint8* payload = nullptr;
    size_t payloadSize = 0;
};

// Into out (its storage kept from input to input): body cut or padded with
// zeros to size, then the payload written over it from offset at on, as far
// as size allows. Copies use memcpy: the sanitizer's memmove goes byte by
// byte.
inline void overBody (Bytes& out, size_t size, const Bytes& body, const juce::uint8* payload, size_t payloadSize,
                      size_t at = 0)
{
    out.resize (size);
    const auto fromBody = std::min (size, body.size());
    std::memcpy (out.data(), body.data(), fromBody);
    std::memset (out.data() + fromBody, 0, size - fromBody);
    if (at < size && payloadSize > 0)
        std::memcpy (out.data() + at, payload, std::min (payloadSize, size - at));
}

// Whether two blocks hold the same bytes (JUCE's own comparison hands
// memcmp the null pointers of two empty blocks).
inline bool sameBlock (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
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

// When to compare the reset harness with a fresh instance: after inputs 1
// and 1,024 (the seeds have run by then) and after every 131,072nd; a target
// also checks once at exit. Building an instance (and saving its files when
// it goes) takes a tenth of a second or more; at that spacing it is lost in
// the run.
class SelfCheck
{
public:
    bool due() noexcept
    {
        ++inputs;
        return inputs == 1 || inputs == early || inputs % spacing == 0;
    }

private:
    static constexpr std::uint64_t early = 1 << 10, spacing = 1 << 17;
    std::uint64_t inputs = 0;
};

// Runs fn (which builds a fresh instance and compares it with the harness)
// with none of the plug-in's files present, as when the harness was built,
// and leaves their folder there but empty.
template <typename Fn> void withoutPluginFiles (Fn&& fn)
{
    const auto folder = SettingsFolder::location();
    folder.deleteRecursively();
    fn();
    folder.deleteRecursively();
    folder.createDirectory();
}

//==============================================================================
// The pages of large buffers that were written, as the MMU reports them:
// each watched page is read-only until its first write, which raises SIGSEGV;
// the handler marks the page and makes it writable, and the write goes on.
// A page not marked was not written by anyone. Faults elsewhere go to the
// handler that was there before (libFuzzer's, the sanitizers'). A system
// call cannot write into a watched page (it fails instead): watch only
// memory that the product writes itself, as it does its arrays.
namespace detail
{
struct WatchedRange
{
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::unique_ptr<std::atomic<bool>[]> dirty;
    std::atomic<int> faults{0};
};

// After this many pages written in one range, the rest of it is opened
// at once: a buffer rewritten whole costs one fault, not one per page.
inline constexpr int faultsBeforeWhole = 16;
inline constexpr int maxRanges = 64;
inline WatchedRange ranges[maxRanges];
inline struct sigaction previousHandler;
inline const std::uintptr_t pageSize = (std::uintptr_t)::sysconf (_SC_PAGESIZE);

inline void onFault (int, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t> (info->si_addr);
    for (auto& r : ranges)
    {
        const auto b = r.begin.load(), e = r.end.load();
        if (address < b || address >= e)
            continue;
        if (r.faults.fetch_add (1) + 1 >= faultsBeforeWhole)
        {
            for (std::uintptr_t p = 0; p < (e - b) / pageSize; ++p)
                r.dirty[p].store (true);
            ::mprotect (reinterpret_cast<void*> (b), e - b, PROT_READ | PROT_WRITE);
            return;
        }
        const auto page = (address - b) / pageSize;
        r.dirty[page].store (true);
        ::mprotect (reinterpret_cast<void*> (b + page * pageSize), pageSize, PROT_READ | PROT_WRITE);
        return;
    }
    // Not ours: the previous handler takes over and the access runs again.
    ::sigaction (SIGSEGV, &previousHandler, nullptr);
}

inline void installHandler()
{
    static const bool installed = []
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        check (::sigaction (SIGSEGV, &action, &previousHandler) == 0, "the write watch's handler");
        return true;
    }();
    (void)installed;
}
} // namespace detail

// A byte array of the product (a bank, the host program list) kept in step
// with its known state without reading it all: changed() compares only the
// pages written since the last reset and the partial pages at either end,
// reset() copies only those back. Declare it after the product object that
// owns the array, so that it stops watching before the array goes.
class WatchedBytes
{
public:
    using Array = juce::Array<juce::uint8>;

    // The array's content now is its known state.
    explicit WatchedBytes (Array& a) : array (a)
    {
        known.assign (array.begin(), array.end());
        detail::installHandler();
        arm();
    }

    ~WatchedBytes() { disarm(); }

    const Bytes& knownBytes() const noexcept { return known; }

    // Whether the array differs from its known state.
    bool changed() const
    {
        if ((size_t)array.size() != known.size())
            return true;
        if (array.begin() != base)
            return std::memcmp (array.begin(), known.data(), known.size()) != 0;
        if (!sameAt (0, firstPage) || !sameAt (lastPage, known.size()))
            return true;
        if (range == nullptr || range->faults.load() == 0)
            return false; // no page written
        for (size_t p = 0; p < pages(); ++p)
            if (range->dirty[p].load() && !sameAt (pageStart (p), pageStart (p + 1)))
                return true;
        return false;
    }

    // Back to the known state, all pages read-only again.
    void reset()
    {
        if ((size_t)array.size() != known.size() || array.begin() != base)
        {
            disarm();
            array.clearQuick();
            array.addArray (known.data(), (int)known.size());
            arm();
            return;
        }
        copyBack (0, firstPage);
        copyBack (lastPage, known.size());
        if (range == nullptr || range->faults.load() == 0)
            return;
        for (size_t p = 0; p < pages(); ++p)
        {
            if (!range->dirty[p].load())
                continue;
            copyBack (pageStart (p), pageStart (p + 1));
            range->dirty[p].store (false);
        }
        range->faults.store (0);
        protect (PROT_READ);
    }

private:
    size_t pages() const noexcept { return (lastPage - firstPage) / detail::pageSize; }
    size_t pageStart (size_t p) const noexcept { return firstPage + p * detail::pageSize; }

    bool sameAt (size_t from, size_t to) const
    {
        return to <= from || std::memcmp (base + from, known.data() + from, to - from) == 0;
    }

    void copyBack (size_t from, size_t to)
    {
        if (to > from && !sameAt (from, to))
            std::memcpy (base + from, known.data() + from, to - from);
    }

    void protect (int mode)
    {
        if (range != nullptr)
            check (::mprotect (base + firstPage, lastPage - firstPage, mode) == 0, "the watched pages protected");
    }

    // Watches the whole pages inside the array as it is now.
    void arm()
    {
        base = array.begin();
        const auto start = reinterpret_cast<std::uintptr_t> (base);
        const auto pageMask = detail::pageSize - 1;
        const auto first = (start + pageMask) & ~pageMask;
        const auto last = (start + known.size()) & ~pageMask;
        firstPage = lastPage = known.size();
        range = nullptr;
        if (base == nullptr || last <= first)
            return;
        firstPage = first - start;
        lastPage = last - start;

        for (auto& r : detail::ranges)
        {
            if (r.end.load() != 0)
                continue;
            r.dirty.reset (new std::atomic<bool>[pages()]);
            for (size_t p = 0; p < pages(); ++p)
                r.dirty[p].store (false);
            r.faults.store (0);
            r.begin.store (first);
            r.end.store (last);
            range = &r;
            break;
        }
        check (range != nullptr, "a free write watch");
        protect (PROT_READ);
    }

    void disarm()
    {
        if (range == nullptr)
            return;
        // Memory the array has let go of may be unmapped already.
        ::mprotect (base + firstPage, lastPage - firstPage, PROT_READ | PROT_WRITE);
        range->begin.store (0);
        range->end.store (0);
        range = nullptr;
    }

    Array& array;
    Bytes known;
    juce::uint8* base = nullptr;
    size_t firstPage = 0, lastPage = 0; // offsets of the watched whole pages
    detail::WatchedRange* range = nullptr;
};
} // namespace vorlix::fuzz
