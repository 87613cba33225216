/*
 * Turns fill properties into a painted rounded shape. Setters store a value, schedule a repaint
 * and emit fillChanged; paint() then asks the virtual fill() for a description and draws it along
 * the path from roundedPath(). NaN stands for an unset colour or an unset common radius.
 * VGroupFilled overrides fill() and paint() so that a picture, prepared once in setSource(), can
 * take the place of the colour.
 */
#include "module/ui/GroupFilled.h"

#include "module/ui/ShellServices.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {
// Raw bitmap data as opposed to a picture object: painted at natural size, not stretched.
struct RawBitmap {
    QImage image;
};

// Equality in which two NaNs count as the same. With plain ==, assigning NaN over NaN would look
// like a change and repaint each time.
bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// NaN gives white with zero alpha, which both paint() methods skip. Otherwise the low 24 bits make
// the colour, so 0xFF336699 and 0x336699 are equal here and -1 is white. Opacity comes from alpha
// alone, clamped to 0..1, with NaN read as opaque.
QColor fillColour(double color, double alpha)
{
    if (std::isnan(color))
        return QColor::fromRgba(qRgba(0xFF, 0xFF, 0xFF, 0));
    QColor c = QColor::fromRgb(QRgb(quint32(qint64(color)) & 0xFFFFFF));
    c.setAlphaF(float(std::clamp(std::isnan(alpha) ? 1.0 : alpha, 0.0, 1.0)));
    return c;
}

QPainterPath roundedPath(const QRectF& r, const std::array<double, 4>& radii)
{
    // radii: tl, tr, br, bl; each corner's ellipse is 2r wide and high, bounded by the size.
    const double maxR = std::min(r.width(), r.height()) / 2;
    // Half the shorter side is the limit, so neighbouring arcs cannot overlap: in a 100 by 40
    // rectangle a radius of 50 becomes 20, and a negative one becomes 0. The size must not be
    // negative, which fill() ensures by refusing such groups.
    auto clampR = [maxR](double v) { return std::clamp(v, 0.0, maxR); };
    const double tl = clampR(radii[0]), tr = clampR(radii[1]), br = clampR(radii[2]),
                 bl = clampR(radii[3]);
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // The outline runs clockwise, hence the sweeps of -90: Qt counts positive angles
    // counter-clockwise, from three o'clock.
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}
} // namespace
} // namespace lumo

Q_DECLARE_METATYPE(lumo::RawBitmap)

namespace lumo {

GroupFilled::GroupFilled(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // The whole area catches touches, filled or not.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAntialiasing(true);
}

void GroupFilled::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void GroupFilled::invalidateFill()
{
    ++m_repaints;
    update();
    emit fillChanged();
}

// The corner indexes m_radii in its declared order and is not range-checked. While a common radius
// is set, the value is kept but does not affect the shape.
void GroupFilled::setRadius(int corner, int r)
{
    // Plain fields: stored, painted with the next repaint.
    if (m_radii[corner] == r)
        return;
    m_radii[corner] = r;
    update();
    emit fillChanged();
}

void GroupFilled::setAllRadius(double r)
{
    if (sameNumber(m_allRadius, r))
        return;
    m_allRadius = r;
    invalidateFill();
}

void GroupFilled::setColor(double c)
{
    if (sameNumber(m_color, c))
        return;
    m_color = c;
    invalidateFill();
}

void GroupFilled::setBgalpha(double a)
{
    if (sameNumber(m_bgalpha, a))
        return;
    m_bgalpha = a;
    invalidateFill();
}

void GroupFilled::setVerticalScrollPosition(double y)
{
    // The fill follows the visible part while the group scrolls its content.
    m_vScroll = y;
    invalidateFill();
}

QRectF GroupFilled::fillRect() const
{
    return QRectF(m_hScroll, m_vScroll, width(), height());
}

// A common radius wins over the four corners even when it is 0; only NaN lets them through.
std::array<double, 4> GroupFilled::cornerRadii() const
{
    if (!std::isnan(m_allRadius))
        return {m_allRadius, m_allRadius, m_allRadius, m_allRadius};
    // Swaps the last two, since m_radii holds bottom-left before bottom-right while Fill goes
    // clockwise: stored {1, 2, 3, 4} comes out as {1, 2, 4, 3}.
    return {double(m_radii[0]), double(m_radii[1]), double(m_radii[3]), double(m_radii[2])};
}

std::optional<GroupFilled::Fill> GroupFilled::fill() const
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(width() > 0) || !(height() > 0))
        return std::nullopt;
    Fill f;
    f.rect = fillRect();
    f.color = fillColour(m_color, m_bgalpha);
    // No colour: a plain rectangle, no rounding.
    if (!std::isnan(m_color))
        f.radii = cornerRadii();
    return f;
}

