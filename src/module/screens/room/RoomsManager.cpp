/*
 * Moves the user between rooms and runs their own broadcast and outgoing calls, all on one shared
 * State. An entry goes from goInRoom through the profile loader to fillRoom, and applies only if
 * its entry number is still the latest. A start goes through startMyBroadcast, the terms, access
 * and selfie gate, lockStep and createStep, and is dropped once its ticket is outdated by
 * finishMyBroadcast. Calls pass the same gate without the lock or the ticket. The gate's hooks
 * must be installed before the first start, and notifier() emits the signals for this otherwise
 * static class.
 */
#include "module/screens/room/RoomsManager.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/Str.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/ActionBarTranslation.h"
#include "module/screens/room/RoomBar.h"
#include "module/screens/room/RoomRecords.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/StreamPublishControl.h"
#include "module/video/side/PreviewLoader.h"
#include "module/video/stream/BroadcastData.h"
#include "platform/media/LiveCamera.h"
#include "platform/time/Timer.h"

#include <cmath>

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>

namespace lumo {

namespace {
Q_LOGGING_CATEGORY(lcRooms, "lumo.rooms")

struct State {
    RoomServices services;
    QString broadcasting;
    QString mainTileUser;
    bool closedForStart = false;
    // Created by the first lockStep and reused afterwards; it frees the start lock when createStep
    // does not come in time.
    std::unique_ptr<zb::time::Timer> release;
    // Bumped by every finish: a gate or an upload still under way for an older start is void.
    quint64 startTicket = 0;
    // Number of the latest room entry. goInRoom and exitFromRoom raise it, so a profile load that
    // ends later can tell it has been overtaken.
    quint64 entry = 0;
    // An end of the broadcast still owed to the server because the connection was down. It is paid
    // by mainConnected or dropped when a new broadcast is created.
    bool finishPending = false;
    QSet<QString> ignoredCallers;
};
State& st()
{
    static State s;
    return s;
}
// Empty while there is no user record, so callers test for that before comparing: otherwise an
// empty id could match an empty room.
QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}
QString ownRoomOr(const QString& roomId)
{
    return roomId.isEmpty() ? ownId() : roomId;
}
// An unknown card leaves the key out altogether instead of storing a null card under it.
void putCard(QVariantMap& values, const QString& key, int id)
{
    if (const CardPtr card = Cards::getCard(id))
        values.insert(key, QVariant::fromValue(card));
}
} // namespace

void RoomsManager::installServices(RoomServices services)
{
    st().services = std::move(services);
}

RoomsManager* RoomsManager::notifier()
{
    static RoomsManager* face = new RoomsManager;
    return face;
}

QString RoomsManager::broadcastingInRoomNow()
{
    return st().broadcasting;
}
// Setting the same room again is silent, so createStep can repeat what lockStep already set
// without a second signal or another camera check in the drawer.
void RoomsManager::setBroadcastingInRoomNow(const QString& roomId)
{
    if (st().broadcasting == roomId)
        return;
    st().broadcasting = roomId;
    if (NavigationDrawer* drawer = NavigationDrawer::instance())
        drawer->validateCams();
    emit notifier()->broadcastingInRoomNowChanged();
}
bool RoomsManager::closedForStart()
{
    return st().closedForStart;
}
QString RoomsManager::mainTileUser()
{
    return st().mainTileUser;
}

