/*
 * Drives one user row of the drawer and supplies the skin helper for rows that are not skinnable
 * components. Setting a user always re-evaluates the row's state, which in turn selects the groups
 * to show. Taps slide the drawer out first and leave the menu or broadcast to a delayed action
 * that carries a copied uid. The skin is built once, either by the code that makes the row or when
 * QML completes it.
 */
#include "module/screens/lists/DrawerItemSubscription.h"

#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/ListActions.h"
#include "module/session/FMSResponse.h"
#include "module/ui/SkinnableComponent.h"

#include <cmath>

#include <QCursor>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

// Returns null without an engine or when the skin can't be made; on success the caller keeps the
// item. Sizes travel both ways: width goes from row to skin, and the skin's implicit height goes
// to the row.
QQuickItem* attachRowSkin(QQuickItem* row, const QUrl& skin, QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, skin);
    QQuickItem* item = SkinnableComponent::instantiateSkin(row, &component, engine);
    if (!item)
        return nullptr;
    // The order matters: the width can change the skin's implicit height, which the row then takes
    // over. With an implicit height of 40 and no explicit height on the row, both end at 40; an
    // explicit row height wins and the skin is stretched to it.
    const auto fit = [row, item] {
        item->setWidth(row->width());
        row->setImplicitHeight(item->implicitHeight());
        item->setHeight(row->height());
    };
    // Each connection has one item as sender and the other as context, so deleting either ends it
    // and the lambda never runs with a dangling pointer.
    QObject::connect(item, &QQuickItem::implicitHeightChanged, row, fit);
    QObject::connect(row, &QQuickItem::widthChanged, item, fit);
    QObject::connect(row, &QQuickItem::heightChanged, item, fit);
    fit();
    return item;
}

DrawerItemSubscription::DrawerItemSubscription(QQuickItem* parent) : HGroupFilled(parent)
{
    setColor(FILL);
    setBgalpha(0);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void DrawerItemSubscription::setUser(UserPtr user)
{
    // The same record again still re-evaluates: its broadcast may have changed.
    if (m_user != user) {
        m_user = std::move(user);
        emit userChanged();
    }
    invalidateState();
}

void DrawerItemSubscription::setViewers(double v)
{
    // NaN differs from itself, so the extra test stops repeated NaN values from emitting.
    if (m_viewers == v || (std::isnan(m_viewers) && std::isnan(v)))
        return;
    m_viewers = v;
    emit viewersChanged();
}

QString DrawerItemSubscription::viewersText() const
{
    return std::isnan(m_viewers) ? QString() : FMSResponse::formatNumber(m_viewers);
}

std::optional<QStringList> DrawerItemSubscription::stateGroups(const QString& state) const
{
    // An empty list is a known state that shows no group; nullopt means the state name is unknown.
    if (state == EMPTY)
        return QStringList();
    if (state == NORMAL || state == BROADCASTER)
        return QStringList{USER_GROUP};
    return std::nullopt;
}

void DrawerItemSubscription::invalidateState()
{
    // Only a null user gives the empty state. The null test must come first, because the next
    // branch reads the user's id.
    if (!m_user)
        setState(EMPTY);
    else if (PostersScreen::getBroadcast(m_user->iid()))
        setState(BROADCASTER);
    else
        setState(NORMAL);
}

void DrawerItemSubscription::setState(const QString& state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so listeners that read currentState get the new value.
    m_state = state;
    emit currentStateChanged();
}

void DrawerItemSubscription::tap()
{
    // The drawer slides out even for a row that has nothing to open.
    ListActions::current().slideDrawer();
    const QString uid = m_user ? m_user->iid() : QString();
    // A placeholder opens nothing.
    if (uid.isEmpty() || uid == QLatin1String("n"))
        return;
    DrawerAction::later(actionContext(), [uid] { ListActions::current().showUserMenu(uid); });
}

void DrawerItemSubscription::cameraTap()
{
    ListActions::current().slideDrawer();
    ListActions::current().closeAll();
    // The uid is taken now, so the delayed action opens the user who was tapped even if the row
    // has been given another one since.
    const QString uid = m_user ? m_user->iid() : QString();
    if (uid.isEmpty() || uid == QLatin1String("n"))
        return;
    DrawerAction::later(actionContext(),
                        [uid] { ListActions::current().goToUserTranslation(uid); });
}

QObject* DrawerItemSubscription::actionContext()
{
    // The block outlives its rows: a row redrawn away keeps the tap it took.
    return parent() ? parent() : this;
}

void DrawerItemSubscription::prepareSkin(QQmlEngine* engine)
{
    // Skips the work when a skin exists, since a row can be prepared by its maker and again by
    // componentComplete().
    if (!m_skin)
        m_skin = attachRowSkin(
            this, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/DrawerItemSubscriptionSkin.qml")),
            engine);
}

void DrawerItemSubscription::componentComplete()
{
    HGroupFilled::componentComplete();
    prepareSkin(qmlEngine(this));
}

void DrawerItemSubscription::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void DrawerItemSubscription::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A press dragged off the row and released there does nothing.
    if (contains(event->position()))
        tap();
}

void DrawerItemSubscription::hoverEnterEvent(QHoverEvent* event)
{
    setBgalpha(1);
    event->accept();
}

void DrawerItemSubscription::hoverLeaveEvent(QHoverEvent* event)
{
    setBgalpha(0);
    event->accept();
}

} // namespace lumo
