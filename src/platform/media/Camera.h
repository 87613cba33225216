#pragma once

#include "platform/media/Result.h"

#include <memory>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

namespace zb::media {

// A picture source. grab() gives the next picture: a synthetic camera draws it, a file or
// device camera reads it (blocking until the device has one). Used from one thread at a time.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual QString name() const = 0;
    // Asks for a capture size and rate; the source takes what it can (see size()).
    virtual Status setMode(QSize size, int fps) = 0;
    virtual QSize size() const = 0;
    virtual int fps() const = 0;
    virtual Result<QImage> grab() = 0;
};

// A moving test pattern with a face-like figure on it, so face detection and encoders get
// real work; the picture depends only on the frame number and the seed.
class SyntheticCamera : public CameraSource {
public:
    explicit SyntheticCamera(QString name = QStringLiteral("synthetic"), int seed = 0);
    QString name() const override { return m_name; }
    Status setMode(QSize size, int fps) override;
    QSize size() const override { return m_size; }
    int fps() const override { return m_fps; }
    Result<QImage> grab() override;
    // The picture of frame n, without moving on.
    QImage picture(qint64 frame) const;
    qint64 frame() const { return m_frame; }
    // Where the face of frame n is drawn.
    QRect faceRect(qint64 frame) const;

private:
    QString m_name;
    int m_seed;
    QSize m_size{640, 480};
    int m_fps = 24;
    qint64 m_frame = 0;
};

// A camera read through FFmpeg: a video file (looped at its end) or a V4L2 device.
class FfmpegCamera : public CameraSource {
public:
    static Result<std::unique_ptr<FfmpegCamera>> openFile(const QString& path);
    static Result<std::unique_ptr<FfmpegCamera>> openDevice(const QString& device,
                                                            QSize size = {640, 480}, int fps = 24);
    ~FfmpegCamera() override;
    QString name() const override { return m_name; }
    // Pictures are scaled to the size asked for; a device is re-opened at it.
    Status setMode(QSize size, int fps) override;
    QSize size() const override { return m_size; }
    int fps() const override { return m_fps; }
    Result<QImage> grab() override;

private:
    FfmpegCamera();
    Status openInput();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_name;
    QString m_url;
    bool m_device = false;
    QSize m_size;
    int m_fps = 24;
};

// A camera the device lists: its position ("front", "back") and the sensor's mounting angle
// (0, 90, 180 or 270 degrees).
struct CameraInfo {
    QString id;
    QString position;
    int orientation = 0;
};

// The device's cameras.
class CameraList {
public:
    virtual ~CameraList() = default;
    virtual std::vector<CameraInfo> cameras() const = 0;
    virtual Result<std::unique_ptr<CameraSource>> open(int index) const = 0;
    int count() const { return int(cameras().size()); }
    // 0 for an index outside the list.
    int orientation(int index) const;
};

// The V4L2 devices of this machine (/dev/video*), each a front camera mounted upright.
class DesktopCameras : public CameraList {
public:
    explicit DesktopCameras(QString devDir = QStringLiteral("/dev"));
    std::vector<CameraInfo> cameras() const override;
    Result<std::unique_ptr<CameraSource>> open(int index) const override;

private:
    QString m_devDir;
};

// Synthetic cameras with the positions and angles given, for machines without a camera.
class SyntheticCameras : public CameraList {
public:
    explicit SyntheticCameras(std::vector<CameraInfo> cameras);
    std::vector<CameraInfo> cameras() const override { return m_cameras; }
    Result<std::unique_ptr<CameraSource>> open(int index) const override;

private:
    std::vector<CameraInfo> m_cameras;
};

} // namespace zb::media
