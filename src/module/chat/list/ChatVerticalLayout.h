#pragma once

#include <QList>

class QQuickItem;

namespace lumo {

// The chat list's vertical layout: renderers one under the other at the full inner width.
// Scrolling never lays out again; it only moves the clip of the view.
struct ChatVerticalLayout {
    double gap = 4;
    double paddingTop = 0;
    double paddingBottom = 0;
    double paddingLeft = 0;
    double paddingRight = 8; // room for the scroll bar
    bool justify = true;

    // Places the items in order at `width` and answers the content height.
    double layout(const QList<QQuickItem*>& items, double width) const;
    // What a scroll does: the view's visible rectangle follows the position.
    static void updateScroll(QQuickItem* content, double position);
};

} // namespace lumo
