/*
 * Finds faces in pictures and crops around the biggest one. detect() starts or queues a request;
 * start() draws a preview and gives it to the native detector or, as bytes, through a signal
 * channel to a worker thread. The result, or a timeout, reaches finish(), which calls back and
 * starts the next request. One request is in flight at a time, held in a DetectorState without a
 * lock; the worker shares just the program to run, under a mutex. getBiggestFace() builds on
 * detect(), while biggestFace() runs the cascade directly in the calling thread.
 */
#include "module/ui/pictures/FaceDetector.h"

#include "module/core/ModuleState.h"
#include "module/ui/pictures/PictureDecoder.h"
#include "module/utils/GASender.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QtEndian>

namespace lumo {

namespace {

// A message channel between the threads: queued signals carry copies of plain values.
class FaceChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // The id goes out with the request and comes back with the reply, which is how a late reply is
    // recognised.
    void message(quint64 id, const QVariantList& content);
};

// Guards program(), which is replaced from outside while the worker thread may be copying it.
std::mutex& programLock()
{
    static std::mutex m;
    return m;
}
FaceDetector::Program& program()
{
    static FaceDetector::Program p = &FaceDetector::runCascade;
    return p;
}

// Lives in the worker thread and answers each request in turn.
class FaceWorker : public QObject {
public:
    explicit FaceWorker(FaceChannel* out) : m_out(out) {}
    void take(quint64 id, const QVariantList& request)
    {
        FaceDetector::Program run;
        {
            // Copied under the lock but run outside it, so a long detection does not hold up
            // setWorkerProgram().
            std::lock_guard lock(programLock());
            run = program();
        }
        std::optional<QVariantList> reply;
        try {
            // With no program set the reply is an empty list, meaning no faces. A program that
            // returns no value sends no reply at all, and the request then ends by its timeout.
            reply = run ? run(request) : std::optional<QVariantList>(QVariantList());
        } catch (...) {
            // An exception must not escape into Qt's event loop, so it is answered as no faces.
            reply = QVariantList();
        }
        if (reply)
            emit m_out->message(id, *reply);
    }

private:
    FaceChannel* m_out;
};

struct Request {
    QImage bitmap;
    FaceDetector::DetectAnswer callback;
    int angle = 0;
};

struct DetectorState {
    // Process-long: the worker and its channels.
    QThread* detector = nullptr;
    FaceChannel* inChannel = nullptr;
    FaceChannel* outChannel = nullptr;
    QObject* listener = nullptr; // the main thread's end of outChannel
    zb::time::Timer* timeout = nullptr;
    FaceDetector::Native native;
    // Per request.
    FaceDetector::DetectAnswer callback;
    quint64 pending = 0; // the worker request awaited; 0 for none
    quint64 sent = 0;
    QImage preview;
    double scale = 1;
    std::deque<Request> waiting;
};
DetectorState& ds()
{
    static DetectorState s;
    return s;
}

void answerLater(FaceDetector::DetectAnswer callback, FaceDetector::Faces faces, double scale)
{
    if (!callback)
        return;
    // Queued, so the caller gets its answer after detect() has returned. With neither a listener
    // nor an application there is no loop to deliver it, and the callback is dropped.
    QObject* context = ds().listener ? ds().listener : QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context, [callback = std::move(callback), faces, scale] { callback(faces, scale); },
        Qt::QueuedConnection);
}

// Declared ahead because finish() and start() call each other.
void start(Request request);

// The answer of the request in flight; the next waiting one starts after its callback.
void finish(const FaceDetector::Faces& faces)
{
    DetectorState& s = ds();
    if (s.timeout)
        s.timeout->stop();
    // Cleared before the callback, so a reply that arrives while the callback runs no longer
    // matches.
    s.pending = 0;
    // Still busy while it runs: a request from inside the callback waits its turn.
    if (s.callback)
        s.callback(faces, s.scale);
    s.callback = nullptr;
    if (!s.callback && !s.waiting.empty()) {
        // Taken out of the queue before start(), which may finish at once, as with the native
        // detector, and so come back into finish() and pop the next one.
        Request next = std::move(s.waiting.front());
        s.waiting.pop_front();
        start(std::move(next));
    }
}

