#pragma once

#include "module/utils/FunctionUtils.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumo {

// Calls a hook that a neighbour installed, when there is one: the one guarded call of the
// module. What it throws goes to the handler of uncaught errors, so the caller's remaining
// steps still run. A hook with an answer gives it back, or none when there is no hook or it
// threw; the caller names the default with value_or.
template <typename F, typename... A> auto runHook(const F& hook, A&&... args)
{
    using R = std::invoke_result_t<const F&, A...>;
    if constexpr (std::is_void_v<R>) {
        if (!hook)
            return;
        try {
            hook(std::forward<A>(args)...);
        } catch (...) {
            FunctionUtils::reportError(std::current_exception());
        }
    } else {
        std::optional<std::decay_t<R>> answer;
        if (!hook)
            return answer;
        try {
            answer.emplace(hook(std::forward<A>(args)...));
        } catch (...) {
            FunctionUtils::reportError(std::current_exception());
        }
        return answer;
    }
}

} // namespace lumo
