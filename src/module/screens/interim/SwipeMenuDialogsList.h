#pragma once

#include <QString>

namespace lumo {

// The unread-dialogs count of the private dialogs list; the list itself comes with the chat.
class SwipeMenuDialogsList {
public:
    static inline const QString UNREAD_STORE = QStringLiteral("unreadDialogsCount_");
    static inline const QString UNREAD_KEY = QStringLiteral("unreadDialogs");

    // `unreadDialogs` from the signed-in user's store; 0 when none is stored, unchanged
    // when the store can't be read.
    static void loadUnreadMessages();
};

} // namespace lumo
