/*
 * Opens the card details or the card shop when the session or the informer signals for one, and
 * gives the card screens their lookup for English texts. Three signals from different senders
 * share openDetails, while the shop signal builds a new popup each time.
 */
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/cards/CardDetails.h"
#include "module/screens/cards/CardScreens.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/session/AccountCalls.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSResponse.h"
#include "module/session/SoftInformer.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

void openDetails(int card)
{
    CardDetails::open(card);
}

} // namespace

// Every way the session and the informer name a card or the shop opens the card screens.
void wireCardScreens(FMSResponse& response, QObject* owner)
{
    // A key without a setting comes back as itself, so a screen shows the key rather than an empty
    // text.
    CardScreens::installServices({
        .englishText =
            [](const QString& key) { return Lumo::getSettingsString(key).value_or(key); },
    });
    wire(&response.cards(), &CardCalls::cardDetailsDue, owner, &openDetails);
    wire(&response.account(), &AccountCalls::cardInfoDue, owner, &openDetails);
    wire(SoftInformer::notifier(), &SoftInformer::cardInfoDue, owner, &openDetails);
    wire(SoftInformer::notifier(), &SoftInformer::cardShopDue, owner,
         [] { PopUper::show(new PopUpCardsShop); });
}

} // namespace lumo
