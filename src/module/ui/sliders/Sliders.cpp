/*
 * Implements a two-thumb range slider, a labelled wrapper around it, and an animated on/off
 * switch. In the range slider, SliderRange turns thumb positions into values while dragging and
 * values into positions when the range, size or defaults are set; selectionMoved follows each
 * change, selectionChanged waits for the end of the drag. In the switch, clicks, drags and code
 * all end in moveTo, which starts a timed movement stepped by FrameTicker. The selected state
 * changes when that movement arrives, and switchFunction is sent only if the state differs from
 * before.
 */
#include "module/ui/sliders/Sliders.h"

#include "module/ui/FrameTicker.h"
#include "module/ui/ShellServices.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace lumo {

namespace {

// Track thickness before scaling; half of it serves as the corner radius, which rounds the ends
// fully.
constexpr double kTrackPoints = 4;

GroupFilled* filled(QQuickItem* parent, double color, double radius)
{
    auto* g = new GroupFilled(parent);
    // The widget itself takes the pointer, not its fills.
    g->setAcceptedMouseButtons(Qt::NoButton);
    g->setColor(color);
    g->setAllRadius(radius);
    return g;
}

} // namespace

// ---- SliderButton

SliderButton::SliderButton(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    const double s = shell::scale();
    setSize(QSizeF(24 * s, 24 * s));
    setImplicitSize(24 * s, 24 * s);
    setAntialiasing(true);
    // The white knob is a child item, so it lies above the shadows that paint() draws.
    m_knob = filled(this, 0xFFFFFF, 12 * s);
    m_knob->setSize(size());
}

void SliderButton::paint(QPainter* painter)
{
    // The knob's glow (black at 0.2, 1 px) and its drop shadow (2 px down, black at 0.15).
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QRectF r = boundingRect();
    painter->setBrush(QColor(0, 0, 0, int(0.15 * 255)));
    painter->drawEllipse(r.translated(0, 2));
    painter->setBrush(QColor(0, 0, 0, int(0.2 * 255)));
    painter->drawEllipse(r.adjusted(-1, -1, 1, 1));
}

// ---- SliderDualButtons

SliderDualButtons::SliderDualButtons(QQuickItem* parent) : QQuickItem(parent)
{
    const double s = shell::scale();
    m_range.thumb = 24 * s;
    setImplicitHeight(46 * s);
    // Setting the height already calls geometryChange while the thumbs do not exist yet;
    // reinitialise checks for that.
    setHeight(46 * s);
    setAcceptedMouseButtons(Qt::LeftButton);
    m_track = filled(this, 0xE0E0E0, kTrackPoints / 2 * s);
    m_lit = filled(this, 0xF8A30A, kTrackPoints / 2 * s);
    m_left = new SliderButton(this);
    m_left->setObjectName(QStringLiteral("leftCircle"));
    m_right = new SliderButton(this);
    m_right->setObjectName(QStringLiteral("rightCircle"));
    for (SliderButton* b : {m_left, m_right})
        b->setCursor(QCursor(Qt::PointingHandCursor));
}

void SliderDualButtons::setMinValue(int v)
{
    if (m_range.minValue == v)
        return;
    m_range.minValue = v;
    emit rangeChanged();
    // During QML creation the properties arrive one at a time, so the layout waits for
    // componentComplete.
    if (isComponentComplete())
        reinitialise();
}

void SliderDualButtons::setMaxValue(int v)
{
    if (m_range.maxValue == v)
        return;
    m_range.maxValue = v;
    emit rangeChanged();
    if (isComponentComplete())
        reinitialise();
}

// Stores and announces the value without moving a thumb; setDefault is what writes the thumb
// positions.
void SliderDualButtons::setSelectedMin(int v)
{
    if (m_selectedMin == v)
        return;
    m_selectedMin = v;
    emit selectionMoved();
}

void SliderDualButtons::setSelectedMax(int v)
{
    if (m_selectedMax == v)
        return;
    m_selectedMax = v;
    emit selectionMoved();
}

// Depends on m_range.width being current, which reinitialise sees to before calling it. The
// selection is stored as given, and a value below the minimum is merely placed at the track's
// start.
void SliderDualButtons::setDefault(int min, int max)
{
    setSelectedMin(min);
    setSelectedMax(max);
    m_left->setX(m_range.leftX(min));
    m_right->setX(m_range.rightX(max));
    placeLit();
}

void SliderDualButtons::reinitialise()
{
    // The right thumb is created last, so its presence means that the other children exist too.
    if (!m_right)
        return;
    m_range.width = width();
    emit rangeChanged();
    const double t = m_range.thumb;
    const double trackH = kTrackPoints * shell::scale();
    // The track is inset by half a thumb on each side, so its ends lie under the thumb centres at
    // their extreme positions.
    m_track->setPosition(QPointF(t / 2, (height() - trackH) / 2));
    m_track->setSize(QSizeF(std::max(0.0, width() - t), trackH));
    for (SliderButton* b : {m_left, m_right})
        b->setY((height() - t) / 2);
    // A selected value of 0 counts as not chosen and falls back to the range's end: 0 and 0 in a
    // range of 18 to 60 become 18 and 60.
    setDefault(m_selectedMin ? m_selectedMin : m_range.minValue,
               m_selectedMax ? m_selectedMax : m_range.maxValue);
}

