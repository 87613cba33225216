/*
 * Shows one tooltip item beside the pointer and keeps it there while the pointer moves. The
 * manager drives it through setText, move and setVisible; a component with its own tooltip uses
 * setTarget, show and hide. Both ways share the offsets and a single connection to the stage's
 * mouse moves, held from showing to hiding. Text set before the skin is ready waits in _text until
 * skinReady hands it to the label.
 */
#include "module/ui/tips/ToolTip.h"

#include "module/ui/ShellServices.h"
#include "module/ui/tips/ToolTipManager.h"

#include <QQuickWindow>

namespace lumo {

ToolTip::ToolTip(QQuickItem* parent) : SkinnableComponent(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setZ(1e6); // above every layer of the application object
    // The qualified call changes the item's own visibility; the override below would first ask the
    // manager for its target.
    QQuickItem::setVisible(false);
    declareState(QStringLiteral("normal"));
    declareState(QStringLiteral("over"));
    declareState(QStringLiteral("down"));
    setCurrentState(QStringLiteral("normal"));
    ensureSkin(); // made by the manager under the application object, which has an engine
}

QRectF ToolTip::screen() const
{
    if (PointerStage* stage = ToolTipManager::stage())
        return stage->screen();
    return parentItem() ? QRectF(0, 0, parentItem()->width(), parentItem()->height()) : QRectF();
}

void ToolTip::setText(const QString& text)
{
    if (_text == text)
        return;
    _text = text;
    updateState();
    emit textChanged();
}

void ToolTip::setTarget(IToolTiped* target)
{
    if (target)
        setText(target->toolTip());
}

void ToolTip::show(int dx, int dy)
{
    if (isVisible())
        return;
    QQuickItem::setVisible(true);
    _dx = dx;
    _dy = dy;
    listen();
    followPointer();
}

void ToolTip::hide()
{
    if (!isVisible())
        return;
    QQuickItem::setVisible(false);
    stopListening();
}

void ToolTip::setVisible(bool visible)
{
    if (dynamic_cast<IToolTiped*>(ToolTipManager::currentTarget())) {
        // Such a component shows its tooltip itself.
        QQuickItem::setVisible(false);
        stopListening();
        return;
    }
    QQuickItem::setVisible(visible);
    if (visible) {
        // An earlier show may have left other offsets. At scale 1 these give the same place as the
        // manager's OFFSET_X and OFFSET_Y.
        _dx = 10;
        _dy = 2;
        listen();
    } else {
        stopListening();
    }
}

void ToolTip::move(double x, double y)
{
    if (m_initialized) {
        const QRectF s = screen();
        const double w = width(), h = height();
        if (x < s.x())
            x = s.x();
        else if (x > s.x() + s.width() - w)
            x = s.x() + s.width() - w;
        // Past the bottom edge the tooltip is lifted by DROP as well: with a screen height of 600,
        // a tooltip height of 30 and scale 1, y = 590 becomes 550.
        if (y < s.y())
            y = s.y();
        else if (y > s.y() + s.height() - h)
            y = s.y() + s.height() - h - DROP * shell::scale();
    }
    setPosition(QPointF(x, y));
}

void ToolTip::listen()
{
    // Only one connection is held, so showing twice does not place the tooltip twice per move.
    PointerStage* stage = ToolTipManager::stage();
    if (m_listener || !stage)
        return;
    // The connection ends with either side, so it never keeps the tooltip alive.
    m_listener = connect(stage, &PointerStage::mouseMove, this, [this] {
        followPointer();
        if (window())
            window()->update(); // keep up with the pointer between frames
    });
}

void ToolTip::stopListening()
{
    disconnect(m_listener);
    m_listener = {};
}

void ToolTip::followPointer()
{
    PointerStage* stage = ToolTipManager::stage();
    if (!stage)
        return;
    const double s = shell::scale();
    const QPointF p = stage->pointer();
    move(p.x() + _dx * s, p.y() + (DROP + _dy) * s);
}

void ToolTip::skinReady()
{
    m_initialized = true;
    updateState();
}

void ToolTip::updateState()
{
    if (!m_initialized)
        return;
    if (QQuickItem* label = part(QStringLiteral("text"))) {
        label->setProperty("text", _text);
        ++m_labelUpdates;
    }
}

void ToolTip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    // A new size can push an edge off the screen. move re-enters this method through setPosition,
    // and the size test ends that.
    if (m_initialized && newGeometry.size() != oldGeometry.size())
        move(x(), y());
}

} // namespace lumo
