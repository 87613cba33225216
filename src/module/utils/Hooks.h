#pragma once

#include "module/utils/FunctionUtils.h"

#include <exception>
#include <functional>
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

// A signal's receiver that reports what it throws, as runHook does, instead of letting it into
// the emit (Qt does not carry exceptions through its signals). The start-up wraps the
// neighbours it connects in it, so a failing neighbour never stops the steps of the sender.
template <typename F> auto guarded(F receiver)
{
    // Constrained, so that a signal's trailing arguments the receiver does not take are
    // dropped as for any other receiver.
    return [receiver = std::move(receiver)](
        const auto&... args) requires std::is_invocable_v<const F&, const decltype(args)&...>
    {
        try {
            std::invoke(receiver, args...);
        } catch (...) {
            FunctionUtils::reportError(std::current_exception());
        }
    };
}

} // namespace lumo
