#pragma once

#include <optional>

#include <QImage>
#include <QRectF>

namespace lumo {

// A shown video as drawPreview needs it.
struct ShownVideo {
    QImage frame;     // the current frame, in the video's own (unturned) orientation
    double width = 0; // displayed size; with a quarter turn, of the turned box
    double height = 0;
    double scaleX = 1; // the display's scale factors
    double scaleY = 1;
    int turn = 0; // +90, -90 or 0 degrees
};

// Draws the video's frame centred into `target`, scaled to cover it (or to fit when `fit`),
// and gives the drawn area. Without a video nothing is drawn and the area is 240 × 180.
QRectF drawPreview(QImage& target, const std::optional<ShownVideo>& video, bool fit = false);

} // namespace lumo
