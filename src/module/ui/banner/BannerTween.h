#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace lumo {

// Moves one number property of an item (y, opacity) to a value over a fixed time, stepped on
// each frame of the FrameTicker and read off the process clock, so it follows the same clock
// as the timers that wait for it.
class BannerTween : public QObject {
    Q_OBJECT
public:
    BannerTween(QQuickItem* target, const char* property, qint64 durationMs, QObject* parent);
    ~BannerTween() override;

    void play(double from, double to);
    void stop();
    bool isPlaying() const { return m_ticker != 0; }

signals:
    void finished();

private:
    void step();
    void set(double v);

    QPointer<QQuickItem> m_target;
    const char* m_property;
    qint64 m_duration;
    double m_from = 0, m_to = 0;
    qint64 m_start = 0;
    int m_ticker = 0;
};

} // namespace lumo
