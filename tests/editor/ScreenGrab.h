#pragma once

// The whole screen of $DISPLAY as the X server shows it (under xvfb-run, no
// compositor: every mapped window as drawn). Kept apart from JUCE: the X
// headers' macros clash with its names.
#include <cstdint>
#include <vector>

namespace vorlix::test
{
struct ScreenShot
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // row by row, opaque

    bool empty() const noexcept { return argb.empty(); }
    uint32_t at (int x, int y) const { return argb[(std::size_t) (y * width + x)]; }
};

// Empty without a display.
ScreenShot grabScreen();
} // namespace vorlix::test
