#include "module/ui/OverlayHost.h"

namespace lumo {

namespace {
OverlayHost* g_host = nullptr;
}

OverlayHost& OverlayHost::current()
{
    static OverlayHost inert;
    return g_host ? *g_host : inert;
}

void OverlayHost::install(OverlayHost* host) { g_host = host; }

} // namespace lumo
