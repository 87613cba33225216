/*
 * Turns a tab's two flags and its place into colours and corner radii, and paints a rounded
 * segment. The tab's setters pass through setAndNotify(), and the getters in the header then
 * recompute their values with coloursFor() and radiiFor(). IOSTabSegment knows nothing of the tab:
 * it takes colours, border width and radii through its own properties and repaints when one of
 * them changes.
 */
#include "module/screens/bar/IOSTab.h"

#include "module/ui/UiMetrics.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {
const QColor kAccent(0xF8, 0xA3, 0x0A);
const QColor kWhite(0xFF, 0xFF, 0xFF);
} // namespace

IOSTab::Colours IOSTab::coloursFor(bool active, bool invertColor)
{
    // The inactive segment has a transparent fill here, so the bar behind shows inside its white
    // outline.
    if (invertColor) // over the accent colour
        return active ? Colours{kWhite, kWhite, kAccent} : Colours{Qt::transparent, kWhite, kWhite};
    return active ? Colours{kAccent, kAccent, kWhite} : Colours{kWhite, kAccent, kAccent};
}

std::array<int, 4> IOSTab::radiiFor(const QString& place)
{
    const int r = kRadius;
    if (place == MID)
        return {0, 0, 0, 0};
    if (place == END)
        return {0, r, r, 0};
    if (place == SINGLE)
        return {r, r, r, r};
    // START and unknown names end up here: with kRadius 4 the result is {4, 0, 0, 4}, the two left
    // corners.
    return {r, 0, 0, r};
}

IOSTab::IOSTab(QQuickItem* parent) : SkinnableComponent(parent)
{
    UiMetrics::ensureFonts();
    declareState(START);
    declareState(MID);
    declareState(END);
    declareState(SINGLE);
    setCurrentState(START);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void IOSTab::setText(const QString& t)
{
    setAndNotify(m_text, t, &IOSTab::textChanged);
}

void IOSTab::setActive(bool a)
{
    setAndNotify(m_active, a, &IOSTab::lookChanged);
}

void IOSTab::setInvertColor(bool i)
{
    setAndNotify(m_invert, i, &IOSTab::lookChanged);
}

void IOSTab::stateEntered(const QString& state)
{
    (void)state;
    emit placeChanged();
}

void IOSTab::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this item the mouse grabber, so the release arrives here even when
    // it happens outside the tab.
    event->accept();
    emit pressed();
}

void IOSTab::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the tab before release gives pressed() without clicked().
    if (contains(event->position()))
        emit clicked();
}

IOSTabSegment::IOSTabSegment(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void IOSTabSegment::setFillColor(const QColor& c)
{
    if (c == m_fill)
        return;
    m_fill = c;
    emit changed();
    update();
}

void IOSTabSegment::setBorderColor(const QColor& c)
{
    if (c == m_border)
        return;
    m_border = c;
    emit changed();
    update();
}

void IOSTabSegment::setBorderWidth(double w)
{
    if (w == m_borderWidth)
        return;
    m_borderWidth = w;
    emit changed();
    update();
}

void IOSTabSegment::setRadius(int corner, double r)
{
    if (m_radii[corner] == r)
        return;
    m_radii[corner] = r;
    emit changed();
    update();
}

void IOSTabSegment::paint(QPainter* painter)
{
    // The border is drawn inside the item: the path runs half a border width in.
    const double half = m_borderWidth / 2;
    const QRectF r = QRectF(0, 0, width(), height()).adjusted(half, half, -half, -half);
    // Past this check maxR is above 0, which std::clamp needs for its bounds to be in order.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // A 100 by 30 item with border width 2 has a path of 98 by 28, so a radius is cut to 14 at
    // most.
    const double maxR = std::min(r.width(), r.height()) / 2;
    auto rad = [maxR](double v) { return std::clamp(v, 0.0, maxR); };
    const double tl = rad(m_radii[0]), tr = rad(m_radii[1]), br = rad(m_radii[2]),
                 bl = rad(m_radii[3]);
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt measures these angles counter-clockwise from three o'clock, so a sweep of -90 follows the
    // clockwise path. With radius 0 the corner stays square.
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(m_fill);
    // A pen of width 0 still draws a one-pixel line in Qt, so no border needs NoPen.
    if (m_borderWidth > 0)
        painter->setPen(QPen(m_border, m_borderWidth));
    else
        painter->setPen(Qt::NoPen);
    painter->drawPath(p);
}

} // namespace lumo
