/*
 * Attaches a vertical bar to a scroller and keeps it at the right edge. The host becomes the bar's
 * viewport, whichever of the two is set first. Making the bar's skin needs a QML engine, so it is
 * tried at several moments until one is found.
 */
#include "module/ui/scroll/ScrollSkin.h"

#include <QMetaObject>

namespace lumo {

ScrollSkin::ScrollSkin(QQuickItem* parent) : QQuickItem(parent)
{
    setVerticalScrollBar(new CustomVScrollBar(this));
}

void ScrollSkin::setHostComponent(QQuickItem* host)
{
    if (m_host == host)
        return;
    m_host = host;
    if (m_bar)
        m_bar->setViewport(host);
    emit hostComponentChanged();
}

void ScrollSkin::setVerticalScrollBar(CustomVScrollBar* bar)
{
    if (m_bar == bar)
        return;
    if (m_bar) {
        disconnect(m_bar, nullptr, this, nullptr);
        // Only a bar owned by this skin is deleted; one handed in from elsewhere stays with its
        // owner.
        if (m_bar->parent() == this)
            m_bar->deleteLater();
    }
    m_bar = bar;
    if (bar) {
        if (!bar->parentItem())
            bar->setParentItem(this);
        bar->setViewport(m_host);
        // The lambda calls the virtual when the signal fires, so a subclass's barHovered runs even
        // for the bar connected in this base constructor.
        connect(bar, &CustomVScrollBar::hovered, this, [this] { barHovered(); });
        connect(bar, &QQuickItem::implicitWidthChanged, this, &ScrollSkin::placeBar);
        placeBar();
        if (isComponentComplete())
            skinBar();
    }
    emit verticalScrollBarChanged();
}

// Bypasses the bar's event filter and its lines-per-notch factor: a deltaY of 3 is 3 units, a step
// of 60. The throw is cancelled first, since its contentY changes would otherwise end the eased
// run.
void ScrollSkin::onBridgeWheel(int deltaY)
{
    if (!m_bar)
        return;
    if (m_host)
        QMetaObject::invokeMethod(m_host, "cancelFlick");
    CustomVScrollBar::Wheel e{double(deltaY), false};
    m_bar->onMouseWheel(e);
}

void ScrollSkin::componentComplete()
{
    QQuickItem::componentComplete();
    skinBar();
}

void ScrollSkin::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window)
        skinBar();
}

// Safe to call repeatedly: it does nothing once the bar has a skin item, and without an engine it
// leaves the work to a later call.
void ScrollSkin::skinBar()
{
    if (!m_bar || m_bar->skinItem())
        return;
    if (QQmlEngine* engine = SkinnableComponent::engineFor(this))
        m_bar->prepareSkin(engine);
}

void ScrollSkin::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeBar();
}

void ScrollSkin::placeBar()
{
    // A bar that sits in another item keeps its own geometry. Here a width of 300 and a bar 8 wide
    // give x = 292.
    if (!m_bar || m_bar->parentItem() != this)
        return;
    const double w = m_bar->implicitWidth();
    m_bar->setPosition(QPointF(width() - w, 0));
    m_bar->setSize(QSizeF(w, height()));
}

void ScrollInvisible::barHovered()
{
    if (!verticalScrollBar())
        return;
    if (QQuickItem* thumb = verticalScrollBar()->part(QStringLiteral("thumb")))
        thumb->setOpacity(0);
}

void ScrollSkinEmpty::setHostComponent(QQuickItem* host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostComponentChanged();
}

} // namespace lumo
