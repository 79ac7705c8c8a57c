#include "host/XScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace vorlix::test
{
namespace
{
uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto bits = mask >> shift;
    return (uint32_t)(((pixel & mask) >> shift) * 255 / bits);
}
} // namespace

ScreenPixels grabScreen (int x, int y, int width, int height)
{
    ScreenPixels pixels;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;
    XSync (display, False);
    const auto root = DefaultRootWindow (display);
    // A rectangle past the screen's edge is an X error, which ends the process.
    const auto screen = DefaultScreen (display);
    width = std::min (width, DisplayWidth (display, screen) - x);
    height = std::min (height, DisplayHeight (display, screen) - y);
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
    {
        XCloseDisplay (display);
        return pixels;
    }
    if (auto* image = XGetImage (display, root, x, y, (unsigned int)width, (unsigned int)height, AllPlanes, ZPixmap))
    {
        pixels.width = width;
        pixels.height = height;
        pixels.argb.reserve ((std::size_t) (width * height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const auto p = XGetPixel (image, column, row);
                pixels.argb.push_back (0xff000000u | (channel (p, image->red_mask) << 16) |
                                       (channel (p, image->green_mask) << 8) | channel (p, image->blue_mask));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}
} // namespace vorlix::test
