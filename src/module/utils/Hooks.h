#pragma once

#include "module/utils/FunctionUtils.h"

#include <exception>
#include <utility>

namespace lumo {

// Calls a hook that a neighbour installed, when there is one. What it throws goes to the
// handler of uncaught errors, so the caller's remaining steps still run.
template <typename F, typename... A>
void runHook(const F& hook, A&&... args)
{
    if (!hook)
        return;
    try {
        hook(std::forward<A>(args)...);
    } catch (...) {
        FunctionUtils::reportError(std::current_exception());
    }
}

} // namespace lumo
