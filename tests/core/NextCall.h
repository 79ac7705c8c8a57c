#pragma once

#include <cstdio>
#include <dlfcn.h>

namespace vorlix::test
{
// The definition a call interposed by the test binary passes on to: a
// sanitizer's interceptor where the build has one (clang links its runtime
// into the executable itself, where RTLD_NEXT would pass it by), else the
// C library's function. Looked up once, into `cached`.
template <typename Function> Function nextCall (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
    {
        char interceptor[64];
        std::snprintf (interceptor, sizeof (interceptor), "__interceptor_%s", name);
        if (auto* found = dlsym (RTLD_DEFAULT, interceptor))
            cached = reinterpret_cast<Function> (found);
        else
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }
    return cached;
}
} // namespace vorlix::test
