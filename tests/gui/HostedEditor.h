#pragma once

// A built plug-in loaded once and its editor opened and closed in a real
// window, as the two kinds of host on Linux do it:
//
// - JUCE's VST2 hosting: the editor component that JUCE's host makes, in a
//   frame on the desktop; the host's message loop calls effEditIdle from
//   its timer;
// - the raw VST2 ABI (RawVstHost): effEditGetRect, effEditOpen on an X
//   window of the test's own, effEditIdle from the test's thread (the
//   plug-in runs its user interface only then), effEditClose. This host
//   follows audioMasterSizeWindow by resizing its window, as Linux hosts do.
//
// In both the plug-in's editor lives in an X window of its own inside the
// host's; both are read from the X server.
#include "SynthSimulator.h"
#include "core/VirtualMidiBus.h"
#include "gui/XHost.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <string>

namespace vorlix::test
{
enum class HostKind
{
    juce,
    raw
};

const char* hostName (HostKind kind);

class HostedEditor
{
public:
    virtual ~HostedEditor() = default;

    // False when the plug-in did not load (the reason in loadError).
    virtual bool isLoaded() const = 0;
    virtual std::string loadError() const = 0;

    // Opens the editor in a new host window at the screen's top left.
    virtual bool open() = 0;
    // Closes the editor and destroys the host window.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Runs the host for about ms: its idle calls run the plug-in's user
    // interface.
    virtual void idle (int ms) = 0;
    // Runs the host until the condition holds or timeoutMs passes.
    bool idleUntil (const std::function<bool()>& condition, int timeoutMs);

    // The host's window that holds the editor (0 while closed).
    virtual unsigned long hostWindow() const = 0;
    // The plug-in's own window inside it (0 until the plug-in made it).
    unsigned long pluginWindow() const { return topChildWindow (hostWindow()); }

    // The host resizes the editor's window, as when the user drags the
    // host's window frame.
    virtual void resizeFromHost (int width, int height) = 0;

    // The plug-in's effect as the host holds it.
    virtual AEffect* effect() const = 0;
    // What effEditGetRect reports now (width, height); 0 x 0 when it gives
    // no rectangle.
    juce::Point<int> editRect() const;

    // The longest single calls into the plug-in's editor, in milliseconds:
    // opening and closing, and one effEditIdle (JUCE's host makes its idle
    // calls itself, through the effect's dispatcher, where they are timed).
    double longestOpenMs = 0.0, longestCloseMs = 0.0, longestIdleMs = 0.0;
    // Of the idle calls: the most one waited for the X server (drawing),
    // the most a busy machine kept another thread of the process off the
    // cores while one waited (a lock's holder, preempted), and the most one
    // waited for anything else (a lock another thread held, a condition, a
    // sleep, the disk, another process): see ThreadWaits, OtherThreadsReady
    // and DisplayWaits. None counts the time a busy machine kept the host's
    // thread from a core.
    double longestIdleDisplayWaitMs = 0.0, longestIdleOthersReadyMs = 0.0, longestIdleWaitMs = 0.0;

    // Runs one effEditIdle call of the host's, timed as above.
    void timedIdle (const std::function<void()>& idleCall);
};

std::unique_ptr<HostedEditor> loadHostedEditor (HostKind kind, const std::string& deliverable);

// The simulator on the virtual MIDI bus, offered to a plug-in loaded into
// this process on a socket, with the port file naming its ports: a
// plug-in loaded while this lives opens them.
struct SimulatorOnSocket
{
    SimulatorOnSocket();
    ~SimulatorOnSocket();

    // Global-parameter requests (0E) the simulator has received so far.
    int globalRequests() const;

    VirtualMidiBus bus;
    SynthSimulator sim{bus};
};

// The process's resident memory now, in bytes (/proc/self/statm), after
// the allocator has given its free pages back.
long long residentBytes();

// Under AddressSanitizer or ThreadSanitizer, whose allocators keep freed
// memory resident (a quarantine, caches), the heap bytes allocated and not
// yet freed; -1 elsewhere.
long long sanitizerHeapBytes();
} // namespace vorlix::test
