#include "module/users/Server.h"

#include "module/core/ModuleState.h"
#include "platform/time/Clock.h"

#include <cmath>

namespace lumo {

namespace {
double g_offset = 0;
}

double Server::time()
{
    return g_offset + double(zb::time::now());
}

void Server::setTime(double serverMs)
{
    // A server time that is not a number would poison every later reading.
    if (!std::isfinite(serverMs))
        return;
    g_offset = serverMs - double(zb::time::now());
}

double Server::offset()
{
    return g_offset;
}

void Server::reset()
{
    g_offset = 0;
}

namespace {
const ModuleReset registered{ResetOrder::Server, &Server::reset};
} // namespace

} // namespace lumo
