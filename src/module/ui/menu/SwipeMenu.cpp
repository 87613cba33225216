/*
 * Drives a sheet's size, slides and dismissal gestures. setShowed starts the mover; when a
 * slide-out ends, onSlideEnd rewinds the content and onClose takes the sheet off the stack and
 * runs the hide callback. A press puts an event filter on the window to follow the drag until
 * release, while the viewport's scroll offsets decide whether a pull dismisses the sheet. Layout
 * is computed in points and multiplied by shell::scale() when applied to items.
 */
#include "module/ui/menu/SwipeMenu.h"

#include "module/ui/OverlayHost.h"
#include "module/ui/ShellServices.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"

#include <cmath>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

namespace lumo {

int SwipeMenu::menuWidth = 0;

SwipeMenu::SwipeMenu(QQuickItem* parent)
    : SkinnableComponent(parent), m_mover(new SlideAnimation(this))
{
    setSizeFromSkin(false);
    // Without this, presses landing on child items would never reach childMouseEventFilter and no
    // drag would be tracked.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(false);
    connect(m_mover, &SlideAnimation::ended, this, &SwipeMenu::onSlideEnd);
    // During construction virtual calls resolve to this class, so a subclass's width or position
    // overrides take effect only at a later relayout.
    relayout();
}

SwipeMenu::~SwipeMenu()
{
    if (m_stage)
        m_stage->removeEventFilter(this);
    // The stack holds plain pointers, so a sheet destroyed while listed would leave a dangling
    // entry.
    PopUper::removeFromStack(this);
}

void SwipeMenu::setNeedAuth(bool v)
{
    setAndNotify(m_needAuth, v, &SwipeMenu::needAuthChanged);
}

void SwipeMenu::setScreenNameP(const QString& v)
{
    setAndNotify(m_screenName, v, &SwipeMenu::screenNamePChanged);
}

void SwipeMenu::setBackFillColor(int c)
{
    setAndNotify(m_backFillColor, c, &SwipeMenu::backFillColorChanged);
}

bool SwipeMenu::updatePosition()
{
    const int p = getPosition();
    if (p != m_position) {
        m_position = p;
        emit positionChanged();
    }
    return false;
}

int SwipeMenu::getPosition() const
{
    return shell::landscape() && shell::W() > shell::padMinPx() ? POSITION_RIGHT : POSITION_BOTTOM;
}

// Works in points and also stores the truncated result in the static menuWidth. A side panel
// follows the chat list's width, or takes 450 when that exceeds 525. A bottom sheet fills screens
// under 450, then leaves 140 free but keeps at least 320 (W 500 gives 360, W 450 gives 320), and
// stays at 525 from W 665 up.
double SwipeMenu::getMenuWidth() const
{
    double w;
    if (isSide()) {
        const double chat = OverlayHost::current().chatListWidth();
        w = chat > maxMenuWidth ? maxContentWidth : chat;
    } else {
        const int W = shell::W();
        if (W < maxContentWidth)
            w = W;
        else if (W < maxMenuWidth + 140)
            w = std::max(minMenuWidth, double(W) - 140);
        else
            w = maxMenuWidth;
    }
    menuWidth = int(w);
    return w;
}

double SwipeMenu::getPaddingTop() const
{
    if (isSide())
        return 0;
    return std::max(16, int(shell::H() * 0.4));
}

void SwipeMenu::relayout()
{
    if (m_inRelayout)
        return;
    // setSize calls geometryChange synchronously; the flag stops that from resetting the position
    // halfway through and blocks nested relayouts.
    m_inRelayout = true;
    updatePosition();
    m_widthPoints = getMenuWidth();
    const double s = shell::scale();
    setSize(QSizeF(m_widthPoints * s, shell::H() * s));
    emit layoutChanged();
    m_inRelayout = false;
}

QPointF SwipeMenu::shownPlace() const
{
    const double s = shell::scale();
    if (isSide())
        return {(shell::W() - m_widthPoints) * s, 0};
    return {(shell::W() - m_widthPoints) / 2 * s, 0};
}

// Just past the right edge for a side panel, just below the bottom edge for a bottom sheet.
QPointF SwipeMenu::hiddenPlace() const
{
    const double s = shell::scale();
    if (isSide())
        return {shell::W() * s, 0};
    return {(shell::W() - m_widthPoints) / 2 * s, shell::H() * s};
}

void SwipeMenu::applyScrollPolicies()
{
    const QString v = isSide() ? QStringLiteral("auto") : QStringLiteral("on");
    const QString h = isSide() ? QStringLiteral("on") : QStringLiteral("off");
    if (v == m_vPolicy && h == m_hPolicy)
        return;
    m_vPolicy = v;
    m_hPolicy = h;
    emit scrollPolicyChanged();
}

void SwipeMenu::resetPosition()
{
    // Stopping emits ended, so resetting a sheet that is sliding out completes its close, hide
    // callback included, before it is repositioned.
    m_mover->stop();
    applyScrollPolicies();
    setContentPos(0, 0);
    setPosition(m_showed ? shownPlace() : hiddenPlace());
}

void SwipeMenu::setShowed(bool showed)
{
    if (m_showed == showed)
        return;
    // Must change before the mover is stopped: onSlideEnd reads it and would otherwise close a
    // sheet that is coming back.
    m_showed = showed;
    QPointF target;
    const double s = shell::scale();
    if (showed) {
        // A sheet sliding out comes back; its stopped slide does not count as hidden.
        m_mover->stop();
        target = isSide() ? shownPlace() : QPointF(x(), 0);
    } else {
        target = isSide() ? hiddenPlace() : QPointF(x(), shell::H() * s);
    }
    m_mover->play(target);
    emit showedChanged();
}

void SwipeMenu::onSlideEnd()
{
    if (m_showed)
        return;
    setContentPos(0, 0);
    onClose();
}

void SwipeMenu::onClose()
{
    if (SwipeMenuContainer* menu = SwipeMenuContainer::instance())
        menu->onMenuHided(this);
    else
        PopUper::removeFromStack(this);
    // Emptied before the call, so the callback runs once and may itself set a new one through
    // hide.
    if (auto callback = std::exchange(m_onHideCallback, {}))
        callback();
}

void SwipeMenu::hide(std::function<void()> callback, bool closeAll)
{
    if (!m_showed)
        return;
    if (closeAll)
        PopUper::closeAll();
    // Stored after closeAll, so emptying the stack cannot run it early; the end of the slide does.
    m_onHideCallback = std::move(callback);
    setShowed(false);
}

void SwipeMenu::hide(const QJSValue& callback, bool closeAll)
{
    std::function<void()> fn;
    if (callback.isCallable())
        fn = [callback]() mutable { callback.call(); };
    hide(std::move(fn), closeAll);
}

// Jumps to the hidden place. With no slide playing, ended is not emitted, so onClose does not run
// from here.
void SwipeMenu::instantHide()
{
    if (m_showed) {
        m_showed = false;
        emit showedChanged();
    }
    resetPosition();
}

double SwipeMenu::getScrollPos() const
{
    if (isSide())
        return 0;
    const double top = getPaddingTop();
    // With a padding of 320, content scrolled by 100 has its top at 220; pulled down by 50
    // (contentY -50), at 370.
    return top != 0 ? top - contentY() : -contentY();
}

void SwipeMenu::setViewport(QQuickItem* viewport)
{
    if (m_viewport == viewport)
        return;
    if (m_viewport)
        disconnect(m_viewport, nullptr, this, nullptr);
    m_viewport = viewport;
    if (viewport) {
        // The viewport is known only as a QQuickItem, so the scroll signals are looked up by name;
        // an item lacking one is simply not watched on that axis.
        const QMetaObject* mo = viewport->metaObject();
        const int cx = mo->indexOfSignal("contentXChanged()");
        const int cy = mo->indexOfSignal("contentYChanged()");
        if (cx >= 0)
            connect(viewport, mo->method(cx), this,
                    metaObject()->method(metaObject()->indexOfSlot("viewportContentXChanged()")));
        if (cy >= 0)
            connect(viewport, mo->method(cy), this,
                    metaObject()->method(metaObject()->indexOfSlot("viewportContentYChanged()")));
    }
    emit viewportChanged();
}

double SwipeMenu::contentX() const
{
    return m_viewport ? m_viewport->property("contentX").toDouble() / shell::scale() : 0;
}

double SwipeMenu::contentY() const
{
    return m_viewport ? m_viewport->property("contentY").toDouble() / shell::scale() : 0;
}

void SwipeMenu::setContentPos(double x, double y)
{
    if (!m_viewport)
        return;
    const double s = shell::scale();
    m_viewport->setProperty("contentX", x * s);
    m_viewport->setProperty("contentY", y * s);
}

void SwipeMenu::stopViewportMotion()
{
    if (m_viewport)
        QMetaObject::invokeMethod(m_viewport, "cancelFlick");
}

void SwipeMenu::onViewportPropertyChange(const char* property)
{
    if (qstrcmp(property, "contentX") == 0) {
        const double cx = contentX();
        // Positive offsets would move the panel inward from its edge, so they snap back to 0. The
        // write re-enters this method with 0 and goes no further.
        if (cx > 0) {
            m_viewport->setProperty("contentX", 0.0);
            return;
        }
        // Dragging the panel away makes contentX negative: at width 450 it closes beyond -150.
        // Waiting for the press to end lets the user drag back, and m_showed keeps later scroll
        // changes from closing it again.
        if (isSide() && cx < -m_widthPoints / 3 && !pressInProgress() && m_showed) {
            stopViewportMotion();
            setShowed(false);
        }
    } else if (qstrcmp(property, "contentY") == 0) {
        if (!isSide() && contentY() < -160 && !pressInProgress() && m_showed) {
            stopViewportMotion();
            if (SwipeMenuContainer* menu = SwipeMenuContainer::instance())
                menu->menuBack();
        }
    }
}

bool SwipeMenu::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    // Only observes the press; the base class decides whether the child still receives it.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        onMouseDown(me->scenePosition());
    }
    return SkinnableComponent::childMouseEventFilter(item, event);
}

