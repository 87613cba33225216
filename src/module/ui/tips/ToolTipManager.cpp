/*
 * Turns pointer moves over the application object into showing and hiding one shared tooltip.
 * PointerStage filters the window's events and emits moves and presses; pointerMoved finds the
 * item that carries a text and either shows the tooltip at once or starts the show timer. All of
 * this works on the single State behind st(), so install has to run first to make the timers and
 * the stage. The tooltip itself is made by the factory when it is first needed and reused after
 * that.
 */
#include "module/ui/tips/ToolTipManager.h"

#include "module/core/ModuleState.h"
#include "module/ui/tips/ToolTip.h"
#include "platform/time/Timer.h"

#include <algorithm>

#include <QMouseEvent>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace lumo {

namespace {

// The guarded pointers become null when their objects are destroyed, which can happen at any time
// as items come and go. tipFace has no such guard, so it is read through liveTip, which checks tip
// first.
struct State {
    QPointer<PointerStage> stage;
    QPointer<QQuickItem> target;
    QPointer<QObject> tip; // the IToolTip, as a QObject
    IToolTip* tipFace = nullptr;
    bool shown = false; // the manager showed the tooltip that stands now
    int showDelay = 500;
    int scrubDelay = 100;
    ToolTipManager::Factory make = [](QQuickItem* app) -> IToolTip* { return new ToolTip(app); };
    std::unique_ptr<zb::time::Timer> showTimer, scrubTimer;
};
State& st()
{
    static State s;
    return s;
}

IToolTip* liveTip()
{
    return st().tip ? st().tipFace : nullptr;
}

// Tooltips are left out so that one standing under the pointer does not hide the component it
// belongs to.
bool takesPart(QQuickItem* item)
{
    return item->isVisible() && item->opacity() > 0 && !dynamic_cast<IToolTip*>(item);
}

// The frontmost item under `pos` (in `item`'s coordinates), the item itself when no child is.
QQuickItem* deepestAt(QQuickItem* item, QPointF pos)
{
    // The sort is stable because siblings with equal z keep their child order, the later one in
    // front. Children A, B, C with z 0, 1, 0 sort to A, C, B and are tried from the back: B, C, A.
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const QPointF local = item->mapToItem(*it, pos);
        if (takesPart(*it) && (*it)->contains(local))
            return deepestAt(*it, local);
    }
    return item;
}

QQuickItem* targetAt(QPointF pos)
{
    QQuickItem* app = st().stage ? st().stage->app() : nullptr;
    if (!app)
        return nullptr;
    // Climbs from the deepest item to the application object, so a plain icon inside a button
    // finds the button's text. An IToolTiped ends the climb even when its text is empty.
    for (QQuickItem* i = deepestAt(app, pos); i; i = i->parentItem()) {
        if (dynamic_cast<IToolTiped*>(i) || !ToolTipManager::toolTipOf(i).isEmpty())
            return i;
        if (i == app)
            break;
    }
    return nullptr;
}

// Hides only what the manager showed: a tooltip its component showed stays until hidden there.
void hideTip()
{
    if (IToolTip* tip = liveTip(); tip && st().shown) {
        st().shown = false;
        tip->setVisible(false);
        // While this timer runs, the next target gets its tooltip without the show delay.
        if (st().scrubDelay > 0)
            st().scrubTimer->start(st().scrubDelay);
    }
}

void showTipNow()
{
    State& s = st();
    // The target may have been destroyed while the show timer ran.
    if (!s.target || !s.stage)
        return;
    // Also makes a new tooltip when the last one was destroyed. The factory's object must be a
    // QObject too, or liveTip stays null and nothing is shown.
    if (!liveTip()) {
        IToolTip* made = s.make(s.stage->app());
        s.tipFace = made;
        s.tip = dynamic_cast<QObject*>(made);
    }
    IToolTip* tip = liveTip();
    if (!tip)
        return;
    tip->setText(ToolTipManager::toolTipOf(s.target));
    const QPointF p = s.stage->pointer();
    tip->move(p.x() + ToolTipManager::OFFSET_X, p.y() + ToolTipManager::OFFSET_Y);
    tip->setVisible(true);
    // Read back because the tooltip may refuse, as ToolTip does over an IToolTiped; shown then
    // stays false and hideTip leaves it alone.
    s.shown = s.tip->property("visible").toBool();
}

void pointerMoved(QPointF pos)
{
    State& s = st();
    QQuickItem* t = targetAt(pos);
    // Moves within one target change nothing, so the show delay counts from entering it.
    if (t == s.target)
        return;
    // Must come before the scrub timer is read below, since hiding starts it. With the default
    // delays, a target entered 60 ms after hiding shows at once; one entered after 150 ms waits
    // the full 500 ms.
    hideTip();
    s.showTimer->stop();
    s.target = t;
    if (!t || ToolTipManager::toolTipOf(t).isEmpty())
        return;
    if (s.scrubTimer->isActive() || s.showDelay <= 0)
        showTipNow();
    else
        s.showTimer->start(s.showDelay);
}

