// What the people screens reach above their layer in the shipped module: the birthday picker's
// edit flag and month names.
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/lang/LumoPreloader.h"
#include "module/profiles/birthday/PopupBuyPresent.h"

#include <QLocale>

namespace lumo {

void wirePeople()
{
    PopupBuyPresent::installServices({
        .setEditedProfile = &UniversalActions::setEditedProfile,
        .monthName =
            [](int month) {
                return QLocale(LumoPreloader::DFLT_LANG()).standaloneMonthName(month + 1);
            },
    });
}

} // namespace lumo
