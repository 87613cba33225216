#pragma once

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <optional>

#include <QHash>
#include <QString>

namespace lumo {

// Values by key that go once idle: every `maxTime` ms a sweep drops the keys last used more
// than `maxTime` ms before it, so an entry outlives its last use by `maxTime` to 2 x `maxTime`.
// Times come from the installed clock, so a test clock drives the sweep.
template <class T> class PoolByTime {
public:
    explicit PoolByTime(quint32 maxTime = 60000) : m_maxTime(maxTime)
    {
        m_sweep.setInterval(m_maxTime);
        QObject::connect(&m_sweep, &zb::time::Timer::timeout, &m_sweep, [this] { sweep(); });
        m_sweep.start();
    }
    PoolByTime(const PoolByTime&) = delete;
    PoolByTime& operator=(const PoolByTime&) = delete;

    quint32 maxTime() const { return m_maxTime; }

    void addItem(const QString& key, T value)
    {
        m_hash.insert(key, std::move(value));
        m_times.insert(key, zb::time::now());
    }
    // Stamps the key even when it holds nothing.
    std::optional<T> getItem(const QString& key)
    {
        m_times.insert(key, zb::time::now());
        const auto it = m_hash.constFind(key);
        if (it == m_hash.constEnd())
            return std::nullopt;
        return *it;
    }
    bool contains(const QString& key) const { return m_hash.contains(key); }
    void removeItem(const QString& key)
    {
        m_hash.remove(key);
        m_times.remove(key);
    }
    void destroy()
    {
        m_sweep.stop();
        clear();
    }
    void clear()
    {
        m_hash.clear();
        m_times.clear();
    }
    qsizetype size() const { return m_hash.size(); }
    const QHash<QString, T>& items() const { return m_hash; }

private:
    void sweep()
    {
        const qint64 now = zb::time::now();
        for (auto it = m_times.begin(); it != m_times.end();) {
            if (now - it.value() > qint64(m_maxTime)) {
                m_hash.remove(it.key());
                it = m_times.erase(it);
            } else {
                ++it;
            }
        }
    }

    quint32 m_maxTime;
    QHash<QString, T> m_hash;
    QHash<QString, qint64> m_times;
    zb::time::Timer m_sweep;
};

} // namespace lumo
