/*
 * Keeps rounded boxes in points and paints them in the order they were added. Changing the list
 * asks for a repaint, and the scale is read at each paint.
 */
#include "module/ui/inputs/FieldBox.h"

#include "module/ui/ShellServices.h"

#include <QPainter>
#include <QPen>

namespace lumo {

FieldBox::FieldBox(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FieldBox::clear()
{
    m_shapes.clear();
    update();
}

void FieldBox::draw(const Shape& shape)
{
    m_shapes.append(shape);
    update();
}

void FieldBox::paint(QPainter* painter)
{
    const double s = shell::scale();
    for (const Shape& shape : m_shapes) {
        // At scale 2 a one-unit pen is 2 wide, and a hinted box shrinks by 1 on each side, which
        // keeps the stroke inside the rectangle.
        QPen pen(shape.line, shape.lineWidth * s);
        QRectF r(shape.rect.x() * s, shape.rect.y() * s, shape.rect.width() * s,
                 shape.rect.height() * s);
        // Hinting puts a one-unit line on whole pixels, so it stays sharp.
        if (shape.pixelHinting)
            r.adjust(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2);
        painter->setPen(pen);
        painter->setBrush(shape.fill);
        painter->drawRoundedRect(r, shape.radius * s, shape.radius * s);
    }
}

} // namespace lumo
