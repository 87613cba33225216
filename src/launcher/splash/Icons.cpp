#include "launcher/splash/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zb::launcher::splash {

namespace {

double scaleOf(char size)
{
    switch (size) {
    case 'm':
        return 1.5;
    case 'l':
        return 2;
    case 'u':
        return 3;
    case 'e':
        return 4;
    default:
        return 1;
    }
}

// Draws `path` (laid out on a box of `side` at scale 1) white on a clear picture.
QImage picture(const QPainterPath& path, int side, char size)
{
    const double s = scaleOf(size);
    const int px = int(side * s);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s, s);
    p.fillPath(path, Qt::white);
    return image;
}

} // namespace

QImage menuIcon(char size)
{
    // Three bars on a 24 box.
    QPainterPath path;
    for (const double y : {6.0, 11.0, 16.0})
        path.addRoundedRect(QRectF(3, y, 18, 2.2), 1.1, 1.1);
    return picture(path, 24, size);
}

QImage filterIcon(char size)
{
    // A funnel on a 28 box.
    QPainterPath path;
    path.moveTo(5, 7);
    path.lineTo(23, 7);
    path.lineTo(16, 15);
    path.lineTo(16, 22.5);
    path.lineTo(12, 20.5);
    path.lineTo(12, 15);
    path.closeSubpath();
    return picture(path, 28, size);
}

} // namespace zb::launcher::splash
