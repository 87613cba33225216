#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/LumoPreloader.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSResponse.h"
#include "module/utils/Hooks.h"

namespace lumo {

// The catalogue, the buffs and the prices come from the start-up call and the settings
// object. The card details, the own room, the ban line, the LED row, the chat's clearing and
// the wedding sound have no part built yet: their notices stay unconnected.
void wireCardCalls(FMSResponse& response, QObject* owner)
{
    Cards::installServices(
        {.numFormat = [](double value) { return Lumo::numFormatter().toString(value, 'f', 0); }});
    CardCalls::installServices({
        .englishText =
            [](const QString& key) { return Lumo::getSettingsString(key).value_or(key); },
        .postSideApi = {},
    });
    QObject::connect(&response, &FMSResponse::cardsArrived, owner, guarded(&Cards::importCards));
    QObject::connect(&response, &FMSResponse::buffsArrived, owner, guarded(&Buffs::setLists));
    QObject::connect(&response, &FMSResponse::ownBuffsDue, owner,
                     guarded([cards = &response.cards()] { cards->showOwnBuffs(); }));
    // A settings object without prices leaves them as they were.
    QObject::connect(MySO::notifier(), &BasicDataNotifier::energyCostsArrived, owner,
                     guarded([](const QVariantMap& costs) {
                         if (!costs.isEmpty())
                             EnergyCosts::importCosts(costs);
                     }));
    QObject::connect(
        ChatSO::notifier(), &ChatNotifier::gameCardUsed, owner,
        guarded([](const QString& to, const QString& from, int card, const QString& room) {
            Cards::onUseGameCard(to, from, card, room);
        }));
    // Mirrored is the other direction than the language's own.
    QObject::connect(
        Buffs::notifier(), &BuffsNotifier::mirrorChanged, owner, guarded([](bool mirrored) {
            const bool rtl = LumoPreloader::DFLT_LANG().startsWith(QLatin1String("ar"));
            LumoPreloader::setDirection(mirrored != rtl ? QStringLiteral("rtl")
                                                        : QStringLiteral("ltr"));
        }));
}

} // namespace lumo
