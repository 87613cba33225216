#pragma once

#include "module/screens/interim/Placeholders.h"

#include <QHash>
#include <QString>

namespace lumo {

// The list of private dialogs, and the read marks and unread-dialogs count behind it. Until
// the list's own look lands the sheet shows the placeholder.
class SwipeMenuDialogsList : public InterimSheet {
    Q_OBJECT
public:
    explicit SwipeMenuDialogsList(QQuickItem* parent = nullptr);

    static inline const QString UNREAD_STORE = QStringLiteral("unreadDialogsCount_");
    static inline const QString UNREAD_KEY = QStringLiteral("unreadDialogs");
    static inline const QString MARKS_STORE = QStringLiteral("lastReadPrivatesTime_");
    static inline const QString MARKS_KEY = QStringLiteral("lastReadPrivatesTime");
    static inline const QString ME_KEY = QStringLiteral("me");
    static constexpr qint64 MARK_AHEAD_MS = 5000;
    static constexpr qint64 SAVE_DELAY_MS = 1000;

    // The read mark of uid: now + 5000 ms of the wall clock; stored 1000 ms later.
    static void addLastReadTimes(const QString& uid);
    // The mark of uid in ms, 0 when the dialog was never read: its lines are all unread.
    static double getLastReadTimes(const QString& uid);
    // The latest mark of all peers; 1 when there is none.
    static double getMaxLastReadTime();
    // Whether the dialog with `peer` has a newest line by the peer that is newer than its mark.
    static bool isUnread(const QString& peer);
    // `unreadDialogs` from the dialog store, stored 1000 ms later.
    static void calcUnreadMessages();
    static void saveUnreadMessages();
    // `unreadDialogs` from the signed-in user's store; 0 when none is stored, unchanged
    // when the store can't be read.
    static void loadUnreadMessages();
    // The log-out: pending writes go out to the user they belong to, and the marks are dropped.
    static void flushAndForget();
};

} // namespace lumo
