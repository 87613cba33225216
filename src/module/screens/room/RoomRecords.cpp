/*
 * Builds the list of records a room entry shows as tiles. Live broadcasts come from PostersScreen,
 * and roomRecords fills the gaps with default records: one for the owner in slot 0, one for each
 * listed member without a record. mainTileChoice then picks the uid to show large from such a
 * list. Nothing is kept here between calls.
 */
#include "module/screens/room/RoomRecords.h"

#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomScreen.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/video/publish/MyCam.h"
#include "module/video/stream/BroadcastData.h"

#include <algorithm>

namespace lumo {

namespace {
QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}
} // namespace

BroadcastPtr RoomRecords::registerRecord(const QString& uid, bool includeHidden)
{
    return PostersScreen::getBroadcast(uid, includeHidden);
}

QVector<BroadcastPtr> RoomRecords::registerRoom(const QString& roomId)
{
    QVector<BroadcastPtr> out = PostersScreen::getBroadcastsInRoom(roomId);
    if (out.isEmpty())
        out << nullptr;
    return out;
}

BroadcastPtr RoomRecords::defaultRecord(const UserPtr& user, const QString& roomId)
{
    auto record = std::make_shared<live::BroadcastData>();
    const bool me = user && user->iid() == ownId();
    record->setUser(me && My::info() ? My::info() : user);
    record->setRotateCamAngle(me ? MyCam::angle() : 0);
    record->setRoomId(roomId);
    // The record is handed to noCam() for the own user, so the user, angle and room are filled in
    // first.
    record->setNoCam(me ? live::BroadcastData::noCam(*record) : true);
    return record;
}

std::optional<QVector<BroadcastPtr>> RoomRecords::roomRecords(const QString& roomId,
                                                              const QVector<BroadcastPtr>& live,
                                                              const QStringList& members)
{
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    // Only the bare own id counts: for user "42", room "42" is own and "42_0_k5" is not.
    const bool own = !ownId().isEmpty() && roomId == ownId();
    // Slot 0 belongs to the owner and is null when they aren't live; an empty list gets that null
    // too, so front() is valid below.
    QVector<BroadcastPtr> records = live.isEmpty() ? QVector<BroadcastPtr>{nullptr} : live;
    const auto member = [](const QString& uid) -> UserPtr {
        if (uid == ownId() && My::info())
            return My::info();
        return PoolUsers::pooled(uid);
    };
    if (!records.front() || own) {
        const UserPtr user = member(owner);
        if (!user)
            return std::nullopt;
        records.front() = defaultRecord(user, roomId);
    }
    for (const QString& uid : members) {
        // The list grows as the loop runs, so a uid listed twice still gets one record.
        const bool named = std::any_of(records.cbegin(), records.cend(), [&](const auto& r) {
            return r && r->user() && r->user()->iid() == uid;
        });
        if (named)
            continue;
        const UserPtr user = member(uid);
        // One missing profile drops the whole result, not just this member.
        if (!user)
            return std::nullopt;
        records << defaultRecord(user, roomId);
    }
    records.removeAll(nullptr);
    return records;
}

QString RoomRecords::mainTileChoice(const QVector<BroadcastPtr>& records, const QString& asked,
                                    const QString& owner)
{
    if (!asked.isEmpty())
        return asked;
    // With own id "42" and records of "42" and "7", the choice is "7".
    for (const BroadcastPtr& r : records)
        if (r && r->user() && r->user()->iid() != ownId())
            return r->user()->iid();
    return owner;
}

} // namespace lumo
