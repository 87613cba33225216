/*
 * Stores the title bar's properties, emitting a signal for those that bindings follow, and runs
 * the close action on a press.
 */
#include "module/ui/HeadGroup.h"

namespace lumo {

HeadGroup::HeadGroup(QQuickItem* parent) : SkinnableComponent(parent) {}

void HeadGroup::setText(const QString& t)
{
    setAndNotify(m_text, t, &HeadGroup::textChanged);
}

void HeadGroup::setMobile(bool m)
{
    setAndNotify(m_mobile, m, &HeadGroup::mobileChanged);
}

void HeadGroup::setCantClose(bool c)
{
    setAndNotify(m_cantClose, c, &HeadGroup::cantCloseChanged);
}

void HeadGroup::setTitleAlign(const QString& a)
{
    setAndNotify(m_titleAlign, a, &HeadGroup::titleAlignChanged);
}

void HeadGroup::setClose(const QJSValue& fn)
{
    m_close = fn;
    emit closeChanged();
}

void HeadGroup::closePressed()
{
    // The C++ function wins: with both set, the script one is not called, and with neither a press
    // does nothing.
    if (m_closeFn)
        m_closeFn();
    else if (m_close.isCallable())
        m_close.call();
}

} // namespace lumo
