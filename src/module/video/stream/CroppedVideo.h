#pragma once

#include "module/video/stream/NetStreamsManager.h"
#include "module/video/stream/VideoSurface.h"
#include "platform/time/Timer.h"

#include <functional>
#include <optional>

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

namespace lumo {

// The own camera as a view shows it: its pictures and its capture size; no feed when there is
// no camera.
struct OwnCamera {
    zb::media::FrameFeed* feed = nullptr;
    QSize captureSize;
};

// What the views ask of neighbours that own the answers; the start-up installs them. Without
// one: no preview, no stream name of the catalogue, no own camera.
struct VideoViewServices {
    std::function<std::optional<QImage>(const QString& uid)> preview; // PoolPreviews
    std::function<void(const QString& uid, std::function<void(QImage)>)>
        loadPreview;                                       // PreviewLoader
    std::function<QString(const QString& uid)> streamName; // the catalogue's bid, or empty
    std::function<OwnCamera()> ownCamera;                  // MyCam
    std::function<void(bool muted)> muteMicrophone;        // MyMicrophone
    // The view's camera angle changed: a room tile's group lays its tiles out again.
    std::function<void(QQuickItem* view)> angleChanged;
};

// One user's live picture in a rectangle: the own camera for the signed-in user, else that
// user's stream from the pool, over the user's preview picture until video comes. Turned by
// the broadcaster's angle, scaled to fill or fit, clipped to the rectangle.
class CroppedVideo : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString iid READ iid WRITE setIid NOTIFY iidChanged)
    Q_PROPERTY(bool noCam READ noCam WRITE setNoCam NOTIFY noCamChanged)
    Q_PROPERTY(bool mute READ mute WRITE setMute NOTIFY muteChanged)
    Q_PROPERTY(int rotateAngle READ rotateAngle WRITE setRotateAngle NOTIFY rotateAngleChanged)
    Q_PROPERTY(bool upscale READ upscale WRITE setUpscale NOTIFY upscaleChanged)
    Q_PROPERTY(QImage previewSource READ previewSource NOTIFY previewSourceChanged)
    Q_PROPERTY(lumo::LumoNetStream* lumoNetStream READ lumoNetStream NOTIFY lumoNetStreamChanged)
    // Sizes as the parent's layout gives them, in percent of its own; 0 leaves them unset.
    Q_PROPERTY(qreal percentWidth MEMBER m_percentWidth NOTIFY layoutInputChanged)
    Q_PROPERTY(qreal percentHeight MEMBER m_percentHeight NOTIFY layoutInputChanged)
    // Limits; 0 leaves them unset.
    Q_PROPERTY(qreal maxWidth MEMBER m_maxWidth NOTIFY layoutInputChanged)
    Q_PROPERTY(qreal minWidth MEMBER m_minWidth NOTIFY layoutInputChanged)
    Q_PROPERTY(qreal maxHeight MEMBER m_maxHeight NOTIFY layoutInputChanged)
    Q_PROPERTY(qreal minHeight MEMBER m_minHeight NOTIFY layoutInputChanged)

public:
    static constexpr qint64 RETRY_MS = 1000;

    explicit CroppedVideo(QQuickItem* parent = nullptr);
    ~CroppedVideo() override;

    static void installServices(VideoViewServices services);
    static const VideoViewServices& services();
    // The own camera's capture size changed ("updateCamSize"): views of the own user follow.
    static void updateCamSize();
    static void reset();

    const QString& iid() const { return m_iid; }
    void setIid(const QString& id);
    bool noCam() const { return m_noCam; }
    void setNoCam(bool v);
    bool mute() const { return m_mute; }
    void setMute(bool v);
    int rotateAngle() const { return m_rotateAngle; }
    void setRotateAngle(int angle);
    bool upscale() const { return m_upscale; }
    void setUpscale(bool v);
    const QImage& previewSource() const { return m_previewSource; }
    LumoNetStream* lumoNetStream() const { return m_stream; }
    const QString& streamName() const { return m_streamName; }
    // Told the turned box's size after each layout.
    std::function<void(int width, int height)> setSize;

    int incomingVW() const { return m_incomingVW; }
    int incomingVH() const { return m_incomingVH; }
    int www() const { return m_www; }
    int hhh() const { return m_hhh; }
    // The video display, made on first use; its parent is vdWrp.
    VideoSurface* video() const { return m_video; }
    QQuickItem* vdWrp() const { return m_vdWrp; }
    VideoSurface* preview() const { return m_preview; }
    bool retryPending() const { return m_retry.isActive(); }

    Q_INVOKABLE void streamActions();
    Q_INVOKABLE void totalClear();
    Q_INVOKABLE void updateSize();
    // Draws the current picture into the target (cover, or fit) and gives the drawn area.
    QRectF drawPreview(QImage& target, bool fit = false) const;

signals:
    void iidChanged();
    void noCamChanged();
    void muteChanged();
    void rotateAngleChanged();
    void upscaleChanged();
    void previewSourceChanged();
    void lumoNetStreamChanged();
    void layoutInputChanged();
    // After each layout that placed the video.
    void laidOut();

protected:
    void geometryChange(const QRectF& now, const QRectF& old) override;

private:
    bool isOwn() const;
    bool isOther() const;
    void play();
    void releaseStream();
    void dimensionChanged();
    void cameraResized();
    void setPreview(const QImage& picture);
    void detachVideo();

    QString m_iid;
    bool m_noCam = true;
    bool m_mute = false;
    int m_rotateAngle = 0;
    bool m_upscale = false;
    QImage m_previewSource;
    QPointer<LumoNetStream> m_stream;
    QString m_streamName;
    int m_incomingVW = 0, m_incomingVH = 0;
    int m_www = 0, m_hhh = 0;
    qreal m_percentWidth = 0, m_percentHeight = 0;
    qreal m_maxWidth = 0, m_minWidth = 0, m_maxHeight = 0, m_minHeight = 0;
    VideoSurface* m_preview;
    QQuickItem* m_vdWrp;
    VideoSurface* m_video = nullptr;
    zb::time::Timer m_retry;
    bool m_laying = false;
};

} // namespace lumo
