/*
 * Draws a user's heart and name and keeps them current with the user's signals. setUser()
 * subscribes to the user, and a name, level or online change leads through refresh() to a new
 * implicit size, a repaint and userChanged. Hover and colour changes repaint without measuring, as
 * they leave the size alone. Measuring and painting share SmartText::scale() and the same name
 * font, so they must change together.
 */
#include "module/chat/text/UserLink.h"

#include "module/chat/text/SmartText.h"
#include "module/chat/text/TextFormat.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>

namespace lumo {

namespace {

QFont nameFont(bool underline)
{
    TextFormat f;
    f.underline = underline;
    return f.font();
}

} // namespace

UserLink::UserLink(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::PointingHandCursor));
}

UserLink::~UserLink()
{
    // Qt would drop these only in the QObject destructor, after this class's members are gone.
    for (const auto& c : m_watch)
        disconnect(c);
}

void UserLink::setUser(UserPtr user)
{
    if (user == m_user)
        return;
    // The old user's signals would otherwise go on refreshing this item.
    for (const auto& c : m_watch)
        disconnect(c);
    m_watch.clear();
    m_user = std::move(user);
    if (m_user)
        for (auto signal : {&User::nameChanged, &User::lvlChanged, &User::onlineChanged})
            m_watch.append(connect(m_user.get(), signal, this, &UserLink::refresh));
    refresh();
}

void UserLink::setNickColor(int color)
{
    if (color == m_nickColor)
        return;
    m_nickColor = color;
    update();
    emit nickColorChanged();
}

QColor UserLink::nameColor() const
{
    QColor c(QRgb(getNickColor(m_nickColor) & 0xFFFFFF));
    c.setAlphaF(float(getNickAlpha(m_user && m_user->online())));
    return c;
}

void UserLink::pointerEntered()
{
    if (m_isOver)
        return;
    m_isOver = true;
    update();
    emit isOverChanged();
}

void UserLink::pointerLeft()
{
    if (!m_isOver)
        return;
    m_isOver = false;
    update();
    emit isOverChanged();
}

void UserLink::refresh()
{
    const double s = SmartText::scale();
    const QFontMetricsF m(nameFont(false));
    // At scale 2 this is 58 pixels plus the name's width, and at least 48 high.
    setImplicitSize((HEART_W + GAP) * s + m.horizontalAdvance(label()),
                    std::max(HEART_H * s, m.height()));
    update();
    emit userChanged();
}

void UserLink::paint(QPainter* p)
{
    if (!m_user)
        return;
    const double s = SmartText::scale();
    const QImage heart = SmartText::heartSource(m_user->lvl());
    const double h = height();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!heart.isNull()) {
        // The offline heart is grey.
        QImage shown = m_user->online() ? heart : heart.convertToFormat(QImage::Format_Grayscale8);
        p->drawImage(QRectF(0, (h - HEART_H * s) / 2, HEART_W * s, HEART_H * s), shown);
    }
    p->setFont(nameFont(m_isOver));
    p->setPen(nameColor());
    // The name starts here even without a heart, matching the width set in refresh().
    const double x = (HEART_W + GAP) * s;
    p->drawText(QRectF(x, 0, width() - x, h), Qt::AlignVCenter | Qt::TextSingleLine, label());
}

} // namespace lumo
