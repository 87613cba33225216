#pragma once

#include "module/ui/scroll/CustomVScrollBar.h"

#include <QPointer>
#include <QQuickItem>

namespace lumo {

// The skin of a scroller (a Flickable): lies over it and carries the app's vertical bar at its
// right edge. There is no horizontal bar. It does not take pointer input itself.
class ScrollSkin : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* hostComponent READ hostComponent WRITE setHostComponent NOTIFY
                   hostComponentChanged)
    Q_PROPERTY(CustomVScrollBar* verticalScrollBar READ verticalScrollBar WRITE setVerticalScrollBar
                   NOTIFY verticalScrollBarChanged)
    QML_ELEMENT
public:
    explicit ScrollSkin(QQuickItem* parent = nullptr);

    QQuickItem* hostComponent() const { return m_host; }
    void setHostComponent(QQuickItem* host);
    CustomVScrollBar* verticalScrollBar() const { return m_bar; }
    void setVerticalScrollBar(CustomVScrollBar* bar);

    // A wheel turn the browser bridge forwards (its vertical step in units): the scroller's own
    // throw and bounce stop, and the bar scrolls by it.
    void onBridgeWheel(int deltaY);

signals:
    void hostComponentChanged();
    void verticalScrollBarChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    virtual void barHovered() {}

private:
    void placeBar();
    // The bar made here has no QML parent of its own to make its skin.
    void skinBar();

    QPointer<QQuickItem> m_host;
    QPointer<CustomVScrollBar> m_bar;
};

// The chat list's skin in its room-overlay state: the thumb vanishes once the pointer is over it.
class ScrollInvisible : public ScrollSkin {
    Q_OBJECT
    QML_ELEMENT
public:
    using ScrollSkin::ScrollSkin;

protected:
    void barHovered() override;
};

// A scroller skin with no bars: draws nothing and leaves the wheel to the scroller.
class ScrollSkinEmpty : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* hostComponent READ hostComponent WRITE setHostComponent NOTIFY
                   hostComponentChanged)
    QML_ELEMENT
public:
    using QQuickItem::QQuickItem;
    QQuickItem* hostComponent() const { return m_host; }
    void setHostComponent(QQuickItem* host);

signals:
    void hostComponentChanged();

private:
    QPointer<QQuickItem> m_host;
};

} // namespace lumo
