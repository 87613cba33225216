#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zb::time {
class Timer;
}

namespace lumo {

class RenderPresentView;

// Every gift a user received, newest first, in pages that grow as the user scrolls; the
// class also keeps every user's received gifts for the other gift screens.
class SwipeAllGifts : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)
    QML_ELEMENT
public:
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString LOAD_MORE = QStringLiteral("loadMore");
    static inline const QString NORMAL = QStringLiteral("normal");
    static constexpr int PAGE = 16;
    static constexpr int PAGE_PAUSE_MS = 150;
    static constexpr double NEAR_END = 140;
    static constexpr int CACHE_LIMIT = 20;

    explicit SwipeAllGifts(QQuickItem* parent = nullptr);
    ~SwipeAllGifts() override;

    // The cache. The signed-in user's entry is the list My::presents holds.
    static QVariantList getUserGifts(const QString& uid);
    static bool giftsLoaded(const QString& uid);
    static void addPresentsToPool(QVariantList gifts, const QString& uid);
    static void clearUserCash(const QString& uid);
    static void removeMyGift(const QString& giftId, const QString& fromId, const QVariant& date);
    static void cacheCleaner();
    static int storedSinceDrop();
    // Fetches the user's list and stores it; `done` runs only when it was stored.
    static void loadUserGifts(const QString& uid, std::function<void()> done = {});
    // A get_presents reply as the records to store, newest first; none when it is no object.
    static std::optional<QVariantList> giftsFromReply(const QVariant& reply);
    // The showcase's source: the user's gift ids, newest first, fetched when not held.
    static void userGiftIds(const QString& uid,
                            std::function<void(std::optional<QVariantList>)> done);
    static void reset();

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user);
    void goLoad();
    void updatePresents(const std::optional<QVariantList>& gifts);
    void showMoreGifts();

    QString currentState() const { return m_state; }
    int presentsNum() const { return m_presentsNum; }
    int shownCount() const { return int(m_thumbs.size()); }
    QList<RenderPresentView*> thumbnails() const;

    Q_INVOKABLE void giftClicked();
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void currentStateChanged();
    void shownCountChanged();

protected:
    void skinReady() override;
    double getPaddingTop() const override;
    void onViewportPropertyChange(const char* property) override;

private:
    void setState(const QString& state);
    void clearThumbnails();
    void attachThumbnails();
    bool nearEnd() const;

    UserPtr m_user;
    QString m_state = LOADING;
    int m_presentsNum = 0;
    QList<QPointer<RenderPresentView>> m_thumbs;
    zb::time::Timer* m_pageTimer = nullptr;
};

// Brings the open gift screens of a user up to date after his gifts changed.
class GiftManager {
public:
    static void validateShowcase(const UserPtr& user);
};

} // namespace lumo
