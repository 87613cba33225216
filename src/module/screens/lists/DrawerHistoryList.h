#pragma once

#include "module/screens/lists/DrawerItemRoomHistory.h"
#include "module/ui/SkinnableComponent.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The drawer's recent rooms, newest first, with the longer stored list behind them.
class DrawerHistoryList : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    QML_ELEMENT
public:
    static constexpr int MEMORY_LIMIT = 5;
    static constexpr int STORED_LIMIT = 50;
    static inline const QString STORE_KEY = QStringLiteral("allRoomsHistory");

    explicit DrawerHistoryList(QQuickItem* parent = nullptr);
    ~DrawerHistoryList() override;
    static DrawerHistoryList* instance();

    // Records a room entered (not the own room).
    static void addHistory(const QString& roomId);
    static const QStringList& allRoomsHistory();
    static void setAllRoomsHistory(const QStringList& rooms);
    // The per-user store's list: at most `limit` room ids, newest first. What is not a list
    // of distinct room ids is left out.
    static QStringList storedHistory(int limit = STORED_LIMIT);
    static QStringList cleanRooms(const QVariant& stored, int limit);
    // Every row shows or hides its camera mark.
    Q_INVOKABLE void validating();
    // Redraws the rows for a list of rooms once their owners are loaded.
    void drawUsers(const QStringList& rooms);

    QString title() const;
    bool isEmpty() const { return m_rows.isEmpty(); }
    int rowCount() const { return int(m_rows.size()); }
    DrawerItemRoomHistory* row(int i) const;
    Q_INVOKABLE void headerTap();

    static void reset();

signals:
    void isEmptyChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    void placeRow(DrawerItemRoomHistory* row);
    void drawRows(const QStringList& rooms);

    QList<QPointer<DrawerItemRoomHistory>> m_rows;
    quint64 m_request = 0;
};

} // namespace lumo