void GroupFilled::paint(QPainter* painter)
{
    const auto f = fill();
    if (!f || f->color.alpha() == 0)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(f->color);
    // Painted in item space; the scroll offset moves the fill along with the visible area.
    painter->drawPath(roundedPath(QRectF(QPointF(0, 0), f->rect.size()), f->radii));
}

QVariant VGroupFilled::rawBitmap(const QImage& image)
{
    return QVariant::fromValue(RawBitmap{image});
}

void VGroupFilled::setSource(const QVariant& source)
{
    // An equal source is skipped only if the picture's presence matches the source's validity. A
    // valid path that failed to load is therefore tried again when assigned once more.
    if (m_source == source && !m_picture.isNull() == source.isValid())
        return;
    m_source = source;
    m_raw = false;
    m_picture = QImage();
    if (source.canConvert<RawBitmap>() && source.metaType() == QMetaType::fromType<RawBitmap>()) {
        m_picture = source.value<RawBitmap>().image;
        m_raw = true;
    } else if (source.metaType() == QMetaType::fromType<QImage>()) {
        m_picture = source.value<QImage>();
    } else if (source.isValid()) {
        // A picture class: made into a picture once, here.
        QString path =
            source.toUrl().isLocalFile() ? source.toUrl().toLocalFile() : source.toString();
        // QImage reads resources by their ":/" form, so "qrc:/a.png" becomes ":/a.png".
        if (path.startsWith(QLatin1String("qrc:")))
            path = path.mid(3);
        // A failed load leaves the picture null, and fill() then falls back to the colour.
        m_picture.load(path);
    }
    invalidateFill();
}

void VGroupFilled::setSourceOffsetY(double y)
{
    m_offsetY = y;
    invalidateFill();
}

std::optional<GroupFilled::Fill> VGroupFilled::fill() const
{
    if (!(width() > 0) || !(height() > 0))
        return std::nullopt;
    Fill f;
    f.rect = fillRect();
    f.radii = cornerRadii(); // rounded even when transparent
    if (!m_picture.isNull() && !m_raw) {
        f.picture = true;
        const double screenH = shell::H() * shell::scale();
        // Scaling comes first, so the offset is in group units and is not scaled itself. A 200 by
        // 400 picture in a group 100 wide on a screen 800 high is scaled by 0.5 and 2, and an
        // offset of 10 then moves it by exactly 10.
        f.pictureTransform =
            QTransform::fromScale(width() / m_picture.width(), screenH / m_picture.height()) *
            QTransform::fromTranslate(0, m_offsetY);
    } else if (!m_picture.isNull()) {
        // The transform stays the identity, which keeps raw data at its natural size.
        f.picture = true;
    } else {
        f.color = fillColour(color(), bgalpha());
    }
    return f;
}

void VGroupFilled::paint(QPainter* painter)
{
    const auto f = fill();
    if (!f)
        return;
    const QPainterPath path = roundedPath(QRectF(QPointF(0, 0), f->rect.size()), f->radii);
    painter->setPen(Qt::NoPen);
    if (f->picture) {
        // As a texture brush the picture is cut to the rounded path, and it repeats where the area
        // is larger than the picture.
        QBrush brush(m_picture);
        brush.setTransform(f->pictureTransform);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->setBrush(brush);
    } else {
        if (f->color.alpha() == 0)
            return;
        painter->setBrush(f->color);
    }
    painter->drawPath(path);
}

} // namespace lumo
