/*
 * Drives the action bar: from the bar's state, the mobile and active flags and the current
 * location it works out one Look record, which the texts, the background and the button presses go
 * by. refresh rebuilds that record when one of these inputs changes and then signals it. Presses
 * either navigate or, in the subscription state, call the owner's close and action handlers. Those
 * handlers come from C++ or from script, and setting one kind clears the other. The navigation
 * routes are shared by all bars.
 */
#include "module/screens/bar/ActionBar.h"

#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"
#include "module/utils/StateUtils.h"

#include <QLoggingCategory>

namespace lumo {

Q_LOGGING_CATEGORY(lcBar, "lumo.bar")

namespace {
const QString kG1 = QStringLiteral("g1");
const QString kG2 = QStringLiteral("g2");
const QString kVideoG = QStringLiteral("videoG");
const QString kLive = QStringLiteral("action_bar_live");
const QString kChat = QStringLiteral("action_bar_chat");
const QString kSubs = QStringLiteral("action_bar_subscriptions");
const QString kFans = QStringLiteral("action_bar_fans");

// One table for the whole program, made on first use, so setRoutes also reaches bars that already
// exist. An empty entry makes its tab fall back to NavigationLogic.
ActionBar::Routes& routes()
{
    static ActionBar::Routes r;
    return r;
}

void callScript(const QJSValue& fn, const QJSValueList& args, const char* what)
{
    if (!fn.isCallable())
        return;
    // Calls a copy, which keeps the function alive even if the script replaces the handler while
    // it runs. A script error comes back as a value, not as a C++ exception, so it has to be
    // checked and logged here.
    const QJSValue result = QJSValue(fn).call(args);
    if (result.isError())
        qCWarning(lcBar, "%s failed: %s", what, qPrintable(result.toString()));
}
} // namespace

ActionBar::Look ActionBar::lookFor(const QString& state, bool mobile, bool active,
                                   const QString& location)
{
    Look l;
    const bool onPosters = location == NavigationLogic::POSTERS;
    const bool onMainChat = location == NavigationLogic::MAIN_CHAT;
    l.firstTabKey = kLive;
    l.secondTabKey = kChat;
    if (state == CHAT_MAIN) {
        l.tabsShown = true;
        l.tabsFullWidth = true;
        l.firstTabActive = onPosters;
        l.secondTabActive = onMainChat;
        l.backgroundAlpha = 0;
        return l;
    }
    l.drawerButton = true;
    l.drawerButtonShown = true;
    l.drawerGlyph = DRAWER_GLYPH;
    l.fillers = true;
    l.button = true;
    l.buttonShown = true;
    l.buttonGlyph = FILTERS_GLYPH;
    l.tabWidth = 100;
    if (state == SUBSCRIPTION) {
        // A dialog's bar: on a phone the back arrow closes, on a wide screen the cross.
        l.drawerGlyph = BACK_GLYPH;
        l.drawerGlyphMirrors = true;
        l.drawerButtonShown = mobile;
        l.buttonGlyph = CLOSE_GLYPH;
        l.buttonShown = !mobile;
        l.tabsShown = true;
        l.tabWidth = 120;
        l.firstTabKey = kSubs;
        l.secondTabKey = kFans;
        // The owner tells which of its two lists is shown.
        l.firstTabActive = active;
        l.secondTabActive = !active;
        l.topRadius = mobile ? 0 : 6;
        l.rowInset = mobile ? 4 : 12;
        return l;
    }
    // "posters", "talk", "myRoom": tabs on a phone, the place's name on a wide screen.
    l.tabsShown = mobile;
    l.title = true;
    l.titleShown = !mobile;
    if (state == TALK || state == MY_ROOM) {
        l.firstTabActive = true;
        l.secondTabActive = true;
        l.titleKey = kChat;
    } else {
        // Here the location decides, not the state: with "posters" at MAIN_CHAT the second tab is
        // active and the title is the chat's.
        l.firstTabActive = onPosters;
        l.secondTabActive = onMainChat;
        l.titleKey = onMainChat ? kChat : kLive;
    }
    return l;
}

void ActionBar::setRoutes(Routes r)
{
    routes() = std::move(r);
}

ActionBar::ActionBar(QQuickItem* parent) : SkinnableComponent(parent)
{
    // The groups decide which tabs navigate: g2 the first, g1 the second. Talk and myRoom carry
    // only g1 of these, so their first tab does nothing, and subscription has neither, so its tabs
    // reach the owner's action instead.
    declareState(POSTERS, {kG1, kG2});
    declareState(CHAT_MAIN, {kG1, kG2});
    declareState(TALK, {kG1, kVideoG});
    declareState(MY_ROOM, {kG1, kVideoG});
    declareState(SUBSCRIPTION);
    setCurrentState(POSTERS);
    connect(NavigationLogic::notifier(), &NavigationLogic::locationChanged, this,
            &ActionBar::refresh);
    // The look holds string keys and the texts are looked up on each read, so new strings need the
    // signal but no new look.
    connect(&StringStore::instance(), &StringStore::changed, this, &ActionBar::lookChanged);
    refresh();
}

ActionBar::~ActionBar() = default;

void ActionBar::setCloseAction(std::function<void()> fn)
{
    m_close = std::move(fn);
    // Clearing the script handler matters when fn is empty: runClose would otherwise fall back to
    // the old script.
    m_closeScript = QJSValue();
    emit closeActionChanged();
}

void ActionBar::setAction(std::function<void(bool)> fn)
{
    m_action = std::move(fn);
    m_actionScript = QJSValue();
    emit actionChanged();
}

void ActionBar::setCloseActionScript(const QJSValue& fn)
{
    // Null and undefined clear the handler quietly; a number or a string also leaves no handler,
    // but with a warning.
    if (!fn.isCallable() && !fn.isNull() && !fn.isUndefined())
        qCWarning(lcBar, "closeAction takes a function; %s is ignored", qPrintable(fn.toString()));
    m_closeScript = fn.isCallable() ? fn : QJSValue();
    m_close = nullptr;
    emit closeActionChanged();
}

void ActionBar::setActionScript(const QJSValue& fn)
{
    if (!fn.isCallable() && !fn.isNull() && !fn.isUndefined())
        qCWarning(lcBar, "action takes a function; %s is ignored", qPrintable(fn.toString()));
    m_actionScript = fn.isCallable() ? fn : QJSValue();
    m_action = nullptr;
    emit actionChanged();
}

void ActionBar::setActive(bool a)
{
    if (a == m_active)
        return;
    m_active = a;
    emit activeChanged();
    refresh();
}

void ActionBar::setMobile(bool m)
{
    if (m == m_mobile)
        return;
    m_mobile = m;
    emit mobileChanged();
    refresh();
}

QQuickItem* ActionBar::rowPart(const QString& name) const
{
    if (!skinItem())
        return nullptr;
    // A left-out part leaves the tree at once but is deleted later.
    const auto found = skinItem()->findChildren<QQuickItem*>(name);
    for (QQuickItem* item : found)
        if (item->parentItem())
            return item;
    return nullptr;
}

QQuickItem* ActionBar::geadLabel() const
{
    return rowPart(QStringLiteral("geadLabel"));
}

FontelloButton* ActionBar::button() const
{
    // Null when there is no skin, no such part, or the part is of another type.
    return qobject_cast<FontelloButton*>(rowPart(QStringLiteral("button")));
}

QString ActionBar::firstTabText() const
{
    return Str::getBase(m_look.firstTabKey);
}

QString ActionBar::secondTabText() const
{
    return Str::getBase(m_look.secondTabKey);
}

QString ActionBar::titleText() const
{
    return m_look.titleKey.isEmpty() ? QString() : Str::getBase(m_look.titleKey);
}

QColor ActionBar::background() const
{
    QColor c(0xFF, 0xFF, 0xFF);
    c.setAlphaF(float(m_look.backgroundAlpha));
    return c;
}

void ActionBar::drawerButtonDown()
{
    // Checked first because the look sets drawerButton in this state too, and the press would go
    // on to the drawer.
    if (StateUtils::isCurrentState(*this, SUBSCRIPTION)) {
        runClose();
        return;
    }
    if (!m_look.drawerButton)
        return;
    // A layout wider than alwaysDrawer keeps the drawer out for good.
    if (Settings::W.get() > Settings::alwaysDrawer.get())
        return;
    OverlayHost::current().slideDrawer();
}

void ActionBar::firstTabDown()
{
    if (StateUtils::isCurrentState(*this, kG2)) {
        if (routes().openPosters)
            runHook(routes().openPosters);
        else
            NavigationLogic::openPosersScreen();
    } else if (StateUtils::isCurrentState(*this, SUBSCRIPTION)) {
        // True stands for the first list and false for the second. The press does not move the
        // bar's own active mark; that changes only through setActive.
        runAction(true);
    }
}

void ActionBar::secondTabDown()
{
    if (StateUtils::isCurrentState(*this, kG1)) {
        if (routes().openMainChat)
            runHook(routes().openMainChat);
        else
            NavigationLogic::openMainChat();
    } else if (StateUtils::isCurrentState(*this, SUBSCRIPTION)) {
        runAction(false);
    }
}

void ActionBar::buttonClicked()
{
    // The dialog's cross is this same button, so closing is checked before the filters.
    if (StateUtils::isCurrentState(*this, SUBSCRIPTION)) {
        runClose();
        return;
    }
    if (!m_look.button)
        return;
    PopUper::show(new SwipeMenuFilters);
}

void ActionBar::runClose()
{
    if (m_close)
        runHook(m_close);
    else
        callScript(m_closeScript, {}, "closeAction");
}

void ActionBar::runAction(bool first)
{
    if (m_action)
        runHook(m_action, first);
    else
        callScript(m_actionScript, {QJSValue(first)}, "action");
}

void ActionBar::skinReady()
{
    emit partsChanged();
}

void ActionBar::stateEntered(const QString& state)
{
    // An undeclared name is replaced by posters, and no look is computed for it.
    if (!stateGroups(state)) {
        qCWarning(lcBar, "no action bar state \"%s\"; showing \"posters\"", qPrintable(state));
        setCurrentState(POSTERS);
        return;
    }
    refresh();
}

void ActionBar::refresh()
{
    // The whole look is replaced before either signal goes out, so a listener does not read a mix
    // of old and new values.
    m_look = lookFor(currentState(), m_mobile, m_active, NavigationLogic::location());
    emit lookChanged();
    // The skin's parts come and go with the state (after its bindings update).
    emit partsChanged();
}

} // namespace lumo
