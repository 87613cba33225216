/*
 * Asks the shown dialog for its next page if it is a subscription list, and otherwise does
 * nothing.
 */
#include "module/ui/interim/PopupSubscription.h"

#include "module/ui/menu/PopUper.h"

namespace lumo {

void PopupSubscription::showMoreClick()
{
    IPopUp* shown = PopUper::currentScreen();
    if (auto* list = qobject_cast<PopupSubscription*>(shown ? shown->popupItem() : nullptr))
        emit list->nextPageRequested();
}

} // namespace lumo
