/*
 * Holds the form that sends a gift to a user: the gift, the recipient and the typed comment, each
 * with a signal for the skin. Picture, name and price are worked out from the gift id on every
 * read and not stored. setUser has to come before buyThisPresent, which otherwise does nothing.
 * The rest works out the comment field's padding for both text directions and builds the skin.
 */
#include "module/economy/gifts/SwipeGiftPurchase.h"

#include "module/core/Settings.h"
#include "module/economy/gifts/GiftSets.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {
const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeGiftPurchaseSkin.qml"));
} // namespace

SwipeGiftPurchase::SwipeGiftPurchase(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("giftPurchase"));
}

SwipeGiftPurchase::~SwipeGiftPurchase()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
}

void SwipeGiftPurchase::setGift(const QString& giftId)
{
    if (m_gift == giftId)
        return;
    m_gift = giftId;
    emit giftChanged();
}

// Signals even when the same user is set again, unlike setGift and setComment, so bindings read
// the name and avatar afresh.
void SwipeGiftPurchase::setUser(const UserPtr& user)
{
    m_user = user;
    emit userChanged();
}

QString SwipeGiftPurchase::giftPicture() const
{
    return m_gift.isEmpty() ? QString() : gifts::giftPictureUrl(m_gift);
}

QString SwipeGiftPurchase::giftName() const
{
    return m_gift.isEmpty() ? QString() : Str::getBase(m_gift);
}

QString SwipeGiftPurchase::priceText() const
{
    const std::optional<int> cost = SwipeGiftShop::giftCost(m_gift);
    // An unknown cost gives an empty text rather than a price of 0, which would read as a free
    // gift.
    return cost ? FMSResponse::formatNumber(*cost) : QString();
}

QString SwipeGiftPurchase::recipientAvatar() const
{
    return m_user ? m_user->avatar() : QString();
}

void SwipeGiftPurchase::setComment(const QString& text)
{
    // The skin can write this property as well as read it. Stopping on an equal text keeps a
    // two-way binding from signalling back and forth.
    if (m_comment == text)
        return;
    m_comment = text;
    emit commentChanged();
}

void SwipeGiftPurchase::buyThisPresent()
{
    if (!m_user)
        return;
    // An empty comment goes as null; spaces go as typed.
    FMSRequest::sendGift(m_gift, m_user->iid(), m_user->name(), m_comment);
}

QString SwipeGiftPurchase::str(const QString& key) const
{
    return Str::getBase(key);
}

// The result holds the left padding in x and the right one in y. Right-to-left text on a
// full-width sheet just swaps the 16 and the 8. On a side sheet the difference between screen and
// form width is shifted from left to right: a form of 400 on a screen of 1000 gives -592 and 616.
// The two add up to 24 in all three cases.
QPointF SwipeGiftPurchase::commentPaddingFor(bool rightToLeft, bool sideSheet, double formWidth,
                                             double screenWidth)
{
    if (!rightToLeft)
        return {16, 8};
    if (!sideSheet)
        return {8, 16};
    return {formWidth + 8 - screenWidth, screenWidth - formWidth + 16};
}

QPointF SwipeGiftPurchase::commentPadding() const
{
    // A side sheet counts as such only on a screen wider than PAD_MIN_PX; at exactly 620 the
    // full-width padding applies.
    const bool side = isSide() && double(Settings::W.get()) > PAD_MIN_PX;
    return commentPaddingFor(LumoPreloader::direction() == QLatin1String("rtl"), side, width(),
                             double(Settings::W.get()));
}

void SwipeGiftPurchase::skinReady()
{
    SwipeSkinContainer::skinReady();
    // The skin is created once and then kept; without an engine the method leaves the content
    // unset and can be called again.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
    // A component still loading or in error makes nothing (and must not be asked to).
    if (!component.isReady()) {
        qWarning().noquote() << "gift form:" << component.errorString();
        return;
    }
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "gift form:" << component.errorString();
        delete made;
        return;
    }
    // The destructor deletes the skin, so the engine's garbage collector must leave it alone.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
}

} // namespace lumo
