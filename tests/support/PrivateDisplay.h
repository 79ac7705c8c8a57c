#pragma once

#include <sys/types.h>

namespace vorlix::test
{
// An X server (Xvfb) of this test process's own, started when the variable
// VORLIX_PRIVATE_DISPLAY is set, as ctest sets it for the tests that show
// real windows: DISPLAY then names it, so that such tests run side by side,
// none taking another's keyboard focus or lying over its windows, and each
// starts on an empty screen. The server ends with the process (even one
// killed at a timeout). Without the variable, DISPLAY is left as it is.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

private:
    pid_t server = -1;
};
} // namespace vorlix::test
