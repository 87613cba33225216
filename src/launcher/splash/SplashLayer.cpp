/*
 * Paints a drawing passed in as a function, inside an item widened by a margin on every side;
 * place stores the margin that paint later shifts by.
 */
#include "launcher/splash/SplashLayer.h"

#include <QPainter>

namespace zb::launcher::splash {

SplashLayer::SplashLayer(Draw draw, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_draw(std::move(draw))
{
    setAntialiasing(true);
}

void SplashLayer::place(QPointF origin, QSizeF size, qreal margin)
{
    m_margin = margin;
    // With origin (10, 20) and margin 2 the item sits at (8, 18); paint's shift by 2 puts the
    // drawing back at (10, 20).
    setPosition(origin - QPointF(margin, margin));
    setSize(size + QSizeF(2 * margin, 2 * margin));
    update();
}

void SplashLayer::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(m_margin, m_margin);
    m_draw(*painter);
}

} // namespace zb::launcher::splash
