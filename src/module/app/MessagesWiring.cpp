/*
 * Connects the signals of the response's ServerMessages to what they set off: system alerts,
 * closing overlays, the coin shop, sign-out, leaving a room, and log lines for chat, gifts and
 * follows. wireServerMessages installs the services first, then makes its connections through
 * wire, which passes the receivers through guarded. Alerts start in newAlert, get their flags and
 * texts, and are shown last. The connections are tied to the owner and end with it; a second call
 * would connect everything again, so each message would act twice.
 */
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSResponse.h"
#include "module/session/ServerMessages.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/PoolUsers.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

static_assert(ServerMessages::AIR_SHOWER_VERSION == Lumo::airShowerVersion);

namespace {

// The owner is the connection's context object: Qt drops the connection when either the sender or
// the owner is destroyed, so a receiver that captured the owner can't run after it is gone.
template <typename Signal, typename Receiver>
void wire(const ServerMessages* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// The alert starts as a child of the application object, so it doesn't die with the owner; the
// owner is the parent just when there is no application object yet.
PopupNewAlert* newAlert(QObject* owner, const QString& screenName)
{
    auto* alert = new PopupNewAlert;
    alert->setParent(Lumo::app() ? static_cast<QObject*>(Lumo::app()) : owner);
    alert->setScreenNameP(screenName);
    return alert;
}

// A link that is not a map, or has no "user" entry, gives an empty id. The result is dereferenced
// at once, so this relies on getUserOrEmptyModel returning a model for unknown ids too.
QString userName(const QVariant& link)
{
    const QString id = link.toMap().value(QStringLiteral("user")).toString();
    return PoolUsers::getUserOrEmptyModel(id)->name();
}

} // namespace

void wireServerMessages(FMSResponse& response, QObject* owner)
{
    ServerMessages::installServices({
        .fineOpened = &Lumo::fineOpened,
        .broadcastInRoom = {},
        .cachedPicture = {},
        .chosenCoinPack = {},
    });
    const ServerMessages* messages = &response.messages();

    wire(messages, &ServerMessages::connectedElsewhere, owner, [owner] {
        PopupNewAlert* alert = newAlert(owner, QStringLiteral("anotherConnection"));
        // Shown whatever the sign-in state: no sign-in sheet stands in for it.
        alert->setNeedAuth(false);
        alert->setState(QStringLiteral("anotherConnection"));
        PopUper::showSystem(alert);
    });
    wire(messages, &ServerMessages::localBanned, owner, [owner] {
        PopupNewAlert* alert = newAlert(owner, QStringLiteral("localBan"));
        alert->setNeedAuth(false);
        // The user can't dismiss this alert; the localBanEnded handler below takes it down through
        // dellLocalBan.
        alert->setCantBeClosed(true);
        alert->setInfo({{QStringLiteral("main"), Lumo::getString(QStringLiteral("temp_ban_body"))},
                        {QStringLiteral("head"), Lumo::getString(QStringLiteral("temp_ban_head"))},
                        {QStringLiteral("w"), 440},
                        {QStringLiteral("h"), 340},
                        {QStringLiteral("help"), 280}});
        PopUper::showSystem(alert);
    });
    wire(messages, &ServerMessages::localBanEnded, owner, [] {
        // Without a popup layer there is no ban alert to remove.
        if (PopUper* layer = PopUper::popupLayer())
            layer->dellLocalBan();
    });
    wire(messages, &ServerMessages::clientOutdated, owner, [owner](int version) {
        PopupNewAlert* alert = newAlert(owner, QStringLiteral("oldClient"));
        alert->setNeedAuth(false);
        alert->setCantBeClosed(true);
        // The version from the signal travels with the state, under the key showerVersionFromAms.
        alert->setState(QStringLiteral("oldClient"),
                        {{QStringLiteral("showerVersionFromAms"), version}});
        PopUper::showSystem(alert);
    });
    wire(messages, &ServerMessages::signOutDue, owner, [] {
        if (APIProxy* api = Lumo::api())
            api->logOut();
    });
    wire(messages, &ServerMessages::overlaysCloseDue, owner, [] { PopUper::closeAll(); });
    wire(messages, &ServerMessages::coinsShopDue, owner,
         [](const QString& reason) { PopUper::showCoinsShop(reason); });

    wire(messages, &ServerMessages::penaltyPageDue, owner, [](const QString& guestId) {
        UniversalActions::toOurSite(QStringLiteral("qlr"), true, QString(), guestId);
    });

    // The chat screen, the follow lists and the gift showcase have no screens yet:
    // what they would do goes to the state log.
    wire(messages, &ServerMessages::roomExitDue, owner, [] { RoomsManager::exitFromRoom(); });
    wire(messages, &ServerMessages::broadcastFinished, owner,
         [](const QString& uid, const QString& reason) {
             PostersScreen::broadcastFinished(uid, reason);
         });
    wire(messages, &ServerMessages::chatLineArrived, owner,
         [](const QVariantMap& record, const QString& route) {
             qCInfo(lcState, "chat line to %s from %s", qPrintable(route),
                    qPrintable(record.value(QStringLiteral("from")).toString()));
         });
    wire(messages, &ServerMessages::postDeleted, owner,
         [](const QString& id) { qCInfo(lcState, "chat line %s deleted", qPrintable(id)); });
    wire(messages, &ServerMessages::mainHistoryDue, owner, [](const QVariantList& lines) {
        qCInfo(lcState, "main chat history of %d lines", int(lines.size()));
    });
    wire(messages, &ServerMessages::giftLine, owner, [](const GiftLine& gift) {
        QString text = gift.line.text;
        // Each key stands in the text between percent signs. With giftId 7 and "from" linking to a
        // user named Ann, "%from% sent %present%" becomes "Ann sent [gift 7]".
        for (auto it = gift.line.values.cbegin(); it != gift.line.values.cend(); ++it) {
            // The value of "present" is ignored, since the gift is named by the line's own giftId;
            // every other key is read as a link to a user.
            const QString shown = it.key() == QLatin1String("present")
                                      ? QStringLiteral("[gift %1]").arg(gift.giftId)
                                      : userName(it.value());
            text.replace(u'%' + it.key() + u'%', shown);
        }
        qCInfo(lcState, "gift line: %s", qPrintable(text));
    });
    wire(messages, &ServerMessages::showcaseStale, owner, [](const UserPtr& user) {
        // The signal can carry a null user, and then nothing is logged.
        if (user)
            qCInfo(lcState, "showcase of %s refreshed", qPrintable(user->iid()));
    });
    wire(messages, &ServerMessages::followerArrived, owner,
         [](const QString& id) { qCInfo(lcState, "new follower %s", qPrintable(id)); });
    wire(messages, &ServerMessages::fanMarked, owner,
         [](const QString& id) { qCInfo(lcState, "fan %s may write", qPrintable(id)); });
}

} // namespace lumo
