/*
 * Defines a custom wheel event and keeps one shared record of the stage, the state and the scroll
 * permission, which the static methods read and write. Since available() returns false, no stage
 * is stored and isReady() stays false; the scroll permission can still be set and read back.
 */
#include "module/ui/inputs/MouseWheelFixer.h"

#include <QPointer>
#include <QQuickItem>

namespace lumo {

namespace {

struct State {
    QPointer<QQuickItem> stage;
    int state = MouseWheelFixer::STATE_NATIVE;
    bool browserScroll = true;
};
State& st()
{
    static State s;
    return s;
}

} // namespace

QEvent::Type MouseWheelEvent::qtType()
{
    // Registered once, on first use, so these events share one type number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

MouseWheelEvent::MouseWheelEvent(const QString& type, bool bubbles, bool cancelable, QPointF local,
                                 QObject* relatedObject, bool ctrlKey, bool altKey, bool shiftKey,
                                 bool buttonDown, int deltaX, int deltaY)
    : QEvent(qtType()), m_type(type), m_bubbles(bubbles), m_cancelable(cancelable), m_local(local),
      m_related(relatedObject), m_ctrl(ctrlKey), m_alt(altKey), m_shift(shiftKey),
      m_buttonDown(buttonDown), m_deltaX(deltaX), m_deltaY(deltaY)
{
}

void MouseWheelFixer::initialize(QQuickItem* stage)
{
    if (!available() || st().stage)
        return;
    st().stage = stage;
}

bool MouseWheelFixer::isReady()
{
    return !st().stage.isNull();
}

int MouseWheelFixer::state()
{
    return st().state;
}

bool MouseWheelFixer::browserScroll()
{
    return st().browserScroll;
}

void MouseWheelFixer::setBrowserScroll(bool allowed)
{
    st().browserScroll = allowed;
}

void MouseWheelFixer::reset()
{
    // Puts back the defaults: no stage, native state, browser scroll allowed.
    st() = State{};
}

} // namespace lumo
