#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/LumoPreloader.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSResponse.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// The ban line, the chat's clearing and the wedding sound have no part built
// yet, and the LED row is the drawer's: a run shows them in the state log.
void logUnbuilt(const CardCalls* cards, QObject* owner)
{
    wire(cards, &CardCalls::banSilenceLineDue, owner, [] { qCInfo(lcState, "ban line"); });
    wire(Cards::notifier(), &CardsNotifier::roomTidied, owner, [](const QString& room) {
        qCInfo(lcState, "chat %s cleared by a card", qPrintable(room));
    });
    wire(Cards::notifier(), &CardsNotifier::weddingSoundDue, owner,
         [](const QString& url) { qCInfo(lcState, "wedding sound %s", qPrintable(url)); });
    wire(Buffs::notifier(), &BuffsNotifier::ownBuffsShown, owner,
         [](const std::optional<BuffMap>& buffs) {
             qCInfo(lcState, "own buffs: %lld", qlonglong(buffs ? buffs->size() : 0));
         });
}

} // namespace

// The catalogue, the buffs and the prices come from the start-up call and the settings
// object.
void wireCardCalls(FMSResponse& response, QObject* owner)
{
    Cards::installServices(
        {.numFormat = [](double value) { return Lumo::numFormatter().toString(value, 'f', 0); }});
    CardCalls::installServices({
        .englishText =
            [](const QString& key) { return Lumo::getSettingsString(key).value_or(key); },
        .postSideApi = {},
    });
    wire(&response, &FMSResponse::cardsArrived, owner, &Cards::importCards);
    wire(&response, &FMSResponse::buffsArrived, owner, &Buffs::setLists);
    wire(&response, &FMSResponse::ownBuffsDue, owner,
         [cards = &response.cards()] { cards->showOwnBuffs(); });
    // A settings object without prices leaves them as they were.
    wire(MySO::notifier(), &BasicDataNotifier::energyCostsArrived, owner,
         [](const QVariantMap& costs) {
             if (!costs.isEmpty())
                 EnergyCosts::importCosts(costs);
         });
    wire(ChatSO::notifier(), &ChatNotifier::gameCardUsed, owner,
         [](const QString& to, const QString& from, int card, const QString& room) {
             Cards::onUseGameCard(to, from, card, room);
         });
    // Mirrored is the other direction than the language's own.
    wire(Buffs::notifier(), &BuffsNotifier::mirrorChanged, owner, [](bool mirrored) {
        const bool rtl = LumoPreloader::DFLT_LANG().startsWith(QLatin1String("ar"));
        LumoPreloader::setDirection(mirrored != rtl ? QStringLiteral("rtl")
                                                    : QStringLiteral("ltr"));
    });
    wire(&response.cards(), &CardCalls::ownRoomDue, owner, [] { RoomsManager::goInMyRoom(); });
    logUnbuilt(&response.cards(), owner);
}

} // namespace lumo
