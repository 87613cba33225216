#pragma once

#include "module/screens/catalogue/BroadcastRender.h"
#include "module/screens/catalogue/PostersLayout.h"
#include "module/ui/GroupFilled.h"
#include "module/video/stream/BroadcastData.h"

#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the register needs from parts above the screens; the start-up installs them, and
// without one the answer is empty (no country, group "en", no chat, nothing to refresh).
struct PostersServices {
    std::function<QString()> locationCode;
    std::function<QString(const QString& lang)> languageGroup;
    std::function<QString()> currentChatRoom;
    std::function<void()> validateCams;
    std::function<void(bool show)> progressDialog;
    std::function<void()> childLock;
};

// The register's changes, for the catalogue's view, the room screen and the frame.
class PostersNotifier : public QObject {
    Q_OBJECT
signals:
    void broadcastsChanged();
    // The list was rebuilt (a fill or a re-sort).
    void postersReset();
    void posterAppended(int index);
    // The record at index changed in place: its tile shows it again.
    void posterRefreshed(int index);
    void messageCostChanged();
    void screenStateChanged();
    // For the room screen: a broadcast (re)started; a broadcast ended in a way that ends its
    // room tile; the user's own broadcast ended here.
    void broadcastStarted(const lumo::BroadcastPtr& broadcast);
    void roomTileEnded(const QString& uid);
    void ownBroadcastFinished(const QString& reason);
    void viewersChanged();
};

// The explore catalogue: the masonry of posters, one per live broadcaster, then photo posters
// of online users without a camera. Its statics are the client's register of live broadcasts,
// the viewers per room and the price of a chat line.
class PostersScreen : public GroupFilled {
    Q_OBJECT
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentHeightChanged)
    Q_PROPERTY(double scrollPosition READ scrollPosition WRITE setScrollPosition NOTIFY
                   scrollPositionChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    QML_ELEMENT
public:
    static constexpr int addInOneCall = 20;
    static constexpr int ACTION_DELAY = 20000;
    static constexpr int MAX_POSTERS = 300;
    static constexpr int AWAY_RELOAD_MS = 6000;

    static inline const QString NO_FACE = QStringLiteral("noFace");
    static inline const QString UNDER_AGE = QStringLiteral("underAge");
    static inline const QString OFF_VIDEO = QStringLiteral("claimedOffVideo");
    static inline const QString OFF_PREVIEW = QStringLiteral("claimedOffPreview");
    static inline const QString CLAIMED_OFF_VIDEO = OFF_VIDEO;
    static inline const QString CLAIMED_OFF_PREVIEW = OFF_PREVIEW;
    static inline const QString NO_CAM = QStringLiteral("noCam");
    static inline const QString MY = QStringLiteral("my");
    static inline const QString OWNER_OFF = QStringLiteral("owner_off");
    static inline const QString DISCONNECT = QStringLiteral("disconnect");
    static inline const QString BAN = QStringLiteral("ban");
    static inline const QString CHILD = QStringLiteral("child");
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString NORMAL = QStringLiteral("normal");

    explicit PostersScreen(QQuickItem* parent = nullptr);
    ~PostersScreen() override;

    static void installServices(PostersServices services);
    static PostersNotifier* notifier();

    // ---- the register ----
    // The valid broadcast of uid unless it is hidden or its video was taken off (a super
    // administrator sees those too, and so does `force`).
    static BroadcastPtr getBroadcast(const QString& uid, bool force = false);
    // The owner's broadcast first (null when the owner has none), then the others there.
    static QVector<BroadcastPtr> getBroadcastsInRoom(const QString& roomId);
    static const QMap<QString, BroadcastPtr>& validBroadcasts();
    // The room's viewer count, 1 when missing or 0.
    static int getNumViewers(const QString& roomId);
    // The room's viewer count as the presence data gives it; NaN when unknown.
    static double viewers(const QString& roomId);
    static void setViewers(const QHash<QString, int>& viewers);
    static const QVariantMap& usersForPhotoPosters();
    static void setUsersForPhotoPosters(const QVariantMap& index);

    // A server record of one broadcast: uid, roomId, likes, bid, noFace, metadata.
    static void broadcastStart(const QVariantMap& data, bool addPoster = false);
    static void broadcastFinished(const QString& uid, const QString& reason);
    static void addNoCamBroadcast(const UserPtr& user);
    static void calculateMessageCost();
    static int messageCost();
    static int privateMessageCost();
    static double setBroadcastSortRating(BroadcastData& broadcast);

    // ---- the list ----
    static const QList<BroadcastPtr>& posters();
    // The login data's room list, on every (re)connection.
    static void setCams(const QVariant& list);
    static void reload();
    static void checkPhotoAdd(bool force = false);
    static bool allPhotoLoaded();
    static void setAllPhotoLoaded(bool v);
    static bool photoLoading();
    static void setPhotoLoading(bool v);
    static bool fillUnderWay();
    static QString screenState();
    // The filter sheet's apply and a language change: paging starts over, then a re-sort.
    static void filtersApplied();

    // The one screen shown, for paging (how much content is left below the window).
    static PostersScreen* instance();
    PostersLayout* camListLayout() const { return m_layout; }
    int rowHeight() const { return m_layout->rowHeight; }
    // Content height below the visible part.
    double remainingBelow() const;

    // ---- the view ----
    double contentHeight() const { return m_layout->contentHeight(); }
    double scrollPosition() const { return m_scroll; }
    void setScrollPosition(double y);
    double topInset() const { return m_topInset; }
    void setTopInset(double v);
    bool loading() const;
    // The list's visible size, from the skin.
    Q_INVOKABLE void viewportResized(double w, double h);
    Q_INVOKABLE void openFilters();
    // One layout pass now; the frame runs one before drawing after any change.
    void layoutTiles();
    // The tiles placed now, by list index; tiles made since creation.
    const QHash<int, BroadcastRender*>& placedTiles() const { return m_placed; }
    int tilesMade() const { return m_made; }
    QQuickItem* camsList() const { return m_camsList; }

signals:
    void contentHeightChanged();
    void scrollPositionChanged();
    void topInsetChanged();
    void loadingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;

public:
    static void reset();

private:
    void ensureSkin();
    void shownChanged();
    void refreshTile(int index);

    PostersLayout* m_layout;
    double m_scroll = 0;
    double m_topInset = 0;
    double m_viewW = 0;
    double m_viewH = 0;
    QPointer<QQuickItem> m_skin;
    QPointer<QQuickItem> m_camsList;
    QPointer<QQuickItem> m_dataGroup;
    QHash<int, BroadcastRender*> m_placed;
    QList<BroadcastRender*> m_free;
    int m_made = 0;
    bool m_skinTried = false;
    bool m_shown = false;
    qint64 m_leftAt = 0;

    static void finishStart(const QVariantMap& data, bool addPoster, quint64 ticket);
    static void addPage();
};

} // namespace lumo
