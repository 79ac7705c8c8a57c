/*
 * Both guards save the calling thread's flag when built and put it back when destroyed, so nested
 * ones must end in reverse order.
 */
#include "core/AudioThread.h"

__thread bool AudioThread::detail::marked __attribute__ ((tls_model ("initial-exec"))) = false;

namespace AudioThread
{
using detail::marked;

Scope::Scope() noexcept : wasMarked (marked)
{
    marked = true;
}

Scope::~Scope()
{
    marked = wasMarked;
}

Unmarked::Unmarked() noexcept : wasMarked (marked)
{
    marked = false;
}

Unmarked::~Unmarked()
{
    marked = wasMarked;
}
} // namespace AudioThread
