// The rows of a drawer list kept from one draw to the next: surplus rows leave, missing or
// destroyed ones are made, so a redraw of an unchanged length makes no item.
#pragma once

#include <algorithm>

#include <QList>
#include <QPointer>
#include <QQuickItem>

namespace lumo {

// Leaves `rows` with `wanted` live rows; `make` builds and places a new one.
template <class Row, class Make>
void fitRows(QList<QPointer<Row>>& rows, qsizetype wanted, Make make)
{
    wanted = std::max<qsizetype>(wanted, 0);
    while (rows.size() > wanted) {
        if (Row* last = rows.takeLast()) {
            last->setParentItem(nullptr);
            last->deleteLater();
        }
    }
    for (qsizetype i = 0; i < wanted; ++i) {
        if (i < rows.size() && rows[i])
            continue;
        Row* made = make();
        if (i < rows.size())
            rows[i] = made;
        else
            rows.append(made);
    }
}

} // namespace lumo
