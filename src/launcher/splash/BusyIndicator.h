#pragma once

#include <memory>

#include <QColor>
#include <QMetaObject>
#include <QPolygonF>
#include <QQuickItem>

namespace zb::time {
class Timer;
}

namespace zb::launcher::splash {

class SplashLayer;

// The launcher's own spinner: an arc that grows and shrinks while it turns, one step per
// displayed frame of its window. Its item box is the circle's; the stroke reaches past it.
class BusyIndicator : public QQuickItem {
    Q_OBJECT
public:
    // What one frame draws: the arc from `start` through `sweep` whole degrees.
    struct Frame {
        int start = 0;
        int sweep = 20;
        bool growing = true;
        bool operator==(const Frame&) const = default;
    };

    // The frame after `frame`.
    static Frame nextFrame(Frame frame);
    // The points the stroke goes through, in the spinner's own coordinates.
    static QPolygonF arcPoints(const Frame& frame, int radius);

    explicit BusyIndicator(QQuickItem* parent = nullptr);
    ~BusyIndicator() override;

    int radius = 18;
    int thickness = 3;
    QColor color = QColor(0xFF9900);

    const Frame& frame() const { return m_frame; }
    // One displayed frame: takes the splash's scale, advances and redraws.
    void step();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void paint(QPainter& painter) const;
    void placeCanvas();
    void followFrames(QQuickWindow* window);

    Frame m_frame;
    SplashLayer* m_canvas = nullptr;
    std::unique_ptr<time::Timer> m_nextFrame;
    QMetaObject::Connection m_frames;
};

} // namespace zb::launcher::splash
