/*
 * Backs one row of a follow list, deriving the level text and the star from the user it holds and
 * turning taps into a user menu or a follow change. The star is a cached answer to whether
 * My::friends() holds the user's id. It is read again when a user is set and after a star tap, so
 * a change made elsewhere shows only once refreshStar() is called.
 */
#include "module/screens/follows/SubscriptionRender.h"

#include "module/lang/Str.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

namespace lumo {

SubscriptionRender::SubscriptionRender(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitHeight(HEIGHT);
    setSizeFromSkin(false);
    setAcceptHoverEvents(true);
}

void SubscriptionRender::setUser(UserPtr user)
{
    m_user = std::move(user);
    emit userChanged();
    refreshStar();
}

QString SubscriptionRender::detail() const
{
    return m_user ? Str::getBase(QStringLiteral("drawer_level"), m_user->lvl()) : QString();
}

QColor SubscriptionRender::starColor() const
{
    return QColor::fromRgb(m_friend ? STAR_ON_COLOR : STAR_OFF_COLOR);
}

void SubscriptionRender::refreshStar()
{
    setFriend(m_user && My::friends().contains(m_user->iid()));
}

void SubscriptionRender::setFriend(bool f)
{
    // Keeps friendChanged, which also refreshes the glyph and the colour, from firing when the
    // star stays the same.
    if (f == m_friend)
        return;
    m_friend = f;
    emit friendChanged();
}

void SubscriptionRender::tap()
{
    if (m_user)
        PopUper::showUserMenu(m_user->iid());
}

void SubscriptionRender::starTap()
{
    if (!m_user)
        return;
    if (!OverlayHost::current().loggedIn()) {
        OverlayHost::current().showLogin();
        return;
    }
    const QString id = m_user->iid();
    if (My::friends().contains(id))
        PopupSubscription::dellFriend(id);
    else
        PopupSubscription::addFriend(id);
    // Reads the list back instead of flipping the star, because addFriend() can refuse, for
    // example over the limit.
    refreshStar();
}

void SubscriptionRender::hoverEnterEvent(QHoverEvent* event)
{
    m_over = true;
    emit isOverChanged();
    SkinnableComponent::hoverEnterEvent(event);
}

void SubscriptionRender::hoverLeaveEvent(QHoverEvent* event)
{
    m_over = false;
    emit isOverChanged();
    SkinnableComponent::hoverLeaveEvent(event);
}

} // namespace lumo