void SwipeMenu::mousePressEvent(QMouseEvent* event)
{
    onMouseDown(event->scenePosition());
    event->accept();
}

void SwipeMenu::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void SwipeMenu::onMouseDown(QPointF scenePos)
{
    // Touching a sheet that is sliding out brings it back.
    setShowed(true);
    m_startDragPoint = scenePos;
    m_firstMoveSeen = false;
    if (window() && window() != m_stage) {
        if (m_stage)
            m_stage->removeEventFilter(this);
        m_stage = window();
    }
    if (m_stage) {
        // Qt runs the most recently installed filter first, so reinstalling puts this sheet ahead
        // of other filters on the window.
        m_stage->removeEventFilter(this);
        m_stage->installEventFilter(this);
    }
}

bool SwipeMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_stage || !m_startDragPoint)
        return SkinnableComponent::eventFilter(watched, event);
    // The first move of a side panel's drag locks one axis: a delta of (30, 10) turns vertical
    // scrolling off, and a tie turns horizontal off. That move is swallowed; later moves and the
    // release pass through.
    if (event->type() == QEvent::MouseMove && isSide() && !m_firstMoveSeen) {
        m_firstMoveSeen = true;
        const QPointF d = static_cast<QMouseEvent*>(event)->scenePosition() - *m_startDragPoint;
        if (std::abs(d.x()) > std::abs(d.y()))
            m_vPolicy = QStringLiteral("off"); // the drag moves the panel sideways
        else
            m_hPolicy = QStringLiteral("off"); // the drag scrolls the content
        emit scrollPolicyChanged();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        onMouseUp(static_cast<QMouseEvent*>(event)->scenePosition());
    return false;
}

