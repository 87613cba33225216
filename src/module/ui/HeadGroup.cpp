#include "module/ui/HeadGroup.h"

HeadGroup::HeadGroup(QQuickItem* parent) : SkinnableComponent(parent) {}

void HeadGroup::setText(const QString& t)
{
    if (m_text == t)
        return;
    m_text = t;
    emit textChanged();
}

void HeadGroup::setMobile(bool m)
{
    if (m_mobile == m)
        return;
    m_mobile = m;
    emit mobileChanged();
}

void HeadGroup::setCantClose(bool c)
{
    if (m_cantClose == c)
        return;
    m_cantClose = c;
    emit cantCloseChanged();
}

void HeadGroup::setTitleAlign(const QString& a)
{
    if (m_titleAlign == a)
        return;
    m_titleAlign = a;
    emit titleAlignChanged();
}

void HeadGroup::setClose(const QJSValue& fn)
{
    m_close = fn;
    emit closeChanged();
}

void HeadGroup::closePressed()
{
    if (m_closeFn)
        m_closeFn();
    else if (m_close.isCallable())
        m_close.call();
}
