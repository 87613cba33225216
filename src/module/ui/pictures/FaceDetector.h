#pragma once

#include <functional>

#include <QImage>
#include <QRect>

namespace lumo {

// Finds faces with OpenCV's frontal-face Haar cascade, in a worker; answers on the UI
// thread's loop.
class FaceDetector {
public:
    using Answer = std::function<void(const QImage& result, bool found)>;

    // A null picture is answered at once with (null, false). With a wanted size the answer is
    // a picture of that size cut around the biggest face, or without a face the picture
    // scaled to cover that size, centred; without one it is the picture itself.
    static void getBiggestFace(const QImage& picture, Answer callback, int wantedWidth = 0,
                               int wantedHeight = 0);

    // The parts, synchronous (the worker runs these).
    static QRect biggestFace(const QImage& picture);
    static QImage cropAroundFace(const QImage& picture, const QRect& face, int w, int h);
};

} // namespace lumo
