/*
 * Reads pixels from the X server and converts them to opaque ARGB, either from the root window or
 * from one window redirected by the Composite extension. Screen grabs open a connection per call,
 * while a WindowCapture holds one for its lifetime because the redirection depends on it. Both
 * paths end in readImage, and failures they detect give an empty result.
 */
#include "host/XScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace vorlix::test
{
namespace
{
// Scales one colour field to 0-255. With mask 0xf800 and pixel 0x8410 the shift is 11, the field
// 16 and its maximum 31, giving 16 * 255 / 31 = 131. A zero mask must return first, since the loop
// would find no set bit.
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

Display* toDisplay (void* d)
{
    return static_cast<Display*> (d);
}

// A drawable of the size and visual given (or the part of it from x, y,
// width by height), as opaque ARGB.
ScreenPixels readImage (Display* d, Drawable drawable, const XWindowAttributes& attributes, int x = 0, int y = 0,
                        int width = -1, int height = -1)
{
    ScreenPixels pixels;
    const auto* visual = attributes.visual;
    if (width < 0 || height < 0)
    {
        width = attributes.width;
        height = attributes.height;
    }
    // XGetImage answers a rectangle outside the drawable with an X error, which by default ends
    // the process, so such areas return empty here.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > attributes.width || y + height > attributes.height)
        return pixels;
    if (auto* image = XGetImage (d, drawable, x, y, (unsigned int)width, (unsigned int)height, AllPlanes, ZPixmap))
    {
        pixels.width = width;
        pixels.height = height;
        pixels.argb.reserve ((std::size_t) (pixels.width * pixels.height));
        for (int row = 0; row < pixels.height; ++row)
            for (int column = 0; column < pixels.width; ++column)
            {
                const auto p = XGetPixel (image, column, row);
                pixels.argb.push_back (0xff000000u | (channel (p, visual->red_mask) << 16) |
                                       (channel (p, visual->green_mask) << 8) | channel (p, visual->blue_mask));
            }
        XDestroyImage (image);
    }
    return pixels;
}
} // namespace

ScreenPixels grabScreen()
{
    return grabScreenArea (0, 0, -1, -1); // the whole root window
}

ScreenPixels grabScreenArea (int x, int y, int width, int height)
{
    ScreenPixels pixels;
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return pixels;
    XSync (d, False);
    XWindowAttributes attributes{};
    const auto root = DefaultRootWindow (d);
    if (XGetWindowAttributes (d, root, &attributes) != 0)
        pixels = readImage (d, root, attributes, x, y, width, height);
    XCloseDisplay (d);
    return pixels;
}

// On failure display stays null, which makes isActive() false and grab() empty and leaves the
// destructor nothing to close.
WindowCapture::WindowCapture (void* nativeWindow) : window ((unsigned long)(uintptr_t)nativeWindow)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    int eventBase = 0, errorBase = 0;
    if (window == 0 || !XCompositeQueryExtension (d, &eventBase, &errorBase))
    {
        XCloseDisplay (d);
        return;
    }
    // The redirection lasts as long as this connection.
    XCompositeRedirectWindow (d, window, CompositeRedirectAutomatic);
    // Waits until the server has handled the redirection, so that drawing done after the
    // constructor is captured.
    XSync (d, False);
    display = d;
}

WindowCapture::~WindowCapture()
{
    if (display != nullptr)
        XCloseDisplay (toDisplay (display));
}

ScreenPixels WindowCapture::grab() const
{
    ScreenPixels pixels;
    if (display == nullptr)
        return pixels;
    auto* d = toDisplay (display);
    XSync (d, False);
    XWindowAttributes attributes{};
    // Only a viewable window has a pixmap to name; asking for one otherwise is an X error.
    if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return pixels;

    // An image read from a pixmap carries no colour masks: the window's
    // visual has them.
    const auto pixmap = XCompositeNameWindowPixmap (d, window);
    // The pixmap is named afresh for each grab, because the server gives the window a new one when
    // it is resized or mapped again.
    pixels = readImage (d, pixmap, attributes);
    XFreePixmap (d, pixmap);
    return pixels;
}
} // namespace vorlix::test