void sendToWorker()
{
    DetectorState& s = ds();
    // Numbers begin at 1 and resetDetector() does not set them back, so a reply from before a
    // reset cannot match a later request.
    s.pending = ++s.sent;
    if (s.timeout)
        s.timeout->start(FaceDetector::ANSWER_TIMEOUT_MS);
    emit s.inChannel->message(s.pending, FaceDetector::requestOf(s.preview));
}

void start(Request request)
{
    DetectorState& s = ds();
    // A set callback is what marks the detector as busy, so a request without one gets a callback
    // that does nothing.
    s.callback = request.callback ? std::move(request.callback) : [](const auto&, double) {};
    const bool native = FaceDetector::isNativeAvailable();
    const QSize size = request.bitmap.size();
    // The native detector looks at the whole picture; the worker at a preview within 160.
    s.scale = native ? 1.0 : FaceDetector::previewScale(size);
    const QSize previewSize = FaceDetector::previewSize(size, request.angle, s.scale);
    // The image is reused while the size stays the same. It is null after this if it could not be
    // allocated.
    if (s.preview.size() != previewSize)
        s.preview = QImage(previewSize, QImage::Format_RGB32);
    if (s.preview.isNull()) {
        finish(FaceDetector::Faces());
        return;
    }
    // Wipes the previous request's pixels, which would otherwise show through a picture with
    // transparent parts.
    s.preview.fill(Qt::black);
    {
        // The inner scope ends the painter before the preview is read.
        QPainter painter(&s.preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(FaceDetector::previewTransform(size, request.angle, s.scale));
        painter.drawImage(0, 0, request.bitmap);
    }
    if (native) {
        QString error;
        // A list, even an empty one, is an answer. No value means the detector failed; the worker
        // then gets the same full-size preview, and the scale of 1 still fits its result.
        std::optional<QList<QRectF>> faces =
            s.native.detect ? s.native.detect(s.preview, &error) : std::nullopt;
        if (faces) {
            finish(*faces);
            return;
        }
        GASender::trackException(QStringLiteral("face detector: ") + error, false);
        if (!FaceDetector::isWorkerAvailable()) {
            finish(FaceDetector::Faces());
            return;
        }
    }
    sendToWorker();
}

void resetDetector()
{
    DetectorState& s = ds();
    if (s.timeout)
        s.timeout->stop();
    // The request in flight and the waiting ones are dropped without an answer. The worker thread
    // and its channels stay for later requests.
    s.callback = nullptr;
    s.pending = 0;
    s.waiting.clear();
    s.preview = QImage();
    s.scale = 1;
    s.native = {};
    // The worker may be copying the program at this moment.
    std::lock_guard lock(programLock());
    program() = &FaceDetector::runCascade;
}

const ModuleReset registered{ResetOrder::FaceDetector, &resetDetector};

cv::CascadeClassifier* cascade()
{
    // One per thread: a classifier is not safe to share while it detects.
    thread_local cv::CascadeClassifier classifier;
    thread_local bool tried = false;
    if (!tried) {
        // Set before loading, so a cascade file that cannot be read is tried once per thread, and
        // that thread gets null from then on.
        tried = true;
        try {
            classifier.load(ZB_FACE_CASCADE);
        } catch (const cv::Exception&) {
        }
    }
    return classifier.empty() ? nullptr : &classifier;
}

} // namespace

void FaceDetector::init()
{
    DetectorState& s = ds();
    // A second call does nothing. Without an application object nothing is created either, and
    // detect() tries again on its next request.
    if (s.detector || !QCoreApplication::instance())
        return;
    s.listener = new QObject;
    s.inChannel = new FaceChannel;
    s.outChannel = new FaceChannel;
    s.timeout = new zb::time::Timer;
    s.timeout->setSingleShot(true);
    QObject::connect(s.timeout, &zb::time::Timer::timeout, s.listener, [] {
        qWarning("face detector: no answer in time, taken as no face");
        finish(QList<QRectF>());
    });
    QObject::connect(s.outChannel, &FaceChannel::message, s.listener,
                     [](quint64 id, const QVariantList& reply) {
                         // A reply to a request that timed out or was reset is dropped.
                         if (id != 0 && id == ds().pending)
                             finish(facesOf(reply));
                     });
    s.detector = new QThread;
    s.detector->setObjectName(QStringLiteral("faces"));
    auto* worker = new FaceWorker(s.outChannel);
    // The worker lives in the new thread, so the automatic connections are queued: take() runs
    // there, and its replies are handled in the listener's thread.
    worker->moveToThread(s.detector);
    QObject::connect(s.inChannel, &FaceChannel::message, worker, &FaceWorker::take);
    QObject::connect(s.detector, &QThread::finished, worker, &QObject::deleteLater);
    s.detector->start();
    // The worker ends before the application's last moments, and nothing is left over.
    qAddPostRoutine([] {
        DetectorState& s = ds();
        // The order matters: a QThread must not be deleted while it runs, and the worker may emit
        // through outChannel until the thread has ended.
        s.detector->quit();
        s.detector->wait();
        // The pointers become null as they go, so isWorkerAvailable() then says no.
        delete std::exchange(s.detector, nullptr);
        delete std::exchange(s.timeout, nullptr);
        delete std::exchange(s.inChannel, nullptr);
        delete std::exchange(s.outChannel, nullptr);
        delete std::exchange(s.listener, nullptr);
        s.callback = nullptr;
        s.waiting.clear();
    });
}

