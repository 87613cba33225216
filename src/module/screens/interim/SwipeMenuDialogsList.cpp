#include "module/screens/interim/SwipeMenuDialogsList.h"

#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <limits>

namespace lumo {

void SwipeMenuDialogsList::loadUnreadMessages()
{
    const lumo::UserPtr& me = lumo::My::info();
    if (!me || me->iid().isEmpty())
        return;
    const QVariant stored = lumo::MySO::getLSO(UNREAD_STORE + me->iid(), UNREAD_KEY);
    if (!stored.isValid() || stored.isNull()) {
        Settings::unreadDialogs = 0;
        return;
    }
    // A value that is no count is an error: the count stays as it was.
    bool ok = false;
    const double count = stored.toDouble(&ok);
    if (ok && count >= 0 && count <= double(std::numeric_limits<int>::max()))
        Settings::unreadDialogs = int(count);
}

} // namespace lumo
