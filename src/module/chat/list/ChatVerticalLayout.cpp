#include "module/chat/list/ChatVerticalLayout.h"

#include <algorithm>

#include <QQuickItem>

namespace lumo {

double ChatVerticalLayout::layout(const QList<QQuickItem*>& items, double width) const
{
    const double inner = std::max(0.0, width - paddingLeft - paddingRight);
    double y = paddingTop;
    bool first = true;
    for (QQuickItem* item : items) {
        if (!item)
            continue;
        if (!first)
            y += gap;
        first = false;
        item->setX(paddingLeft);
        // Widths first: a renderer lays its line out, and so learns its height, on a new width.
        if (justify || item->width() <= 0)
            item->setWidth(inner);
        item->setY(y);
        y += item->height();
    }
    return y + paddingBottom;
}

void ChatVerticalLayout::updateScroll(QQuickItem* content, double position)
{
    if (content)
        content->setY(-position);
}

} // namespace lumo
