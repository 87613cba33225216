#pragma once

#include <functional>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumo {

// One applied presence update, for the parts that show it (settings, catalogue, room,
// drawer, own broadcast); they connect to OnlineNotifier::presenceUpdated.
struct PresenceUpdate {
    int totalCount = 0;
    // Room id to the visible user ids there (count taken off, invisible users removed).
    QHash<QString, QStringList> allRoomsVsUsersID;
    // Room id to its viewer count.
    QHash<QString, int> viewers;
    // Every id in the signed-in user's own room, invisible users included.
    QStringList myViewers;
    QVariantMap photoPosters;
    bool first = false;
};

class OnlineNotifier : public QObject {
    Q_OBJECT
signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void onlineListChanged();
    void firstLoadedChanged();
    void presenceUpdated(const lumo::PresenceUpdate& update);
};

// Who is online, rebuilt from the "online" shared object on every sync.
class Online {
public:
    static constexpr int INVISIBLE_ACTION = 22;

    static OnlineNotifier* notifier();

    // False for a user under the invisible buff; otherwise whether the id is in the set.
    static bool check(const QString& id);
    static void addOnline(const QString& id);
    static void offline(const QString& id);
    // Puts an id into the set without touching any record (chat senders, the log-in).
    static void add(const QString& id);

    static const QSet<QString>& onlineList();
    // Replaces the set and refreshes every pooled user's flag; the signed-in user reads online.
    static void setOnlineList(QSet<QString> ids);
    static bool firstLoaded();

    // An action the catalogue leaves for the first update (run once, then cleared).
    static void setAddAllCams(std::function<void()> action);

    static void newUpdateOnlineUsers(const QVariantMap& online, double serverTime, int totalCount,
                                     const QVariantMap& photoPosters);

    static void reset();
};

} // namespace lumo

Q_DECLARE_METATYPE(lumo::PresenceUpdate)