void ensureTimers()
{
    State& s = st();
    if (s.showTimer)
        return;
    s.showTimer = std::make_unique<zb::time::Timer>();
    s.showTimer->setSingleShot(true);
    QObject::connect(s.showTimer.get(), &zb::time::Timer::timeout, [] { showTipNow(); });
    // Has no handler; only whether it is still active matters.
    s.scrubTimer = std::make_unique<zb::time::Timer>();
    s.scrubTimer->setSingleShot(true);
}

} // namespace

PointerStage::PointerStage(QQuickItem* app) : QObject(app), m_app(app)
{
    connect(app, &QQuickItem::windowChanged, this, &PointerStage::watchWindow);
    watchWindow();
}

QRectF PointerStage::screen() const
{
    return m_app ? QRectF(0, 0, m_app->width(), m_app->height()) : QRectF();
}

void PointerStage::watchWindow()
{
    // The application object can change windows or have none, so the filter is moved from the old
    // window to the new one.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = m_app ? m_app->window() : nullptr;
    if (m_window)
        m_window->installEventFilter(this);
}

bool PointerStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_app) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Stored before the signal, because receivers read pointer() while handling it.
            m_pointer = m_app->mapFromScene(e->scenePosition());
            emit mouseMove(m_pointer);
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_pointer = m_app->mapFromScene(e->scenePosition());
            emit mouseDown();
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolTipAttached::setToolTip(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit toolTipChanged();
}

void ToolTipManager::install(QQuickItem* app)
{
    ensureTimers();
    State& s = st();
    // The connections below use the stage as their context, so they end with it.
    delete s.stage;
    s.stage = app ? new PointerStage(app) : nullptr;
    if (!s.stage)
        return;
    connect(s.stage, &PointerStage::mouseMove, s.stage, [](QPointF pos) { pointerMoved(pos); });
    // The target is kept, so after a press no tooltip returns until the pointer reaches a
    // different target.
    connect(s.stage, &PointerStage::mouseDown, s.stage, [] {
        st().showTimer->stop();
        hideTip();
    });
}

PointerStage* ToolTipManager::stage()
{
    return st().stage;
}

void ToolTipManager::setShowDelay(int ms)
{
    st().showDelay = ms;
}
int ToolTipManager::showDelay()
{
    return st().showDelay;
}
void ToolTipManager::setScrubDelay(int ms)
{
    st().scrubDelay = ms;
}
int ToolTipManager::scrubDelay()
{
    return st().scrubDelay;
}

void ToolTipManager::setToolTipClass(Factory make)
{
    // Affects the next tooltip made; one that already exists stays in use.
    st().make = std::move(make);
}

QQuickItem* ToolTipManager::currentTarget()
{
    return st().target;
}

IToolTip* ToolTipManager::currentToolTip()
{
    return liveTip();
}

QString ToolTipManager::toolTipOf(QQuickItem* item)
{
    if (!item)
        return {};
    if (auto* own = dynamic_cast<IToolTiped*>(item))
        return own->toolTip();
    // Passing false avoids creating an attached object on every item that is merely looked at;
    // setToolTip below does create one.
    auto* attached =
        qobject_cast<ToolTipAttached*>(qmlAttachedPropertiesObject<ToolTipManager>(item, false));
    return attached ? attached->toolTip() : QString();
}

void ToolTipManager::setToolTip(QQuickItem* item, const QString& text)
{
    if (auto* own = dynamic_cast<IToolTiped*>(item)) {
        own->setToolTip(text);
        return;
    }
    if (auto* attached =
            qobject_cast<ToolTipAttached*>(qmlAttachedPropertiesObject<ToolTipManager>(item)))
        attached->setToolTip(text);
}

ToolTipAttached* ToolTipManager::qmlAttachedProperties(QObject* object)
{
    return new ToolTipAttached(object);
}

void ToolTipManager::reset()
{
    State& s = st();
    // Deleting the stage and the tooltip clears their guarded pointers. The target belongs to the
    // scene, so it is only forgotten. With the timers gone as well, install is needed before
    // tooltips work again.
    delete s.stage;
    if (s.tip)
        delete s.tip;
    s.target = nullptr;
    s.tipFace = nullptr;
    s.shown = false;
    s.showDelay = 500;
    s.scrubDelay = 100;
    s.make = [](QQuickItem* app) -> IToolTip* { return new ToolTip(app); };
    s.showTimer.reset();
    s.scrubTimer.reset();
}

namespace {
const ModuleReset registered{ResetOrder::ToolTipManager, &ToolTipManager::reset};
} // namespace

} // namespace lumo
