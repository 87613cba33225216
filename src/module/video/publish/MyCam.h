#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QObject>
#include <QString>

namespace zb::media {
class LiveCamera;
}

namespace lumo {

// What the own camera asks of parts built elsewhere; the start-up installs them.
struct MyCamServices {
    // Lumo::updateOrientationChange: derives the angle from the camera picked.
    std::function<void()> updateOrientationChange;
    // PopUpSelfie::isRotatedVideo.
    std::function<bool()> isRotatedVideo;
    // The claims connection's sendPreview: user id, picture, stream address, "private" or
    // "public".
    std::function<void(const QString& uid, const QImage& picture, const QString& stream,
                       const QString& privacy)>
        sendClaimPreview;
    // What the publisher reads of the rooms, which sit above it: the room on screen's viewer
    // count (NaN when unknown), the room the own broadcast runs in (empty when none), whether the
    // room on screen is private, and how many broadcast in the own broadcast's room (none when
    // there is no own broadcast).
    std::function<double()> viewersHere;
    std::function<QString()> broadcastingInRoomNow;
    std::function<bool()> roomIsPrivate;
    std::function<std::optional<int>()> broadcastersInOwnRoom;
};

// The user's own camera while they broadcast: which camera, its turn, switching the own
// stream's camera and microphone on and off, fitting the capture to the publish budget, the
// moderators' snapshots and the newcomer promo. State is class-wide; the one instance
// myCamPart() carries the instance operations and the size notice.
class MyCam : public QObject {
    Q_OBJECT
public:
    static inline const QString FRONT = QStringLiteral("front");
    static inline const QString NEXT = QStringLiteral("next");
    static inline const QString UPDATE_SIZE_EVENT = QStringLiteral("updateCamSize");
    static inline const QString TIME_ON_CAM = QStringLiteral("timeOnCam");
    static constexpr int QUALITY = 90;
    static constexpr int FPS = 24;
    static constexpr int PIXELS_PER_KBPS = 120;
    static constexpr int SNAPSHOT_SIDE = 180;

    static void installServices(MyCamServices services);
    static const MyCamServices& services();
    static MyCam* myCamPart();

    // The camera in use, none before a pick or after turnOffMyStream.
    static zb::media::LiveCamera* myCam();
    static bool cameraActiv();
    static int angle();
    static void setAngle(int angle);
    static int widthCam();
    static int heightCam();
    static int cameraCount();
    static int currentCamIndex();
    static QSize setedSize();

    static zb::media::LiveCamera* getCamera(const QString& position = FRONT);
    static void turnOnMyStream();
    static void turnOffMyStream();
    void switchCam();
    void updateCameraBandwidth(int kbps);
    static void genModeratorsPreview();

    // The snapshot timer's next interval, ms, for T seconds on camera and V viewers.
    static qint64 previewInterval(double secondsOnCam, double viewers);
    static bool previewTimerActive();
    // The snapshot turned and scaled as it goes to the moderators.
    static QImage snapshot(const QImage& frame, bool rotated, int orientation);

    static void reset();

signals:
    void updateCamSize();
    void cameraChanged();
    void cameraActivChanged();
    void angleChanged();
    void sizeChanged();

private:
    MyCam() = default;
    static void armPreviewTimer();
    static void newcomerPromoCheck(double secondsOnCam);
};

} // namespace lumo
