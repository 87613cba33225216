/*
 * Opens the recent-rooms popup and fills it with one row per room. openRoomsHistory shows the
 * popup in its loading state, collects the room ids and asks UserLoader for the owners; the answer
 * leads to setHistory, which switches the state and fits the rows. Rows and skin may come in
 * either order, since skinReady places the rows made before it.
 */
#include "module/screens/lists/RoomHistory.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/ReusedRows.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {
struct State {
    QPointer<RoomHistory> shown;
    quint64 request = 0;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

RoomHistory::RoomHistory(QQuickItem* parent) : PopUpSkinnable(parent)
{
    declareState(LOADING);
    declareState(LOADED);
    setCurrentState(LOADING);
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
}

RoomHistory::~RoomHistory() = default;

RoomHistory* RoomHistory::current()
{
    return st().shown;
}

void RoomHistory::openRoomsHistory()
{
    auto* popup = new RoomHistory;
    popup->setScreenNameP(SCREEN_NAME);
    popup->setTitle(Str::getBase(QStringLiteral("recent_broadcast")));
    // Recorded before show, so current() already returns this popup while it is being put up.
    st().shown = popup;
    PopUper::show(popup);

    const QStringList rooms =
        My::lso() ? DrawerHistoryList::storedHistory(DrawerHistoryList::STORED_LIMIT)
                  : DrawerHistoryList::allRoomsHistory().mid(0, DrawerHistoryList::MEMORY_LIMIT);
    QStringList owners;
    for (const QString& room : rooms)
        owners << RoomScreen::getOwnerUidFrommRoomId(room);
    // Only the popup opened last takes its answer.
    const quint64 request = ++st().request;
    QPointer<RoomHistory> self(popup);
    // The popup may be destroyed before the answer, which the QPointer shows as null. The loaded
    // map itself is unused: the rows take room ids, and the load decides just when they are drawn.
    UserLoader::loadUsers(owners, [self, request, rooms](const UserLoader::UsersMap&) {
        if (self && request == st().request)
            self->setHistory(rooms);
    });
}

void RoomHistory::setHistory(const QStringList& rooms)
{
    m_history = rooms;
    setCurrentState(LOADED);
    // Leaves exactly one live row per room, which is why the loop below uses m_rows[i] without a
    // null check.
    fitRows(m_rows, rooms.size(), [this] {
        auto* made = new DrawerItemRoomHistory;
        made->setParent(this);
        made->setInPopup(true);
        placeRow(made);
        return made;
    });
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        m_rows[i]->setRoomId(rooms[i]);
        m_rows[i]->validateCam();
    }
}

DrawerItemRoomHistory* RoomHistory::row(int i) const
{
    return i >= 0 && i < m_rows.size() ? m_rows[i].data() : nullptr;
}

void RoomHistory::placeRow(DrawerItemRoomHistory* row)
{
    // There is no content before skinReady has built it; until then the row is parked on the
    // popup.
    QQuickItem* list =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("list")) : nullptr;
    row->setParentItem(list ? list : this);
    if (list) {
        const auto fit = [row, list] { row->setWidth(list->width()); };
        connect(list, &QQuickItem::widthChanged, row, fit);
        fit();
        // A parked row is not prepared yet. That happens when skinReady places it again, inside
        // the list.
        row->prepareSkin(engineFor(this));
    }
}

void RoomHistory::skinReady()
{
    PopUpSkinnable::skinReady();
    // The content is built once; a further call must not add a second one.
    if (m_content)
        return;
    m_content = makeContent(QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/RoomHistorySkin.qml")));
    if (!m_content)
        return;
    for (const auto& r : m_rows)
        if (r)
            placeRow(r);
}

// Only forgets the popup, without closing or deleting it.
void RoomHistory::reset()
{
    st().request = 0;
    st().shown = nullptr;
}

namespace {
const ModuleReset registered{ResetOrder::RoomHistory, &RoomHistory::reset};
} // namespace

} // namespace lumo
