#include "module/video/side/PreviewDraw.h"

#include <algorithm>

#include <QPainter>

namespace lumo {

QRectF drawPreview(QImage& target, const std::optional<ShownVideo>& video, bool fit)
{
    if (!video || video->scaleX == 0 || video->scaleY == 0)
        return {0, 0, 240, 180};
    // The video's size before scaling; the turned size with a quarter turn.
    const double fw = int(video->width / video->scaleX);
    const double fh = int(video->height / video->scaleY);
    if (fw <= 0 || fh <= 0 || target.isNull())
        return {0, 0, 0, 0};
    const double tw = target.width(), th = target.height();
    const double k = fit ? std::min(tw / fw, th / fh) : std::max(tw / fw, th / fh);
    double x = int((tw - fw * k) / 2);
    double y = int((th - fh * k) / 2);
    if (video->turn == 90)
        x = int((tw - fw * k) / 2 + fw * k);
    else if (video->turn == -90)
        y = int((th - fh * k) / 2 + fh * k);
    const bool quarter = video->turn == 90 || video->turn == -90;
    // The content in its own orientation: a quarter turn swaps the box's sides back.
    const QRectF own(0, 0, quarter ? fh : fw, quarter ? fw : fh);
    if (!video->frame.isNull()) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(x, y);
        p.rotate(video->turn);
        p.scale(k, k);
        p.drawImage(own, video->frame);
    }
    return {0, 0, fw * k, fh * k};
}

} // namespace lumo
