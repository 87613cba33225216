#include "module/ui/pictures/FaceDetector.h"

#include "module/ui/pictures/PictureDecoder.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

namespace lumo {

namespace {

// The detector looks at no more than this many pixels on the long side; faces in avatar
// photos are large, and the cascade's cost grows with the area.
constexpr int DETECT_SIDE = 480;

cv::CascadeClassifier* cascade()
{
    // One per worker thread: a classifier is not safe to share while it detects.
    thread_local cv::CascadeClassifier classifier;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        try {
            classifier.load(ZB_FACE_CASCADE);
        } catch (const cv::Exception&) {
        }
    }
    return classifier.empty() ? nullptr : &classifier;
}

QThreadPool& workers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // No worker may still run into the application's last moments.
        qAddPostRoutine([] { workers().waitForDone(); });
        return p;
    }();
    return *pool;
}

} // namespace

QRect FaceDetector::biggestFace(const QImage& picture)
{
    if (picture.isNull())
        return {};
    cv::CascadeClassifier* detector = cascade();
    if (!detector)
        return {};
    const int longSide = std::max(picture.width(), picture.height());
    const double scale = longSide > DETECT_SIDE ? double(DETECT_SIDE) / longSide : 1.0;
    const QImage grey = picture
                            .scaled(std::max(1, int(picture.width() * scale)),
                                    std::max(1, int(picture.height() * scale)),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                 size_t(grey.bytesPerLine()));
    cv::Mat equalised;
    cv::equalizeHist(view, equalised);
    std::vector<cv::Rect> faces;
    const int minSide = std::max(12, std::min(grey.width(), grey.height()) / 8);
    try {
        detector->detectMultiScale(equalised, faces, 1.1, 4, 0, cv::Size(minSide, minSide));
    } catch (const cv::Exception&) {
        return {};
    }
    if (faces.empty())
        return {};
    const cv::Rect best =
        *std::max_element(faces.begin(), faces.end(),
                          [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    return QRect(int(std::round(best.x / scale)), int(std::round(best.y / scale)),
                 int(std::round(best.width / scale)), int(std::round(best.height / scale)));
}

QImage FaceDetector::cropAroundFace(const QImage& picture, const QRect& face, int w, int h)
{
    if (picture.isNull() || w <= 0 || h <= 0)
        return {};
    if (face.isEmpty())
        return cropToRect(picture, w, h);
    // A region twice the face, the face in its middle.
    QRectF region(face.x() - face.width() / 2.0, face.y() - face.height() / 2.0, face.width() * 2.0,
                  face.height() * 2.0);
    QImage source = picture;
    double s = 1;
    if (region.width() > w || region.height() > h) {
        s = std::min(w / region.width(), h / region.height());
        source = picture.scaled(std::max(1, int(picture.width() * s)),
                                std::max(1, int(picture.height() * s)), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
        region = QRectF(region.x() * s, region.y() * s, region.width() * s, region.height() * s);
    }
    // The cut stays on the picture.
    const double x =
        std::clamp(region.center().x() - w / 2.0, 0.0, std::max(0.0, double(source.width() - w)));
    const double y =
        std::clamp(region.center().y() - h / 2.0, 0.0, std::max(0.0, double(source.height() - h)));
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPointF(-x, -y), source);
    return out;
}

void FaceDetector::getBiggestFace(const QImage& picture, Answer callback, int wantedWidth,
                                  int wantedHeight)
{
    if (picture.isNull()) {
        if (callback)
            callback({}, false);
        return;
    }
    workers().start([picture, callback = std::move(callback), wantedWidth, wantedHeight] {
        const QRect face = biggestFace(picture);
        const bool found = !face.isEmpty();
        QImage result = picture;
        if (wantedWidth > 0 && wantedHeight > 0)
            result = cropAroundFace(picture, face, wantedWidth, wantedHeight);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [callback, result, found] {
                    if (callback)
                        callback(result, found);
                },
                Qt::QueuedConnection);
    });
}

} // namespace lumo
