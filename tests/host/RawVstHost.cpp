/*
 * Loads a plug-in from a shared object, drives it through its dispatcher, and records and answers
 * its calls back. The constructor opens the library, runs VSTPluginMain, registers the effect and
 * sends effOpen; close() ends the instance and unload() also drops the library. The callback is a
 * plain function without a host pointer, so a registry shared by the hosts maps an effect to its
 * owner. Separately, an ELF reader lists a file's exported symbols without loading it.
 */
#include "host/RawVstHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>

namespace vorlix::test
{
namespace
{
std::mutex registryLock;
std::map<AEffect*, RawVstHost*> registry;
// Names the host whose VSTPluginMain is running, when the effect's address is not yet known and
// the registry cannot help. Being per thread, it keeps constructions on different threads apart.
thread_local RawVstHost* constructing = nullptr;

using MainProc = AEffect* (*)(audioMasterCallback);
} // namespace

RawVstHost::RawVstHost (const std::string& path)
{
    // Room for every call a test makes: recording on the audio thread must
    // not allocate there.
    calls.reserve (reservedCalls);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps one plug-in's symbols from satisfying another's.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = dlerror();
        return;
    }

    auto entry = reinterpret_cast<MainProc> (dlsym (library, "VSTPluginMain"));
    if (entry == nullptr)
    {
        error = "no VSTPluginMain";
        return;
    }

    constructing = this;
    effect = entry (reinterpret_cast<audioMasterCallback> (&RawVstHost::callback));
    constructing = nullptr;

    if (effect == nullptr)
    {
        error = "VSTPluginMain returned null";
        return;
    }

    {
        // Registered before effOpen, because constructing is already cleared and calls made while
        // opening are matched through the registry.
        std::lock_guard<std::mutex> l (registryLock);
        registry[effect] = this;
    }
    dispatch (effOpen);
}

RawVstHost::~RawVstHost()
{
    close();
    // The plug-in's own message thread and statics go with the library; it
    // stays loaded, as most hosts keep a scanned plug-in loaded.
}

void RawVstHost::close()
{
    if (effect == nullptr)
        return;
    // The effect is still registered here, so calls made during effClose reach this host. The lock
    // is taken only afterwards: callback() takes the same mutex and would deadlock.
    dispatch (effClose);
    std::lock_guard<std::mutex> l (registryLock);
    registry.erase (effect);
    effect = nullptr;
}

void RawVstHost::unload()
{
    // effClose runs code inside the library, so it must come before dlclose. Another host with the
    // same path holds its own reference and keeps the library loaded.
    close();
    if (library != nullptr)
        dlclose (library);
    library = nullptr;
}

intptr_t RawVstHost::dispatch (int opcode, int index, intptr_t value, void* ptr, float opt)
{
    // Needs a live effect: not valid after a failed load or after close().
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

std::string RawVstHost::dispatchString (int opcode, int index)
{
    // Zeroed, so an opcode that writes nothing yields an empty string; strnlen bounds the read
    // when no terminator was written.
    char text[512] = {};
    dispatch (opcode, index, 0, text, 0.0f);
    return std::string (text, strnlen (text, sizeof (text)));
}

std::vector<uint8_t> RawVstHost::getChunk (int index)
{
    void* data = nullptr;
    // The plug-in hands out a pointer to its own buffer; the bytes are copied at once, so the
    // result does not depend on how long that buffer lives.
    const auto size = dispatch (effGetChunk, index, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data);
    return std::vector<uint8_t> (bytes, bytes + size);
}

void RawVstHost::setChunk (int index, std::vector<uint8_t> chunk)
{
    dispatch (effSetChunk, index, (intptr_t)chunk.size(), chunk.data());
}

std::vector<RawVstHost::Call> RawVstHost::callsWithOpcode (int opcode) const
{
    std::lock_guard<std::mutex> l (callsLock);
    std::vector<Call> found;
    std::copy_if (calls.begin(), calls.end(), std::back_inserter (found),
                  [opcode] (const Call& c) { return c.opcode == opcode; });
    return found;
}

void RawVstHost::clearCalls()
{
    std::lock_guard<std::mutex> l (callsLock);
    // clear() keeps the reserved capacity, so later recording still need not allocate.
    calls.clear();
}

intptr_t RawVstHost::callback (AEffect* e, int opcode, int index, intptr_t value, void* ptr, float opt)
{
    RawVstHost* host = constructing;
    if (host == nullptr)
    {
        std::lock_guard<std::mutex> l (registryLock);
        auto found = registry.find (e);
        host = found != registry.end() ? found->second : nullptr;
    }

    // Reached for an effect not registered yet or already closed, when this thread is not
    // constructing a host.
    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;

    return host->handle (opcode, index, value, ptr, opt);
}

intptr_t RawVstHost::handle (int opcode, int index, intptr_t value, void* ptr, float opt)
{
    // The time is asked for in every block on the audio thread, where the
    // host must allocate nothing either: not recorded.
    if (opcode != audioMasterGetTime)
    {
        std::lock_guard<std::mutex> l (callsLock);
        calls.push_back ({opcode, index, value, opt});
    }

    // The call is already recorded and callsLock released, so the handler may query the recorded
    // calls itself. An answer of 0 counts as an answer; only an empty optional falls through to
    // the switch.
    if (extraAnswer)
        if (const auto answer = extraAnswer (opcode, index, value, ptr, opt))
            return *answer;

    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        return reinterpret_cast<intptr_t> (timeInfo);
    case audioMasterGetVendorString:
        std::strcpy (static_cast<char*> (ptr), "Vorlix Tests");
        return 1;
    case audioMasterGetProductString:
        std::strcpy (static_cast<char*> (ptr), "Raw Host");
        return 1;
    default:
        return 0;
    }
}

std::vector<std::string> exportedSymbols (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;

    if (file.size() < sizeof (Elf64_Ehdr))
        return names;

    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (file.data());
    if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return names;

    const auto sectionAt = [&] (size_t i)
    { return reinterpret_cast<const Elf64_Shdr*> (file.data() + header->e_shoff + i * header->e_shentsize); };

    for (size_t i = 0; i < header->e_shnum; ++i)
    {
        const auto* section = sectionAt (i);
        if (section->sh_type != SHT_DYNSYM)
            continue;

        // For a dynamic symbol section, sh_link is the index of the string table holding its
        // names.
        const auto* strings = sectionAt (section->sh_link);
        const auto count = section->sh_size / sizeof (Elf64_Sym);
        // Entry 0 of an ELF symbol table is a reserved null entry.
        for (size_t s = 1; s < count; ++s)
        {
            const auto* sym = reinterpret_cast<const Elf64_Sym*> (file.data() + section->sh_offset) + s;
            // Undefined entries are imports, and local ones are not visible to other objects;
            // neither is an export.
            if (sym->st_shndx != SHN_UNDEF && ELF64_ST_BIND (sym->st_info) != STB_LOCAL)
                names.emplace_back (file.data() + strings->sh_offset + sym->st_name);
        }
    }
    return names;
}

std::string pluginPath (const std::string& name)
{
    return std::string (VORLIX_PLUGIN_DIR) + "/" + name + ".so";
}
} // namespace vorlix::test
