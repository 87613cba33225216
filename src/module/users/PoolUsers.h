#pragma once

#include "module/users/User.h"

#include <QHash>
#include <QString>

namespace lumo {

// The one record per user id. A record stays the same object for as long as anything holds
// it: the cleaning drops only records nobody else references, and a record dropped from the
// pool while still held is found again (findLive) instead of being made twice.
class PoolUsers {
public:
    static constexpr qint64 CLEAN_INTERVAL_MS = 60000;
    static constexpr qint64 IDLE_MS = 300000;
    static constexpr int CLEAN_ABOVE = 15000;

    // Puts "n" into the pool and starts the cleaning timer.
    static void start();
    static void reset();

    static void addUser(const UserPtr& user);
    // The signed-in user's record for the signed-in id, else the pooled record (touching its
    // lastActivity), else none.
    static UserPtr getUser(const QString& id);
    static UserPtr getUserOrEmptyModel(const QString& id);
    // The pooled record without touching it.
    static UserPtr pooled(const QString& id);
    // The pooled record, or one dropped from the pool that is still held somewhere.
    static UserPtr findLive(const QString& id);
    static void deleteUser(const QString& id);

    static int length();
    static const QHash<QString, UserPtr>& users();

    // One cleaning pass (run by the timer).
    static void clean();
};

} // namespace lumo
