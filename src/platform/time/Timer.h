#pragma once

#include <functional>

#include <QBasicTimer>
#include <QObject>

namespace zb::time {

class Clock;

// A timer driven by the installed Clock (real or manual), with QTimer's shape.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(qint64 ms) { m_interval = ms; }
    qint64 interval() const { return m_interval; }
    void setSingleShot(bool single) { m_singleShot = single; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return m_active; }

    void start();
    void start(qint64 ms);
    void stop();

    // One call after `ms`, dropped when `context` is destroyed first.
    static void singleShot(qint64 ms, QObject* context, std::function<void()> fn);

signals:
    void timeout();

private:
    friend class ProcessClock;
    friend class ManualClockAccess;
    void fire();
    void timerEvent(QTimerEvent* event) override;

    qint64 m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
    Clock* m_armedOn = nullptr;
    QBasicTimer m_basic; // used by the process clock only
};

// Lets a test clock fire timers it armed.
class ManualClockAccess {
protected:
    static void fire(Timer& t) { t.fire(); }
    // The clock goes away: its timers stop instead of pointing at it.
    static void drop(Timer& t)
    {
        t.m_active = false;
        t.m_armedOn = nullptr;
    }
};

} // namespace zb::time
