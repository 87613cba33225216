/*
 * Sizes the small decorative items from the shell's scale and paints the separator line. The scale
 * is read when an item is built and again when its parent changes, so an item moved under a new
 * parent picks up the current scale.
 */
#include "module/ui/badges/Badges.h"

#include "module/ui/ShellServices.h"

#include <cmath>

#include <QPainter>

namespace lumo {

namespace {
// One unit, at least one device pixel and whole, so the line stays sharp.
double unitLine()
{
    // A scale of 1.4 gives 1 pixel, 2.6 gives 3, and 0.3 would round to 0 but is held at 1.
    return std::max(1.0, std::round(shell::scale()));
}
} // namespace

CircleForIcon::CircleForIcon(QQuickItem* parent) : SkinnableComponent(parent) {}

CheckedElement::CheckedElement(QQuickItem* parent) : SkinnableComponent(parent)
{
    setSizeFromSkin(false);
    setImplicitSize(24 * shell::scale(), 24 * shell::scale());
}

void CheckedElement::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    if (change == ItemParentHasChanged)
        setImplicitSize(24 * shell::scale(), 24 * shell::scale());
}

Delimetr::Delimetr(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitHeight(unitLine());
}

void Delimetr::setColor(const QColor& c)
{
    if (m_color == c)
        return;
    m_color = c;
    update();
    emit colorChanged();
}

void Delimetr::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        setImplicitHeight(unitLine());
}

void Delimetr::paint(QPainter* painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), m_color);
}

} // namespace lumo
