/*
 * Accepts each press it receives, so that the matching release arrives here, and runs the action
 * if that release is inside.
 */
#include "module/ui/menu/TapBackdrop.h"

#include <QMouseEvent>

namespace lumo {

TapBackdrop::TapBackdrop(std::function<void()> onTap, QQuickItem* parent)
    : GroupFilled(parent), m_onTap(std::move(onTap))
{
}

void TapBackdrop::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TapBackdrop::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()) && m_onTap)
        m_onTap();
}

} // namespace lumo
