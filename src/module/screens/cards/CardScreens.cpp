/*
 * Holds one set of hooks for the whole program and uses it to turn a card number into a label for
 * analytics.
 */
#include "module/screens/cards/CardScreens.h"

#include "module/core/ModuleState.h"
#include "module/game/Cards.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {
CardScreenServices& services()
{
    // Built on first use, so hooks can be installed whatever order other statics start in.
    static CardScreenServices s;
    return s;
}
} // namespace

void CardScreens::installServices(CardScreenServices s)
{
    services() = std::move(s);
}

QString CardScreens::englishName(int card)
{
    const QString key = Cards::nameKey(card);
    return runHook(services().englishText, key).value_or(key);
}

void CardScreens::reset()
{
    services() = {};
}

} // namespace lumo
