/*
 * Hosts a plug-in's editor for tests in two ways behind one interface, and keeps the longest time
 * that opening, closing and idling took. The raw host calls the effect's dispatcher itself; under
 * JUCE's host the dispatcher is swapped for timingDispatcher, which finds the editor through the
 * shared, locked timedIdles list. Both paths end in timedIdle, which splits an idle call's waiting
 * by cause. The plug-in is loaded on construction, and the destructor closes an editor still open.
 * The rest puts a simulator on a socket, to be set up before the plug-in loads, and reads the
 * process's memory use.
 */
#include "gui/HostedEditor.h"

#include "ChoosePorts.h"
#include "DisplayWaits.h"
#include "core/MidiBackend.h"
#include "host/RawVstHost.h"
#include "support/TestHome.h"
#include "support/ThreadWaits.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <juce_audio_processors/juce_audio_processors.h>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLIX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) // clang's way to say it
// The feature test sits in an #if of its own because a preprocessor without __has_feature cannot
// parse the call, even behind a defined() check on the same line.
#define VORLIX_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(VORLIX_SANITIZER_ALLOCATOR)
// From the sanitizer runtime's allocator interface (its header is not
// installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vorlix::test
{
namespace
{
// How often the raw host calls effEditIdle: hosts call it 20 to 50 times a
// second; more often here so that the cycles go quickly.
constexpr int rawIdleIntervalMs = 10;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

//==============================================================================
class RawHostedEditor : public HostedEditor
{
public:
    explicit RawHostedEditor (const std::string& deliverable) : host (pluginPath (deliverable))
    {
        // A Linux host follows the editor's size requests.
        host.extraAnswer = [this] (int opcode, int index, intptr_t value, void* ptr, float) -> std::optional<intptr_t>
        {
            if (opcode == audioMasterCanDo && ptr != nullptr &&
                std::string (static_cast<const char*> (ptr)) == "sizeWindow")
                return 1;
            // Here index carries the width and value the height. Before open() and after close()
            // there is no window, and the request goes unanswered.
            if (opcode == audioMasterSizeWindow && window != nullptr)
            {
                window->resize (index, (int)value);
                return 1;
            }
            return std::nullopt;
        };
    }

    // Closing here, while host and window are both alive, lets the plug-in get its effEditClose
    // before either member is destroyed.
    ~RawHostedEditor() override { close(); }

    bool isLoaded() const override { return host.isLoaded(); }
    std::string loadError() const override { return host.loadError(); }

    bool open() override
    {
        if (window != nullptr)
            return false;
        // As hosts do: the size first, then a window of that size to open
        // the editor in, then the size again (it may change on opening).
        auto size = editRect();
        // editRect() gives 0 x 0 when the plug-in reports no rectangle, and X refuses a window
        // with a zero side, hence at least 1 x 1.
        window = std::make_unique<XHostWindow> (juce::jmax (1, size.x), juce::jmax (1, size.y));
        if (!window->isValid())
            return false;
        // The window member is already set at this point, so a size request the plug-in makes from
        // within effEditOpen is followed.
        const auto opened = timedDispatch (effEditOpen, reinterpret_cast<void*> (window->handle()), longestOpenMs);
        size = editRect();
        if (size.x > 0 && size.y > 0)
            window->resize (size.x, size.y);
        window->show();
        return opened != 0;
    }

    void close() override
    {
        if (window == nullptr)
            return;
        // The plug-in closes first: its own window is a child of the host's, and X destroys
        // children together with their parent.
        timedDispatch (effEditClose, nullptr, longestCloseMs);
        window.reset();
    }

    bool isOpen() const override { return window != nullptr; }

    void idle (int ms) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        // The body runs before the time is checked, so even idle (0) makes one idle call. The idle
        // (5) of idleUntil makes one call and sleeps 10 ms, by which time the 5 ms are over.
        do
        {
            if (window != nullptr)
                timedIdle ([this] { host.dispatch (effEditIdle, 0, 0, nullptr); });
            std::this_thread::sleep_for (std::chrono::milliseconds (rawIdleIntervalMs));
        } while (std::chrono::steady_clock::now() < end);
    }

    unsigned long hostWindow() const override { return window != nullptr ? window->handle() : 0; }

    // Needs an open editor, since both windows are used directly.
    void resizeFromHost (int width, int height) override
    {
        // The host sizes the plug-in's window inside its frame, then the
        // frame.
        resizeWindow (pluginWindow(), width, height);
        window->resize (width, height);
    }

    AEffect* effect() const override { return host.get(); }

private:
    // The caller passes the base class's field for the kind of call as longest; it keeps the
    // maximum over all open and close cycles of this object.
    intptr_t timedDispatch (int opcode, void* ptr, double& longest)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = host.dispatch (opcode, 0, 0, ptr);
        longest = juce::jmax (longest, millisecondsSince (start));
        return result;
    }

    RawVstHost host;
    std::unique_ptr<XHostWindow> window;
};

