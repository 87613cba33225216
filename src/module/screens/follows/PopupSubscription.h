#pragma once

#include "module/screens/follows/SubscriptionRender.h"
#include "module/ui/Indicators.h"
#include "module/ui/PopUp.h"
#include "module/users/User.h"

#include <functional>

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Following other users, and the popup that lists whom a user follows, the user's followers or
// the viewers of the room on show. A follow or unfollow shows at once; only the last tap on a
// user reaches the servers, 5000 ms after it.
class PopupSubscription : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool listVisible READ listVisible NOTIFY loadingChanged)
    Q_PROPERTY(QString firstTabText READ firstTabText NOTIFY textsChanged)
    Q_PROPERTY(QString secondTabText READ secondTabText NOTIFY textsChanged)
    Q_PROPERTY(QString viewersTitle READ viewersTitle NOTIFY textsChanged)
public:
    static inline const QString SUBS = QStringLiteral("subs");
    static inline const QString FANS = QStringLiteral("fans");
    static inline const QString IN_ROOM = QStringLiteral("inRoom");
    // The show-more row's place in the list.
    static inline const QString BUTTON = QStringLiteral("Button");
    static constexpr int WIDTH = 400;
    static constexpr int HEIGHT = 600;
    static constexpr int COMMIT_DELAY_MS = 5000;
    static constexpr int PAGE = 50;
    static constexpr int CACHE_LIMIT = 50;

    // What the lists send and fetch; the defaults are the main connection and the side API.
    struct Services {
        std::function<void(const QString& command, const QString& uid)> call;
        std::function<void(const QString& method, const QVariantMap& form)> post;
        std::function<void(const QString& method, const QVariantMap& form,
                           std::function<void(const QVariant& reply)>)>
            fetch;
        std::function<QString()> session;
    };
    static void installServices(Services services);

    explicit PopupSubscription(QQuickItem* parent = nullptr);
    ~PopupSubscription() override;

    // Follows `uid`: true when made, false when already followed or over the limit.
    static bool addFriend(const QString& uid);
    // Unfollows `uid`: true when a follow was removed.
    static bool dellFriend(const QString& uid);
    // The server says `uid` followed (or unfollowed) the signed-in user.
    static void subscribeManager(const QString& uid, bool added = true);
    static void showMoreClick();
    static void cacheCleaner();
    // 40 follows at level 0 and 10 more per level.
    static int limitFor(int level) { return 40 + 10 * level; }

    // The lists fetched so far (for the sweep and tests).
    static const QHash<QString, QStringList>& cashedFriends();
    static const QHash<QString, QStringList>& cashedFans();
    static int cashCount();
    static bool allOnline();
    static void reset();

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user) { m_user = std::move(user); }
    // Also sets the class-wide `allOnline`.
    void setListState(const QString& state);
    bool loading() const { return m_loading; }
    bool listVisible() const { return m_listVisible; }
    QString firstTabText() const;
    QString secondTabText() const;
    QString viewersTitle() const;

    void userAction(const UserPtr& user, bool add = false);
    void friends(const QStringList& ids, bool add = false);
    void inRoomUsers(const std::optional<QStringList>& ids = std::nullopt);
    void updateButtons();
    Q_INVOKABLE void changeList(bool subscriptions);

    // The list's items: users, then BUTTON when more can be shown.
    const QVariantList& items() const { return m_items; }
    const QList<UserPtr>& users() const { return m_users; }
    int rowCount() const { return int(m_rows.size()); }
    SubscriptionRender* row(int i) const;
    ShowMore* showMoreRow() const { return m_more; }

signals:
    void loadingChanged();
    void textsChanged();

protected:
    void skinReady() override;

private:
    void setLoading(bool loading, bool listVisible);
    void show(const QList<UserPtr>& records);
    void append(const QList<UserPtr>& records);
    void setMore(bool more);
    void rebuildRows();
    void loadPack(const QStringList& pack, const QStringList& left, bool add,
                  const QList<UserPtr>& pooled);

    UserPtr m_user;
    QList<UserPtr> m_users;
    QVariantList m_items;
    bool m_loading = false;
    bool m_listVisible = false;
    quint64 m_request = 0;
    QList<QPointer<SubscriptionRender>> m_rows;
    QPointer<ShowMore> m_more;
    QPointer<QQuickItem> m_content;
};

} // namespace lumo
