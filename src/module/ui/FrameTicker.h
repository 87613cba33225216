#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

namespace zb::time {
class Timer;
}

class QQuickWindow;

namespace lumo {

// The one per-frame beat of the module: after the window animates, it runs the deferred calls
// (FunctionUtils::update) and then steps every per-frame animation of the widget kit.
// Tests call tick() themselves instead of waiting for frames.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker& instance();
    ~FrameTicker() override;

    void attach(QQuickWindow* window);
    void tick();

    // A stepper runs once per tick until removed; `owner` going away removes it too.
    using Step = std::function<void()>;
    int add(QObject* owner, Step step);
    void remove(int id);
    bool contains(int id) const;
    quint64 frames() const { return m_frames; }

signals:
    void ticked();

private:
    FrameTicker();
    // Asks the window for a frame when the earliest deferred call falls due.
    void frameForDeferred();

    struct Entry {
        int id;
        QPointer<QObject> owner;
        Step step;
    };
    std::vector<Entry> m_entries;
    int m_nextId = 1;
    quint64 m_frames = 0;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<zb::time::Timer> m_deferredWake;
    qint64 m_wakeAt = 0;
};

} // namespace lumo
