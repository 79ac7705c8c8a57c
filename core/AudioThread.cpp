#include "core/AudioThread.h"

namespace
{
// Plain data: reading it takes no lock and calls no constructor. The
// initial-exec model puts it in the static TLS block, so a thread's first
// touch inside a plug-in loaded with dlopen allocates nothing (the default
// model would malloc its storage there, inside the first audio block).
__attribute__ ((tls_model ("initial-exec"))) thread_local bool marked = false;
}

namespace AudioThread
{
bool isCurrent() noexcept { return marked; }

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
}
