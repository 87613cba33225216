/*
 * Averages and recolours whole pictures in memory. The blur is split into a pass along rows and a
 * pass along columns over the intermediate result, and each pass slides a running sum, so its cost
 * per pixel does not grow with the box. Both public functions return a null picture for a null one
 * and work on a converted copy.
 */
#include "module/ui/pictures/Filters.h"

#include <algorithm>
#include <vector>

namespace lumo {

namespace {

// One running-sum pass along rows (horizontal) or columns of premultiplied ARGB.
void boxPass(const QImage& in, QImage& out, int box, bool horizontal)
{
    const int w = in.width(), h = in.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // An even box leans to the start: 5 takes 2 pixels before and 2 after, 4 takes 2 before and 1
    // after.
    const int before = box / 2;
    const int after = box - before - 1;
    std::vector<QRgb> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < len; ++i)
            line[size_t(i)] = horizontal ? reinterpret_cast<const QRgb*>(in.constScanLine(l))[i]
                                         : reinterpret_cast<const QRgb*>(in.constScanLine(i))[l];
        quint64 a = 0, r = 0, g = 0, b = 0;
        const auto at = [&](int i) { return line[size_t(std::clamp(i, 0, len - 1))]; };
        for (int i = -before; i <= after; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < len; ++i) {
            const QRgb value = qRgba(int(r / box), int(g / box), int(b / box), int(a / box));
            if (horizontal)
                reinterpret_cast<QRgb*>(out.scanLine(l))[i] = value;
            else
                reinterpret_cast<QRgb*>(out.scanLine(i))[l] = value;
            const QRgb leaving = at(i - before);
            const QRgb coming = at(i + after + 1);
            // The int difference may be negative; the unsigned sum then wraps modulo 2^64 and
            // still ends at the right total, since the true sum is never below zero.
            a += qAlpha(coming) - qAlpha(leaving);
            r += qRed(coming) - qRed(leaving);
            g += qGreen(coming) - qGreen(leaving);
            b += qBlue(coming) - qBlue(leaving);
        }
    }
}

} // namespace

QImage boxBlur(const QImage& picture, int boxW, int boxH)
{
    if (picture.isNull())
        return {};
    // Averaging needs premultiplied colour, or the hidden colour of transparent pixels would bleed
    // into their neighbours.
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage across(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (boxW > 1)
        boxPass(source, across, boxW, true);
    else
        across = source;
    if (boxH <= 1)
        return across;
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    boxPass(across, out, boxH, false);
    return out;
}

QImage greyHalf(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // Straight alpha here, so halving it leaves the colour channels alone: opaque pure red becomes
    // grey 78 at alpha 127.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const int grey =
                std::clamp(int(0.3086 * qRed(p) + 0.6094 * qGreen(p) + 0.082 * qBlue(p)), 0, 255);
            row[x] = qRgba(grey, grey, grey, qAlpha(p) / 2);
        }
    }
    return out;
}

} // namespace lumo
