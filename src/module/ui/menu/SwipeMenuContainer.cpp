/*
 * Keeps the sheets on screen as child items of one layer, with a dimming shadow stacked right
 * below the current sheet. showMenu() brings a sheet in, and onMenuHided() takes it off and looks
 * for the next one down. The order comes from PopUper's stack, from which updateCurMenu() picks
 * m_current again. refresh() then derives visibility, accepted buttons and dimming from the sheets
 * and m_current. showUser() uses up a user sheet built ahead and schedules the next one.
 */
#include "module/ui/menu/SwipeMenuContainer.h"

#include "module/ui/ChatInputState.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/utils/FunctionUtils.h"
#include "platform/time/Timer.h"

#include <QMouseEvent>
#include <QQmlEngine>

namespace lumo {

namespace {
QPointer<SwipeMenuContainer> g_instance;
bool g_reserveEnabled = true;
SwipeMenuContainer::UserSheetMaker& userSheetMaker()
{
    // Built at first use, so a maker can be installed at any time, even before this file's other
    // statics are set up.
    static SwipeMenuContainer::UserSheetMaker maker;
    return maker;
}
} // namespace

SwipeMenuContainer::SwipeMenuContainer(QQuickItem* parent)
    : GroupFilled(parent), m_shadow(new TapBackdrop(
                               [] {
                                   if (SwipeMenuContainer* menu = instance())
                                       menu->menuBack();
                               },
                               this))
{
    // The first layer built stays the shared instance; a later one does not replace it while it
    // lives.
    if (!g_instance)
        g_instance = this;
    setColor(0x000000);
    setBgalpha(0); // the layer itself shows nothing; the shadow dims
    m_shadow->setColor(0x000000);
    m_shadow->setOpacity(0);
    buildReserve();
    refresh();
}

SwipeMenuContainer::~SwipeMenuContainer()
{
    // Cleared before the sheets go, because the QPointer would reset itself only in the QObject
    // base destructor.
    if (g_instance == this)
        g_instance = nullptr;
    // Sheets on the layer that nobody owns go with it.
    for (SwipeMenu* sheet : sheets()) {
        disconnect(sheet, nullptr, this, nullptr);
        sheet->setParentItem(nullptr);
        // A sheet with a QObject parent is left to that parent; deleting it here as well would
        // take it from its owner.
        if (!sheet->parent())
            delete sheet;
    }
}

SwipeMenuContainer* SwipeMenuContainer::instance()
{
    return g_instance;
}

void SwipeMenuContainer::setReserveEnabled(bool on)
{
    g_reserveEnabled = on;
}

void SwipeMenuContainer::setUserSheetMaker(UserSheetMaker maker)
{
    userSheetMaker() = std::move(maker);
    // Without a layer nothing is built yet; the layer's constructor calls buildReserve() itself.
    if (g_instance)
        g_instance->buildReserve();
}

void SwipeMenuContainer::buildReserve()
{
    // Makes repeated calls harmless: a reserve already built stays, even after a new maker has
    // been set.
    if (m_reserve || !userSheetMaker())
        return;
    m_reserve = userSheetMaker()();
    if (!m_reserve)
        return;
    m_reserve->setParent(this); // owned while in reserve
    // No engine may be known while the layer is being constructed; itemChange() prepares the skin
    // once the layer enters a scene.
    if (QQmlEngine* engine = qmlEngine(this))
        m_reserve->prepareSkin(engine);
}

QList<SwipeMenu*> SwipeMenuContainer::sheets() const
{
    QList<SwipeMenu*> out;
    for (QQuickItem* child : childItems())
        if (auto* sheet = qobject_cast<SwipeMenu*>(child))
            out.append(sheet);
    return out;
}

bool SwipeMenuContainer::showed() const
{
    return m_current && m_current->showed();
}

void SwipeMenuContainer::setCurrentMenu(SwipeMenu* sheet)
{
    // Done before the equality check, since showMenu() may have restacked a sheet that is already
    // current. stackBefore() needs siblings, hence the parent test.
    if (sheet && sheet->parentItem() == this)
        m_shadow->stackBefore(sheet); // directly below the current sheet
    if (m_current == sheet)
        return;
    m_current = sheet;
    emit currentMenuChanged();
    emit showedChanged();
    refresh();
}

double SwipeMenuContainer::getShadowAlpha(bool shown) const
{
    if (shown)
        return 0.4;
    // A sheet still in the stack keeps the dimming at 0.4 although the current one is hidden, so
    // going from one sheet to another does not flash.
    for (IPopUp* entry : PopUper::popups())
        if (PopUper::isSheet(entry))
            return 0.4;
    return 0;
}

void SwipeMenuContainer::refresh()
{
    const bool holds = !sheets().isEmpty();
    setVisible(holds);
    // With no current sheet the layer takes no buttons, so presses reach the items beneath.
    setAcceptedMouseButtons(m_current ? Qt::LeftButton : Qt::NoButton);
    m_shadow->setOpacity(getShadowAlpha(showed()));
}

void SwipeMenuContainer::watchSheet(SwipeMenu* sheet)
{
    // Showing a sheet again would otherwise add a second connection and repeat each signal.
    disconnect(sheet, &SwipeMenu::showedChanged, this, nullptr);
    connect(sheet, &SwipeMenu::showedChanged, this, [this, sheet] {
        if (sheet == m_current)
            emit showedChanged();
        refresh();
    });
}

void SwipeMenuContainer::showMenu(SwipeMenu* sheet)
{
    if (PopUper* layer = PopUper::popupLayer())
        setZ(layer->z());
    ChatInputState::setInputVisible(false);
    // Starts from hidden, so that the deferred call at the end is a real change to shown.
    sheet->setShowed(false);
    sheet->relayout();
    sheet->resetPosition();
    sheet->setParentItem(this);
    const auto children = childItems();
    // Later siblings are painted above earlier ones, so the newest sheet goes behind none of them.
    if (!children.isEmpty() && children.last() != sheet)
        sheet->stackAfter(children.last());
    watchSheet(sheet);
    setCurrentMenu(sheet);
    refresh();
    // Slides in at the next frame exit, once its first layout is done.
    FunctionUtils::callLater(sheet, &SwipeMenu::setShowedProperty, 0, true);
}

// Takes one step back. With an empty stack it just restores the chat input; with a sheet on top it
// hides the current sheet; anything else on top is closed by PopUper.
void SwipeMenuContainer::menuBack()
{
    const QList<IPopUp*>& stack = PopUper::popups();
    if (stack.isEmpty()) {
        ChatInputState::setInputVisible(true);
        return;
    }
    if (PopUper::isSheet(stack.last())) {
        if (m_current)
            m_current->setShowed(false);
        // The stack is read again because hiding may already have changed it.
        if (PopUper::popups().isEmpty())
            ChatInputState::setInputVisible(true);
        else
            updateCurMenu();
        return;
    }
    PopUper::close();
}

void SwipeMenuContainer::updateCurMenu()
{
    const QList<IPopUp*>& stack = PopUper::popups();
    // Searches from the top down for the first sheet. With a sheet A below a dialog B, B is
    // skipped and A becomes current. If no entry is a sheet, m_current stays as it was.
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        if (auto* sheet = qobject_cast<SwipeMenu*>(stack.at(i)->popupItem())) {
            setCurrentMenu(sheet);
            break;
        }
    }
    if (stack.isEmpty()) {
        ChatInputState::setInputVisible(true);
        return;
    }
    if (PopUper* layer = PopUper::popupLayer())
        setZ(layer->z());
}

