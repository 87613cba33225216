/*
 * Paints a user's level as a heart with the number inside, and hands the same pictures to other
 * code. They are drawn in code on first request, kept in a map under level and size class, and
 * given out as pointers into that map. An item stores such a pointer when its level changes and,
 * while offline, a greyed copy beside it. Both setters renew that copy, so painting just picks one
 * of the two and scales it.
 */
#include "module/screens/effects/Hart.h"

#include "module/core/Settings.h"

#include <cmath>
#include <map>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {

// Five tiers of five levels, each its own colour; the level number sits inside.
QImage drawHeart(int level, QSize size)
{
    static const QColor kTiers[] = {QColor(0xF4, 0x8F, 0xB1), QColor(0xE5, 0x39, 0x35),
                                    QColor(0xAB, 0x47, 0xBC), QColor(0x1E, 0x88, 0xE5),
                                    QColor(0xFF, 0xB3, 0x00)};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double m = w / 27.0; // outline width scales with the class
    QPainterPath heart;
    heart.moveTo(w / 2, h * 0.95);
    heart.cubicTo(w * 0.1, h * 0.62, -w * 0.02, h * 0.28, w * 0.22, h * 0.1);
    heart.cubicTo(w * 0.36, h * 0.0, w * 0.47, h * 0.1, w / 2, h * 0.24);
    heart.cubicTo(w * 0.53, h * 0.1, w * 0.64, h * 0.0, w * 0.78, h * 0.1);
    heart.cubicTo(w * 1.02, h * 0.28, w * 0.9, h * 0.62, w / 2, h * 0.95);
    // The index holds for levels 0 to 24, which getHartSource() checks before it draws. Level 13
    // takes tier 13 / 5 = 2, and its top colour is lightened with 110 + 3 * 8 = 134.
    const QColor base = kTiers[level / 5];
    // Brighter within a tier as the level grows.
    const QColor top = base.lighter(110 + (level % 5) * 8);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, base.darker(130));
    p.fillPath(heart, g);
    p.setPen(QPen(base.darker(170), 1.2 * m));
    p.drawPath(heart);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QPointF(w * 0.3, h * 0.27), w * 0.09, h * 0.07);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Two digits need a smaller font to fit: at a height of 24 they get 10 pixels instead of 12.
    font.setPixelSize(int(std::lround(h * (level >= 10 ? 0.42 : 0.5))));
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, h * 0.12, w, h * 0.62), Qt::AlignCenter, QString::number(level));
    return img;
}

// Entries must not be erased or replaced, since items keep pointers to them. Adding is fine: a
// std::map leaves its existing entries where they are.
std::map<QString, QImage>& heartsCache()
{
    static std::map<QString, QImage> cache;
    return cache;
}

} // namespace

QString Hart::pictureName(int level, const QString& sizeClass)
{
    return QStringLiteral("hart") + QString::number(level) + QLatin1Char('_') + sizeClass;
}

QSize Hart::pixelSize(const QString& sizeClass)
{
    if (sizeClass == Resolution::LARGE)
        return {54, 48};
    if (sizeClass == Resolution::SMALL)
        return {WIDTH, HEIGHT};
    // Any class other than large and small, an unknown one included, ends here.
    return {41, 36};
}

const QImage* Hart::getHartSource(int level)
{
    if (level < 0 || level > MAX_LEVEL)
        return nullptr;
    const QString sizeClass = Settings::RESOLUTION.get();
    const QString name = pictureName(level, sizeClass);
    auto& cache = heartsCache();
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, drawHeart(level, pixelSize(sizeClass))).first;
    return &it->second;
}

QImage Hart::offlineFilter(const QImage& source)
{
    // With straight alpha the weights work on the true colours, and alpha can be halved without
    // touching them. An opaque (229, 57, 53) becomes grey 110 with alpha 127.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            const int grey = std::clamp(
                int(std::lround(0.3086 * qRed(c) + 0.6094 * qGreen(c) + 0.082 * qBlue(c))), 0, 255);
            row[x] = qRgba(grey, grey, grey, qAlpha(c) / 2);
        }
    }
    return out;
}

Hart::Hart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(WIDTH, HEIGHT);
    setAntialiasing(true);
}

void Hart::setLvl(int level)
{
    if (level == m_lvl)
        return;
    m_lvl = level;
    m_picture = getHartSource(level);
    // Must follow the picture at each level change, or an offline item would go on showing the old
    // level. Without a picture it becomes a null image.
    m_offline = m_filtered && m_picture ? offlineFilter(*m_picture) : QImage();
    emit lvlChanged();
    update();
}

void Hart::setOnline(bool on)
{
    if (on == !m_filtered)
        return;
    m_filtered = !on;
    if (m_filtered)
        ++m_filterSets;
    m_offline = m_filtered && m_picture ? offlineFilter(*m_picture) : QImage();
    emit onlineChanged();
    update();
}

void Hart::paint(QPainter* painter)
{
    if (!m_picture || width() <= 0 || height() <= 0)
        return;
    const QImage& img = m_filtered ? m_offline : *m_picture;
    // The smaller ratio fits both sides: a 41 x 36 picture in a 27 x 24 item is scaled by 27 / 41
    // to about 27 x 23.7.
    const double k = std::min(width() / img.width(), height() / img.height());
    const QSizeF drawn(img.width() * k, img.height() * k);
    // Centred vertically (and across), without distortion.
    const QRectF box((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                     drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(box, img);
}

} // namespace lumo
