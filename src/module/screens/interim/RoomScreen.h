#pragma once

#include <memory>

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

    // Room-id helpers; each takes an empty id.
    static QString getOwnerUidFrommRoomId(const QString& id);
    static QString getRoomTypeFromRoomId(const QString& id);
    static QStringList getCompanions(const QString& id);
    // The current room is private (type "0").
    static bool isPrivate();
    // The id has a room id's shape (checked before an outside id is used).
    static bool isRoomId(const QString& id);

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
