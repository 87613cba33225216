/*
 * Maintains two recent-room lists, a short one in memory for the drawer and a longer one in the
 * user's store, and draws the short one as rows. A room entered updates both lists, then redraw()
 * hands the short one to the registered block, if there is one. The block loads the owners first
 * and fills its rows when the answer arrives, because a row takes its owner from the pool. The
 * lists are static state, so they can change while no block exists.
 */
#include "module/screens/lists/DrawerHistoryList.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/ListActions.h"
#include "module/screens/lists/ReusedRows.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"
#include "platform/store/Store.h"

#include <QLoggingCategory>
#include <QSet>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcListsState)

namespace {
struct State {
    QStringList rooms;
    QPointer<DrawerHistoryList> block;
};
State& st()
{
    static State s;
    return s;
}

void redraw()
{
    qCInfo(lcListsState, "drawer recent rooms: %s",
           qPrintable(st().rooms.join(QStringLiteral(", "))));
    if (DrawerHistoryList* block = DrawerHistoryList::instance())
        block->drawUsers(st().rooms);
}
} // namespace

DrawerHistoryList::DrawerHistoryList(QQuickItem* parent) : SkinnableComponent(parent)
{
    st().block = this;
}

DrawerHistoryList::~DrawerHistoryList()
{
    // A newer block may have registered itself since; its pointer must survive the end of the
    // older one.
    if (st().block == this)
        st().block = nullptr;
}

DrawerHistoryList* DrawerHistoryList::instance()
{
    return st().block;
}

QStringList DrawerHistoryList::cleanRooms(const QVariant& stored, int limit)
{
    QStringList rooms;
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return rooms;
    const QVariantList entries = stored.toList();
    QSet<QString> seen;
    for (const QVariant& entry : entries) {
        // The limit counts accepted ids, not entries read. With limit 2, the valid ids a, a, b, c
        // give a, b: the repeat uses up no place.
        if (rooms.size() >= limit)
            break;
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString id = entry.toString();
        if (!RoomScreen::isRoomId(id) || seen.contains(id))
            continue;
        seen.insert(id);
        rooms << id;
    }
    return rooms;
}

QStringList DrawerHistoryList::storedHistory(int limit)
{
    const auto& store = My::lso();
    return store ? cleanRooms(store->value(STORE_KEY), limit) : QStringList();
}

void DrawerHistoryList::addHistory(const QString& roomId)
{
    const QString own = My::info() ? My::info()->iid() : QString();
    if (!RoomScreen::isRoomId(roomId) || roomId == own)
        return;
    QStringList& rooms = st().rooms;
    // Taking the room out first keeps the list free of duplicates and lets a re-entered room move
    // up. While broadcasting in A, entering C turns A, B into A, C, B; entering A itself finds B
    // at the head and puts A back in front.
    rooms.removeAll(roomId);
    // The room of the own broadcast keeps the head of the drawer's list.
    const QString broadcasting = RoomsManager::broadcastingInRoomNow();
    if (!rooms.isEmpty() && !broadcasting.isEmpty() && rooms.first() == broadcasting)
        rooms.insert(1, roomId);
    else
        rooms.prepend(roomId);
    while (rooms.size() > MEMORY_LIMIT)
        rooms.removeLast();

    if (const auto& store = My::lso()) {
        // The stored list gives the broadcast room no special place: the latest room goes to the
        // front. Reading at most 50 and adding one can make 51, which the loop cuts back.
        QStringList stored = storedHistory(STORED_LIMIT);
        stored.removeAll(roomId);
        stored.prepend(roomId);
        while (stored.size() > STORED_LIMIT)
            stored.removeLast();
        // A failed write changes nothing else: the drawer's list is updated all the same.
        (void)store->setValue(STORE_KEY, QVariant(stored));
    }
    redraw();
}

const QStringList& DrawerHistoryList::allRoomsHistory()
{
    return st().rooms;
}

void DrawerHistoryList::setAllRoomsHistory(const QStringList& list)
{
    st().rooms = cleanRooms(QVariant(list), MEMORY_LIMIT);
    redraw();
}

DrawerItemRoomHistory* DrawerHistoryList::row(int i) const
{
    // Null for an index out of range, and also for a row that has been deleted, since the list
    // holds guarded pointers.
    return i >= 0 && i < m_rows.size() ? m_rows[i].data() : nullptr;
}

void DrawerHistoryList::drawUsers(const QStringList& rooms)
{
    QStringList owners;
    for (const QString& room : rooms)
        owners << RoomScreen::getOwnerUidFrommRoomId(room);
    // Each call takes a new number, so when two loads overlap only the answer to the later one
    // draws. The guarded pointer covers a block destroyed while its load was pending.
    const quint64 request = ++m_request;
    QPointer<DrawerHistoryList> self(this);
    UserLoader::loadUsers(owners, [self, request](const UserLoader::UsersMap&) {
        // The list as it is now: it may have changed while the owners loaded.
        if (self && request == self->m_request)
            self->drawRows(st().rooms);
    });
}

void DrawerHistoryList::drawRows(const QStringList& rooms)
{
    // Read before the rows are fitted, as isEmpty() looks at m_rows; the signal below goes out
    // only when the list crosses between empty and filled.
    const bool wasEmpty = isEmpty();
    const qsizetype wanted = std::min<qsizetype>(rooms.size(), MEMORY_LIMIT);
    fitRows(m_rows, wanted, [this] {
        auto* made = new DrawerItemRoomHistory;
        // The QObject parent gives the block ownership of the row, while placeRow() sets the
        // separate visual parent.
        made->setParent(this);
        placeRow(made);
        return made;
    });
    for (qsizetype i = 0; i < wanted; ++i) {
        m_rows[i]->setRoomId(rooms[i]);
        m_rows[i]->setViewers(PostersScreen::viewers(rooms[i]));
        // Must follow setRoomId(), because the camera mark is worked out from the owner and room
        // set there.
        m_rows[i]->validateCam();
    }
    if (wasEmpty != isEmpty())
        emit isEmptyChanged();
}

void DrawerHistoryList::placeRow(DrawerItemRoomHistory* row)
{
    QQuickItem* column = part(QStringLiteral("rows"));
    row->setParentItem(column ? column : this);
    if (column) {
        // The row is the connection's context, so the width link ends when the row is deleted.
        const auto fit = [row, column] { row->setWidth(column->width()); };
        connect(column, &QQuickItem::widthChanged, row, fit);
        fit();
    }
    row->prepareSkin(engineFor(this));
}

void DrawerHistoryList::validating()
{
    for (const auto& r : m_rows)
        if (r)
            r->validateCam();
}

QString DrawerHistoryList::title() const
{
    return Str::getBase(QStringLiteral("drawer_recent_rooms"));
}

void DrawerHistoryList::headerTap()
{
    ListActions::current().slideDrawer();
    ListActions::current().closeAll();
    DrawerAction::later(this, [] { ListActions::current().openRoomsHistory(); });
}

QUrl DrawerHistoryList::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/DrawerHistoryListSkin.qml"));
}

void DrawerHistoryList::skinReady()
{
    // Rows made before the skin had its "rows" part hang on the block itself; this moves them into
    // the column.
    for (const auto& r : m_rows)
        if (r)
            placeRow(r);
}

void DrawerHistoryList::reset()
{
    // Clears the list in memory only: the stored history is not touched and nothing is redrawn.
    st().rooms.clear();
}

namespace {
const ModuleReset registered{ResetOrder::RoomHistory, &DrawerHistoryList::reset};
} // namespace

} // namespace lumo
