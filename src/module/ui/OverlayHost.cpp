/*
 * Hands out the installed overlay host by reference, with a function-local fallback, so callers
 * need no null check.
 */
#include "module/ui/OverlayHost.h"

#include "module/ui/ShellServices.h"

namespace lumo {

namespace {
OverlayHost* g_host = nullptr;
}

OverlayHost& OverlayHost::current()
{
    static OverlayHost inert;
    return g_host ? *g_host : inert;
}

double OverlayHost::chatListWidth() const
{
    return shell::W();
}

void OverlayHost::install(OverlayHost* host)
{
    g_host = host;
}

} // namespace lumo
