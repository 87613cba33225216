#pragma once

#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace lumo {

// The profile service as the loader sees it; AMSUserLoader is the real one.
class ProfileTransport {
public:
    virtual ~ProfileTransport() = default;
    virtual bool isConnected() const = 0;
    // Sends one batch. `done` runs once: with the reply, or with none when the service
    // refused the request or it expired unanswered.
    virtual void loadUsers(const QStringList& ids,
                           std::function<void(std::optional<QVariantMap>)> done) = 0;
};

// Gathers every profile request of half a second into one call to the profile service.
// Every callback runs exactly once: with the record, or with nothing (a null record, or a
// pack map without the id) when the profile never arrives.
class UserLoader {
public:
    using UserCallback = std::function<void(const UserPtr&)>;
    using UsersMap = QHash<QString, UserPtr>;
    using PackCallback = std::function<void(const UsersMap&)>;

    static constexpr qint64 BATCH_INTERVAL_MS = 500;

    // The main connection, for "uncacheUser".
    struct MainLink {
        std::function<bool()> connected;
        std::function<void(const QString& command, const QVariantList& args)> call;
    };

    // From here on a batch leaves on every half second while requests wait; the transport
    // is not owned.
    static void start(ProfileTransport* transport);
    static void setTransport(ProfileTransport* transport);
    static void setMainLink(MainLink link);
    static void reset();

    static void load(const QString& id, UserCallback callback);
    // `ids` is a list (entries that are not texts are skipped) or a map (its keys). Returns
    // the ids still missing, or none when the callback already ran.
    static std::optional<QStringList> loadUsers(const QVariant& ids, PackCallback callback);
    static std::optional<QStringList> loadUsers(const QStringList& ids, PackCallback callback);
    static void silentLoad(const QString& id);
    static void updateMe();

    // One batch (run by the timer).
    static void sendBatch();

    // The batch timer runs: only while a request waits.
    static bool batchArmed();
    static int queuedIds();
    static int queuedPacks();
};

} // namespace lumo
