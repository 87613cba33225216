/*
 * Runs the stack of dialogs and sheets: what is listed, what is shown and when an overlay is
 * deleted. The state sits in one file-wide Stack, while the PopUper item is the layer that holds
 * the shown dialog, lays it out and scrolls it; sheets are passed to SwipeMenuContainer. show()
 * replaces equal overlays and puts the new one on top, and close() brings back the nearest dialog
 * below. release() deletes only what is off the list, not current and without a parent, so callers
 * must undo those ties first. System overlays wait in a queue while a sheet slides.
 */
#include "module/ui/menu/PopUper.h"

#include "module/core/ModuleState.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/PopUp.h"
#include "module/ui/ShellServices.h"
#include "module/ui/menu/Overlays.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"

#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QWheelEvent>

namespace lumo {

namespace {
const QString kLocalBan = QStringLiteral("localBan");

// The list runs from oldest to newest and mixes dialogs with sheets. currentScreen is a dialog or
// null, so it differs from the last entry while a sheet lies on top.
struct Stack {
    QList<IPopUp*> popups;
    IPopUp* currentScreen = nullptr;
    QPointer<PopUper> layer;
    QMetaObject::Connection destroyedHooks;
    // Raised by the system while the current sheet slid; shown in order once the slide ends.
    QList<QPointer<QQuickItem>> held;
    QPointer<SwipeMenu> heldFor;
    QList<QMetaObject::Connection> heldHooks;
};
Stack& st()
{
    static Stack s;
    return s;
}

QQuickItem* itemOf(IPopUp* p)
{
    return p ? p->popupItem() : nullptr;
}

// Forgets an overlay that is destroyed while the stack still holds it.
void watch(IPopUp* overlay)
{
    QQuickItem* item = itemOf(overlay);
    // The mark on the item keeps an overlay that is shown again from being hooked twice.
    if (!item || item->property("_zbWatched").toBool())
        return;
    item->setProperty("_zbWatched", true);
    // The stack decides when an overlay goes (release), not the script engine's collector.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // By the time this runs the overlay's own class is already destroyed, so the captured pointer
    // may be compared but not called.
    QObject::connect(item, &QObject::destroyed, [overlay] {
        st().popups.removeAll(overlay);
        if (st().currentScreen == overlay) {
            st().currentScreen = nullptr;
            PopUper::notifyCurrent();
        }
    });
}
} // namespace

PopUper::PopUper(QQuickItem* parent)
    : QQuickItem(parent), m_container(new TapBackdrop(&PopUper::close, this))
{
    // The first layer stays the registered one; a further layer does not take its place while it
    // lives.
    if (!st().layer)
        st().layer = this;
    // The fill behind a dialog: a light dimming of the screens.
    m_container->setColor(0x000000);
    m_container->setBgalpha(0.3);
    m_container->setVisible(false);
    setFlag(ItemClipsChildrenToShape, true);
}

PopUper::~PopUper()
{
    if (st().layer != this)
        return;
    // Cleared before the children go: deleting the current dialog runs the hook from watch(),
    // whose notifyCurrent() must not emit from a layer that is being destroyed.
    st().layer = nullptr;
    // A dialog on screen that nobody owns goes with the layer.
    const auto children = m_container->childItems();
    // The loop walks a copy, since unparenting a child changes the container's own list. A child
    // with a QObject parent is left to that parent.
    for (QQuickItem* child : children) {
        child->setParentItem(nullptr);
        if (!child->parent())
            delete child;
    }
}

PopUper* PopUper::popupLayer()
{
    return st().layer;
}
SwipeMenuContainer* PopUper::menuLayer()
{
    return SwipeMenuContainer::instance();
}
IPopUp* PopUper::currentScreen()
{
    return st().currentScreen;
}
const QList<IPopUp*>& PopUper::popups()
{
    return st().popups;
}

bool PopUper::isInstanceOf(const QObject* obj, const QMetaObject* cls)
{
    if (!obj || !cls)
        return false;
    // QML types get a meta-object per object: compare class names along the chain.
    for (const QMetaObject* m = obj->metaObject(); m; m = m->superClass()) {
        if (m == cls || qstrcmp(m->className(), cls->className()) == 0)
            return true;
    }
    return false;
}

bool PopUper::isSheet(IPopUp* overlay)
{
    return qobject_cast<SwipeMenu*>(itemOf(overlay)) != nullptr;
}
bool PopUper::onStack(IPopUp* overlay)
{
    return st().popups.contains(overlay);
}

void PopUper::removeFromStack(IPopUp* overlay)
{
    // An overlay that was not listed sends no signal.
    if (st().popups.removeAll(overlay))
        notifyStack();
}

void PopUper::release(IPopUp* overlay)
{
    QQuickItem* item = itemOf(overlay);
    // Any one of these ties keeps the overlay alive, so calling this for a dialog that is still
    // listed below another does nothing.
    if (!item || onStack(overlay) || st().currentScreen == overlay || item->parentItem() ||
        item->parent())
        return;
    // Deferred, because the call may come from a handler of the overlay itself.
    item->deleteLater();
}

void PopUper::setCurrent(IPopUp* dialog)
{
    if (st().currentScreen == dialog)
        return;
    st().currentScreen = dialog;
    notifyCurrent();
}

void PopUper::notifyCurrent()
{
    if (st().layer)
        emit st().layer->currentScreenChanged();
    emit Overlays::instance()->currentScreenChanged();
}

void PopUper::notifyStack()
{
    if (st().layer)
        emit st().layer->popupsChanged();
    emit Overlays::instance()->popupsChanged();
}

void PopUper::attach(IPopUp* dialog)
{
    QQuickItem* item = itemOf(dialog);
    // The dialog must already be current, since layoutDialog() only lays out the current screen.
    item->setParentItem(m_container);
    m_container->setVisible(true);
    m_contentY = 0;
    connect(item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish,
            Qt::UniqueConnection);
    connect(item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish,
            Qt::UniqueConnection);
    layoutDialog();
}

void PopUper::detach(IPopUp* dialog)
{
    QQuickItem* item = itemOf(dialog);
    // A dialog that this container does not hold is left as it is, so callers need not check
    // first.
    if (!item || item->parentItem() != m_container)
        return;
    // Drops the size hooks made by attach(). The destroyed hook from watch() is not bound to this
    // layer and stays.
    disconnect(item, nullptr, this, nullptr);
    item->setParentItem(nullptr);
    m_layout.forget(item);
    m_container->setVisible(!m_container->childItems().isEmpty());
}

void PopUper::setLayerDepths(int menuOffset)
{
    SwipeMenuContainer* menu = menuLayer();
    // An offset of -1 puts the sheets just under the dialog layer and +1 just above it: with the
    // layer at z 10 they get 9 or 11.
    if (menu && st().layer)
        menu->setZ(st().layer->z() + menuOffset);
}

void PopUper::show(IPopUp* overlay)
{
    QQuickItem* item = itemOf(overlay);
    if (!item)
        return;
    OverlayHost& host = OverlayHost::current();
    host.closeBanner();
    if (host.drawerSlided())
        host.slideDrawer();
    SwipeMenuContainer* menu = menuLayer();
    // An overlay that comes during a slide is dropped, not queued; showSystem() is the way in for
    // those that must wait.
    if (menu && menu->currentMenu() && menu->currentMenu()->isSliding()) {
        release(overlay);
        return;
    }

    // Replacement: older overlays of the class that stand for the same one leave at once.
    const QList<IPopUp*> old = st().popups;
    for (IPopUp* entry : old) {
        // An entry matches if its class is that of the new overlay or derives from it and
        // compare() agrees. The overlay itself matches too, so showing it again moves it to the
        // top.
        const bool same = entry == overlay || (isInstanceOf(itemOf(entry), item->metaObject()) &&
                                               entry->compare(overlay));
        if (!same)
            continue;
        st().popups.removeOne(entry);
        if (auto* sheet = qobject_cast<SwipeMenu*>(itemOf(entry)); sheet && menu)
            menu->takeOff(sheet);
        // A replaced dialog that is still on screen is not released here; that happens below, once
        // the new one is current and the old one detached.
        if (entry != overlay && entry != st().currentScreen)
            release(entry);
    }

    host.clearStageFocus();
    ChatInputState::setInputVisible(false);

    // Without a sign-in the login takes the overlay's place, and the overlay is released before it
    // ever enters the list.
    if (!host.loggedIn() && overlay->needAuth()) {
        host.hideProgress();
        host.showLogin();
        release(overlay);
        return;
    }

    watch(overlay);
    st().popups.append(overlay);
    notifyStack();

    // A sheet does not become the current screen, so the dialog under it stays current and
    // attached.
    if (auto* sheet = qobject_cast<SwipeMenu*>(item)) {
        if (menu)
            menu->showMenu(sheet);
        return;
    }

    setLayerDepths(-1);
    PopUper* layer = st().layer;
    IPopUp* previous = st().currentScreen;
    if (layer && previous)
        layer->detach(previous);
    setCurrent(overlay); // release keeps whatever is still the shown screen
    // A previous dialog that is still listed survives this and returns when the new one closes.
    // One that was replaced above has left the list and is deleted.
    if (previous && previous != overlay)
        release(previous);
    if (layer)
        layer->attach(overlay);
}

void PopUper::showSystem(IPopUp* overlay)
{
    QQuickItem* item = itemOf(overlay);
    if (!item)
        return;
    SwipeMenuContainer* menu = menuLayer();
    SwipeMenu* current = menu ? menu->currentMenu() : nullptr;
    const bool sliding = current && current->isSliding();
    // Shown at once only if nothing is queued either; otherwise a new overlay would overtake the
    // ones that wait.
    if (!sliding && st().held.isEmpty()) {
        show(overlay);
        return;
    }
    // Not the script engine's to collect while it waits.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (!st().held.contains(item))
        st().held.append(item);
    if (sliding)
        waitForSlide(current);
    else
        FunctionUtils::callLater(&PopUper::showHeld); // behind the ones already waiting
}

qsizetype PopUper::heldCount()
{
    qsizetype n = 0;
    // Entries destroyed while waiting have turned null and do not count.
    for (const QPointer<QQuickItem>& item : st().held)
        n += item ? 1 : 0;
    return n;
}

void PopUper::waitForSlide(SwipeMenu* sheet)
{
    // One pair of hooks per sheet is enough for the whole queue. A different sheet replaces the
    // hooks of the earlier one.
    if (st().heldFor == sheet)
        return;
    for (const QMetaObject::Connection& c : std::exchange(st().heldHooks, {}))
        QObject::disconnect(c);
    st().heldFor = sheet;
    // At the frame exit after the slide, so the sheet's own end (onClose, its hide callback)
    // has run and the stack is settled.
    auto over = [] {
        // Whichever signal comes first removes both hooks, so the queue is started once.
        for (const QMetaObject::Connection& c : std::exchange(st().heldHooks, {}))
            QObject::disconnect(c);
        st().heldFor = nullptr;
        FunctionUtils::callLater(&PopUper::showHeld);
    };
    // The destroyed hook covers a sheet that dies in the middle of its slide; without it the queue
    // would wait for an end that does not come.
    st().heldHooks = {QObject::connect(sheet->mover(), &SlideAnimation::ended, over),
                      QObject::connect(sheet, &QObject::destroyed, over)};
}

void PopUper::showHeld()
{
    while (!st().held.isEmpty()) {
        SwipeMenuContainer* menu = menuLayer();
        SwipeMenu* current = menu ? menu->currentMenu() : nullptr;
        // Checked before each overlay, because the one just shown may have started a slide, during
        // which show() would drop the next.
        if (current && current->isSliding()) {
            waitForSlide(current);
            return;
        }
        // Taken off the queue before it is shown; an overlay destroyed in the meantime is null and
        // gets skipped.
        const QPointer<QQuickItem> item = st().held.takeFirst();
        if (auto* overlay = qobject_cast<IPopUp*>(item.data()))
            show(overlay);
    }
}

void PopUper::dropHeld(const std::function<bool(IPopUp*)>& which)
{
    const QList<QPointer<QQuickItem>> held = st().held;
    for (const QPointer<QQuickItem>& item : held) {
        auto* overlay = qobject_cast<IPopUp*>(item.data());
        // The predicate picks what to drop. Entries that are already destroyed go without being
        // asked about.
        if (overlay && !which(overlay))
            continue;
        st().held.removeAll(item);
        if (overlay)
            release(overlay);
    }
    if (!st().held.isEmpty())
        return;
    // With nothing left to wait for, the hooks go too, and heldFor is cleared so that a later wait
    // on the same sheet connects again.
    for (const QMetaObject::Connection& c : std::exchange(st().heldHooks, {}))
        QObject::disconnect(c);
    st().heldFor = nullptr;
}

void PopUper::close()
{
    IPopUp* shown = st().currentScreen;
    // A shown dialog that refuses to close blocks this call even when a sheet lies above it.
    if (shown && shown->cantBeClosed())
        return;
    if (st().popups.isEmpty())
        return;
    IPopUp* top = st().popups.last();
    if (isSheet(top)) {
        // The container handles the step back for a sheet; the list is not changed here.
        if (SwipeMenuContainer* menu = menuLayer())
            menu->menuBack();
        return;
    }
    PopUper* layer = st().layer;
    if (shown) {
        if (layer)
            layer->detach(shown);
        // Called while the dialog is still current and listed. Only after both ties are undone can
        // release() delete it.
        shown->onClose();
        setCurrent(nullptr);
        st().popups.removeLast();
        notifyStack();
        release(shown);
        if (top != shown)
            release(top);
    }
    // Show what lies below.
    if (!st().popups.isEmpty()) {
        // With dialog A, sheet B and dialog C on the stack, closing C leaves B on top: the sheets
        // are raised above the layer, then the loop skips B and attaches A beneath it.
        if (isSheet(st().popups.last()))
            setLayerDepths(+1);
        for (qsizetype i = st().popups.size() - 1; i >= 0; --i) {
            IPopUp* entry = st().popups.at(i);
            if (!isSheet(entry)) {
                // Must precede attach(), which lays out the current screen only.
                setCurrent(entry);
                if (layer)
                    layer->attach(entry);
                break;
            }
        }
    } else {
        ChatInputState::setInputVisible(true);
    }
}

// Unlike close(), this does not ask cantBeClosed() and does not itself call onClose() on the
// entries.
void PopUper::closeAll()
{
    // What waits for a slide would have been shown before this: it goes like the shown ones.
    dropHeld([](IPopUp* overlay) { return overlay->screenNameP() != kLocalBan; });
    // The list is emptied first, so that release() no longer finds the old entries on it.
    const QList<IPopUp*> old = std::exchange(st().popups, {});
    PopUper* layer = st().layer;
    notifyStack();
    auto releaseOld = [&old] {
        for (IPopUp* entry : old)
            release(entry);
    };
    if (IPopUp* shown = st().currentScreen) {
        // The local-ban alert outlives everything else.
        if (shown->screenNameP() == kLocalBan) {
            // The alert has left the list as well but is still the current screen, so release()
            // passes over it.
            releaseOld();
            return;
        }
        if (layer)
            layer->detach(shown);
        setCurrent(nullptr);
    }
    if (SwipeMenuContainer* menu = menuLayer(); menu && menu->currentMenu()) {
        SwipeMenu* current = menu->currentMenu();
        menu->takeOffAllBut(current);
        // This sheet is told to hide and is not taken off like the others. releaseOld() passes
        // over it for as long as it has a parent item.
        current->hide();
    }
    ChatInputState::setInputVisible(true);
    releaseOld();
}

bool PopUper::closeByClass(const QMetaObject* cls)
{
    const QList<IPopUp*> entries = st().popups;
    // Goes from the oldest entry and stops at the first match, so one call closes at most one
    // overlay.
    for (IPopUp* entry : entries) {
        if (!isInstanceOf(itemOf(entry), cls))
            continue;
        removeFromStack(entry);
        entry->onClose();
        release(entry);
        return true;
    }
    return false;
}

std::optional<QString> PopUper::removieWindows()
{
    IPopUp* shown = st().currentScreen;
    if (!shown)
        return std::nullopt;
    // Read before close(), which may release the dialog. The name is returned even if the dialog
    // refuses to close, and the fallback keeps it from being empty.
    QString name = shown->screenNameP();
    if (name.isEmpty())
        name = QStringLiteral("someName");
    close();
    return name;
}

namespace {
PopUper::ShopMakers& shopMakers()
{
    static PopUper::ShopMakers makers;
    return makers;
}
} // namespace

void PopUper::setShopMakers(ShopMakers makers)
{
    shopMakers() = std::move(makers);
}

void PopUper::showCoinsShop(const QString& reason, int amount)
{
    (void)amount; // what the caller lacks does not change the shop
    // A hook without a result and a maker that returns null both end with no shop shown.
    if (IPopUp* shop = runHook(shopMakers().coins, reason).value_or(nullptr))
        show(shop);
}

void PopUper::showVipShop(const QString& reason)
{
    if (IPopUp* vip = runHook(shopMakers().vip, reason).value_or(nullptr))
        show(vip);
}

void PopUper::showUserMenu(const QString& uid)
{
    OverlayHost::current().resetCursor();
    if (SwipeMenuContainer* menu = menuLayer())
        menu->showUser(uid);
    OverlayHost::current().focusApp();
}

void PopUper::reset()
{
    dropHeld([](IPopUp*) { return true; });
    PopUper* layer = st().layer;
    // The current screen, the parent and the list entry are undone first and the releases come
    // last, as release() requires.
    IPopUp* shown = std::exchange(st().currentScreen, nullptr);
    if (shown && layer)
        layer->detach(shown);
    const QList<IPopUp*> old = std::exchange(st().popups, {});
    SwipeMenuContainer* menu = menuLayer();
    for (IPopUp* entry : old)
        if (auto* sheet = qobject_cast<SwipeMenu*>(itemOf(entry)); sheet && menu)
            menu->takeOff(sheet);
    // Sent once the state is empty, so a slot reads a null screen and a count of 0.
    notifyCurrent();
    notifyStack();
    for (IPopUp* entry : old)
        release(entry);
    // A ban alert that outlived closeAll() is shown but no longer listed, so the loop above misses
    // it.
    if (shown && !old.contains(shown))
        release(shown);
}

void PopUper::dellLocalBan()
{
    // A ban that ended before its alert came up must not leave that alert for later.
    dropHeld([](IPopUp* overlay) { return overlay->screenNameP() == kLocalBan; });
    IPopUp* shown = st().currentScreen;
    if (!shown || shown->screenNameP() != kLocalBan)
        return;
    detach(shown);
    // Must come before closeAll(), which would otherwise find the alert on screen and return
    // early.
    setCurrent(nullptr);
    closeAll();
    // Needed for an alert that an earlier closeAll() already took off the list.
    release(shown);
}

void PopUper::dellIf(const QString& name)
{
    IPopUp* shown = st().currentScreen;
    // Acts only on the shown dialog; an entry of that name further down the list stays.
    if (!shown || shown->screenNameP() != name || shown->cantBeClosed())
        return;
    detach(shown);
    shown->onClose();
    setCurrent(nullptr);
    removeFromStack(shown);
    release(shown);
    // Brings back the nearest dialog below, passing over sheets.
    for (qsizetype i = st().popups.size() - 1; i >= 0; --i) {
        IPopUp* entry = st().popups.at(i);
        if (!isSheet(entry)) {
            setCurrent(entry);
            attach(entry);
            return;
        }
    }
    // If only sheets are left, the chat input keeps its present state.
    if (st().popups.isEmpty())
        ChatInputState::setInputVisible(true);
}

void PopUper::setContentY(double y)
{
    // Content of 900 in a layer 600 high can scroll from 0 to 300, so a request for 350 ends at
    // 300. Content that fits allows only 0.
    const double maxY = std::max(0.0, m_contentHeight - height());
    y = std::clamp(y, 0.0, maxY);
    if (y == m_contentY)
        return;
    m_contentY = y;
    m_container->setY(-y);
    m_container->setVerticalScrollPosition(y);
    emit contentChanged();
}

void PopUper::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutDialog();
}

