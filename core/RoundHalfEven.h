#pragma once

#include <cmath>

// The nearest integer, a tie going to the even neighbour (as std::nearbyint
// rounds in the default rounding mode), done by hand: the rounding mode a
// host leaves set on its audio thread cannot move the result, and no
// floating-point state is saved and restored at each call.
inline double roundHalfEven (double x) noexcept
{
    const auto down = std::floor (x);
    const auto fraction = x - down; // exact
    if (fraction != 0.5)
        return fraction < 0.5 ? down : down + 1.0;
    return std::fmod (down, 2.0) == 0.0 ? down : down + 1.0;
}
