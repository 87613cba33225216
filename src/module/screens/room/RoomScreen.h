#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;
class MagicDrawBox;
class RoomBroadcast;
class RoomBar;

// The notices of the current room's class-wide state.
class RoomScreenNotifier : public QObject {
    Q_OBJECT
signals:
    void roomIdChanged();
    void selectedUserChanged();
    void fullScreenChanged();
    void drawBoxChanged();
    // Tiles were added, ended, emptied or swapped.
    void tilesChanged();
};

// The room screen: the current room's tiles, the main one filling the screen and the other
// small in a corner, with the room bar over them. There is one in the application; its
// class-wide fields and helpers hold the current room for every other part (notices come from
// notifier()), and the tile operations work on the instance (none without one).
class RoomScreen : public QQuickItem {
    Q_OBJECT
    Q_MOC_INCLUDE("module/screens/room/RoomBar.h")
    Q_PROPERTY(QString viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QQuickItem* broadcastsGroup READ broadcastsGroup CONSTANT)
    Q_PROPERTY(lumo::RoomBar* actionBarTranslation READ actionBarTranslation CONSTANT)
    Q_PROPERTY(QQuickItem* likeBtn READ likeButton WRITE setLikeButton NOTIFY likeButtonChanged)
    Q_PROPERTY(QVariant broadcastPaddingBottom MEMBER m_paddingBottom NOTIFY paddingChanged)
    QML_ELEMENT
public:
    static inline const QString SIMPLE_HIDDEN = QStringLiteral("0");
    static constexpr int MAX_BROADCAST = 2;
    static inline const QString BASE = QStringLiteral("base");
    static inline const QString FULLSCREEN = QStringLiteral("fullscreen");
    static inline const QString NO_CAM = QStringLiteral("noCam");

    explicit RoomScreen(QQuickItem* parent = nullptr);
    ~RoomScreen() override;
    // The application's room screen: the one made last and still alive.
    static RoomScreen* instance();

    // The room shown; empty outside a room.
    static QString roomId();
    static void setRoomId(const QString& id);
    static const UserPtr& selectedUser();
    static void setSelectedUser(UserPtr user);
    static bool fullScreen();
    static void setFullScreen(bool on);
    // The drawing box is open over the main tile.
    static bool drawBox();
    static void setDrawBox(bool open);
    // Closes the drawing box of the room screen, which also leaves full screen.
    static void removeDrawBox();
    static constexpr double DRAW_BOX_DEPTH = 99;
    static void exitFullScreen();
    static bool closedForCall();
    static void setClosedForCall(bool closed);

    // Room-id helpers ("owner_type_start_companions", trailing fields may be missing); each
    // takes an empty or malformed id. The owner, or null when the first field is empty.
    static QString getOwnerUidFrommRoomId(const QString& id);
    // The type field; null for an id without "_".
    static QString getRoomTypeFromRoomId(const QString& id);
    // The start in ms of the server clock, written in base 36; 0 when absent, NaN when the
    // field is no base-36 number.
    static double getStartTimeFromRoomId(const QString& id);
    // The users admitted to a private room; empty for any other room or an empty field.
    static QStringList getCompanions(const QString& id);
    static bool isPrivate(const QString& id);
    // The current room is private (type "0").
    static bool isPrivate();
    // False only for a private current room whose live time has run out (or whose start can't
    // be read): no broadcast may start in it.
    static bool checkPrivateRoomLiveTime();
    // The id has a room id's shape: the owner's id, then optionally the type, the base-36
    // start and the companions. Ids from outside (stores, links, the server) are checked with
    // it before use, since they name shared objects and history entries.
    static bool isRoomId(const QString& id);
    static constexpr int MaxRoomIdLength = 512;

    // The users in the current room, as the presence data lists them (the application hands
    // the source over); empty outside a room or without a source.
    static QStringList inRoomUsers();
    static QStringList usersInRoom(const QString& roomId);
    // Whether the presence data knows the room at all.
    static bool knowsRoom(const QString& roomId);
    using RoomUsersSource = std::function<std::optional<QStringList>(const QString& roomId)>;
    static void setRoomUsersSource(RoomUsersSource source);

    // ---- tiles ----
    // Shows a broadcast record (BroadcastData) in the current room; false when no tile could
    // give way for it. Held as a QObject here so that this header names no record type.
    template <class Record> static bool addBroadcast(const std::shared_ptr<Record>& record)
    {
        return addRecord(std::static_pointer_cast<QObject>(record));
    }
    static bool addRecord(const std::shared_ptr<QObject>& record);
    static void broadcastEnds(const QString& uid);
    static void cleanAllBroadcasts();
    static RoomBroadcast* getRoomBroadcastByUid(const QString& uid);
    static RoomBroadcast* getFullScreenBroadcast();
    static bool imOnBroadcast();
    static void switchFullScreen();
    static void reconnectedToStreamServer();
    // A like or an effect for a user of the room; false (and nothing shown) for anyone else.
    static bool addHeartFor(const QString& uid, const QImage& picture);
    static bool addEffectFor(const QString& uid, const QString& effectId);

    // A tap on a tile, or on the room outside the tiles (null).
    void broadcastClick(RoomBroadcast* tile);
    void setFullscreenUid(const QString& uid);
    // The paid drawing: full screen now, the box over the main tile on the next frame.
    void addMagicDrawBox();
    // The box is a square of the larger side of the main tile's playing video, else of the
    // screen.
    void updateDrawBoxSize();
    MagicDrawBox* drawBoxItem() const;
    // The tiles in display order (element 0 is the main one) and in the order they were made.
    QVector<RoomBroadcast*> tiles() const { return m_display; }
    QVector<RoomBroadcast*> pool() const { return m_pool; }
    QQuickItem* broadcastsGroup() const { return m_group; }
    RoomBar* actionBarTranslation() const { return m_bar; }
    QQuickItem* likeButton() const { return m_likeBtn; }
    void setLikeButton(QQuickItem* button);
    QString viewState() const;
    // The drawer's viewers of the room.
    static void setInRoomUsers();
    // Lays the tiles out now (it otherwise follows every change).
    void layoutTiles();

    static RoomScreenNotifier* notifier();
    static void reset();

signals:
    void viewStateChanged();
    void likeButtonChanged();
    void paddingChanged();

protected:
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool addOnce(const std::shared_ptr<QObject>& record, bool* retry);
    void removeTile(RoomBroadcast* tile);
    RoomBroadcast* makeTile(const std::shared_ptr<QObject>& record);
    void placeTiles();
    void applyFullScreen();
    void barCheck();
    void openDrawBox();
    void closeDrawBox();

    QQuickItem* m_group = nullptr;
    RoomBar* m_bar = nullptr;
    QPointer<QQuickItem> m_likeBtn;
    QQuickItem* m_skin = nullptr;
    QPointer<MagicDrawBox> m_drawBox;
    bool m_drawBoxDue = false;
    QVector<RoomBroadcast*> m_pool;
    QVector<RoomBroadcast*> m_display;
    QVariant m_paddingBottom = 10;
    bool m_layoutDue = false;
};

} // namespace lumo
