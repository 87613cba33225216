#pragma once

#include <optional>

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace lumo {

// A colour of the locale files: decimal digits, or hexadecimal after "0x"; anything else none.
std::optional<qint64> parseColour(const QVariant& value);
// Where a colour is held as an integer a missing or unparsable value gives 0.
qint64 colourOrZero(const QVariant& value);

// One gift set from the server's record.
struct SetData {
    QString setId;
    bool serverEnabled = false;
    std::optional<qint64> endDate; // ms
    double priority = 0;
    double fullPrice = 0;
    QStringList gifts;
    std::optional<QVariantMap> bonus;

    static SetData fromServer(const QString& id, const QVariantMap& record);
    // Not enabled by the server, or its end lies before `nowMs`.
    bool enabledAt(qint64 nowMs) const;
    // On the device clock.
    bool enabled() const;
    QStringList bonusBuffs() const;
    QStringList bonusCards() const;
};

// The set's "_set_top" resource, each value typed; a wrong type counts as absent.
struct SetTopStyle {
    qint64 backColor = 0;
    qint64 nickColor = 0;
    double timerX = 0, timerY = 0, timerSetX = 0, timerSetY = 0;
    std::optional<qint64> timerFill;
    std::optional<qint64> timerStroke;
    std::optional<qint64> timerText;

    static SetTopStyle fromResource(const QJsonValue& value);
};

// One entry of the set's "_set_buttons" resource.
struct SetButtonEntry {
    QString gift;  // a single gift, or
    QString price; // the id of the set sold whole
    double x = 0, y = 0;
    // Only the coin-button skin's styles, each of its type: cornerRadius a number,
    // backgroundColor and stroke colours.
    QVariantMap styles;

    bool isWholeSet() const { return !price.isEmpty(); }
    static QList<SetButtonEntry> listFromResource(const QJsonValue& value);
};

// A price block above a whole-set button: the set sold and the single prices before it.
struct SetPriceBlock {
    QString totalPrice;
    double sumPrice = 0;
    double px = 0, py = 0;
};

// The banner's buttons in order, a price block before each whole-set button.
struct PlacedButton {
    SetButtonEntry entry;
    std::optional<SetPriceBlock> priceBlock;
};

namespace gifts {

inline constexpr qint64 SELL_FROM_MS = 1485948922000;
inline constexpr int VIP_CARD = 18;
inline constexpr double PRICE_BLOCK_ABOVE = 33;

// The gift's coin cost from the catalogue; none when the catalogue lacks it.
std::optional<int> costOf(const QVariantMap& catalogue, const QString& giftId);

// Running sum over the single gifts found in the catalogue, never reset.
QList<PlacedButton> placeButtons(const QList<SetButtonEntry>& entries, const QVariantMap& catalogue,
                                 bool rightToLeft);

// The amount a buy button shows: a whole set's price, a gift's cost, or the gift id itself.
QVariant buttonPrice(const SetButtonEntry& entry, const QVariantMap& catalogue,
                     const std::optional<SetData>& pricedSet);

// The card a tap on the bonus opens: only when exactly one of the two lists is given.
std::optional<int> bonusCard(const SetData& set);

// Sets by priority, highest first.
QList<SetData> byPriority(QList<SetData> sets);

// The banner and cover addresses of a set in a language.
QString bannerUrl(const QString& setId, const QString& lang);
QString coverUrl(const QString& setId, const QString& lang);
QString giftPictureUrl(const QString& giftId);
// Pixel height over the resolution class's factor (1, 1.5, 2), rounded.
int pointHeight(int pixels, const QString& resolution);

} // namespace gifts

} // namespace lumo
