#pragma once

#include <QObject>
#include <QString>

namespace lumo {

// The room controller's entry points that the frame calls, until the rooms feature builds it:
// entering shows the room (RoomScreen::roomId, NavigationLogic::openRoomScreen) and records it.
class RoomsManager : public QObject {
    Q_OBJECT
public:
    // The room where the own broadcast runs; empty when not broadcasting.
    static QString broadcastingInRoomNow();
    static void setBroadcastingInRoomNow(const QString& roomId);

    // Enters the room (ignoring anything that is no room id); for the current room it only
    // shows the room screen again.
    static void goInRoom(const QString& roomId, const QString& fullScreenUserId = {});
    // The user asked for on the main tile of the room entered last.
    static QString mainTileUser();
    static void goInMyRoom();
    // The room of the user's live broadcast, else the user's own room.
    static void goToUserTranslation(const QString& uid);
    // Leaves the room and goes to the catalogue.
    static void exitFromRoom();
    static void startMyBroadcast(const QString& roomId, bool newSelfie);

    // Callers whose calls are dropped unseen until the app stops.
    static void addIgnor(const QString& uid);
    // The uid when its calls are ignored, else empty.
    static QString checkIgnor(const QString& uid);
    static void clearIgnorlist();

    static RoomsManager* notifier();
    static void reset();

signals:
    void broadcastingInRoomNowChanged();
    void roomEntered(const QString& roomId);
    void roomLeft();
    // The own broadcast is to be started again (a new camera angle).
    void broadcastRestartDue(const QString& roomId, bool newSelfie);

private:
    RoomsManager() = default;
};

} // namespace lumo