void SwipeMenuContainer::onMenuHided(SwipeMenu* sheet)
{
    if (sheet->parentItem() == this) {
        disconnect(sheet, nullptr, this, nullptr);
        sheet->setParentItem(nullptr);
    }
    // Must come before updateCurMenu(), which would otherwise find this sheet in the stack and
    // make it current again.
    PopUper::removeFromStack(sheet);
    if (sheet == m_current) {
        m_current = nullptr;
        emit currentMenuChanged();
        emit showedChanged();
        updateCurMenu();
    }
    refresh();
    // Last, after every other use of the sheet here.
    PopUper::release(sheet);
}

// Unlike onMenuHided(), leaves PopUper's stack alone and chooses no successor. Disconnecting first
// keeps later changes of the sheet from reaching this layer.
void SwipeMenuContainer::takeOff(SwipeMenu* sheet)
{
    if (sheet->parentItem() != this)
        return;
    disconnect(sheet, nullptr, this, nullptr);
    sheet->mover()->stop();
    sheet->setParentItem(nullptr);
    if (sheet == m_current) {
        m_current = nullptr;
        emit currentMenuChanged();
        emit showedChanged();
    }
    refresh();
}

void SwipeMenuContainer::takeOffAllBut(SwipeMenu* keep)
{
    // sheets() returns its own list, so takeOff() can remove children during the loop.
    for (SwipeMenu* sheet : sheets()) {
        if (sheet != keep) {
            takeOff(sheet);
            PopUper::release(sheet);
        }
    }
}

void SwipeMenuContainer::showUser(const QString& iid)
{
    if (!g_reserveEnabled && !m_reserve)
        buildReserve(); // built on the tap path
    if (!m_reserve)
        return; // within the rebuild delay: dropped
    // Emptying m_reserve lets the delayed buildReserve() make a new sheet. A second tap 200 ms
    // later finds none and is dropped, as the rebuild waits 500 ms.
    SwipeMenu* sheet = std::exchange(m_reserve, nullptr);
    sheet->setParent(nullptr); // the stack's from now on
    // Called by name, so this file need not know the concrete type the maker returns.
    QMetaObject::invokeMethod(sheet, "setUserId", Q_ARG(QString, iid));
    PopUper::show(sheet);
    if (!g_reserveEnabled)
        return;
    zb::time::Timer::singleShot(kReserveDelayMs, this, [this] { buildReserve(); });
}

void SwipeMenuContainer::mousePressEvent(QMouseEvent* event)
{
    if (!m_current) {
        event->ignore();
        return;
    }
    // Qt sends the release only to the item that accepted the press.
    event->accept();
}

void SwipeMenuContainer::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_current && contains(event->position()))
        menuBack();
}

void SwipeMenuContainer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    GroupFilled::geometryChange(newGeometry, oldGeometry);
    m_shadow->setSize(newGeometry.size());
    // A mere move of the layer needs no new layout of the sheets.
    if (newGeometry.size() == oldGeometry.size())
        return;
    for (SwipeMenu* sheet : sheets())
        sheet->onStageResized();
}

void SwipeMenuContainer::itemChange(ItemChange change, const ItemChangeData& data)
{
    GroupFilled::itemChange(change, data);
    if (change == ItemSceneChange && m_reserve)
        if (QQmlEngine* engine = qmlEngine(this))
            m_reserve->prepareSkin(engine);
}

} // namespace lumo
