/*
 * Acts as a plug-in's host on an X display: it keeps a plain window, reads the geometry and
 * stacking of windows by id, injects pointer and key input, and counts the key presses that reach
 * a window. Almost everything shares one lazily opened connection; the press counter opens its
 * own. Without a display the calls do nothing or return empty results. Requests end in a sync, so
 * the server has handled them when a call returns.
 */
#include "gui/XHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace vorlix::test
{
namespace
{
// One connection for the process's host side, opened on first use and kept.
Display* connection()
{
    // The static keeps a failed open as well: once this is null it stays null for the rest of the
    // process.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

// The XTest entry points are looked up at run time, so a missing library only leaves the pointers
// null. The cast from dlsym checks nothing, so these signatures must match the library's own.
struct XTestFunctions
{
    using QueryExtension = Bool (*) (Display*, int*, int*, int*, int*);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (Display*, unsigned int, Bool, unsigned long);
    using FakeKey = int (*) (Display*, unsigned int, Bool, unsigned long);

    QueryExtension queryExtension = nullptr;
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    FakeKey key = nullptr;

    XTestFunctions()
    {
        // The handle is never closed, which keeps the pointers valid until the process ends.
        auto* library = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        queryExtension = reinterpret_cast<QueryExtension> (dlsym (library, "XTestQueryExtension"));
        motion = reinterpret_cast<FakeMotion> (dlsym (library, "XTestFakeMotionEvent"));
        button = reinterpret_cast<FakeButton> (dlsym (library, "XTestFakeButtonEvent"));
        key = reinterpret_cast<FakeKey> (dlsym (library, "XTestFakeKeyEvent"));
    }

    bool complete() const noexcept
    {
        return queryExtension != nullptr && motion != nullptr && button != nullptr && key != nullptr;
    }
};

const XTestFunctions& xtest()
{
    static const XTestFunctions functions;
    return functions;
}

// Input reaches the server's queue at once; the plug-in reads it whenever
// its host lets it.
void flush (Display* d)
{
    // XSync makes a round trip, where XFlush would only send. False keeps events already queued on
    // the connection.
    XSync (d, False);
}
} // namespace

bool haveXDisplay()
{
    return connection() != nullptr;
}

XHostWindow::XHostWindow (int width, int height)
{
    auto* d = connection();
    if (d == nullptr)
        return;
    const auto screen = DefaultScreen (d);
    // The window is created unmapped, so nothing appears until show(). X refuses a width or height
    // of zero.
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, (unsigned int)width, (unsigned int)height, 0,
                                  BlackPixel (d, screen), BlackPixel (d, screen));
    XStoreName (d, window, "Vorlix test host");
    flush (d);
}

XHostWindow::~XHostWindow()
{
    if (auto* d = connection(); d != nullptr && window != 0)
    {
        // This destroys every subwindow too, including a plug-in window still embedded here.
        XDestroyWindow (d, window);
        flush (d);
    }
}

void XHostWindow::show()
{
    auto* d = connection();
    if (d == nullptr || window == 0)
        return;
    // The wait below sleeps at most 200 times 5 ms, about a second, and then returns even if the
    // window is still not viewable.
    XMapRaised (d, window);
    flush (d);
    // Without a window manager the map is done at once; with one it may take
    // a moment.
    for (int tries = 0; tries < 200 && !windowIsViewable (window); ++tries)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

void XHostWindow::raise()
{
    if (auto* d = connection(); d != nullptr && window != 0)
    {
        XRaiseWindow (d, window);
        flush (d);
    }
}

void XHostWindow::resize (int width, int height)
{
    resizeWindow (window, width, height);
}

WindowGeometry windowGeometry (unsigned long window)
{
    WindowGeometry g;
    auto* d = connection();
    if (d == nullptr || window == 0)
        return g;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return g;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead. A borderless child at 10, 20 in a parent at 100, 50 gives
    // 110, 70.
    XTranslateCoordinates (d, window, attributes.root, 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

bool windowIsViewable (unsigned long window)
{
    auto* d = connection();
    if (d == nullptr || window == 0)
        return false;
    XWindowAttributes attributes{};
    // IsViewable needs the ancestors mapped as well: a mapped child of an unmapped parent gives
    // false.
    return XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

unsigned long topChildWindow (unsigned long window)
{
    auto* d = connection();
    if (d == nullptr || window == 0)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        if (count > 0)
            found = children[count - 1]; // stacked bottom to top
        // Xlib allocates the list and the caller must free it. A window without children leaves it
        // null and the result 0.
        XFree (children);
    }
    return found;
}

// Listed from bottom to top of the stack. Under a window manager that reparents, an entry may be
// its frame and not the client's own window.
std::vector<unsigned long> shownTopLevelWindows()
{
    std::vector<unsigned long> shown;
    auto* d = connection();
    if (d == nullptr)
        return shown;
    XSync (d, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        for (unsigned int i = 0; i < count; ++i)
            if (windowIsViewable (children[i]))
                shown.push_back (children[i]);
        XFree (children);
    }
    return shown;
}

void resizeWindow (unsigned long window, int width, int height)
{
    if (auto* d = connection(); d != nullptr && window != 0)
    {
        // A window manager may intercept this for a top-level window, so the new size need not be
        // in force on return.
        XResizeWindow (d, window, (unsigned int)width, (unsigned int)height);
        flush (d);
    }
}

XInput::XInput()
{
    auto* d = connection();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The order matters: the extension is queried only once the connection and all four pointers
    // are known to exist. The other input methods rely on this flag for both.
    active = d != nullptr && xtest().complete() && xtest().queryExtension (d, &eventBase, &errorBase, &major, &minor);
}

void XInput::moveTo (int screenX, int screenY)
{
    if (!active)
        return;
    auto* d = connection();
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the motion is immediate.
    xtest().motion (d, DefaultScreen (d), screenX, screenY, CurrentTime);
    flush (d);
}

void XInput::press (int button)
{
    if (!active)
        return;
    auto* d = connection();
    // The press lands wherever the pointer is, and the server holds the button down until
    // release().
    xtest().button (d, (unsigned int)button, True, CurrentTime);
    flush (d);
}

void XInput::release (int button)
{
    if (!active)
        return;
    auto* d = connection();
    xtest().button (d, (unsigned int)button, False, CurrentTime);
    flush (d);
}

void XInput::clickAt (int screenX, int screenY)
{
    moveTo (screenX, screenY);
    press();
    release();
}

namespace
{
void sendKey (bool active, const std::string& keySymbolName, bool down)
{
    if (!active)
        return;
    auto* d = connection();
    // A keycode names a physical key, not a character: on a usual layout "a" and "A" give the same
    // code, so a capital needs Shift held through keyDown(). Code 0 means no key carries the
    // symbol.
    const auto code = XKeysymToKeycode (d, XStringToKeysym (keySymbolName.c_str()));
    if (code == 0)
        return;
    xtest().key (d, code, down ? True : False, CurrentTime);
    flush (d);
}
} // namespace

void XInput::key (const std::string& keySymbolName)
{
    keyDown (keySymbolName);
    keyUp (keySymbolName);
}

void XInput::keyDown (const std::string& keySymbolName)
{
    sendKey (active, keySymbolName, true);
}

void XInput::keyUp (const std::string& keySymbolName)
{
    sendKey (active, keySymbolName, false);
}

void XInput::sendKeyEvent (unsigned long window, const std::string& keySymbolName, bool press, unsigned long time)
{
    auto* d = connection();
    if (!active || window == 0)
        return;
    XEvent event{};
    auto& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = d;
    key.window = window;
    key.root = DefaultRootWindow (d);
    key.subwindow = None;
    key.time = time;
    key.x = key.y = key.x_root = key.y_root = 1;
    // The event claims Shift is held although no Shift key went down.
    key.state = ShiftMask;
    key.keycode = XKeysymToKeycode (d, XStringToKeysym (keySymbolName.c_str()));
    key.same_screen = True;
    // This goes straight to the window whatever has the focus, and the receiver can see it was
    // sent by a client. True lets it climb to an ancestor if nobody selected key events on the
    // window.
    XSendEvent (d, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
    flush (d);
}

// Auto-repeat belongs to the whole server, so it stays off for other clients, and after this
// process, until turned on again.
void XInput::setKeyRepeat (bool on)
{
    auto* d = connection();
    if (d == nullptr)
        return;
    if (on)
        XAutoRepeatOn (d);
    else
        XAutoRepeatOff (d);
    flush (d);
}

KeyPressWatch::KeyPressWatch (unsigned long w, const std::string& keySymbolName) : window (w)
{
    // A connection of its own: the events it selects reach only it.
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr || window == 0)
        return;
    display = d;
    keycode = XKeysymToKeycode (d, XStringToKeysym (keySymbolName.c_str()));
    // Event masks are kept per client, so the plug-in's own selection is untouched. The sync puts
    // this one in force before the constructor returns, so later presses are counted.
    XSelectInput (d, window, KeyPressMask);
    XSync (d, False);
}

KeyPressWatch::~KeyPressWatch()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void KeyPressWatch::update()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return;
    // The sync fetches what the server has sent so far, and the loop below never waits. Events are
    // removed as they are read, so totals grow across calls without counting a press twice.
    XSync (d, False);
    XEvent event;
    while (XCheckWindowEvent (d, window, KeyPressMask, &event))
        if (event.xkey.keycode == keycode)
        {
            // A shifted press counts in both totals: one plain and one shifted press give 2 and 1.
            ++pressCount;
            if ((event.xkey.state & ShiftMask) != 0)
                ++shiftedCount;
        }
}
} // namespace vorlix::test