namespace {
// Second half of goInRoom, run when the profiles have been loaded. Both checks come before the
// first change to the screen, so an abandoned entry leaves the room shown until then as it was.
void fillRoom(const QString& roomId, const QString& asked, quint64 entry,
              const QVector<BroadcastPtr>& live, const QStringList& members)
{
    const bool own = !ownId().isEmpty() && roomId == ownId();
    const auto abandon = [&](const char* why) {
        qCInfo(lcRooms, "entry into %s abandoned: %s", qPrintable(roomId.left(80)), why);
        // The channel joined for the entry goes too, unless the room is shown after all.
        if (!own && roomId != RoomScreen::roomId())
            ChatSO::disconnect(roomId);
    };
    // For example, room A gets entry 4 and room B entry 5 while A is loading: A's callback
    // compares 4 with 5, gives up and leaves A's channel.
    if (entry != st().entry)
        return abandon("a later entry");
    const std::optional<QVector<BroadcastPtr>> records =
        RoomRecords::roomRecords(roomId, live, members);
    if (!records)
        return abandon("a member's profile is missing");

    st().mainTileUser = asked;
    RoomScreen::setRoomId(roomId);
    RoomScreen::cleanAllBroadcasts();
    for (const BroadcastPtr& r : *records)
        RoomScreen::addBroadcast(r);
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    // The asked user is only a wish: the choice is made from the records, the asked id and the
    // owner, so the full-screen id may differ from mainTileUser, which keeps the id as asked.
    const QString main = RoomRecords::mainTileChoice(*records, asked, owner);
    if (!own) {
        DrawerHistoryList::addHistory(roomId);
        ChatSO::disconnect(roomId);
    }
    NavigationLogic::openRoomScreen();
    DrawerViewersList::usersInRoom(true);
    const double viewers = PostersScreen::viewers(roomId);
    // The count is never below 1: an unknown number (NaN) gives 1, 0 gives 1, and 12 stays 12. NaN
    // is tested first because converting it to int is undefined.
    ActionBarTranslation::setNumInRoom(std::isnan(viewers) ? 1 : std::max(1, int(viewers)));
    if (RoomScreen* screen = RoomScreen::instance())
        screen->setFullscreenUid(main);
    // The publisher count matters to the own stream only when it runs in this very room; a
    // broadcast kept in another room is left alone.
    if (!st().broadcasting.isEmpty() && st().broadcasting == roomId)
        StreamPublishControl::setPublishersInRoom(int(records->size()));
    emit RoomsManager::notifier()->roomEntered(roomId);
}
} // namespace

// First half of an entry: it filters out ids, bans and the current room, then joins the channel
// and gathers the members. The screen is not touched until fillRoom runs from the loader's
// callback.
void RoomsManager::goInRoom(const QString& roomId, const QString& fullScreenUserId)
{
    // Ids come from links, stores, pushes and the server: anything without a room id's shape
    // (the nobody id "n" included) is no room.
    if (!RoomScreen::isRoomId(roomId)) {
        if (!roomId.isEmpty())
            qCWarning(lcRooms, "not a room id: %s", qPrintable(roomId.left(80)));
        return;
    }
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    const bool own = !ownId().isEmpty() && roomId == ownId();
    if (own)
        NavigationDrawer::setUnreadMessages(0);
    // A banned user may still open their own room. For other rooms the entry stops here, before a
    // channel is joined, and the message carries the ban and unban cards.
    if (!own && !ownId().isEmpty() && Buffs::isBuff(ownId(), Cards::USER_BAN)) {
        QVariantMap values;
        putCard(values, QStringLiteral("ban_card"), Cards::USER_BAN);
        putCard(values, QStringLiteral("unban_card"), Cards::USER_UNBAN);
        ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("ban_warning")), values);
        return;
    }
    if (roomId == RoomScreen::roomId()) {
        NavigationLogic::openRoomScreen();
        return;
    }
    ChatSO::connect(roomId, !own);
    const QVector<BroadcastPtr> live = RoomRecords::registerRoom(roomId);
    // Members are the companions, then the owner, then whoever is live, each added only if absent.
    // With companions a and b, owner a and live users b and c, the list becomes a, b, c.
    QStringList members = RoomScreen::getCompanions(roomId);
    if (!members.contains(owner))
        members << owner;
    for (const BroadcastPtr& r : live)
        if (r && r->user() && !members.contains(r->user()->iid()))
            members << r->user()->iid();
    // Raised before the load starts, so this value is the latest when the callback compares it,
    // unless another entry or an exit came in between.
    const quint64 entry = ++st().entry;
    // The signed-in user's own record is at hand; only the others are loaded.
    QStringList toLoad = members;
    toLoad.removeAll(ownId());
    // The loaded map is not used: fillRoom asks RoomRecords for the finished records and learns
    // there whether a profile is still missing.
    UserLoader::loadUsers(
        toLoad, [roomId, fullScreenUserId, entry, live, members](const UserLoader::UsersMap&) {
            fillRoom(roomId, fullScreenUserId, entry, live, members);
        });
}

// The start does not wait for the room to be filled; it finds the own room by itself. Without a
// user id both steps do nothing.
void RoomsManager::goInMyRoom(bool start)
{
    goInRoom(ownId());
    if (start)
        startMyBroadcast();
}

void RoomsManager::goToUserTranslation(const QString& uid)
{
    if (uid.isEmpty())
        return;
    // A user who is not live, or whose record holds no valid room id, is looked up by uid, since a
    // user's own room has the uid as its id.
    const BroadcastPtr broadcast = RoomRecords::registerRecord(uid);
    if (broadcast && RoomScreen::isRoomId(broadcast->roomId()))
        goInRoom(broadcast->roomId(), uid);
    else
        goInRoom(uid);
}

