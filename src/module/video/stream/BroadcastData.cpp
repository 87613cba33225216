/*
 * Keeps the observable state of one broadcast and works out its camera flag. Most setters pass
 * through assign, which stores a value that really differs and then emits fieldChanged before
 * changed. fillFromStart turns a server entry into a run of setter calls with the user first and
 * the state last, because a new state makes setState apply the camera rule to the user and room
 * already stored. The neighbours' answers come through one set of hooks shared by the records,
 * which the module reset empties.
 */
#include "module/video/stream/BroadcastData.h"

#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace lumo {

namespace {

BroadcastServices& installed()
{
    static BroadcastServices s;
    return s;
}

const QString kNoCam = QStringLiteral("noCam");
const QString kOffVideo = QStringLiteral("claimedOffVideo");
const QString kUnderAge = QStringLiteral("underAge");

// NaN equals nothing, not even itself; an unchanged NaN rating is still no change.
template <typename T> bool same(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

template <typename T> QVariant toVariant(const T& v)
{
    return QVariant::fromValue(v);
}

} // namespace

inline namespace live {

BroadcastData::BroadcastData(QObject* parent)
    : QObject(parent), m_sortRating(std::numeric_limits<double>::quiet_NaN())
{
}

BroadcastData::~BroadcastData() = default;

void BroadcastData::installServices(BroadcastServices services)
{
    // Replaces the whole set: a hook left empty in the new one is not kept from the old.
    installed() = std::move(services);
}

const BroadcastServices& BroadcastData::services()
{
    return installed();
}

// For the signed-in user the state is not read: broadcasting in the record's own room gives the
// opposite of cameraActive, and any other case gives true. For others a report counts first, then
// the two states "claimedOffVideo" and "noCam"; "underAge" by itself does not count as no camera.
bool BroadcastData::noCam(const BroadcastData& record)
{
    const BroadcastServices& s = installed();
    const QString uid = record.m_user ? record.m_user->iid() : QString();
    const UserPtr& me = My::info();
    if (record.m_user && me && uid == me->iid()) {
        const QString room = runHook(s.broadcastingInRoomNow).value_or(QString());
        if (!room.isEmpty() && room == record.m_roomId)
            return !runHook(s.cameraActive).value_or(false);
        return true;
    }
    if (runHook(s.videoReported, uid).value_or(false))
        return true;
    return record.m_state == kOffVideo || record.m_state == kNoCam;
}

template <typename T> void BroadcastData::assign(T& field, const T& value, const char* name)
{
    if (same(field, value))
        return;
    // The field holds the new value before either signal goes out, so a slot that reads the record
    // back sees what newValue says.
    T old = std::exchange(field, value);
    emit fieldChanged(QLatin1String(name), toVariant(old), toVariant(field));
    emit changed();
}

void BroadcastData::setUser(UserPtr user)
{
    if (m_user == user)
        return;
    // Users are compared by pointer. The signal carries raw pointers, so old stays in scope until
    // both signals have been emitted.
    UserPtr old = std::exchange(m_user, std::move(user));
    emit fieldChanged(QStringLiteral("user"), QVariant::fromValue(old.get()),
                      QVariant::fromValue(m_user.get()));
    emit changed();
}

void BroadcastData::setRoomId(const QString& v)
{
    assign(m_roomId, v, "roomId");
}

void BroadcastData::setState(const QString& v)
{
    if (m_state == v)
        return;
    assign(m_state, v, "state");
    // Must follow the assignment, since the rule reads the state from the record itself.
    setNoCam(noCam(*this));
}

void BroadcastData::setRotateCamAngle(int v)
{
    assign(m_rotateCamAngle, v, "rotateCamAngle");
}
void BroadcastData::setSortRating(double v)
{
    assign(m_sortRating, v, "sortRating");
}
void BroadcastData::setNumUsers(int v)
{
    assign(m_numUsers, v, "numUsers");
}
void BroadcastData::setBid(const QString& v)
{
    assign(m_bid, v, "bid");
}
void BroadcastData::setVideoW(int v)
{
    assign(m_videoW, v, "videoW");
}
void BroadcastData::setVideoH(int v)
{
    assign(m_videoH, v, "videoH");
}
void BroadcastData::setHidden(bool v)
{
    assign(m_hidden, v, "hidden");
}
void BroadcastData::setNoCam(bool v)
{
    assign(m_noCam, v, "noCam");
}
void BroadcastData::setClaimsPower(int v)
{
    assign(m_claimsPower, v, "claimsPower");
}
void BroadcastData::setClaimsID(const QVariantList& v)
{
    assign(m_claimsID, v, "claimsID");
}
void BroadcastData::setClaimsNum(int v)
{
    assign(m_claimsNum, v, "claimsNum");
}
void BroadcastData::setClaimsTypes(const QVariantMap& v)
{
    assign(m_claimsTypes, v, "claimsTypes");
}

QString BroadcastData::streamName(const QString& uid, const QString& bid)
{
    // User "17" without a bid gives "17_flv"; a bid is returned unchanged.
    return bid.isEmpty() ? uid + QStringLiteral("_flv") : bid;
}

void BroadcastData::fillFromStart(const QVariantMap& data, UserPtr user, int numUsers)
{
    setUser(std::move(user));
    setRoomId(data.value(QStringLiteral("roomId")).toString());
    // The entry's own uid serves only when no user was passed.
    const QString uid = m_user ? m_user->iid() : data.value(QStringLiteral("uid")).toString();
    if (m_user && data.contains(QStringLiteral("likes")))
        m_user->setLikesLeft(data.value(QStringLiteral("likes")).toInt());
    const auto meta = data.constFind(QStringLiteral("metadata"));
    // Without metadata the four fields keep their values; with it, a missing key sets its field to
    // 0 or false.
    if (meta != data.cend() && meta->canConvert<QVariantMap>()) {
        const QVariantMap m = meta->toMap();
        setHidden(m.value(QStringLiteral("hidden")).toBool());
        setVideoW(m.value(QStringLiteral("w")).toInt());
        setVideoH(m.value(QStringLiteral("h")).toInt());
        setRotateCamAngle(m.value(QStringLiteral("angle")).toInt());
    }
    setBid(streamName(uid, data.value(QStringLiteral("bid")).toString()));
    setNumUsers(numUsers);
    QString state = data.value(QStringLiteral("noFace")).toString();
    // Age replaces any state but "claimedOffVideo", and a report then replaces both. A 16-year-old
    // with an empty noFace becomes "underAge", or "claimedOffVideo" once reported.
    if (m_user && m_user->age() < 18 && state != kOffVideo)
        state = kUnderAge;
    if (runHook(installed().videoReported, uid).value_or(false))
        state = kOffVideo;
    setState(state);
}

namespace {
const ModuleReset registered{ResetOrder::BroadcastData, [] { installed() = {}; }};
} // namespace

} // namespace live

} // namespace lumo
