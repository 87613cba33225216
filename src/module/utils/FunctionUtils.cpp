/*
 * Holds deferred calls in a map ordered by Key and runs the due ones in passes. The callLater
 * templates end in schedule(), which replaces the entry under the key, raises s_mayBePending and
 * wakes the frame source. update() enters runPass() only while that flag is up, so an idle frame
 * costs one test.
 */
#include "module/utils/FunctionUtils.h"

#include "module/core/ModuleState.h"
#include "platform/time/Clock.h"

#include <map>

#include <QLoggingCategory>

namespace lumo {

Q_LOGGING_CATEGORY(lcDeferred, "lumo.deferred")

namespace {

struct Entry {
    qint64 due = 0;
    std::function<void()> fn;
};

struct State {
    std::map<FunctionUtils::Key, Entry> pending;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> wakeup;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void FunctionUtils::schedule(const Key& key, qint64 delay, std::function<void()> fn)
{
    state().pending.insert_or_assign(key, Entry{zb::time::now() + delay, std::move(fn)});
    s_mayBePending = true;
    if (state().wakeup)
        state().wakeup();
}

std::optional<qint64> FunctionUtils::nextDue()
{
    std::optional<qint64> due;
    for (const auto& [key, entry] : state().pending)
        if (!due || entry.due < *due)
            due = entry.due;
    return due;
}

void FunctionUtils::setWakeup(std::function<void()> wakeup)
{
    state().wakeup = std::move(wakeup);
}

void FunctionUtils::clear(const Key& key)
{
    state().pending.erase(key);
}

bool FunctionUtils::isCallLater(const Key& key)
{
    return state().pending.contains(key);
}

void FunctionUtils::setErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    state().onError = std::move(handler);
}

void FunctionUtils::reportError(std::exception_ptr error)
{
    if (state().onError)
        state().onError(error);
    else
        qCCritical(lcDeferred) << "a function threw; the rest goes on";
}

void FunctionUtils::reset()
{
    // The error handler and the wakeup stay installed; just the queue is dropped.
    state().pending.clear();
    s_mayBePending = false;
}

int FunctionUtils::pendingCount()
{
    return int(state().pending.size());
}

void FunctionUtils::runPass()
{
    // Lowered before the walk, because a function that queues a call during the pass raises it
    // again, as does an entry left waiting.
    s_mayBePending = false;
    const qint64 now = zb::time::now();
    auto& pending = state().pending;
    // Deferred functions may queue, replace or clear entries while we walk: look the next
    // entry up again after every call instead of holding an iterator across it.
    auto it = pending.begin();
    while (it != pending.end()) {
        // The clock is read once per pass, so a zero-delay call queued by a running function is
        // not yet due and waits for a later pass instead of looping here.
        if (it->second.due >= now) {
            s_mayBePending = true;
            ++it;
            continue;
        }
        const Key key = it->first;
        std::function<void()> fn = std::move(it->second.fn);
        // Erased before the call, so the function can queue itself again under the same key
        // without losing the new entry.
        pending.erase(it);
        try {
            fn();
        } catch (...) {
            reportError(std::current_exception());
        }
        // Steps past the key just run, even if it was queued again.
        it = pending.upper_bound(key);
    }
}

namespace {
const ModuleReset registered{ResetOrder::FunctionUtils, &FunctionUtils::reset};
} // namespace

} // namespace lumo