void RoomsManager::exitFromRoom()
{
    // A room still loading is not entered any more.
    ++st().entry;
    if (Settings::W > Settings::PAD_MIN_PX)
        RoomScreen::exitFullScreen();
    runHook(NavigationLogic::chatPanel().clearList);
    RoomScreen::cleanAllBroadcasts();
    st().mainTileUser.clear();
    // Read before the id is cleared below, because both the channel to leave and the decision to
    // emit roomLeft depend on it. Leaving with no room open still leads to the catalogue.
    const QString room = RoomScreen::roomId();
    if (!room.isEmpty() && room != ownId())
        ChatSO::disconnect(room);
    RoomScreen::setRoomId({});
    RoomScreen::setInRoomUsers();
    if (!room.isEmpty())
        emit notifier()->roomLeft();
    NavigationLogic::openPosersScreen();
}

// ---- the own broadcast ----

QVariantMap RoomsManager::broadcastMetadata(const QString& roomId, bool camera, int width,
                                            int height, int angle)
{
    QVariantMap meta;
    // Size is sent only with a camera, and a zero angle is left out. A room with a plain uid has
    // an empty type, so the hidden mark appears only for typed rooms.
    if (camera) {
        meta.insert(QStringLiteral("w"), width);
        meta.insert(QStringLiteral("h"), height);
    }
    if (angle != 0)
        meta.insert(QStringLiteral("angle"), angle);
    if (!RoomScreen::getRoomTypeFromRoomId(roomId).isEmpty())
        meta.insert(QStringLiteral("hidden"), true);
    return meta;
}

// Runs just before a preview upload. It blocks further starts for START_LOCK_MS (20 seconds) and
// already records the room, so that a failed upload leaves it kept.
void RoomsManager::lockStep(const QString& roomId)
{
    State& s = st();
    if (!s.release) {
        s.release = std::make_unique<zb::time::Timer>();
        s.release->setSingleShot(true);
        QObject::connect(s.release.get(), &zb::time::Timer::timeout, notifier(), [] {
            st().closedForStart = false;
            emit notifier()->closedForStartChanged();
        });
    }
    // Restarting gives a repeated lock its full time instead of the rest of the earlier one.
    s.release->stop();
    s.release->start(START_LOCK_MS);
    s.closedForStart = true;
    emit notifier()->closedForStartChanged();
    setBroadcastingInRoomNow(roomId);
}

// Last step of a start, reached directly for a resend or after the gate. The ticket is the one
// current when the start was asked for.
void RoomsManager::createStep(const QString& roomId, quint64 ticket)
{
    State& s = st();
    // Finished since this start began: nothing is created.
    if (ticket != s.startTicket)
        return;
    // Lifted before the connection check, so the lock does not outlast a start that is merely kept
    // for later.
    if (s.closedForStart) {
        s.closedForStart = false;
        if (s.release)
            s.release->stop();
        emit notifier()->closedForStartChanged();
    }
    if (!FMSRequest::checkConnection()) {
        // Kept: the next sign-in creates it.
        setBroadcastingInRoomNow(roomId);
        return;
    }
    const zb::media::LiveCamera* cam = MyCam::myCam();
    const QVariantMap meta = broadcastMetadata(roomId, cam != nullptr, MyCam::widthCam(),
                                               MyCam::heightCam(), MyCam::angle());
    const UserPtr& me = My::info();
    JSONAPI::POST(QStringLiteral("push"), {},
                  QVariantMap{{QStringLiteral("sid"), FMSRequest::session()},
                              {QStringLiteral("fid"), me ? me->fid() : QString()}});
    // A new broadcast cancels an owed end; otherwise mainConnected would later send it and finish
    // the broadcast being created here.
    s.finishPending = false;
    setBroadcastingInRoomNow(roomId);
    FMSRequest::call(
        CREATE_BROADCAST, {},
        {zb::amf::Value(roomId), zb::amf::Value(!My::isFace()), zb::amf::Value::fromVariant(meta)});
}

void RoomsManager::startMyBroadcast(const QString& roomId, bool newSelfie)
{
    // A start under the lock is ignored, not queued, and this covers resends and retakes too.
    if (st().closedForStart)
        return;
    const QString room = ownRoomOr(roomId);
    if (room.isEmpty())
        return;
    emit notifier()->broadcastRestartDue(room, newSelfie);
    // Taken after the signal: if a directly connected listener finishes the old broadcast, the
    // ticket has already moved on and this start stays valid.
    const quint64 ticket = st().startTicket;
    if (!newSelfie) {
        createStep(room, ticket);
        return;
    }
    // The lock step compares the ticket as well, because the user may finish while the terms or
    // the selfie are still open; locking then would bring the room back.
    checkTermsAndGenSelfie([room, ticket] { createStep(room, ticket); }, false,
                           [room, ticket] {
                               if (ticket == st().startTicket)
                                   lockStep(room);
                           });
}

