#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

namespace lumo {

// The slide of a sheet: moves its target to a point over a fixed number of frames, stepped by
// the FrameTicker. Stopping a slide that plays counts as its end.
class SlideAnimation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
public:
    static constexpr int kFrames = 12;

    explicit SlideAnimation(QQuickItem* target);
    ~SlideAnimation() override;

    void play(QPointF to);
    void stop();
    bool isPlaying() const { return m_ticker != 0; }
    QPointF destination() const { return m_to; }

signals:
    void playingChanged();
    void ended();

private:
    void step();
    void finish();

    QPointer<QQuickItem> m_target;
    QPointF m_from, m_to;
    int m_frame = 0;
    int m_ticker = 0;
};

} // namespace lumo
