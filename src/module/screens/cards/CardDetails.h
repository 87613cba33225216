#pragma once

#include <QString>

namespace lumo {

// Opens the details of a card from anywhere that names it by id; toId is the user the card is
// in force on, when opened from his LED. A card missing from the catalogue opens nothing.
struct CardDetails {
    static void open(int card, const QString& toId = {});
};

} // namespace lumo
