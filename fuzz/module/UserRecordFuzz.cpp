// A user object and the "online" rooms arrive as AMF from the profile service and the main
// connection; both are read into QVariant as the session does and then into the records.
// First byte: bit 0 AMF3, bit 1 a guest's id, bit 2 keep the name as sent.
#include "FuzzApp.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QObject>
#include <QSet>
#include <QVariantMap>

using namespace lumo;

namespace {

void checkUser(const QVariantMap& object, const QString& id, bool keepName)
{
    const UserPtr u = User::createFromGAE(object, id, keepName);
    if (!u || u->iid() != id || u->name().isEmpty())
        std::abort();
    // The pooled record is updated in place, and reading the same object again changes nothing.
    PoolUsers::addUser(u);
    const QString name = u->name();
    const QString fid = u->fid();
    const int experience = u->experience();
    const UserPtr again = User::createFromGAE(object, id, keepName);
    if (again != u || u->name() != name || u->fid() != fid || u->experience() != experience)
        std::abort();
}

void checkOnline(const QVariantMap& data)
{
    const QVariantMap rooms = data.value(QStringLiteral("online")).toMap();
    std::optional<PresenceUpdate> seen;
    const QMetaObject::Connection c =
        QObject::connect(Online::notifier(), &OnlineNotifier::presenceUpdated,
                         [&](const PresenceUpdate& update) { seen = update; });
    Online::newUpdateOnlineUsers(rooms, data.value(QStringLiteral("time")).toDouble(),
                                 data.value(QStringLiteral("totalCount")).toInt(),
                                 data.value(QStringLiteral("photoPosters")).toMap());
    QObject::disconnect(c);
    if (!seen || !seen->first)
        std::abort();
    // Everyone online was listed in some room, and every room list was counted.
    QSet<QString> listed;
    qsizetype lists = 0;
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            continue;
        ++lists;
        if (!seen->viewers.contains(it.key()))
            std::abort();
        const QVariantList entries = it.value().toList();
        for (qsizetype i = 1; i < entries.size(); ++i)
            if (entries.at(i).typeId() == QMetaType::QString)
                listed.insert(entries.at(i).toString());
    }
    if (seen->viewers.size() > lists)
        std::abort();
    for (const QString& id : Online::onlineList())
        if (!listed.contains(id) || !Online::check(id))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureFuzzApp();
    const bool amf3 = data[0] & 1;
    const QString id = (data[0] & 2) ? QStringLiteral("g42") : QString(User::ID_LENGTH, u'a');
    const bool keepName = data[0] & 4;
    const std::optional<QVariant> value = decodeOne(
        QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), amf3);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap object = value->toMap();

    My::reset();
    PoolUsers::reset();
    Online::reset();
    checkUser(object, id, keepName);
    checkOnline(object);
    PoolUsers::reset();
    return 0;
}