//==============================================================================
// JUCE's host calls effEditIdle from a timer of its own, through the
// effect's dispatcher: a host that times its idle calls puts this in the
// dispatcher's place, and it times the idle calls it passes on.
struct TimedIdle
{
    AEffect* effect;
    AEffectDispatcherProc original;
    HostedEditor* editor;
};

// Guards timedIdles, which JuceHostedEditor changes when it is made and destroyed and which
// timingDispatcher reads on each call.
std::mutex timedIdleLock;
std::vector<TimedIdle> timedIdles;

// An effect must have its entry in timedIdles for as long as its dispatcher points here, because
// the original is called without a check.
intptr_t timingDispatcher (AEffect* effect, int opcode, int index, intptr_t value, void* ptr, float opt)
{
    AEffectDispatcherProc original = nullptr;
    HostedEditor* editor = nullptr;
    {
        // The entry is copied out and the lock released before the original runs: the mutex is not
        // recursive, and a dispatcher call made from inside that one would otherwise deadlock.
        const std::lock_guard<std::mutex> guard (timedIdleLock);
        for (const auto& t : timedIdles)
            if (t.effect == effect)
                std::tie (original, editor) = std::tie (t.original, t.editor);
    }
    if (opcode != effEditIdle)
        return original (effect, opcode, index, value, ptr, opt);
    // timedIdle takes a function without a result, so the dispatcher's answer comes out through
    // this captured variable.
    intptr_t result = 0;
    editor->timedIdle ([&] { result = original (effect, opcode, index, value, ptr, opt); });
    return result;
}

// The host's window: a plain frame round the plug-in's editor component
// that follows the editor's size.
struct HostFrame : juce::Component
{
    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
};

class JuceHostedEditor : public HostedEditor
{
public:
    explicit JuceHostedEditor (const std::string& deliverable)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, pluginPath (deliverable));
        // With no plug-in found, or several, instance stays null: isLoaded() is false and effect()
        // returns null.
        if (found.size() != 1)
        {
            error = "not found as one plug-in";
            return;
        }
        juce::String message;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, message);
        error = message.toStdString();
        if (auto* e = effect())
        {
            const std::lock_guard<std::mutex> guard (timedIdleLock);
            // The entry goes in together with the swap, under one lock, so timingDispatcher cannot
            // run for this effect without finding it.
            timedIdles.push_back ({e, e->dispatcher, this});
            e->dispatcher = timingDispatcher;
        }
    }

    ~JuceHostedEditor() override
    {
        // The order matters: the editor closes while its idle calls can still be timed, then the
        // original dispatcher comes back and the entry with its pointer to this object goes, and
        // only then is the instance released. effect() needs the instance, so the reset comes
        // last.
        close();
        if (auto* e = effect())
        {
            const std::lock_guard<std::mutex> guard (timedIdleLock);
            for (auto t = timedIdles.begin(); t != timedIdles.end(); ++t)
                if (t->effect == e)
                {
                    e->dispatcher = t->original;
                    timedIdles.erase (t);
                    break;
                }
        }
        instance.reset();
    }

    bool isLoaded() const override { return instance != nullptr; }
    std::string loadError() const override { return error; }

    bool open() override
    {
        if (editor != nullptr || instance == nullptr)
            return false;
        const auto start = std::chrono::steady_clock::now();
        editor = instance->createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        frame = std::make_unique<HostFrame>();
        frame->addAndMakeVisible (editor);
        // HostFrame follows later changes of the editor's bounds; its first size has to be set
        // here.
        frame->setSize (editor->getWidth(), editor->getHeight());
        frame->setTopLeftPosition (0, 0);
        frame->addToDesktop (0);
        frame->setVisible (true);
        // Covers making the editor component and showing the frame, where the raw host times
        // effEditOpen alone.
        longestOpenMs = juce::jmax (longestOpenMs, millisecondsSince (start));
        return true;
    }

    void close() override
    {
        if (editor == nullptr)
            return;
        const auto start = std::chrono::steady_clock::now();
        // The frame does not own its child, so the editor is detached and deleted here, before the
        // frame goes.
        frame->removeFromDesktop();
        frame->removeChildComponent (editor);
        delete editor; // tells the instance
        editor = nullptr;
        frame.reset();
        longestCloseMs = juce::jmax (longestCloseMs, millisecondsSince (start));
    }

    bool isOpen() const override { return editor != nullptr; }

    void idle (int ms) override { pumpMessages (ms); }

    unsigned long hostWindow() const override
    {
        return frame != nullptr ? (unsigned long)(juce::pointer_sized_uint)frame->getWindowHandle() : 0;
    }

    void resizeFromHost (int width, int height) override
    {
        if (editor != nullptr)
            editor->setSize (width, height);
    }

    AEffect* effect() const override
    {
        // getExtensions calls the visitor back before it returns; found stays null when no
        // instance is loaded or it is not a VST2 one.
        struct FindEffect : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { found = client.getAEffectPtr(); }
            AEffect* found = nullptr;
        } visitor;
        if (instance != nullptr)
            instance->getExtensions (visitor);
        return visitor.found;
    }

