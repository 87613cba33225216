#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVector>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;
inline namespace live {
class BroadcastData;
}
using BroadcastPtr = std::shared_ptr<live::BroadcastData>;

// The records a room's tiles show: the register's live broadcasts and, for members who are not
// live, default records.
class RoomRecords {
public:
    // The records for a room entry: the owner's first (the default record when the owner is not
    // live or the room is the user's own), then the live ones, then a default one for each
    // listed member without one. None when a member who needs a default record has no profile.
    static std::optional<QVector<BroadcastPtr>> roomRecords(const QString& roomId,
                                                            const QVector<BroadcastPtr>& live,
                                                            const QStringList& members);
    // The main tile: the uid asked for, else the first record not the user's own, else the owner.
    static QString mainTileChoice(const QVector<BroadcastPtr>& records, const QString& asked,
                                  const QString& owner);
    // A member without a live broadcast, as a tile shows them.
    static BroadcastPtr defaultRecord(const UserPtr& user, const QString& roomId);
    // The register's broadcasts as tile records: the user's (hidden ones when asked), and the
    // room's (owner's first, null when not live).
    static BroadcastPtr registerRecord(const QString& uid, bool includeHidden = false);
    static QVector<BroadcastPtr> registerRoom(const QString& roomId);
};

} // namespace lumo
