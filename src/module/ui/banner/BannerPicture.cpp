/*
 * Draws an image stretched over the whole item and derives the implicit width from the item's
 * height. A new image or a new height recomputes that width.
 */
#include "module/ui/banner/BannerPicture.h"

#include <QPainter>

namespace lumo {

BannerPicture::BannerPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void BannerPicture::setImage(const QImage& image)
{
    if (image == m_image)
        return;
    m_image = image;
    fitWidth();
    update();
    emit imageChanged();
}

void BannerPicture::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

void BannerPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only the height enters the formula, so a change of width needs no new fit.
    if (newGeometry.height() != oldGeometry.height())
        fitWidth();
}

void BannerPicture::fitWidth()
{
    // No picture takes no width. A 200 x 100 picture in an item 50 high asks for 100.
    if (m_image.isNull() || m_image.height() <= 0)
        setImplicitWidth(0);
    else
        setImplicitWidth(height() * m_image.width() / m_image.height());
}

} // namespace lumo