bool FaceDetector::isBusy()
{
    // Stays true while the callback itself runs, since finish() clears it afterwards.
    return bool(ds().callback);
}

bool FaceDetector::isNativeAvailable()
{
    const Native& n = ds().native;
    return n.available && n.detect && n.available();
}

bool FaceDetector::isWorkerAvailable()
{
    return ds().inChannel != nullptr;
}

void FaceDetector::detect(const QImage& bitmap, DetectAnswer callback, int angle)
{
    DetectorState& s = ds();
    // A program that never started the worker (one without the application object) gets it
    // with its first request.
    if (!isWorkerAvailable())
        init();
    if (bitmap.isNull() || (!isNativeAvailable() && !isWorkerAvailable())) {
        // Faces() holds no value and says that the picture was not examined, unlike an empty list,
        // which says that no face was found.
        answerLater(std::move(callback), Faces(), 1);
        return;
    }
    if (isBusy()) {
        // Beyond the limit a request is not kept; it is answered without a value, and the ones
        // already waiting keep their places.
        if (s.waiting.size() >= size_t(MAX_WAITING))
            answerLater(std::move(callback), Faces(), 1);
        else
            s.waiting.push_back({bitmap, std::move(callback), angle});
        return;
    }
    start({bitmap, std::move(callback), angle});
}

double FaceDetector::previewScale(QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1;
    // The smaller ratio lets both sides fit. For a side of 160, a 640 x 480 picture gets min(0.25,
    // 0.33) = 0.25, a preview of 160 x 120. A picture smaller than the preview is enlarged.
    return std::min(double(PREVIEW_SIDE) / picture.width(),
                    double(PREVIEW_SIDE) / picture.height());
}

QSize FaceDetector::previewSize(QSize picture, int angle, double scale)
{
    if (scale <= 0)
        scale = previewScale(picture);
    // The tiny addend keeps a product such as 159.9999999999 from being cut to 159. A very thin
    // picture still gets one pixel: 3 * 0.08 is 0.24, raised to 1.
    const QSize size(std::max(1, int(picture.width() * scale + 1e-9)),
                     std::max(1, int(picture.height() * scale + 1e-9)));
    return angle == 0 ? size : size.transposed();
}

QTransform FaceDetector::previewTransform(QSize picture, int angle, double scale)
{
    if (scale <= 0)
        scale = previewScale(picture);
    const QSize preview = previewSize(picture, angle, scale);
    QTransform t;
    // Points go through these steps in reverse: scaled, turned, then moved back into view. For 640
    // x 480 at 0.25 and 90 degrees, the corner (0, 480) becomes (0, 120), then (-120, 0), and the
    // shift by the preview's width of 120 brings it to (0, 0).
    if (angle == 90 || angle == -270) {
        t.translate(preview.width(), 0);
        t.rotate(90);
    } else if (angle == 270 || angle == -90) {
        t.translate(0, preview.height());
        t.rotate(-90);
    }
    t.scale(scale, scale);
    return t;
}

QVariantList FaceDetector::requestOf(const QImage& preview)
{
    const QImage argb = preview.format() == QImage::Format_RGB32
                            ? preview
                            : preview.convertToFormat(QImage::Format_RGB32);
    const int w = argb.width(), h = argb.height();
    QByteArray bytes(qsizetype(w) * h * 4, Qt::Uninitialized);
    // Big-endian words give the byte order alpha, red, green, blue on any machine, which
    // runCascade() relies on when it picks out the colours.
    for (int y = 0; y < h; ++y)
        qToBigEndian<quint32>(argb.constScanLine(y), w, bytes.data() + qsizetype(y) * w * 4);
    return {w, h, bytes};
}

