#include "module/screens/lists/DrawerHistoryList.h"

namespace lumo {

namespace {
QStringList& rooms()
{
    static QStringList r;
    return r;
}
} // namespace

DrawerHistoryList::DrawerHistoryList(QQuickItem* parent) : SkinnableComponent(parent) {}
void DrawerHistoryList::addHistory(const QString& roomId)
{
    (void)roomId;
}
const QStringList& DrawerHistoryList::allRoomsHistory()
{
    return rooms();
}
void DrawerHistoryList::setAllRoomsHistory(const QStringList& list)
{
    rooms() = list;
}
void DrawerHistoryList::validating() {}

} // namespace lumo
