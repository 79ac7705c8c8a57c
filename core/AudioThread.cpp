#include "core/AudioThread.h"

namespace
{
// Plain data: reading it takes no lock and calls no constructor.
thread_local bool marked = false;
}

namespace AudioThread
{
bool isCurrent() noexcept { return marked; }

void markCurrent() noexcept { marked = true; }

Scope::Scope() noexcept : wasMarked (marked)
{
    marked = true;
}

Scope::~Scope()
{
    marked = wasMarked;
}
}
