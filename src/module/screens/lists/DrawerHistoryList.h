#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The drawer's recent rooms, newest first, with the longer stored list behind them.
class DrawerHistoryList : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DrawerHistoryList(QQuickItem* parent = nullptr);

    // Records a room entered (not the own room).
    static void addHistory(const QString& roomId);
    static const QStringList& allRoomsHistory();
    static void setAllRoomsHistory(const QStringList& rooms);
    Q_INVOKABLE void validating();
};

} // namespace lumo
