#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QVariantList>

namespace lumo {

// Finds faces in still pictures, one request at a time: the platform's native detector when it
// works, else OpenCV's frontal-face Haar cascade in a worker thread, fed a preview that fits
// 160 x 160 as [width, height, A R G B bytes] and answering a list of {x, y, width, height}.
// Every request is answered on the UI thread's loop: one made while another runs waits its
// turn, and a worker that stays silent past ANSWER_TIMEOUT_MS counts as "no face".
class FaceDetector {
public:
    // Rectangles in preview pixels; none when the answer carried no list.
    using Faces = std::optional<QList<QRectF>>;
    using DetectAnswer = std::function<void(const Faces& faces, double scale)>;
    using Answer = std::function<void(const QImage& result, bool found)>;
    // The worker's program: the request message in, the reply out; none sends no reply.
    using Program = std::function<std::optional<QVariantList>(const QVariantList& request)>;
    // The platform's still-picture detector; this desktop build has none.
    struct Native {
        std::function<bool()> available;
        // Faces in the picture's pixels, or none with `error` set.
        std::function<std::optional<QList<QRectF>>(const QImage& picture, QString* error)> detect;
    };

    static constexpr int PREVIEW_SIDE = 160;
    static constexpr qint64 ANSWER_TIMEOUT_MS = 3000;
    // Requests waiting beyond this many are answered at once with no list.
    static constexpr int MAX_WAITING = 16;

    // Starts the worker thread and its channels; once per process, later calls do nothing. The
    // application calls it at start; a first request made before that calls it too.
    static void init();
    static bool isBusy();
    static bool isNativeAvailable();
    static bool isWorkerAvailable();

    // angle: the picture's display rotation, 0, 90 (or -270) or 270 (or -90).
    static void detect(const QImage& bitmap, DetectAnswer callback, int angle = 0);

    // A null picture is answered at once with (null, false). With a wanted size the answer is
    // that size, cut around the biggest face, or without a face the picture fitted across it;
    // without a wanted size it is the picture itself.
    static void getBiggestFace(const QImage& picture, Answer callback, int wantedWidth = 0,
                               int wantedHeight = 0);

    // The parts, synchronous.
    static double previewScale(QSize picture);
    // The preview and the drawing into it; a scale of 0 is the worker's previewScale.
    static QSize previewSize(QSize picture, int angle, double scale = 0);
    static QTransform previewTransform(QSize picture, int angle, double scale = 0);
    static QVariantList requestOf(const QImage& preview);
    static Faces facesOf(const std::optional<QVariantList>& reply);
    // The first of the largest areas; -1 for none.
    static int biggestIndex(const QList<QRectF>& faces);
    // The cascade on a request message: the worker's default program.
    static QVariantList runCascade(const QVariantList& request);
    // The biggest face in picture pixels, found as the worker finds it; empty for none.
    static QRect biggestFace(const QImage& picture);
    // w x h of the picture around twice the face (scaled down until that box fits, or up until
    // the picture covers w x h), the box starting a quarter of it above and left of the face and
    // kept on the picture.
    static QImage cropAroundFace(const QImage& picture, const QRect& face, int w, int h);
    // Without a face: the picture fitted across w x h by its short side, centred.
    static QImage fitWithoutFace(const QImage& picture, int w, int h);

    static void setWorkerProgram(Program program);
    static void setNative(Native native);
};

} // namespace lumo
