/*
 * Keeps pictures in memory by user id, each with the time of its last use, so that idle ones can
 * be thrown out. One state, made on first use, holds the table and the timer that calls
 * autoClean(); a reset destroys both. Storing or fetching a picture renews its time, while asking
 * whether it is there does not.
 */
#include "module/video/side/PoolPreviews.h"

#include "module/core/ModuleState.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <memory>

#include <QHash>

namespace lumo {

namespace {

struct Entry {
    QImage picture;
    qint64 used = 0;
};

struct State {
    State()
    {
        sweep.setInterval(PoolPreviews::SWEEP_MS);
        QObject::connect(&sweep, &zb::time::Timer::timeout, &sweep, &PoolPreviews::autoClean);
        sweep.start();
    }
    QHash<QString, Entry> previews;
    zb::time::Timer sweep;
};

std::unique_ptr<State>& statePtr()
{
    static std::unique_ptr<State> s;
    return s;
}

// The sweep starts with the first use.
State& state()
{
    if (!statePtr())
        statePtr() = std::make_unique<State>();
    return *statePtr();
}

const ModuleReset resetPool(ResetOrder::PreviewLoader, [] { statePtr().reset(); });

} // namespace

void PoolPreviews::addPreview(const QString& uid, const QImage& picture)
{
    if (uid.isEmpty() || picture.isNull())
        return;
    state().previews.insert(uid, {picture, zb::time::now()});
}

QImage PoolPreviews::getPreview(const QString& uid)
{
    State& s = state();
    const auto it = s.previews.find(uid);
    if (it == s.previews.end())
        return {};
    it->used = zb::time::now();
    return it->picture;
}

bool PoolPreviews::hasPreview(const QString& uid)
{
    return statePtr() && statePtr()->previews.contains(uid);
}

void PoolPreviews::deletePreview(const QString& uid)
{
    state().previews.remove(uid);
}

void PoolPreviews::autoClean()
{
    State& s = state();
    // Up to 300 pictures nothing goes, however old. Above that every picture idle for over five
    // minutes goes, so the count can end far below 300, or stay above it when all are in use.
    if (s.previews.size() <= KEEP)
        return;
    const qint64 now = zb::time::now();
    for (auto it = s.previews.begin(); it != s.previews.end();) {
        if (now - it->used > IDLE_MS)
            it = s.previews.erase(it);
        else
            ++it;
    }
    // Erased slots keep their memory until the table is rebuilt.
    s.previews.squeeze();
}

int PoolPreviews::length()
{
    return statePtr() ? int(statePtr()->previews.size()) : 0;
}

void PoolPreviews::reset()
{
    statePtr().reset();
}

} // namespace lumo
