#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// The current room's class-wide state and the room-id helpers, until the room screen itself is
// built: every part of the app reads the room shown from here. Notices come from notifier().
class RoomScreen : public QObject {
    Q_OBJECT
public:
    static inline const QString SIMPLE_HIDDEN = QStringLiteral("0");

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
    // Closes the drawing box, which also leaves full screen.
    static void removeDrawBox();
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

    static RoomScreen* notifier();
    static void reset();

signals:
    void roomIdChanged();
    void selectedUserChanged();
    void fullScreenChanged();
    void drawBoxChanged();

private:
    RoomScreen() = default;
};

} // namespace lumo