void SwipeMenu::onMouseUp(QPointF scenePos)
{
    if (m_stage)
        m_stage->removeEventFilter(this);
    const QPointF start = *m_startDragPoint;
    // Cleared before anything else reacts, since the viewport's dismiss checks wait for
    // pressInProgress to turn false.
    m_startDragPoint.reset();
    m_vPolicy.clear(); // force the policies back to the position's
    applyScrollPolicies();
    // A click (no drag) above the content goes back.
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    if ((scenePos - start).manhattanLength() < threshold && m_showed) {
        const QPointF local = mapFromScene(scenePos);
        // Compared in points: at scale 2, a tap at local y 500 is 250, above a content top of 320,
        // so it goes back. A side panel's top is 0, so taps inside it do not.
        if (local.y() / shell::scale() < getScrollPos()) {
            if (SwipeMenuContainer* menu = SwipeMenuContainer::instance())
                menu->menuBack();
        }
    }
}

void SwipeMenu::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    // Once off the window the release would not arrive here, so the filter and the unfinished drag
    // are dropped together.
    if (change == ItemSceneChange && !data.window && m_stage) {
        m_stage->removeEventFilter(this);
        m_stage = nullptr;
        m_startDragPoint.reset();
    }
}

void SwipeMenu::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    // Slide steps change only the position; reacting to those would stop the animation on its
    // first frame.
    if (newGeometry.size() != oldGeometry.size() && !m_inRelayout)
        resetPosition();
}

void SwipeMenu::onStageResized()
{
    relayout();
    // relayout suppresses the reset that its size change would cause, so it has to follow
    // explicitly.
    resetPosition();
}

} // namespace lumo
