/*
 * Connects the gift shop to the session and to the places that open its popups. Catalogue and set
 * data flow from the notifiers into SwipeGiftShop, and the session code asks the shop back for
 * prices and sets through service hooks. Clicks and server requests end in one of three helpers
 * that build a popup, fill it and show it.
 */
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/channels/MySO.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/economy/gifts/SwipeGiftPurchase.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/SwipeMenuGiftSet.h"
#include "module/lang/LumoPreloader.h"
#include "module/screens/cards/CardDetails.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

// Wraps the receiver in guarded and makes the owner the connection's context, so the wiring ends
// with the owner.
template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

void showShop(const UserPtr& user)
{
    // The popup gets its data before PopUper shows it; the two helpers below keep the same order.
    auto* shop = new SwipeGiftShop;
    shop->setUser(user);
    PopUper::show(shop);
}

void showDetails(const QString& giftId, const QString& fromId, const QString& toId,
                 const QVariant& date)
{
    auto* details = new SwipeGiftDetails;
    details->setData(giftId, fromId, toId, date);
    PopUper::show(details);
}

void showSendForm(const QString& giftId, const UserPtr& to)
{
    auto* form = new SwipeGiftPurchase;
    form->setGift(giftId);
    form->setUser(to);
    PopUper::show(form);
}

} // namespace

// The gift catalogue and sets from "basicData" and the side API, the prices the session asks
// for, and the ways the gift shop, the set sheets and the send form open.
void wireGifts(FMSResponse& response, QObject* owner)
{
    const BasicDataNotifier* basic = MySO::notifier();
    wire(basic, &BasicDataNotifier::presentsDataArrived, owner, &SwipeGiftShop::setPresentsData);
    wire(basic, &BasicDataNotifier::giftSetsArrived, owner, &SwipeGiftShop::loadSets);
    wire(&LumoPreloader::fields(), &PreloaderFields::dfltLangChanged, owner,
         &SwipeGiftShop::languageChanged);

    // Takes the installed set, changes one hook and puts the set back. Installing a fresh struct
    // would drop the hooks that other wiring has put there.
    SessionServices session = FMSRequest::services();
    session.giftCost = &SwipeGiftShop::giftCost;
    FMSRequest::installServices(std::move(session));

    FeatureServices features = FeatureCalls::services();
    features.giftCost = &SwipeGiftShop::giftCost;
    // Copies the price and gifts into the session's own type, so that side does not need the
    // shop's. An unknown set id gives an empty optional.
    features.giftSet = [](const QString& setId) -> std::optional<GiftSetInfo> {
        const std::optional<SetData> set = SwipeGiftShop::set(setId);
        if (!set)
            return std::nullopt;
        return GiftSetInfo{set->fullPrice, set->gifts};
    };
    FeatureCalls::installServices(std::move(features));

    UniversalActions::setShowGiftShop(&showShop);
    // Details for oneself carry no giver, no receiver and a date of 0.
    SwipeMenuGiftSet::setOpeners({
        .detailsForSelf = [](const QString& gift) { showDetails(gift, {}, {}, 0); },
        .sendForm = &showSendForm,
        .cardDetails = [](int card) { CardDetails::open(card); },
    });
    // A gift picture of a set's line opens that gift's details.
    wire(&response.features(), &FeatureCalls::giftDetailsDue, owner,
         [](const QString& gift, const QString& from, const QString& to, const QString& date) {
             showDetails(gift, from, to, date);
         });
    // A friend's request opens the form for that friend once his profile is known.
    wire(&response.features(), &FeatureCalls::giftPurchaseDue, owner,
         [](const QString& uid, const QString& gift) {
             // The gift id is captured by copy for the later callback. If the load yields no user,
             // no form opens.
             UserLoader::load(uid, [gift](const UserPtr& user) {
                 if (user)
                     showSendForm(gift, user);
             });
         });
}

} // namespace lumo
