/*
 * Turns a click into a like for the broadcaster on the main tile. The release handler calls
 * like(), which first checks login, energy and broadcaster, and changes nothing of the like's
 * state until all three pass. After that it updates the local values and sends the request without
 * waiting for an answer. The hooks into the room are shared by all buttons, while the number a
 * button shows is set from outside.
 */
#include "module/screens/effects/LikeButton.h"

#include "module/game/Buffs.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/Str.h"
#include "module/screens/effects/Hart.h"
#include "module/session/FMSRequest.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/OverlayHost.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

#include <cmath>

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

namespace {

LikeServices& services()
{
    static LikeServices s;
    return s;
}

// The energy drink card, offered in the line about too little energy.
constexpr int kSuperEnergyDrink = 1;

} // namespace

void LikeButton::installServices(LikeServices s)
{
    services() = std::move(s);
}

bool LikeButton::like()
{
    OverlayHost& host = OverlayHost::current();
    if (!host.loggedIn()) {
        host.showLogin();
        return false;
    }
    const UserPtr& me = My::info();
    const QString ownId = me ? me->iid() : QString();
    const double cost = EnergyCosts::SEND_LIKE * Buffs::energyBonus(ownId);
    if (My::energyLeft() < cost) {
        ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("lacks_energy_warning")),
                                         {{QStringLiteral("card"), kSuperEnergyDrink}});
        return false;
    }
    // No hook result, no broadcaster and a guest all end the like here, before any energy is
    // spent.
    const UserPtr broadcaster = runHook(services().mainBroadcaster).value_or(nullptr);
    if (!broadcaster || broadcaster->isGuest())
        return false;
    // Without a user the level is -1, which has no picture; the like then goes on without a flying
    // heart.
    if (const QImage* heart = Hart::getHartSource(me ? me->lvl() : -1))
        runHook(services().flyHeart, *heart);
    // The count stops at 0, but a like still goes out then.
    if (broadcaster->likesLeft() > 0)
        broadcaster->setLikesLeft(broadcaster->likesLeft() - 1);
    // The cost is added because energy() rises with use, unlike energyLeft() above. Fractions are
    // dropped: 10 plus a cost of 2.5 is stored as 12.
    My::setEnergy(int(std::trunc(My::energy() + cost)));
    FMSRequest::call(QStringLiteral("addLike"), {}, {zb::amf::Value(broadcaster->iid())});
    return true;
}

LikeButton::LikeButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    setImplicitHeight(HEIGHT);
}

void LikeButton::setLikesLeft(int n)
{
    setAndNotify(m_likesLeft, n, &LikeButton::likesLeftChanged);
}

QUrl LikeButton::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/LikeButtonSkin.qml"));
}

void LikeButton::hoverEnterEvent(QHoverEvent* event)
{
    setOpacity(0.7);
    event->accept();
}

void LikeButton::hoverLeaveEvent(QHoverEvent* event)
{
    setOpacity(1);
    event->accept();
}

void LikeButton::mousePressEvent(QMouseEvent* event)
{
    setOpacity(0.6);
    // Qt sends the release only to an item that accepted the press.
    event->accept();
}

void LikeButton::mouseReleaseEvent(QMouseEvent* event)
{
    setOpacity(0.7);
    // Taken here: the controls behind the button never see the release.
    event->accept();
    like();
}

} // namespace lumo
