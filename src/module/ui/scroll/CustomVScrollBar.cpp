/*
 * Turns wheel events over a Flickable into eased runs of its contentY and keeps the bar's value in
 * step with it. The event filter collects wheel turns into whole units, smoothScroll moves the
 * run's target, and a FrameTicker step writes one position per frame. Each write comes back
 * through the contentY signal to followViewport and setValue, which compare it with the run's
 * currentY: an equal position is the run's own, a different one cancels the run. A nonzero m_step
 * means a frame step is registered, and the row blocker comes and goes with it.
 */
#include "module/ui/scroll/CustomVScrollBar.h"

#include "module/ui/FrameTicker.h"
#include "module/ui/inputs/MouseWheelFixer.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>

namespace lumo {

namespace {

// Lies over the viewport's rows while a run goes: it takes their presses and hover, and being
// inside the viewport it still lets the viewport's own drag and throw see the press.
class RowBlocker : public QQuickItem {
public:
    // Parented to the viewport itself rather than to its content item, so it stays in place while
    // the content moves beneath it.
    explicit RowBlocker(QQuickItem* viewport) : QQuickItem(viewport)
    {
        setAcceptedMouseButtons(Qt::AllButtons);
        setAcceptHoverEvents(true);
        setZ(1e9);
        setSize(viewport->size());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

CustomVScrollBar::CustomVScrollBar(QQuickItem* parent) : SkinnableComponent(parent)
{
    setAcceptHoverEvents(true);
}

CustomVScrollBar::~CustomVScrollBar()
{
    // The registered step captures this, so it has to go before the bar does.
    if (m_step)
        FrameTicker::instance().remove(m_step);
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    // The blocker is a child of the viewport, not of the bar, so it would outlive the bar and keep
    // covering the rows.
    delete m_blocker;
}

int CustomVScrollBar::bridgeState()
{
    return MouseWheelFixer::state();
}

bool CustomVScrollBar::takesPlatformWheel(int bridgeState)
{
    return bridgeState != MouseWheelFixer::STATE_HACKED;
}

void CustomVScrollBar::setViewport(QQuickItem* viewport)
{
    if (m_viewport == viewport)
        return;
    if (m_viewport) {
        // Ending the run first takes the blocker off the old viewport; otherwise later frames
        // would write the old run's positions into the new one.
        stopRun();
        m_viewport->removeEventFilter(this);
        disconnect(m_viewport, nullptr, this, nullptr);
    }
    m_viewport = viewport;
    if (viewport) {
        viewport->installEventFilter(this);
        // The viewport is held as a plain QQuickItem, which has no contentY, so the Flickable's
        // signals are connected by name.
        for (const char* sig : {SIGNAL(contentYChanged()), SIGNAL(contentHeightChanged()),
                                SIGNAL(heightChanged()), SIGNAL(widthChanged())})
            connect(viewport, sig, this, SLOT(followViewport()));
    }
    followViewport();
    emit viewportChanged();
}

double CustomVScrollBar::viewportY() const
{
    return m_viewport ? m_viewport->property("contentY").toDouble() : 0;
}

double CustomVScrollBar::maximum() const
{
    if (!m_viewport)
        return 0;
    return std::max(0.0, m_viewport->property("contentHeight").toDouble() - m_viewport->height());
}

double CustomVScrollBar::pageShare() const
{
    if (!m_viewport)
        return 1;
    const double content = m_viewport->property("contentHeight").toDouble();
    // The negated test also sends NaN and an empty 0/0 viewport to 1. Content of 1000 in a height
    // of 400 gives 0.4.
    if (!(content > m_viewport->height()))
        return 1;
    return m_viewport->height() / content;
}

void CustomVScrollBar::followViewport()
{
    if (m_blocker && m_viewport)
        m_blocker->setSize(m_viewport->size());
    setValue(viewportY());
    emit rangeChanged();
}

// The run's own writes arrive here too; EasedScroll::step stores currentY before stepFrame sets
// contentY, so they compare equal and the run goes on. cancel() leaves the frame step registered:
// the next frame finds the run over and calls stopRun.
void CustomVScrollBar::setValue(double v)
{
    // Tests first, then stores.
    if (m_step && v != m_scroll.currentY)
        m_scroll.cancel();
    m_value = v;
}

void CustomVScrollBar::setValueFromOutside(double v)
{
    // Stores (and moves the viewport) first, then tests.
    m_value = v;
    if (m_viewport && viewportY() != v)
        m_viewport->setProperty("contentY", v);
    if (m_step && v != m_scroll.currentY)
        m_scroll.cancel();
    emit rangeChanged();
}

bool CustomVScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport || event->type() != QEvent::Wheel)
        return SkinnableComponent::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The viewport's own wheel handling is replaced; in the bridge's forwarding state the same
    // turn arrives again through the scroller skin.
    event->accept();
    if (!takesPlatformWheel(bridgeState()))
        return true;
    // A notch (120) is as many units as the platform scrolls lines; finer wheels add up.
    const int lines = std::max(1, QGuiApplication::styleHints()->wheelScrollLines());
    // With 3 lines per notch, a fine turn of 15 adds 0.375: two such turns give no unit, the third
    // reaches 1.125, scrolls one unit and leaves 0.125. trunc rounds towards zero, so both
    // directions collect alike.
    m_wheelRest += wheel->angleDelta().y() * lines / 120.0;
    const double units = std::trunc(m_wheelRest);
    m_wheelRest -= units;
    Wheel e{units, false};
    onMouseWheel(e);
    return true;
}

void CustomVScrollBar::hoverEnterEvent(QHoverEvent* event)
{
    event->ignore();
    emit hovered();
}

void CustomVScrollBar::onMouseWheel(Wheel& e)
{
    const bool skip = !m_viewport || !m_viewport->isVisible() || e.prevented ||
                      !(m_viewport->property("contentHeight").toDouble() > m_viewport->height()) ||
                      e.delta == 0 || !std::isfinite(e.delta);
    if (!skip)
        smoothScroll(e.delta * EasedScroll::kUnitsPerWheelStep);
    e.prevented = true;
}

void CustomVScrollBar::smoothScroll(double step)
{
    if (!m_viewport)
        return;
    // Read before the new step: during a run the wheel only shifts the target, and no second frame
    // step is registered.
    const bool wasRunning = m_step != 0;
    const double position = viewportY();
    EasedScroll::Range range;
    range.contentHeight = m_viewport->property("contentHeight").toDouble();
    range.viewportHeight = m_viewport->height();
    range.minimum = minimum();
    range.maximum = maximum();
    m_scroll.smoothScroll(step, position, range, wasRunning);
    if (!wasRunning) {
        m_step = FrameTicker::instance().add(this, [this] { stepFrame(); });
        blockRows(true);
        emit runningChanged();
    }
    // Sets a position now instead of waiting for the next tick. From 100, a step of 60 aims at 40
    // with speed 0.06: progress runs 0, 0.06 up to 0.96, and the step after that finds 1.02 and
    // ends the run.
    stepFrame();
}

void CustomVScrollBar::stepFrame()
{
    int y = 0;
    if (!m_scroll.step(&y)) {
        stopRun();
        return;
    }
    if (m_viewport)
        m_viewport->setProperty("contentY", double(y));
}

void CustomVScrollBar::stopRun()
{
    blockRows(false);
    if (!m_step)
        return;
    FrameTicker::instance().remove(m_step);
    // Cleared before the signal, because running() reads it.
    m_step = 0;
    emit runningChanged();
}

void CustomVScrollBar::blockRows(bool on)
{
    if (on && !m_blocker && m_viewport)
        m_blocker = new RowBlocker(m_viewport);
    if (!on && m_blocker) {
        // Detaching frees the rows at once, while the deletion waits for the event loop.
        m_blocker->setParentItem(nullptr);
        m_blocker->deleteLater();
        m_blocker = nullptr;
    }
}

} // namespace lumo
