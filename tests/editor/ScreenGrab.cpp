/*
 * Copies the root window's pixels over a connection opened and closed within the one call; a
 * failed XGetImage gives an empty shot too.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vorlix::test
{
ScreenShot grabScreen()
{
    ScreenShot shot;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return shot;
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes;
    XGetWindowAttributes (display, root, &attributes);
    if (auto* image = XGetImage (display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                                 AllPlanes, ZPixmap))
    {
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.argb.resize ((std::size_t) (shot.width * shot.height));
        // The mask keeps the low 24 bits of the pixel value and the OR makes it opaque: 0x123456
        // becomes 0xff123456.
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.argb[(std::size_t) (y * shot.width + x)] =
                    0xff000000u | (uint32_t)(XGetPixel (image, x, y) & 0xffffffu);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return shot;
}
} // namespace vorlix::test