void RoomsManager::retakeSelfie()
{
    const QString room = st().broadcasting;
    if (!room.isEmpty())
        startMyBroadcast(room, true);
}

void RoomsManager::finishMyBroadcast()
{
    State& s = st();
    // Finishing wins over a start under way: its gate, upload and lock are void.
    ++s.startTicket;
    // The timer is stopped along with the lock, so it cannot fire later and release a lock taken
    // by a newer start.
    if (s.release)
        s.release->stop();
    if (s.closedForStart) {
        s.closedForStart = false;
        emit notifier()->closedForStartChanged();
    }
    MyCam::turnOffMyStream();
    // Must be read before the room is cleared on the next line. An end already owed counts too, so
    // finishing twice while offline still leaves one to send.
    const bool wasLive = !s.broadcasting.isEmpty() || s.finishPending;
    setBroadcastingInRoomNow({});
    if (wasLive) {
        if (FMSRequest::checkConnection()) {
            s.finishPending = false;
            FMSRequest::call(FINISH_BROADCAST);
        } else {
            s.finishPending = true;
        }
    }
    if (!ownId().isEmpty())
        RoomScreen::broadcastEnds(ownId());
    UpMessager::close();
    if (NavigationDrawer* drawer = NavigationDrawer::instance())
        drawer->validateCams();
    if (RoomScreen* screen = RoomScreen::instance())
        screen->actionBarTranslation()->checkButtons();
}

// Sends at most one owed end: the flag is cleared before the call, so a second notice of the same
// connection finds nothing to do.
void RoomsManager::mainConnected()
{
    State& s = st();
    if (!s.finishPending || !FMSRequest::checkConnection())
        return;
    s.finishPending = false;
    FMSRequest::call(FINISH_BROADCAST);
}

bool RoomsManager::finishPending()
{
    return st().finishPending;
}

QString RoomsManager::broadcastRoomOf(const QString& uid, bool includeHidden)
{
    const BroadcastPtr record = RoomRecords::registerRecord(uid, includeHidden);
    return record ? record->roomId() : QString();
}

void RoomsManager::finishCompanionBroadcast(const QString& uid)
{
    const BroadcastPtr record = RoomRecords::registerRecord(uid, true);
    // Only the owner of the room where the companion is live may end that broadcast; without an
    // own id nobody qualifies.
    if (!record || ownId().isEmpty() ||
        RoomScreen::getOwnerUidFrommRoomId(record->roomId()) != ownId())
        return;
    RoomScreen::broadcastEnds(uid);
    FMSRequest::call(FINISH_BROADCAST, {}, {zb::amf::Value(uid)});
}

// ---- the gate ----

