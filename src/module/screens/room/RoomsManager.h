#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// The steps of the broadcast gate and of a call that other parts own; the start-up installs
// them. Without one: the terms count as not accepted and are not shown, no access is granted,
// no selfie is taken, so nothing starts.
struct RoomServices {
    std::function<bool()> termsConfirmed;
    // Shows the terms; `accepted` runs after the last page.
    std::function<void(std::function<void()> accepted)> showTerms;
    // Camera and microphone access; `granted` runs only on a grant.
    std::function<void(std::function<void()> granted)> getAccessMedia;
    // A new selfie: the picture and whether a face was found.
    std::function<void(bool forCall, std::function<void(const QImage&, bool face)> done)>
        takeSelfie;
    // The moderators' claims service: uid, picture, stream address, "private" or "public".
    std::function<void(const QString& uid, const QImage& picture, const QString& stream,
                       const QString& privacy)>
        sendClaimPreview;
    std::function<void(const QString& category, const QString& action, const QString& label,
                       double value)>
        trackEvent;
    // True when there is no session and the sign-in was opened instead.
    std::function<bool()> showLogInForGuest;
    std::function<void()> showLowLevel;
    // The call screen for an outgoing call, as "callToUser" goes out (it shows 100 ms later).
    std::function<void(const UserPtr& callee, bool privateCall)> showOutgoingCall;
};

// The room controller: entering and leaving rooms, the own broadcast's start behind the terms,
// permission and selfie gate and its end, ending a companion's broadcast, outgoing calls and
// the call ignore list. State is class-wide; notices come from notifier().
class RoomsManager : public QObject {
    Q_OBJECT
public:
    static inline const QString ROOM_TYPE_SIMPLE_HIDDEN = QStringLiteral("0");
    static constexpr qint64 START_LOCK_MS = 20000;
    static inline const QString CREATE_BROADCAST = QStringLiteral("createBroadcast");
    static inline const QString FINISH_BROADCAST = QStringLiteral("finishBroadcast");
    static inline const QString CALL_TO_USER = QStringLiteral("callToUser");

    static void installServices(RoomServices services);

    // The room where the own broadcast runs; empty when not broadcasting.
    static QString broadcastingInRoomNow();
    static void setBroadcastingInRoomNow(const QString& roomId);
    // The start lock: no second start while a selfie's preview uploads.
    static bool closedForStart();

    // Enters the room (ignoring anything that is no room id); for the current room it only
    // shows the room screen again. The tiles are filled once the members' profiles are in.
    static void goInRoom(const QString& roomId, const QString& fullScreenUserId = {});
    // The user asked for on the main tile of the room entered last.
    static QString mainTileUser();
    static void goInMyRoom(bool start = false);
    // The room of the user's visible broadcast, else the user's own room.
    static void goToUserTranslation(const QString& uid);
    // Leaves the room and goes to the catalogue.
    static void exitFromRoom();

    // Starts the own broadcast in a room (the own room when empty), or sends it again with
    // fresh metadata (no new selfie).
    static void startMyBroadcast(const QString& roomId = {}, bool newSelfie = true);
    static void retakeSelfie();
    // Ends the own broadcast. It always wins: it cancels a pending start, even under the start
    // lock, and while the main connection is down the end goes out when it is back.
    static void finishMyBroadcast();
    static void finishCompanionBroadcast(const QString& uid);
    // The room of the user's broadcast in the register (hidden ones when asked); empty when
    // the user is not live.
    static QString broadcastRoomOf(const QString& uid, bool includeHidden = false);
    // The main connection is up again (after the sign-in): an end that could not go out goes
    // now.
    static void mainConnected();
    static bool finishPending();

    // The gate in front of every start and every outgoing call.
    static void checkTermsAndGenSelfie(std::function<void()> done, bool forCall = false,
                                       std::function<void()> beforeUpload = {});
    static void callToUser(const UserPtr& user, bool privateCall = false);

    // The third argument of "createBroadcast" for a room and the own camera's state.
    static QVariantMap broadcastMetadata(const QString& roomId, bool camera, int width, int height,
                                         int angle);

    // Callers whose calls are dropped unseen until the app stops.
    static void addIgnor(const QString& uid);
    // The uid when its calls are ignored, else empty.
    static QString checkIgnor(const QString& uid);
    static void clearIgnorlist();

    static RoomsManager* notifier();
    static void reset();

signals:
    void broadcastingInRoomNowChanged();
    void closedForStartChanged();
    void roomEntered(const QString& roomId);
    void roomLeft();
    // A start (or a fresh send of the running one) was asked for.
    void broadcastRestartDue(const QString& roomId, bool newSelfie);

private:
    RoomsManager() = default;
    static void lockStep(const QString& roomId);
    static void createStep(const QString& roomId, quint64 ticket);
};

} // namespace lumo
