/*
 * Arranges the visible children of a container in a grid of equal cells. measure() is plain
 * arithmetic on the settings, and layout() feeds it the number of visible children and writes the
 * cells into them in child order. The setters only emit changed(), so whoever owns the container
 * has to call layout() again.
 */
#include "module/screens/cards/CardLedsLayout.h"

#include <algorithm>
#include <cmath>

#include <QQuickItem>

namespace lumo {

CardLedsLayout::Pass CardLedsLayout::measure(double w, int count) const
{
    Pass pass;
    // A zero column width would divide by zero; it counts as one column.
    const int n = m_columnWidth > 0 ? std::max(1, int(w / m_columnWidth)) : 1;
    const int inner = int(w - m_paddingLeft - m_paddingRight);
    const double cw = m_columnAlign == JUSTIFY ? double(inner) / n : double(m_columnWidth);
    const bool centre = m_horizontalAlign == QLatin1String("center");
    pass.cells.reserve(count);
    for (int k = 0; k < count; ++k) {
        const int r = k / n;
        const int j = k % n;
        // Cells in this row, which is what centring goes by. With 7 children, 3 columns of 50 and
        // an inner width of 150, the last row holds one cell and starts at x = 50.
        const int m = std::min(count - r * n, n);
        const double x =
            centre ? m_paddingLeft + (inner - cw * m) / 2 + j * cw : m_paddingLeft + j * cw;
        pass.cells.append({int(x), m_paddingTop + r * m_rowHeight, int(cw), m_rowHeight});
    }
    // Division rounded up: 7 children in 3 columns take 3 rows, and no children take none, leaving
    // only the padding.
    const int rows = (count + n - 1) / n;
    pass.height = m_paddingTop + rows * m_rowHeight + m_paddingBottom;
    return pass;
}

int CardLedsLayout::layout(QQuickItem* container, double w) const
{
    const QList<QQuickItem*> all = container->childItems();
    QList<QQuickItem*> taking;
    for (QQuickItem* child : all) {
        if (child->isVisible())
            taking.append(child);
    }
    const Pass pass = measure(w, int(taking.size()));
    for (qsizetype k = 0; k < taking.size(); ++k) {
        const Cell& c = pass.cells[k];
        taking[k]->setPosition(QPointF(c.x, c.y));
        taking[k]->setSize(QSizeF(c.width, c.height));
    }
    const int height = all.isEmpty() ? m_paddingTop + m_paddingBottom : pass.height;
    container->setImplicitHeight(height);
    container->setHeight(height);
    return height;
}

} // namespace lumo
