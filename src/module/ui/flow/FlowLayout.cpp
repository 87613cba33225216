/*
 * Arranges the visible children of a target item in left-to-right rows of fixed height, wrapping
 * where the next child does not fit, and sets the target's height to the result. Changes in the
 * target's width or child list, or in a child's implicit size or visibility, arrive by signal at
 * invalidate(), which queues one pass for all of them. That pass, updateDisplayList(), sizes the
 * children, has place() compute the positions from plain numbers, and applies them.
 */
#include "module/ui/flow/FlowLayout.h"

#include <algorithm>
#include <cmath>

#include <QMetaObject>

namespace lumo {

namespace {

int truncated(double v)
{
    // Converting NaN, infinity or a value outside the range of int is undefined, hence this test
    // and the clamp below. Fractions are cut towards zero: 99.9 gives 99.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// A child's preferred size: its implicit size where it has one, else the size it was given.
QSizeF preferredSize(const QQuickItem* item)
{
    const double w = item->implicitWidth() > 0 ? item->implicitWidth() : item->width();
    const double h = item->implicitHeight() > 0 ? item->implicitHeight() : item->height();
    return {w, h};
}

} // namespace

// With a width of 100, no padding, gaps of 5 across and 4 down, rows of 20 and three children of
// 40 by 10, the first two start at x 0 and 45. The third would end at 130, so it wraps to y 24 and
// is centred at 29; the height is 24 + 20 = 44.
FlowLayout::Placement FlowLayout::place(const Params& p, double w,
                                        const std::vector<Child>& children)
{
    Placement out;
    out.positions.reserve(children.size());
    const int available = truncated(w - p.paddingLeft - p.paddingRight);
    int x = 0, y = 0;
    for (const Child& c : children) {
        if (!c.included) {
            // An empty entry keeps the positions in step with the children, as the caller pairs
            // them by index.
            out.positions.emplace_back();
            continue;
        }
        const int cw = truncated(c.width);
        const int ch = truncated(c.height);
        // The test on x keeps a child wider than the whole row at the start of its row, where
        // wrapping would only leave an empty row above it.
        if (x + cw > available && x > 0) {
            y += p.rowHeight + p.verticalGap;
            x = 0;
        }
        out.positions.emplace_back(
            QPointF(x + p.paddingLeft, y + (p.rowHeight - ch) / 2.0 + p.paddingTop));
        x += cw + p.horizontalGap;
    }
    out.height = (x == 0 && y == 0) ? p.paddingTop + p.paddingBottom
                                    : p.paddingTop + y + p.rowHeight + p.paddingBottom;
    return out;
}

FlowLayout::FlowLayout(QObject* parent) : QObject(parent)
{
    if (auto* group = qobject_cast<QQuickItem*>(parent))
        setTarget(group);
}

FlowLayout::~FlowLayout() = default;

void FlowLayout::componentComplete()
{
    // Declared inside a group: the group is the target unless one was set.
    if (!m_target)
        setTarget(qobject_cast<QQuickItem*>(parent()));
}

void FlowLayout::set(int& field, int value)
{
    if (field == value)
        return;
    field = value;
    // Sent at once, while the children move only in the queued pass.
    emit layoutChanged();
    invalidate();
}

void FlowLayout::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (target) {
        connect(target, &QQuickItem::childrenChanged, this, [this] {
            watchChildren();
            invalidate();
        });
        connect(target, &QQuickItem::widthChanged, this, &FlowLayout::invalidate);
        watchChildren();
        invalidate();
    }
    emit targetChanged();
}

void FlowLayout::watchChildren()
{
    // Everything is disconnected and connected afresh, so a child that stays does not collect a
    // second set of connections.
    for (const QPointer<QQuickItem>& c : std::as_const(m_watched))
        if (c)
            disconnect(c, nullptr, this, nullptr);
    m_watched.clear();
    if (!m_target)
        return;
    for (QQuickItem* c : m_target->childItems()) {
        m_watched.append(c);
        // Follows the implicit size and not the actual one, which the pass sets itself and would
        // otherwise answer with another pass.
        connect(c, &QQuickItem::implicitWidthChanged, this, &FlowLayout::invalidate);
        connect(c, &QQuickItem::implicitHeightChanged, this, &FlowLayout::invalidate);
        connect(c, &QQuickItem::visibleChanged, this, &FlowLayout::invalidate);
    }
}

void FlowLayout::invalidate()
{
    if (!m_target || m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass runs, so a change made during it queues a new pass and is
            // not lost.
            m_pending = false;
            if (m_target)
                updateDisplayList(m_target->width(), m_target->height());
        },
        Qt::QueuedConnection);
}

void FlowLayout::updateDisplayList(double w, double h)
{
    (void)h;
    if (!m_target)
        return;
    ++m_layouts;
    const QList<QQuickItem*> items = m_target->childItems();
    std::vector<Child> children;
    children.reserve(items.size());
    for (QQuickItem* item : items) {
        Child c;
        // isVisible() also counts hidden ancestors, so under a hidden target every child is left
        // out and the height shrinks to the paddings.
        c.included = item->isVisible();
        if (c.included) {
            const QSizeF size = preferredSize(item);
            item->setSize(size);
            c.width = item->width();
            c.height = item->height();
        }
        children.push_back(c);
    }
    const Placement placed = place(m_p, w, children);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (placed.positions[size_t(i)])
            items[i]->setPosition(*placed.positions[size_t(i)]);
    m_target->setImplicitHeight(placed.height);
    // Only the target's width is watched, so setting its height does not by itself start another
    // pass.
    m_target->setHeight(placed.height);
}

} // namespace lumo