// The lit part runs from one thumb's centre to the other's, so it has to be placed again after
// either thumb moves.
void SliderDualButtons::placeLit()
{
    const double t = m_range.thumb;
    const double trackH = kTrackPoints * shell::scale();
    const double from = m_left->x() + t / 2;
    const double to = m_right->x() + t / 2;
    m_lit->setPosition(QPointF(from, (height() - trackH) / 2));
    m_lit->setSize(QSizeF(std::max(0.0, to - from), trackH));
}

void SliderDualButtons::componentComplete()
{
    QQuickItem::componentComplete();
    reinitialise();
}

void SliderDualButtons::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        reinitialise();
}

void SliderDualButtons::mousePressEvent(QMouseEvent* event)
{
    // The right thumb lies above the left one.
    const QPointF p = event->position();
    SliderButton* hit = nullptr;
    for (SliderButton* b : {m_right, m_left})
        if (!hit && QRectF(b->position(), b->size()).contains(p))
            hit = b;
    // A press beside the thumbs is left to whatever lies beneath; the track itself does not react.
    if (!hit) {
        event->ignore();
        return;
    }
    m_moving = hit;
    // Kept so that release() can tell whether the drag changed anything.
    m_pressMin = m_selectedMin;
    m_pressMax = m_selectedMax;
    event->accept();
}

void SliderDualButtons::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_moving)
        return;
    const double t = m_range.thumb;
    // Centres the thumb on the pointer. At scale 1, with a width of 248 and a range of 0 to 100, a
    // pointer at 31 puts the left thumb at 19, which reads as 10.
    const double x = event->position().x() - t / 2;
    if (m_moving == m_left) {
        m_left->setX(std::clamp(x, 0.0, std::max(0.0, m_range.leftBound(m_right->x()))));
    } else {
        const double low = m_range.rightLowBound(m_left->x());
        // std::clamp needs its bounds in order; the inner max provides that when the track is too
        // narrow for both thumbs.
        m_right->setX(std::clamp(x, low, std::max(low, m_range.rightHighBound())));
    }
    placeLit();
    // Both values are read back, also that of the resting thumb: values are placed mid-stretch, so
    // it returns what it had, and an unchanged value sends no signal.
    setSelectedMin(m_range.leftValue(m_left->x()));
    setSelectedMax(m_range.rightValue(m_right->x()));
}

void SliderDualButtons::mouseReleaseEvent(QMouseEvent* event)
{
    (void)event;
    release();
}

// Losing the grab ends the drag like a release and keeps the values reached so far.
void SliderDualButtons::mouseUngrabEvent()
{
    release();
}

// Reached from both the release and the loss of the grab. Clearing m_moving before the signal
// makes the second call do nothing, so one drag reports at most once.
void SliderDualButtons::release()
{
    if (!m_moving)
        return;
    m_moving = nullptr;
    if (m_selectedMin != m_pressMin || m_selectedMax != m_pressMax)
        emit selectionChanged();
}

// ---- SliderDualButtonsWithLable

SliderDualButtonsWithLable::SliderDualButtonsWithLable(QQuickItem* parent)
    : SkinnableComponent(parent)
{
    setImplicitHeight(46 * shell::scale());
}

void SliderDualButtonsWithLable::skinReady()
{
    // The cast gives null when the skin has no such slider, and then nothing is connected. Only
    // the end-of-drag signal is passed on, not selectionMoved.
    m_slider = qobject_cast<SliderDualButtons*>(part(QStringLiteral("slider")));
    m_label = part(QStringLiteral("label"));
    if (m_slider)
        connect(m_slider, &SliderDualButtons::selectionChanged, this,
                &SliderDualButtonsWithLable::selectionChanged);
    emit partsChanged();
}

// ---- SliderButtonSimple

SliderButtonSimple::SliderButtonSimple(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    const double s = shell::scale();
    setSize(QSizeF(20 * s, 20 * s));
    setImplicitSize(20 * s, 20 * s);
    setAntialiasing(true);
}

void SliderButtonSimple::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QRectF r = boundingRect();
    // The shadow is drawn first, with its centre 1.5 below that of the white disc, so it shows as
    // a rim under it.
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawEllipse(r.adjusted(0.5, 1.5, -0.5, 0.5));
    painter->setBrush(QColor(0xFF, 0xFF, 0xFF));
    painter->drawEllipse(r.adjusted(1, 0.5, -1, -1.5));
}

// ---- SliderOneButton

SliderOneButton::SliderOneButton(QQuickItem* parent) : QQuickItem(parent)
{
    const double s = shell::scale();
    setImplicitSize(40 * s, 20 * s);
    // This size change reaches geometryChange before the track and thumb exist, which is why that
    // method tests m_thumb.
    setSize(QSizeF(40 * s, 20 * s));
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    m_track = filled(this, 0xBDBDBD, 10 * s);
    m_track->setSize(size());
    m_lit = filled(this, 0xF8A30A, 10 * s);
    m_thumb = new SliderButtonSimple(this);
    m_thumb->setObjectName(QStringLiteral("rightCircle"));
    setThumbX(0);
}

