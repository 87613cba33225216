/*
 * Drives per-frame work from the attached window's afterAnimating signal or from direct tick()
 * calls. A tick runs the due deferred calls, then the registered steppers, then emits ticked,
 * whose handler requests another frame while entries remain. A still window gives no ticks, so a
 * single-shot timer aimed at the earliest due time runs the deferred calls in between, and it is
 * planned anew after each tick and wake-up.
 */
#include "module/ui/FrameTicker.h"

#include "module/utils/FunctionUtils.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <algorithm>

#include <QQuickWindow>

namespace lumo {

FrameTicker& FrameTicker::instance()
{
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::FrameTicker() = default;
FrameTicker::~FrameTicker() = default;

void FrameTicker::attach(QQuickWindow* window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window) {
        FunctionUtils::setWakeup({});
        m_deferredWake.reset();
    }
    if (window) {
        if (!m_deferredWake) {
            m_deferredWake = std::make_unique<zb::time::Timer>();
            m_deferredWake->setSingleShot(true);
            connect(m_deferredWake.get(), &zb::time::Timer::timeout, this, [this] {
                FunctionUtils::update();
                frameForDeferred();
            });
        }
        FunctionUtils::setWakeup([this] { frameForDeferred(); });
        frameForDeferred();
        connect(window, &QQuickWindow::afterAnimating, this, &FrameTicker::tick);
        // Keep frames coming while something animates per frame.
        connect(this, &FrameTicker::ticked, window, [this] {
            if (!m_entries.empty() && m_window)
                m_window->update();
        });
    }
}

void FrameTicker::tick()
{
    ++m_frames;
    FunctionUtils::update();
    // Steppers may add or remove steppers; run the ones present at the start of the frame.
    std::vector<int> ids;
    ids.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        ids.push_back(e.id);
    // The id is looked up again for each step because a step may change m_entries and so
    // invalidate iterators. An entry removed earlier in the same tick is not found and does not
    // run.
    for (int id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        // The QPointer is null once the owner is destroyed, so the entry is dropped without
        // running its step.
        if (!it->owner) {
            m_entries.erase(it);
            continue;
        }
        // Copied first: a step that removes its own entry would otherwise destroy the function
        // while it runs.
        Step step = it->step;
        step();
    }
    emit ticked();
    frameForDeferred();
}

void FrameTicker::frameForDeferred()
{
    if (!m_window || !m_deferredWake)
        return;
    const std::optional<qint64> due = FunctionUtils::nextDue();
    if (!due) {
        m_deferredWake->stop();
        return;
    }
    // A call runs on the first frame after its due time; a still window draws no frames, so
    // the wake-up runs the due calls itself then.
    const qint64 now = zb::time::now();
    // With now at 990, a call due at 1000 sets the timer for 1001, 11 ms away; one overdue since
    // 980 gives 991, so the interval is at least 1 ms.
    const qint64 at = std::max(*due + 1, now + 1);
    // A running timer is replaced only by an earlier wake-up. If it fires too early for the next
    // call, its handler simply plans again.
    if (!m_deferredWake->isActive() || m_wakeAt > at) {
        m_wakeAt = at;
        m_deferredWake->start(at - now);
    }
}

int FrameTicker::add(QObject* owner, Step step)
{
    const int id = m_nextId++;
    m_entries.push_back({id, owner, std::move(step)});
    if (m_window)
        m_window->update();
    return id;
}

void FrameTicker::remove(int id)
{
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

bool FrameTicker::contains(int id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](const Entry& e) { return e.id == id; });
}

} // namespace lumo