FaceDetector::Faces FaceDetector::facesOf(const std::optional<QVariantList>& reply)
{
    if (!reply)
        return std::nullopt;
    QList<QRectF> faces;
    for (const QVariant& entry : *reply) {
        const QVariantMap face = entry.toMap();
        const QRectF r(face.value(QStringLiteral("x")).toDouble(),
                       face.value(QStringLiteral("y")).toDouble(),
                       face.value(QStringLiteral("width")).toDouble(),
                       face.value(QStringLiteral("height")).toDouble());
        // A missing field reads as 0, so an entry that is no map or lacks its size is left out
        // here.
        if (r.width() > 0 && r.height() > 0 && std::isfinite(r.x()) && std::isfinite(r.y()))
            faces.append(r);
    }
    return faces;
}

int FaceDetector::biggestIndex(const QList<QRectF>& faces)
{
    int best = -1;
    double area = 0;
    for (int i = 0; i < faces.size(); ++i) {
        const double a = faces[i].width() * faces[i].height();
        // Of equal areas the first one wins. An empty list leaves the index at -1.
        if (best < 0 || a > area) {
            best = i;
            area = a;
        }
    }
    return best;
}

QVariantList FaceDetector::runCascade(const QVariantList& request)
{
    if (request.size() != 3)
        return {};
    const int w = request[0].toInt(), h = request[1].toInt();
    const QByteArray bytes = request[2].toByteArray();
    // A preview is small; anything else is no request of ours.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || bytes.size() != qsizetype(w) * h * 4)
        return {};
    cv::CascadeClassifier* detector = cascade();
    if (!detector)
        return {};
    cv::Mat grey(h, w, CV_8UC1);
    // The pointer runs through the bytes unchecked, which works because their length was compared
    // with w * h * 4 above.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < h; ++y) {
        uchar* row = grey.ptr<uchar>(y);
        // The weights add up to 256, so the shift by 8 brings the sum back to 0 to 255: white
        // gives 255 * 256 >> 8 = 255. Byte 0 is the alpha and is skipped.
        for (int x = 0; x < w; ++x, p += 4)
            row[x] = uchar((p[1] * 77 + p[2] * 150 + p[3] * 29) >> 8);
    }
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    std::vector<cv::Rect> found;
    // Faces smaller than this are not looked for. A 160 x 120 preview gives 120 / 8 = 15, raised
    // to 20; a full-size 1600 x 1200 picture gives 150.
    const int minSide = std::max(20, std::min(w, h) / 8);
    try {
        // The search size grows by a tenth from pass to pass, and a candidate needs three
        // neighbouring hits to count.
        detector->detectMultiScale(equalised, found, 1.1, 3, 0, cv::Size(minSide, minSide));
    } catch (const cv::Exception&) {
        return {};
    }
    QVariantList faces;
    for (const cv::Rect& r : found)
        faces.append(QVariantMap{{QStringLiteral("x"), r.x},
                                 {QStringLiteral("y"), r.y},
                                 {QStringLiteral("width"), r.width},
                                 {QStringLiteral("height"), r.height}});
    return faces;
}

QRect FaceDetector::biggestFace(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // This path blocks the caller and uses neither the queue nor DetectorState, so it works while
    // another request is in flight.
    QImage preview(previewSize(picture.size(), 0), QImage::Format_RGB32);
    preview.fill(Qt::black);
    {
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(previewTransform(picture.size(), 0));
        painter.drawImage(0, 0, picture);
    }
    const Faces faces = facesOf(runCascade(requestOf(preview)));
    const int best = faces ? biggestIndex(*faces) : -1;
    if (best < 0)
        return {};
    // Division by the scale leads back to the picture's own pixels: at 0.25, a face at x 40 and 30
    // wide is at 160 and 120 wide.
    const double scale = previewScale(picture.size());
    const QRectF f = (*faces)[best];
    return QRect(int(std::round(f.x() / scale)), int(std::round(f.y() / scale)),
                 int(std::round(f.width() / scale)), int(std::round(f.height() / scale)));
}