SliderOneButton::~SliderOneButton()
{
    // The movement's step captures this, so it must not stay registered after the switch is gone.
    if (m_step)
        FrameTicker::instance().remove(m_step);
}

void SliderOneButton::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    emit selectedChanged();
}

// Blocks turning on, not off: enable() and the release handler check it, while disable() does not.
// The thumb does not move here.
void SliderOneButton::setDeactivate(bool on)
{
    if (m_deactivate == on)
        return;
    m_deactivate = on;
    emit deactivateChanged();
}

void SliderOneButton::setSwitching(bool on)
{
    if (m_switching == on)
        return;
    m_switching = on;
    emit switchingChanged();
}

void SliderOneButton::setThumbX(double x)
{
    const double s = shell::scale();
    m_thumb->setX(x);
    // The lit part reaches under the thumb and stops 3 short of its right edge.
    m_lit->setSize(QSizeF(std::max(0.0, x + kThumb * s - 3 * s), height()));
}

bool SliderOneButton::releaseTurnsOn(bool dragged, double thumbX, double width)
{
    // A click turns the switch on only from the exact off position. The equality holds because a
    // finished movement to 0 lands on exactly 0; a click while the thumb is anywhere else turns it
    // off. After a drag the thumb's centre decides, and the exact middle counts as off.
    const double tw = kThumb * shell::scale();
    if (!dragged)
        return thumbX == 0;
    return thumbX > width / 2 - tw / 2;
}

void SliderOneButton::disable()
{
    moveTo(0, false);
}

void SliderOneButton::enable()
{
    if (m_deactivate)
        return;
    moveTo(width() - kThumb * shell::scale(), true);
}

void SliderOneButton::toggle()
{
    // A call during a running movement is dropped, unlike a mouse release, which redirects the
    // movement.
    if (m_switching)
        return;
    m_moving = true;
    if (m_selected)
        disable();
    else
        enable();
}

// Moves the thumb to the side that m_selected names. The state already matches on arrival, so no
// switchFunction is sent for it.
void SliderOneButton::setDefault()
{
    m_moving = true;
    if (m_selected)
        enable();
    else
        disable();
}

void SliderOneButton::moveTo(double x, bool on)
{
    setSwitching(true);
    // A newer movement takes over from where the thumb is.
    m_fromX = m_thumb->x();
    m_toX = x;
    m_toOn = on;
    m_start = zb::time::now();
    if (!m_step)
        m_step = FrameTicker::instance().add(this, [this] { stepMove(); });
}

void SliderOneButton::stepMove()
{
    const double p = std::clamp(double(zb::time::now() - m_start) / kMoveMs, 0.0, 1.0);
    // The tweening facility's default ease: quadratic out.
    const double eased = 1 - (1 - p) * (1 - p);
    setThumbX(m_fromX + (m_toX - m_fromX) * eased);
    if (p < 1)
        return;
    // The step is removed and m_step cleared before the signals go out, so a handler that starts
    // another movement registers a new step.
    FrameTicker::instance().remove(m_step);
    m_step = 0;
    setSwitching(false);
    m_moving = false;
    // m_selected changes before switchFunction is sent, so its handlers read the new state.
    if (m_selected != m_toOn) {
        setSelected(m_toOn);
        emit switchFunction();
    }
}

void SliderOneButton::componentComplete()
{
    QQuickItem::componentComplete();
    setDefault();
}

void SliderOneButton::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size() || !m_thumb)
        return;
    m_track->setSize(newGeometry.size());
    // The on position depends on the width, so a resize sends the thumb to its side again.
    if (isComponentComplete())
        setDefault();
}

void SliderOneButton::mousePressEvent(QMouseEvent* event)
{
    m_moving = true;
    m_dragged = false;
    // A drag can start only on the thumb, but a press anywhere on the switch is accepted and
    // counts as a click on release.
    m_dragging = QRectF(m_thumb->position(), m_thumb->size()).contains(event->position());
    event->accept();
}

void SliderOneButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const double tw = kThumb * shell::scale();
    m_dragged = true;
    if (m_step) {
        // The hand takes the thumb from a running movement.
        FrameTicker::instance().remove(m_step);
        // The interrupted movement never reaches its end, so m_selected stays as it was until the
        // movement started by the release arrives.
        m_step = 0;
        setSwitching(false);
    }
    setThumbX(std::clamp(event->position().x() - tw / 2, 0.0, std::max(0.0, width() - tw)));
}

void SliderOneButton::mouseReleaseEvent(QMouseEvent* event)
{
    (void)event;
    // Read before the flags are cleared, because m_dragged decides between the click rule and the
    // drag rule.
    const bool on = releaseTurnsOn(m_dragged, m_thumb->x(), width());
    m_dragging = false;
    m_dragged = false;
    if (on && m_deactivate) {
        // Refused: the thumb goes back to the off side.
        disable();
        return;
    }
    if (on)
        enable();
    else
        disable();
}

} // namespace lumo