void PopUper::updatePolish()
{
    layoutDialog();
}

void PopUper::wheelEvent(QWheelEvent* event)
{
    if (m_contentHeight <= height()) {
        // With nothing to scroll the event is ignored, which lets it travel on to other items.
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the content by 60 pixels, and a positive delta scrolls back
    // towards the top.
    setContentY(m_contentY - event->angleDelta().y() / 2.0);
}

void PopUper::layoutDialog()
{
    const double s = shell::scale();
    m_container->setSize(size());
    IPopUp* shown = st().currentScreen;
    QQuickItem* item = itemOf(shown);
    // Does nothing unless the current dialog hangs in this layer's container, so resizing an empty
    // layer is harmless.
    if (!item || item->parentItem() != m_container)
        return;
    PopUperLayout::Input in;
    in.child = item;
    // The layout works in points: pixel sizes are divided by the scale here, and its result is
    // multiplied back below.
    in.w = width() / s;
    in.h = height() / s;
    in.mw = item->implicitWidth() / s;
    in.mh = item->implicitHeight() / s;
    in.minHeight = item->property("minHeight").toDouble();
    in.screenW = shell::W();
    in.screenH = shell::H();
    const PopUperLayout::Placement p = m_layout.update(in);
    if (p.skipped)
        return;
    item->setPosition(QPointF(p.rect.x() * s, p.rect.y() * s));
    item->setSize(p.rect.size() * s);
    item->setProperty("fullscreen", p.fullscreen);
    // At least the layer's height: a dialog of 500 in a layer of 600 counts as 600 and leaves no
    // scroll range.
    const double contentH = std::max(p.contentHeight * s, height());
    if (contentH != m_contentHeight) {
        m_contentHeight = contentH;
        m_container->setHeight(contentH);
        // Clamps the old offset to the new range: at 300 with the content now 700 high in a layer
        // of 600, it falls back to 100.
        setContentY(m_contentY);
        emit contentChanged();
    }
}

namespace {
// Registers reset() during static initialisation, with its place among the resets given by
// ResetOrder.
const ModuleReset registered{ResetOrder::PopUper, &PopUper::reset};
} // namespace

} // namespace lumo
