#pragma once

#include "module/screens/lists/DrawerItemRoomHistory.h"
#include "module/ui/PopUp.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The recent-broadcasts popup: the stored rooms (or, with no store open, the drawer's), shown
// once their owners are loaded.
class RoomHistory : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 460;
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString LOADED = QStringLiteral("loaded");
    static inline const QString SCREEN_NAME = QStringLiteral("recentBroadcast");

    explicit RoomHistory(QQuickItem* parent = nullptr);
    ~RoomHistory() override;

    static void openRoomsHistory();
    // The popup shown last; null when none is open.
    static RoomHistory* current();

    // Switches to "loaded" with these rooms, in order.
    void setHistory(const QStringList& rooms);
    const QStringList& history() const { return m_history; }
    int rowCount() const { return int(m_rows.size()); }
    DrawerItemRoomHistory* row(int i) const;

    static void reset();

protected:
    void skinReady() override;

private:
    void placeRow(DrawerItemRoomHistory* row);

    QStringList m_history;
    QList<QPointer<DrawerItemRoomHistory>> m_rows;
    QPointer<QQuickItem> m_content;
};

} // namespace lumo
