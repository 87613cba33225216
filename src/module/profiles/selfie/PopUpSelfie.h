#pragma once

#include "module/ui/PopUp.h"
#include "platform/media/LiveCamera.h"

#include <functional>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zb::time {
class Timer;
}

namespace lumo {

class VideoSurface;
class SelfieFeed;

// The camera popup of a broadcast, a call or a new profile photo: the live camera upright,
// a face check every 600 ms with a circle on each face, and on start the caller gets a frame
// and whether a face was seen (the last frame with a face when there was one).
class PopUpSelfie : public PopUp {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool call READ call WRITE setCall NOTIFY callChanged)
    Q_PROPERTY(bool detected READ detected NOTIFY detectedChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(bool startVisible READ startVisible NOTIFY hintChanged)
    // {x, y, r} in popup units, one per face of the last answer.
    Q_PROPERTY(QVariantList circles READ circles NOTIFY circlesChanged)
public:
    static constexpr int MAX_FACE_WEIGHT = 2;
    static constexpr int MIN_FACE_WEIGHT = 0;
    static constexpr int MIN_SIZE = 400;
    static constexpr int MIN_SIZE_SELFIE = 400;
    static constexpr int DETECT_INTERVAL_MS = 600;
    static constexpr int CAMERA_FPS = 15;
    static inline const QString BROADCAST = QStringLiteral("broadcast");
    static inline const QString AVATAR = QStringLiteral("avatar");

    using Complete = std::function<void(const QImage& bitmap, bool isFace)>;

    // The camera picture must be turned a quarter to look upright; the frame sets it.
    static inline bool isRotatedVideo = false;
    // Portrait screens need the turn for a sensor at 90 or 270, landscape ones at 0 or 180.
    static bool rotatedFor(bool portrait, int sensorOrientation);

    // The pure parts, in popup units.
    static QSizeF popupSize(QSize camera, bool rotated);
    // The camera mode asked for a popup of that size: device pixels, sides swapped when turned.
    static QSize modeFor(QSizeF popup, bool rotated);
    struct Fit {
        QSizeF video;       // the video's size inside the wrapper
        QPointF videoPos;   // its place inside the wrapper (not turned)
        QPointF wrapperPos; // the wrapper's place in the popup
        int rotation = 0;   // the wrapper's turn: 0, 90 or 270
        QPointF bounds;     // top-left of the turned video's bounds in the popup
    };
    static Fit fitVideo(QSizeF popup, QSize camera, bool rotated, int sensorOrientation);
    static int nextWeight(int weight, bool faceFound);
    static bool nextDetected(bool detected, int weight);
    struct Circle {
        double x, y, r;
    };
    // Faces in detector preview pixels (preview = bitmap × scale) to circles over the video;
    // rate = video width / bitmap width, bounds = the wrapper's top-left in the popup.
    static QList<Circle> circlesFor(const QList<QRectF>& faces, double scale, double rate,
                                    QPointF bounds);
    // The picture handed over: turned upright when the video is turned, and for a broadcast
    // or call scaled so that its longest side is 400.
    static QImage uprightPicture(const QImage& frame, bool rotated, int rotation);
    static QImage selfieSized(const QImage& upright);

    explicit PopUpSelfie(QQuickItem* parent = nullptr);
    ~PopUpSelfie() override;

    // The two ways in: a new profile photo and a broadcast or call start.
    static PopUpSelfie* openForPhoto(Complete done);
    static PopUpSelfie* openForBroadcast(bool forCall, Complete done);

    Complete onSelfieComplete;

    QString state() const { return m_state; }
    void setState(const QString& state);
    bool call() const { return m_call; }
    void setCall(bool call);
    bool detected() const { return m_detected; }
    int faceWeight() const { return m_faceWeight; }
    QString hint() const { return m_hint; }
    bool startVisible() const { return m_startVisible; }
    QVariantList circles() const;
    zb::media::LiveCamera* camera() const { return m_camera; }
    const QImage& bitmap() const { return m_bitmap; }
    const QImage& bitmapWithFace() const { return m_bitmapWithFace; }
    QQuickItem* wrapper() const { return m_wrapper; }
    VideoSurface* video() const { return m_video; }
    bool timerActive() const;

    void setCamera(zb::media::LiveCamera* camera, bool withMode = false);
    void updateResizeAndOrientationVideo();
    // One tick of the face check; the timer runs it.
    void detectTick();
    // An answer of the detector, as detectTick's request gets it.
    void faceAnswer(const std::optional<QList<QRectF>>& faces, double scale, double rate,
                    const QImage& frame);

    Q_INVOKABLE void startClicked();
    Q_INVOKABLE void closeClicked();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE QString str(const QString& key) const;

    void onClose() override;

signals:
    void stateChanged();
    void callChanged();
    void detectedChanged();
    void hintChanged();
    void circlesChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();
    void detachCamera();
    void setHint(const QString& hint, bool startVisible);

    QString m_state = BROADCAST;
    bool m_call = false;
    int m_faceWeight = 1;
    bool m_detected = false;
    QString m_hint;
    bool m_startVisible = true;
    QList<Circle> m_circles;
    QPointer<zb::media::LiveCamera> m_camera;
    QImage m_bitmap;
    QImage m_bitmapWithFace;
    QQuickItem* m_wrapper = nullptr;
    VideoSurface* m_video = nullptr;
    SelfieFeed* m_feed = nullptr;
    zb::time::Timer* m_timer = nullptr;
    QPointer<QQuickItem> m_look;
    bool m_lookTried = false;
    bool m_started = false; // the camera capture this popup started
    bool m_ticked = false;  // a camera frame has been drawn into the bitmap
};

} // namespace lumo
