#pragma once

namespace vorlix::test
{
// Whether this binary is built with ThreadSanitizer, whose own locks and
// slowness some on-screen checks must allow for.
#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) // clang's way to say it
constexpr bool threadSanitizedBuild = true;
#else
constexpr bool threadSanitizedBuild = false;
#endif
#else
constexpr bool threadSanitizedBuild = false;
#endif
} // namespace vorlix::test
