#pragma once

#include "module/chat/line/MessageModel.h"

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace lumo {

// What the dialog store did, for whatever shows a dialog or the list of dialogs.
class DialogStoreNotifier : public QObject {
    Q_OBJECT
signals:
    // A line went into the dialog of `peer`; byTime when a sticker's picture has just arrived
    // (it was placed by its time, possibly before lines stored meanwhile).
    void lineStored(const QString& peer, const lumo::MessageModelPtr& line, bool byTime);
    // A log reply came in; `lines` false for a reply with none.
    void pageArrived(bool lines);
    void cleared();
};

// The private dialogs the client knows, grouped by the other user (the peer), in time order,
// filled from the message log and the live lines; and who may write to a VIP-only user.
class SwipeMenuDialog {
public:
    using Lines = std::vector<MessageModelPtr>;
    static inline const QString LOG_SUFFIX = QStringLiteral("_privs");
    // A live line and its copy in the log are one line when their times are this close: the
    // live one carries the device's time, the log the server's.
    static constexpr double MERGE_WINDOW_S = 120;

    static const QHash<QString, Lines>& myDialogs();
    static const Lines& dialog(const QString& peer);
    static int privsPagesLoaded();
    static bool loadedAll();
    static int bitmapsToLoad();

    // True: the signed-in user may write to that VIP-only user; no entry: not known yet.
    static std::optional<bool> fanTalking(const QString& uid);
    static void setFanTalking(const QString& uid, bool may);
    static const QHash<QString, bool>& myFansTalkingVIP();

    // A line with `fromId` the peer: the sender of an incoming line, the addressee of the
    // user's own one. Lines neither from nor to the signed-in user are ignored.
    static void addPrivate(const QString& fromId, const MessageModelPtr& model);
    // The lines since the latest read mark (isNew) or the next older page.
    static void loadPrivs(bool isNew = false);
    // The log-out: every dialog, the counters, the VIP-only table; replies still on their way
    // are dropped.
    static void clearPrivs();
    static void checkIfFan(const QString& uid);

    static DialogStoreNotifier* notifier();

    // The transports, replaced by tests; the log service, the main connection and the side API
    // otherwise. A callback that is never called is a request that failed.
    using PageCallback = std::function<void(std::optional<QStringList> lines)>;
    using ListCallback = std::function<void(std::optional<QStringList> ids)>;
    struct Services {
        std::function<void(PageCallback, const QString& log, double since)> getNewLogs;
        std::function<void(PageCallback, const QString& log, int page)> getLogs;
        std::function<void(ListCallback, const QString& uid)> getFriends;
        // `fans` of the side API's result; an empty list when it has none.
        std::function<void(ListCallback, const QString& ownId)> getFans;
        // The sticker's picture, null when it failed.
        std::function<void(const QString& sticker, std::function<void(const QImage&)>)> sticker;
        // The user sees the lines of this peer where he is (its open dialog, or the chat that
        // shows private lines), so a new line of the peer counts as read.
        std::function<bool(const QString& peer)> showsPeer;
    };
    static void installServices(Services services);
    static Services defaultServices();
};

} // namespace lumo
