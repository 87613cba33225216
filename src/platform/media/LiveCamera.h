#pragma once

#include "platform/media/Camera.h"
#include "platform/media/Workers.h" // the metatypes of the signals
#include "platform/time/Timer.h"

#include <memory>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace zb::media {

// A camera in use: a source with its capture mode, a quality (a bandwidth cap in bytes per
// second, 0 for none, and a picture quality 0-100) and the muted state. It captures on the
// loop at its rate while started; what it grabbed last stays readable.
class LiveCamera : public QObject {
    Q_OBJECT
public:
    LiveCamera(std::unique_ptr<CameraSource> source, int index, QString position,
               QObject* parent = nullptr);
    ~LiveCamera() override;

    int index() const { return m_index; }
    QString position() const { return m_position; }
    QString name() const;
    // The size and rate the source really took.
    int width() const { return m_source->size().width(); }
    int height() const { return m_source->size().height(); }
    QSize size() const { return m_source->size(); }
    int fps() const { return m_source->fps(); }
    // Asks the source for a mode; modeChanged() when the size it took differs.
    Status setMode(int width, int height, int fps);
    void setQuality(int bandwidthBytesPerSecond, int quality);
    int bandwidth() const { return m_bandwidth; }
    int quality() const { return m_quality; }
    // Access to the camera is denied: it delivers no pictures.
    bool muted() const { return m_muted; }
    void setMuted(bool muted);

    // Capture runs while at least one user started it.
    void start();
    void stop();
    bool capturing() const { return m_users > 0; }
    // The last picture, grabbing one when none was taken yet; null while muted or failing.
    QImage currentFrame();

signals:
    void picture(const QImage& picture);
    void modeChanged(QSize size, int fps);
    void qualityChanged(int bandwidthBytesPerSecond, int quality);
    void failed(const zb::media::Error& error);

private:
    void grab();
    void scheduleNext();

    std::unique_ptr<CameraSource> m_source;
    int m_index;
    QString m_position;
    int m_bandwidth = 0;
    int m_quality = 0;
    bool m_muted = false;
    int m_users = 0;
    QImage m_last;
    time::Timer m_timer;
    qint64 m_firstAt = 0; // when frame 0 of this run was due
    qint64 m_frames = 0;
};

} // namespace zb::media
