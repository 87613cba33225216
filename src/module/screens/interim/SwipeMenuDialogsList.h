#pragma once

#include "module/screens/interim/Placeholders.h"

#include <QString>

namespace lumo {

// The private dialogs sheet, named and empty, and its unread-dialogs count; the list itself
// comes with the chat.
class SwipeMenuDialogsList : public InterimSheet {
    Q_OBJECT
public:
    explicit SwipeMenuDialogsList(QQuickItem* parent = nullptr)
        : InterimSheet(QStringLiteral("dialogsList"), parent)
    {
    }

    static inline const QString UNREAD_STORE = QStringLiteral("unreadDialogsCount_");
    static inline const QString UNREAD_KEY = QStringLiteral("unreadDialogs");

    // `unreadDialogs` from the signed-in user's store; 0 when none is stored, unchanged
    // when the store can't be read.
    static void loadUnreadMessages();
};

} // namespace lumo