QImage FaceDetector::cropAroundFace(const QImage& picture, const QRect& face, int w, int h)
{
    if (picture.isNull() || w <= 0 || h <= 0)
        return {};
    if (face.isEmpty())
        return fitWithoutFace(picture, w, h);
    const int W = picture.width(), H = picture.height();
    // The region wanted is twice the face in both directions, limited to the picture.
    const int cw = std::min(2 * face.width(), W);
    const int ch = std::min(2 * face.height(), H);
    double k = 1;
    // Shrinks until the region fits the box, but not so far that the picture stops covering it.
    // For a 1000 x 800 picture, a 100 x 100 face and a 100 x 100 box, the region is 200 x 200 and
    // k is max(0.5, 0.125) = 0.5. If the region already fits, k stays 1 unless the picture is
    // smaller than the box.
    if (cw > w || ch > h)
        k = std::max(std::min(double(w) / cw, double(h) / ch),
                     std::max(double(w) / W, double(h) / H));
    else if (W < w || H < h)
        k = std::max(double(w) / W, double(h) / H);
    const QImage scaled =
        k == 1 ? picture
               : picture.scaled(std::max(1, int(W * k + 1e-9)), std::max(1, int(H * k + 1e-9)),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A quarter of the region is half a face, the margin before it. In the example above, a face
    // at x 400 gives 200 - 25 = 175, so the face fills 25 to 75 of the 100 pixels.
    int x = std::max(0, int(face.x() * k - 0.25 * cw * k));
    int y = std::max(0, int(face.y() * k - 0.25 * ch * k));
    // Past an edge the box goes back just enough to stay on the picture, so the face stays in.
    if (x + w > scaled.width())
        x = std::max(0, scaled.width() - w);
    if (y + h > scaled.height())
        y = std::max(0, scaled.height() - h);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage(QPoint(-x, -y), scaled);
    return out;
}

QImage FaceDetector::fitWithoutFace(const QImage& picture, int w, int h)
{
    if (picture.isNull() || w <= 0 || h <= 0)
        return {};
    const int W = picture.width(), H = picture.height();
    const bool landscape = double(W) / H > 1;
    // The fit goes by the picture's shape, not the box's; a square picture is fitted by width like
    // a portrait one.
    const double k = landscape ? double(h) / H : double(w) / W;
    // Fitted by its short side, the picture covers the box: the centred cover.
    if (k >= std::max(double(w) / W, double(h) / H))
        return cropToRect(picture, w, h);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Reached when the fitted picture leaves bars: 300 x 200 in a 300 x 100 box has k = 0.5, so it
    // is drawn 150 x 100 at x 75, with transparent sides.
    const QPointF at =
        landscape ? QPointF(int((w - W * k) / 2), 0) : QPointF(0, int((h - H * k) / 2));
    painter.drawImage(QRectF(at, QSizeF(W * k, H * k)), picture);
    return out;
}

void FaceDetector::getBiggestFace(const QImage& picture, Answer callback, int wantedWidth,
                                  int wantedHeight)
{
    if (picture.isNull()) {
        // This answer comes before the call returns, unlike the queued one detect() gives for a
        // null picture.
        if (callback)
            callback({}, false);
        return;
    }
    // The callback holds its own QImage of the picture, so the crop is cut from the full picture
    // and not from the preview.
    detect(
        picture,
        [picture, callback = std::move(callback), wantedWidth, wantedHeight](const Faces& faces,
                                                                             double scale) {
            const int best = faces ? biggestIndex(*faces) : -1;
            // Stays empty when there is no face or no answer; cropAroundFace() then falls back to
            // fitWithoutFace().
            QRect face;
            if (best >= 0 && scale > 0) {
                const QRectF f = (*faces)[best];
                face =
                    QRect(int(std::round(f.x() / scale)), int(std::round(f.y() / scale)),
                          int(std::round(f.width() / scale)), int(std::round(f.height() / scale)));
            }
            const bool found = !face.isEmpty();
            QImage result = picture;
            if (wantedWidth > 0 && wantedHeight > 0)
                result = cropAroundFace(picture, face, wantedWidth, wantedHeight);
            if (callback)
                callback(result, found);
        },
        0);
}

void FaceDetector::setWorkerProgram(Program p)
{
    // Takes effect with the next request the worker picks up; one already running keeps its own
    // copy.
    std::lock_guard lock(programLock());
    program() = std::move(p);
}

void FaceDetector::setNative(Native native)
{
    ds().native = std::move(native);
}

} // namespace lumo

#include "FaceDetector.moc"
