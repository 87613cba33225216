#pragma once

#include <functional>

#include <QString>

namespace lumo {

// What the card screens ask of the parts above them; the start-up installs the answers.
// Without them an analytics label is the card's name key.
struct CardScreenServices {
    std::function<QString(const QString& key)> englishText; // Lumo::getSettingsString
};

class CardScreens {
public:
    static void installServices(CardScreenServices services);
    // A card's name in the English bundle, so events are labelled alike in every language.
    static QString englishName(int card);
    static void reset();
};

} // namespace lumo
