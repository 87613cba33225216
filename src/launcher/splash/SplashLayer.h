#pragma once

#include <functional>

#include <QQuickPaintedItem>

namespace zb::launcher::splash {

// One drawn layer of the splash. Its drawing has its own origin with room around it, so a
// stroke on the edge of a shape is not cut off.
class SplashLayer : public QQuickPaintedItem {
    Q_OBJECT
public:
    using Draw = std::function<void(QPainter&)>;

    SplashLayer(Draw draw, QQuickItem* parent);

    // Puts the drawing's origin at `origin` (in the parent's coordinates) for a drawing of
    // `size`, with `margin` of room on every side.
    void place(QPointF origin, QSizeF size, qreal margin);

    void paint(QPainter* painter) override;

private:
    Draw m_draw;
    qreal m_margin = 0;
};

} // namespace zb::launcher::splash
