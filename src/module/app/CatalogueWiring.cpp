/*
 * Feeds the register of broadcast posters from the session, the presence updates and the filters,
 * and gives PostersScreen callbacks into the application, the chat and the drawer. wireCatalogue
 * installs those callbacks before it connects any signal, so the handlers find them in place.
 * Starts, ends, the room list and presence then flow into PostersScreen's static functions, and a
 * reset of the posters writes a count to the log. wireCatalogueBridge adds the filter reset that
 * comes from APIProxy.
 */
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/users/Online.h"
#include "module/utils/Hooks.h"

#include <algorithm>

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// The session's parsed start back into the server's record, which the register reads.
QVariantMap startRecord(const BroadcastRecord& r)
{
    // The hidden flag, the size and the angle sit one level down, under `metadata`; the rest stays
    // on top. The keys are plain strings, so the compiler will not catch one that differs from
    // what the reader looks up.
    return {{QStringLiteral("uid"), r.uid},
            {QStringLiteral("roomId"), r.roomId},
            {QStringLiteral("likes"), r.likes},
            {QStringLiteral("bid"), r.bid},
            {QStringLiteral("noFace"), r.noFace},
            {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("hidden"), r.hidden},
                                                     {QStringLiteral("w"), r.width},
                                                     {QStringLiteral("h"), r.height},
                                                     {QStringLiteral("angle"), r.angle}}}};
}

// What the catalogue lists, for the runs that read the state log.
void logCatalogue()
{
    const QList<BroadcastPtr>& posters = PostersScreen::posters();
    // Live means any state other than NO_CAM: with five posters, two of them in NO_CAM, the log
    // line reads "5 posters, 3 live".
    const auto live = std::count_if(posters.cbegin(), posters.cend(), [](const BroadcastPtr& b) {
        return b->state() != PostersScreen::NO_CAM;
    });
    qCInfo(lcState, "catalogue: %lld posters, %lld live", static_cast<long long>(posters.size()),
           static_cast<long long>(live));
}

} // namespace

// The catalogue's register follows the server: the login's room list on each connection, the
// starts and ends, the presence counts and photo-poster index, and the filters of each session.
void wireCatalogue(FMSResponse& response, QObject* owner)
{
    PostersServices services;
    services.locationCode = &Lumo::locationCode;
    services.languageGroup = &UniversalActions::checkLanguageGroup;
    services.currentChatRoom = &ChatScreen::currentRoomId;
    // The drawer is looked up on each call, and the request is dropped while there is none.
    services.validateCams = [] {
        if (NavigationDrawer* drawer = NavigationDrawer::instance())
            drawer->validateCams();
    };
    services.progressDialog = [](bool show) { UniversalActions::progressDialog(show); };
    services.childLock = [] { Lumo::setChildLock(true); };
    PostersScreen::installServices(std::move(services));
    // Applied filters reach the register through this callback, not through a signal.
    SwipeMenuFilters::setAppliedAction(&PostersScreen::filtersApplied);

    const FeatureCalls* f = &response.features();
    wire(f, &FeatureCalls::broadcastStarted, owner,
         [](const BroadcastRecord& r) { PostersScreen::broadcastStart(startRecord(r), true); });
    wire(f, &FeatureCalls::broadcastEnded, owner, [](const QString& uid, const QString& reason) {
        PostersScreen::broadcastFinished(uid, reason);
    });
    // The moderators' figures go only to the records listed now.
    wire(f, &FeatureCalls::claimsArrived, owner, [](const QList<PosterClaims>& claims) {
        // The pointers refer into `claims`, so the table must not outlive this handler. If a user
        // id occurs twice, the later entry wins.
        QHash<QString, const PosterClaims*> byUser;
        for (const PosterClaims& c : claims)
            byUser.insert(c.userId, &c);
        // Walks the posters, not the claims, so old figures are cleared too: if the list names
        // only user A with power 3, A's poster gets 3 and B's goes to 0, whatever it had before. A
        // poster without a user is also set to zero and empty values.
        for (const BroadcastPtr& b : PostersScreen::posters()) {
            const PosterClaims* c = b->user() ? byUser.value(b->user()->iid()) : nullptr;
            b->setClaimsPower(c ? c->claimsPower : 0);
            b->setClaimsID(c ? c->claimsID : QVariantList());
            b->setClaimsNum(c ? c->claimsNum : 0);
            b->setClaimsTypes(c ? c->claimsTypes : QVariantMap());
        }
    });
    wire(&response, &FMSResponse::camsArrived, owner, &PostersScreen::setCams);
    wire(PostersScreen::notifier(), &PostersNotifier::postersReset, owner, &logCatalogue);
    wire(&response, &FMSResponse::filtersReset, owner, &SwipeMenuFilters::setIndividualFilters);
    wire(Online::notifier(), &OnlineNotifier::presenceUpdated, owner,
         [](const PresenceUpdate& update) {
             // The new viewer counts go in before the message cost is worked out, so the
             // calculation does not run on the previous ones.
             PostersScreen::setViewers(update.viewers);
             PostersScreen::calculateMessageCost();
             PostersScreen::setUsersForPhotoPosters(update.photoPosters);
         });
}

void wireCatalogueBridge(APIProxy* bridge, QObject* owner)
{
    // This signal brings no filters of its own, so the reset passes none.
    wire(bridge, &APIProxy::filtersReset, owner,
         [] { SwipeMenuFilters::setIndividualFilters(std::nullopt); });
}

} // namespace lumo
