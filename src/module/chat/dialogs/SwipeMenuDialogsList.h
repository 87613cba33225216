#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/users/User.h"

#include <functional>

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

namespace lumo {

// One row of the dialogs list: the peer, the dialog's newest text and its date, and the dot
// of an unread dialog. An empty row hides itself.
class UserDialogPreview : public QQuickItem {
    Q_OBJECT
    // The row's user (its data; QQuickItem's own `data` holds the children).
    Q_PROPERTY(QObject* user READ userObject WRITE setUserObject NOTIFY dataChanged)
    Q_PROPERTY(QString lastMsg READ lastMsg NOTIFY contentChanged)
    Q_PROPERTY(QString msgDate READ msgDate NOTIFY contentChanged)
    Q_PROPERTY(bool unread READ unread NOTIFY contentChanged)
    QML_ELEMENT
public:
    explicit UserDialogPreview(QQuickItem* parent = nullptr);
    User* data() const { return m_user; }
    void setData(User* user);
    QObject* userObject() const { return m_user; }
    void setUserObject(QObject* user) { setData(qobject_cast<User*>(user)); }
    QString lastMsg() const { return m_lastMsg; }
    QString msgDate() const { return m_msgDate; }
    bool unread() const { return m_unread; }
    // The newest text of the dialog with `peer` as the row shows it.
    static QString getLastMessage(const QString& peer);
    Q_INVOKABLE void clicked();
    void refresh();

signals:
    void dataChanged();
    void contentChanged();

private:
    QPointer<User> m_user; // the list holds it
    QString m_lastMsg;
    QString m_msgDate;
    bool m_unread = false;
};

// The list of private dialogs, newest first, 20 more rows at a time; and the read marks and
// unread-dialogs count behind it.
class SwipeMenuDialogsList : public SwipeSkinContainer {
    Q_OBJECT
    // "loading", "normal" or "loadMore".
    Q_PROPERTY(QString listState READ listState NOTIFY listStateChanged)
    // One entry per row; null for an empty one.
    Q_PROPERTY(QVariantList dialogsCollection READ dialogsCollection NOTIFY dialogsChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    QML_ELEMENT
public:
    explicit SwipeMenuDialogsList(QQuickItem* parent = nullptr);
    ~SwipeMenuDialogsList() override;

    static constexpr int userPackSize = 20;
    static constexpr double LOAD_MORE_MARGIN = 140;

    QString listState() const { return m_state; }
    QString title() const;
    QVariantList dialogsCollection() const;
    const QList<UserPtr>& rows() const { return m_rows; }
    int usersLoaded() const { return m_usersLoaded; }
    const QStringList& allUsers() const { return m_allUsers; }

    void showPreviews();
    void showMessages();
    void updateMsg(const QString& senderId);
    // The list was scrolled to within 140 points of its end: 20 more rows. False when there
    // is nothing more to show (the sheet's own drag handling goes on).
    bool loadMore();
    // A row was tapped: the dialog counts as read and opens.
    void rowClicked(const UserPtr& user);
    // Who opens the dialog of a peer (the dialog sheet, through the app's wiring).
    static void setDialogOpener(std::function<void(const UserPtr&)> opener);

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

signals:
    void listStateChanged();
    void dialogsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void onViewportPropertyChange(const char* property) override;

private:
    void setListState(const QString& state);

    QString m_state = QStringLiteral("loading");
    int m_usersLoaded = userPackSize;
    QStringList m_allUsers;
    QList<UserPtr> m_rows;
    quint64 m_fill = 0; // the newest profile request; older answers are dropped
};

} // namespace lumo
