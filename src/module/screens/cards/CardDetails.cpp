/*
 * Looks a card up by id and, if found, hands it and the user id to a new dialog before showing and
 * completing it.
 */
#include "module/screens/cards/CardDetails.h"

#include "module/game/Cards.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/ui/menu/PopUper.h"

namespace lumo {

void CardDetails::open(int card, const QString& toId)
{
    CardPtr record = Cards::getCard(card);
    if (!record)
        return;
    auto* dialog = new PopUpCardInfo;
    dialog->setCard(std::move(record));
    dialog->setToId(toId);
    PopUper::show(dialog);
    dialog->complete();
}

} // namespace lumo
