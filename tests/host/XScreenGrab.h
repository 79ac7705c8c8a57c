#pragma once

// The pixels the X server shows in a screen rectangle, read straight from
// the server (what a person at the screen sees, whichever process drew it).
// Kept apart from JUCE: the X headers' macros clash with its names.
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

// The rectangle of the default screen of $DISPLAY, cut at the screen's right
// and bottom edges; empty when there is no display or the rectangle is not
// on the screen.
ScreenPixels grabScreen (int x, int y, int width, int height);
} // namespace vorlix::test