private:
    // Declared before instance, so it is destroyed after it.
    juce::VSTPluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::string error;
    // Owned by this class although a plain pointer: close() deletes it, and null means closed.
    juce::AudioProcessorEditor* editor = nullptr;
    std::unique_ptr<HostFrame> frame;
};
} // namespace

const char* hostName (HostKind kind)
{
    return kind == HostKind::juce ? "JuceHost" : "RawHost";
}

// Each maximum is kept on its own, so the four fields may come from different calls. With 30 ms
// waited, 12 of them on the X server, and another thread kept ready for 5, the call counts 12 for
// the display, 5 for the others and 13 for the rest. Had the other thread been ready for 25, the
// cap would leave it 18 and the rest 0.
void HostedEditor::timedIdle (const std::function<void()>& idleCall)
{
    const OtherThreadsReady others;
    const ThreadWaits times;
    const DisplayWaits onDisplay;
    idleCall();
    const auto t = times.since();
    const auto onTheServer = juce::jmin (onDisplay.waitedMs(), t.waitedMs());
    // What is left may be a wait for a lock whose holder a busy machine kept
    // off the cores meanwhile: that much is the machine's.
    const auto onOthersReady = juce::jmin (others.longestReadyMs(), t.waitedMs() - onTheServer);
    longestIdleMs = juce::jmax (longestIdleMs, t.wallMs);
    longestIdleDisplayWaitMs = juce::jmax (longestIdleDisplayWaitMs, onTheServer);
    longestIdleOthersReadyMs = juce::jmax (longestIdleOthersReadyMs, onOthersReady);
    longestIdleWaitMs = juce::jmax (longestIdleWaitMs, t.waitedMs() - onTheServer - onOthersReady);
}

bool HostedEditor::idleUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!condition())
    {
        // One last look at the condition at the deadline; with a timeout of 0 the host is not
        // idled at all.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        idle (5);
    }
    return true;
}

juce::Point<int> HostedEditor::editRect() const
{
    auto* e = effect();
    if (e == nullptr)
        return {};
    // The plug-in fills in a pointer to a rectangle of its own, which is not freed here. The size
    // is the difference of the edges: left 10 and right 810 make a width of 800.
    ERect* rect = nullptr;
    e->dispatcher (e, effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr)
        return {};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

// The result is never null; a plug-in that failed to load shows in isLoaded().
std::unique_ptr<HostedEditor> loadHostedEditor (HostKind kind, const std::string& deliverable)
{
    if (kind == HostKind::juce)
        return std::make_unique<JuceHostedEditor> (deliverable);
    return std::make_unique<RawHostedEditor> (deliverable);
}

//==============================================================================
SimulatorOnSocket::SimulatorOnSocket()
{
    const auto socket = testHome().getChildFile ("gui-sim.sock").getFullPathName();
    // The socket is offered before the environment variable names it, so whoever reads the
    // variable finds the bus there.
    bus.offerOn (socket);
    ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
    chooseSimulatorPorts();
}

SimulatorOnSocket::~SimulatorOnSocket()
{
    ::unsetenv (MidiBackend::socketVariable);
}

int SimulatorOnSocket::globalRequests() const
{
    int n = 0;
    for (const auto& r : sim.requests())
        if (r.type == 0x0e)
            ++n;
    return n;
}

long long residentBytes()
{
    // Pages the allocator keeps free (after a large window's images, say)
    // go back first: what stays is what the process holds.
    malloc_trim (0);
    // The first two fields of statm are the total and the resident size in pages; the first is
    // read only to reach the second. If the file cannot be read, the result is 0.
    std::ifstream statm ("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    // With 4096-byte pages, 25000 resident pages make 102400000 bytes.
    return resident * (long long)sysconf (_SC_PAGESIZE);
}

long long sanitizerHeapBytes()
{
#if defined(VORLIX_SANITIZER_ALLOCATOR)
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    return -1;
#endif
}
} // namespace vorlix::test
