#pragma once

// A deliberately small VST2 host on the raw ABI: dlopen, VSTPluginMain, a
// recording audioMaster callback and the dispatcher. The JUCE-based host
// checks behaviour; this one pins exact opcodes and structure fields.
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::test
{
class RawVstHost
{
public:
    struct Call
    {
        int opcode;
        int index;
        intptr_t value;
        float opt;
    };

    explicit RawVstHost (const std::string& sharedObjectPath);
    ~RawVstHost();

    bool isLoaded() const noexcept { return effect != nullptr; }

    // effClose: the instance is gone; the library stays loaded, as most
    // hosts keep a scanned plug-in loaded (the destructor does the same).
    void close();
    // Closes the instance when it is still open, then unloads the library
    // (dlclose), as a host that removes the plug-in does.
    void unload();
    const std::string& loadError() const noexcept { return error; }

    AEffect* operator->() const noexcept { return effect; }
    AEffect* get() const noexcept { return effect; }

    intptr_t dispatch (int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    std::string dispatchString (int opcode, int index = 0);

    // effGetChunk / effSetChunk with index 0 (the bank) or another (the
    // current program); a chunk the plug-in does not give is empty.
    std::vector<uint8_t> getChunk (int index);
    void setChunk (int index, std::vector<uint8_t> chunk);

    // Every call but audioMasterGetTime is recorded.
    std::vector<Call> callsWithOpcode (int opcode) const;
    void clearCalls();

    // What the host answers for audioMasterGetTime (null until set).
    VstTimeInfo* timeInfo = nullptr;

    // The answers of a host that does more than this one (resizing its
    // window, say): asked first for every call from the plug-in, on the
    // thread that calls; an empty result leaves the call to the answers
    // above. Set it before the plug-in can call from another thread.
    using Answer = std::function<std::optional<intptr_t> (int opcode, int index, intptr_t value, void* ptr, float opt)>;
    Answer extraAnswer;

private:
    static intptr_t callback (AEffect*, int opcode, int index, intptr_t value, void* ptr, float opt);
    intptr_t handle (int opcode, int index, intptr_t value, void* ptr, float opt);

    static constexpr size_t reservedCalls = 1 << 16;

    void* library = nullptr;
    AEffect* effect = nullptr;
    std::string error;
    mutable std::mutex callsLock;
    std::vector<Call> calls;
};

// Names of the symbols that a shared object exports (defined entries of its
// dynamic symbol table), read from the ELF file itself.
std::vector<std::string> exportedSymbols (const std::string& sharedObjectPath);

// The built plug-ins, by deliverable name.
std::string pluginPath (const std::string& name);
} // namespace vorlix::test
