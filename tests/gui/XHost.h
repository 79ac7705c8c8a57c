#pragma once

// The X side of a host: a top-level window for a plug-in's editor, the
// geometry of windows as the X server has them, and pointer and key input
// that goes through the server (XTest) as a person's would, to whichever
// window lies under the pointer or holds the focus. Kept apart from JUCE:
// the X headers' macros clash with its names.
#include <string>
#include <vector>

namespace vorlix::test
{
struct WindowGeometry
{
    int x = 0, y = 0; // on the screen
    int width = 0, height = 0;

    bool operator== (const WindowGeometry& other) const noexcept
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// A top-level window of $DISPLAY at the screen's top left, as a host makes
// one to hold a plug-in's editor; unmapped until shown.
class XHostWindow
{
public:
    XHostWindow (int width, int height);
    ~XHostWindow();

    bool isValid() const noexcept { return window != 0; }
    unsigned long handle() const noexcept { return window; }

    // Maps and raises the window; returns once the server shows it.
    void show();
    void raise();
    void resize (int width, int height);

private:
    unsigned long window = 0;

    XHostWindow (const XHostWindow&) = delete;
    XHostWindow& operator= (const XHostWindow&) = delete;
};

// False without a display.
bool haveXDisplay();

// The window's size and screen position now; all zero when it is gone.
WindowGeometry windowGeometry (unsigned long window);
// Whether the window is mapped and all its ancestors too.
bool windowIsViewable (unsigned long window);
// The topmost child of a window (a plug-in's editor window inside the
// host's), or 0 when it has none.
unsigned long topChildWindow (unsigned long window);
// The screen's top-level windows that show now, bottom to top.
std::vector<unsigned long> shownTopLevelWindows();
// Resizes a window as a host resizes the editor window it holds.
void resizeWindow (unsigned long window, int width, int height);

// Pointer and keys through the X server's XTest extension. The extension's
// library is loaded at run time: every machine with X has it, not always
// its headers.
class XInput
{
public:
    XInput();

    // False without a display or without the extension.
    bool isActive() const noexcept { return active; }

    void moveTo (int screenX, int screenY);
    void press (int button = 1);
    void release (int button = 1);
    // A press and release at a screen position.
    void clickAt (int screenX, int screenY);
    // Presses and releases the key of an X key symbol name ("F5", "Escape").
    void key (const std::string& keySymbolName);
    // Presses a key and leaves it down (a modifier such as "Shift_L" held
    // for the keys after it, or a key held long enough to repeat), and lets
    // it go again.
    void keyDown (const std::string& keySymbolName);
    void keyUp (const std::string& keySymbolName);

    // A key event straight to a window (XSendEvent), as the server hands
    // over one half of its auto-repeat, without changing which keys the
    // server holds down: the event says Shift is held, and carries the
    // given time. A release and a press of one time read as a repeat; of
    // two times, as a press that came after its release was read.
    void sendKeyEvent (unsigned long window, const std::string& keySymbolName, bool press, unsigned long time);
    // The server's key auto-repeat on or off for the whole keyboard.
    void setKeyRepeat (bool on);

private:
    bool active = false;
};

// The key presses the X server delivers to a window, as another client that
// listens there sees them (every client may): the held key's auto-repeat
// shows as more presses, and each press carries the modifier state the
// server gave it.
class KeyPressWatch
{
public:
    KeyPressWatch (unsigned long window, const std::string& keySymbolName);
    ~KeyPressWatch();

    // Reads what arrived so far.
    void update();
    int presses() const noexcept { return pressCount; }
    int pressesWithShift() const noexcept { return shiftedCount; }

private:
    void* display = nullptr;
    unsigned long window = 0;
    unsigned int keycode = 0;
    int pressCount = 0, shiftedCount = 0;

    KeyPressWatch (const KeyPressWatch&) = delete;
    KeyPressWatch& operator= (const KeyPressWatch&) = delete;
};
} // namespace vorlix::test