void RoomsManager::checkTermsAndGenSelfie(std::function<void()> done, bool forCall,
                                          std::function<void()> beforeUpload)
{
    const RoomServices& sv = st().services;
    // The steps are built from last to first, each lambda holding a copy of the next, because they
    // run after this method has returned. The chain is access, selfie, then this.
    auto selfieDone = [done, forCall, beforeUpload](const QImage& picture, bool face) {
        // Picture and face flag are stored before done runs, since createStep and the call both
        // send My::isFace() to the server.
        My::setSelfie(picture);
        My::setIsFace(face);
        RoomScreen::exitFullScreen();
        if (beforeUpload)
            beforeUpload();
        const QString me = ownId();
        if (face) {
            // Only a confirmed preview creates the broadcast; a failed or lost upload leaves
            // the room kept for the next sign-in.
            PreviewLoader::sendPreview(me, picture, [done](bool answered) {
                if (answered && done)
                    done();
            });
        } else {
            // Without a face there is no preview to wait for: the broadcast or call goes ahead at
            // once and the picture goes to the claims hook.
            if (done)
                done();
            const QString stream =
                Settings::FMS_URL_LIVE + QStringLiteral("/") + me + QStringLiteral("_flv");
            runHook(st().services.sendClaimPreview, me, picture, stream,
                    RoomScreen::isPrivate() ? QStringLiteral("private") : QStringLiteral("public"));
        }
        // The compliment, the warning and the start statistics belong to broadcasts; a call ends
        // here.
        if (forCall)
            return;
        if (face) {
            // Picks a text from 0 to 5. A random 0.5 gives 499.5, whose remainder by 6 is 1.5, cut
            // to 1.
            const int n = int(std::fmod(QRandomGenerator::global()->generateDouble() * 999, 6));
            ChatInputState::addSystemMessage(
                Str::getBase(QStringLiteral("start_compliment_") + QString::number(n)));
            runHook(st().services.trackEvent, QStringLiteral("broadcast"), QStringLiteral("start"),
                    QStringLiteral("client_face_detected"), 1.0);
        } else {
            // The start has already gone ahead here, so continue only closes the message, while
            // retry runs the gate again for the room kept as broadcasting.
            UpMessager::show(
                Str::getBase(QStringLiteral("no_face_warning")), std::nullopt, {}, {}, {},
                QList<ButtonModel>{{Str::getBase(QStringLiteral("retry")), [] { retakeSelfie(); }},
                                   {Str::getBase(QStringLiteral("continue")),
                                    [] { UpMessager::hideAndClose(); }}});
            runHook(st().services.trackEvent, QStringLiteral("broadcast"), QStringLiteral("start"),
                    QStringLiteral("client_no_face"), 0.0);
        }
    };
    auto selfie = [forCall, selfieDone] {
        // The hook is looked up when the step runs. If it is missing the chain ends here and done
        // is never called.
        if (!st().services.takeSelfie) {
            qCWarning(lcRooms, "no selfie step");
            return;
        }
        st().services.takeSelfie(forCall, selfieDone);
    };
    auto access = [selfie] {
        if (!st().services.getAccessMedia) {
            qCWarning(lcRooms, "no camera access step");
            return;
        }
        st().services.getAccessMedia(selfie);
    };
    // Terms confirmed earlier lead straight to camera access; otherwise the same step is handed to
    // the terms and runs on acceptance.
    if (runHook(sv.termsConfirmed).value_or(false)) {
        access();
        return;
    }
    if (!sv.showTerms) {
        qCWarning(lcRooms, "no terms step");
        return;
    }
    sv.showTerms(access);
}

// ---- calls ----

void RoomsManager::callToUser(const UserPtr& user, bool privateCall)
{
    if (!user)
        return;
    const RoomServices& sv = st().services;
    const UserPtr& me = My::info();
    if (!me || me->isGuest()) {
        runHook(sv.showLogInForGuest);
        return;
    }
    // A record without the field has no VIP either.
    const bool noVip = std::isnan(me->vip()) || me->vip() == 0;
    // VIP replaces the level requirement, and private calls need VIP at any level. Without VIP,
    // level 0 is refused, while level 3 may call publicly but gets the VIP shop for a private
    // call.
    if (noVip && me->lvl() < 1) {
        runHook(sv.showLowLevel);
        return;
    }
    if (privateCall && noVip) {
        PopUper::showVipShop(QStringLiteral("click-call"));
        return;
    }
    // Checked before the gate, so a user short of energy is not led through terms and selfie for
    // nothing.
    if (My::energyLeft() < EnergyCosts::CALL_USER) {
        ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("lack_of_energy")));
        return;
    }
    checkTermsAndGenSelfie(
        [user, privateCall] {
            // Built once the gate is passed, so the angle is that of the camera as it is then, not
            // at the moment of the tap.
            QVariantMap meta{{QStringLiteral("angle"), MyCam::angle()}};
            if (privateCall)
                meta.insert(QStringLiteral("type"), ROOM_TYPE_SIMPLE_HIDDEN);
            // The call screen takes its state now and shows itself a moment later.
            runHook(st().services.showOutgoingCall, user, privateCall);
            FMSRequest::call(CALL_TO_USER, {},
                             {zb::amf::Value(user->iid()), zb::amf::Value(!My::isFace()),
                              zb::amf::Value::fromVariant(meta)});
        },
        true);
}

void RoomsManager::addIgnor(const QString& uid)
{
    // An empty id is kept out because checkIgnor uses an empty result to mean that the caller is
    // not ignored.
    if (!uid.isEmpty())
        st().ignoredCallers.insert(uid);
}
QString RoomsManager::checkIgnor(const QString& uid)
{
    return st().ignoredCallers.contains(uid) ? uid : QString();
}
void RoomsManager::clearIgnorlist()
{
    st().ignoredCallers.clear();
}

void RoomsManager::reset()
{
    State& s = st();
    if (s.release)
        s.release->stop();
    // Everything goes back to its defaults, the installed services included, so installServices
    // has to run again before the next start. The notifier object and its connections stay.
    s = State{};
}

namespace {
const ModuleReset registered{ResetOrder::RoomsManager, &RoomsManager::reset};
} // namespace

} // namespace lumo
