#pragma once

// What a window shows, read from the X server itself (whichever process
// drew into it), however other windows overlap it on the screen: the window
// and everything inside it are kept off the screen by the server's
// compositing, and read from there. Kept apart from JUCE: the X headers'
// macros clash with its names.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlix::test
{
struct ScreenPixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // row by row, opaque

    bool empty() const noexcept { return argb.empty(); }
    uint32_t at (int x, int y) const { return argb[(std::size_t) (y * width + x)]; }
};

// The whole screen of $DISPLAY as it shows now, windows stacked as they
// are (without compositing each window draws onto the screen itself);
// empty without a display.
ScreenPixels grabScreen();
// The part of it from x, y, width by height: far quicker to read where
// only a strip matters; empty where the part lies off the screen.
ScreenPixels grabScreenArea (int x, int y, int width, int height);

class WindowCapture
{
public:
    // A top-level window of $DISPLAY (its native handle), captured from now
    // on: start before anything is drawn into it.
    explicit WindowCapture (void* nativeWindow);
    ~WindowCapture();

    // False without a display or without the compositing extension.
    bool isActive() const noexcept { return display != nullptr; }

    // The window's content now; empty when nothing could be read.
    ScreenPixels grab() const;

private:
    void* display = nullptr;
    unsigned long window = 0;

    WindowCapture (const WindowCapture&) = delete;
    WindowCapture& operator= (const WindowCapture&) = delete;
};
} // namespace vorlix::test
