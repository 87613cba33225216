/*
 * Turns loosely typed gift set data into typed values and works out from them button prices,
 * running totals, display order and picture addresses. Server records enter through
 * SetData::fromServer, resource values through SetTopStyle and SetButtonEntry. The parsers answer
 * bad input with nullopt, and their callers choose a zero, an empty value or a skipped entry. The
 * gifts functions take the catalogue from the caller; the address builders read IMG_URL and
 * RESOLUTION from Settings at the time of the call, so both must be set first.
 */
#include "module/economy/gifts/GiftSets.h"

#include "module/core/Settings.h"
#include "module/users/Fields.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace lumo {

namespace {

// A number, or text that reads as one (the server sends priorities either way).
std::optional<double> numeric(const QVariant& v)
{
    if (const auto n = fields::number(v); n && std::isfinite(*n))
        return n;
    if (const auto t = fields::text(v)) {
        bool ok = false;
        const double d = t->trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// Ids may come as text or as whole numbers: 17 becomes "17", 17.5 is refused. The cast to qint64
// matters because QString::number() on a double would write 1234567 as 1.23457e+06.
std::optional<QString> catalogueId(const QVariant& v)
{
    if (const auto t = fields::text(v); t && !t->isEmpty())
        return t;
    if (const auto n = fields::number(v); n && std::isfinite(*n) && std::trunc(*n) == *n)
        return QString::number(qint64(*n));
    return std::nullopt;
}

// Unusable entries are dropped, so positions may shift: "5", "", 7.5, 8 gives "5", "8".
QStringList idList(const QVariant& v)
{
    QStringList out;
    for (const QVariant& e : fields::list(v).value_or(QVariantList()))
        if (const auto id = catalogueId(e))
            out.append(*id);
    return out;
}

// Stricter than numeric(): a number written as text counts as missing.
std::optional<double> jsonNumber(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

// A structured value, also when a locale file writes it as JSON text.
QJsonValue structured(const QJsonValue& value)
{
    if (!value.isString())
        return value;
    // Text that is not valid JSON yields a null document and so an empty object, which the callers
    // read as having no entries.
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QString segment(const QString& part)
{
    // Ids go into the path: anything but a plain name stays inside its segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

} // namespace

// Accepts a whole number, decimal text or hexadecimal text with a 0x prefix, from 0 to 0xFFFFFFFF.
// "0xFF8800" gives 16746496; "FF8800" without the prefix is refused.
std::optional<qint64> parseColour(const QVariant& value)
{
    constexpr qint64 maxColour = 0xFFFFFFFFLL;
    if (const auto n = fields::number(value)) {
        if (std::isfinite(*n) && std::trunc(*n) == *n && *n >= 0 && *n <= double(maxColour))
            return qint64(*n);
        return std::nullopt;
    }
    const auto t = fields::text(value);
    if (!t)
        return std::nullopt;
    const QString s = t->trimmed();
    bool ok = false;
    qint64 parsed = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        parsed = s.mid(2).toLongLong(&ok, 16);
    else
        parsed = s.toLongLong(&ok, 10);
    // The sign tests refuse "+5" and "-0", which the conversion accepts; the test for a negative
    // result catches "0x-1".
    if (!ok || s.isEmpty() || s.startsWith(u'-') || s.startsWith(u'+') || parsed < 0 ||
        parsed > maxColour)
        return std::nullopt;
    return parsed;
}

// Zero is also a valid colour, so use parseColour() where a missing one must be told apart.
qint64 colourOrZero(const QVariant& value)
{
    return parseColour(value).value_or(0);
}

SetData SetData::fromServer(const QString& id, const QVariantMap& record)
{
    SetData s;
    s.setId = id;
    s.serverEnabled = fields::truth(record, QStringLiteral("enabled"));
    // Seconds become milliseconds; a missing or zero date leaves the set without an end. The clamp
    // keeps the product within 9.0e15 either way, well inside qint64.
    if (const auto end = numeric(record.value(QStringLiteral("endDate"))); end && *end != 0)
        s.endDate = qint64(std::llround(std::clamp(*end, -9.0e12, 9.0e12) * 1000));
    s.priority = numeric(record.value(QStringLiteral("priority"))).value_or(0);
    s.fullPrice = std::max(0.0, numeric(record.value(QStringLiteral("fullPrice"))).value_or(0));
    s.gifts = idList(record.value(QStringLiteral("gifts")));
    s.bonus = fields::map(record, QStringLiteral("bonus"));
    return s;
}

// The end moment itself still counts as enabled, since only an earlier endDate switches the set
// off.
bool SetData::enabledAt(qint64 nowMs) const
{
    return serverEnabled && !(endDate && *endDate < nowMs);
}

bool SetData::enabled() const
{
    return enabledAt(zb::time::now());
}

QStringList SetData::bonusBuffs() const
{
    return bonus ? idList(bonus->value(QStringLiteral("buffs"))) : QStringList();
}

QStringList SetData::bonusCards() const
{
    return bonus ? idList(bonus->value(QStringLiteral("cards"))) : QStringList();
}

SetTopStyle SetTopStyle::fromResource(const QJsonValue& value)
{
    SetTopStyle s;
    const QJsonObject o = structured(value).toObject();
    const auto colour = [&o](const char* key) -> std::optional<qint64> {
        const QJsonValue v = o.value(QLatin1String(key));
        // An empty colour means none.
        if (v.isString() && v.toString().isEmpty())
            return std::nullopt;
        return parseColour(v.toVariant());
    };
    s.backColor = colour("backColor").value_or(0);
    s.nickColor = colour("nickColor").value_or(0);
    s.timerX = jsonNumber(o, QStringLiteral("timerX")).value_or(0);
    s.timerY = jsonNumber(o, QStringLiteral("timerY")).value_or(0);
    s.timerSetX = jsonNumber(o, QStringLiteral("timerSetX")).value_or(0);
    s.timerSetY = jsonNumber(o, QStringLiteral("timerSetY")).value_or(0);
    // The timer colours stay unset when missing, unlike the two colours above, which fall back to
    // 0.
    s.timerFill = colour("timerFill");
    s.timerStroke = colour("timerStroke");
    s.timerText = colour("timerText");
    return s;
}

QList<SetButtonEntry> SetButtonEntry::listFromResource(const QJsonValue& value)
{
    QList<SetButtonEntry> out;
    for (const QJsonValue& e : structured(value).toArray()) {
        const QJsonObject o = e.toObject();
        SetButtonEntry b;
        b.gift = catalogueId(o.value(QStringLiteral("gift")).toVariant()).value_or(QString());
        b.price = catalogueId(o.value(QStringLiteral("price")).toVariant()).value_or(QString());
        // An entry that sells nothing has no button.
        if (b.gift.isEmpty() && b.price.isEmpty())
            continue;
        b.x = jsonNumber(o, QStringLiteral("x")).value_or(0);
        b.y = jsonNumber(o, QStringLiteral("y")).value_or(0);
        // A radius outside 0 to 100 is left out, not clamped, so 120 gives no cornerRadius key at
        // all.
        if (const auto r = jsonNumber(o, QStringLiteral("cornerRadius")); r && *r >= 0 && *r <= 100)
            b.styles.insert(QStringLiteral("cornerRadius"), *r);
        for (const QString& key : {QStringLiteral("backgroundColor"), QStringLiteral("stroke")})
            if (const auto c = parseColour(o.value(key).toVariant()))
                b.styles.insert(key, *c);
        out.append(b);
    }
    return out;
}

namespace gifts {

std::optional<int> costOf(const QVariantMap& catalogue, const QString& giftId)
{
    const auto it = catalogue.constFind(giftId);
    if (it == catalogue.cend())
        return std::nullopt;
    const auto cost = fields::number(it->toMap().value(QStringLiteral("cost")));
    // The ceiling lies below the int maximum of 2147483647, so the cast cannot overflow; it drops
    // a fraction, 99.9 giving 99.
    if (!cost || !std::isfinite(*cost) || *cost < 0 || *cost > 2.0e9)
        return std::nullopt;
    return int(*cost);
}

// Order matters: a whole-set entry gets the sum of the gifts listed before it. With gifts at 100
// and 250 followed by the whole set, its block gets 350; later gifts do not count. A gift without
// a known cost adds nothing.
QList<PlacedButton> placeButtons(const QList<SetButtonEntry>& entries, const QVariantMap& catalogue,
                                 bool rightToLeft)
{
    QList<PlacedButton> out;
    double sum = 0;
    for (const SetButtonEntry& e : entries) {
        PlacedButton placed{e, std::nullopt};
        if (e.isWholeSet())
            placed.priceBlock =
                SetPriceBlock{e.price, sum, rightToLeft ? 124.0 : 120.0, e.y - PRICE_BLOCK_ABOVE};
        else if (const auto cost = costOf(catalogue, e.gift))
            sum += *cost;
        out.append(placed);
    }
    return out;
}

// The result is a number or, for a gift with no known cost, the gift id as text, so the caller
// must check the type. A whole set's price is cut to a whole number, 499.9 to 499, and is 0 when
// no set was passed.
QVariant buttonPrice(const SetButtonEntry& entry, const QVariantMap& catalogue,
                     const std::optional<SetData>& pricedSet)
{
    if (entry.isWholeSet())
        return pricedSet ? QVariant(std::trunc(pricedSet->fullPrice)) : QVariant(0.0);
    if (const auto cost = costOf(catalogue, entry.gift))
        return double(*cost);
    return entry.gift;
}

std::optional<int> bonusCard(const SetData& set)
{
    const QStringList buffs = set.bonusBuffs();
    const QStringList cards = set.bonusCards();
    // Equal means both lists are empty or both are filled; exactly one may hold ids, and its first
    // id is used.
    if (buffs.isEmpty() == cards.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int type = (buffs.isEmpty() ? cards : buffs).first().toInt(&ok);
    return ok ? std::optional<int>(type) : std::nullopt;
}

// Highest priority first; equal priorities keep their incoming order. The list is taken by value,
// so the caller's own order is unchanged.
QList<SetData> byPriority(QList<SetData> sets)
{
    std::stable_sort(sets.begin(), sets.end(),
                     [](const SetData& a, const SetData& b) { return a.priority > b.priority; });
    return sets;
}

// For language en, resolution s and set 12 the part after IMG_URL is
// /presents/set/en/s/12_set.jpg.
QString bannerUrl(const QString& setId, const QString& lang)
{
    return Settings::IMG_URL.get() + QStringLiteral("/presents/set/") + segment(lang) + u'/' +
           Settings::RESOLUTION.get() + u'/' + segment(setId) + QStringLiteral("_set.jpg");
}

QString coverUrl(const QString& setId, const QString& lang)
{
    return Settings::IMG_URL.get() + QStringLiteral("/presents/set/") + segment(lang) + u'/' +
           Settings::RESOLUTION.get() + u'/' + segment(setId) + QStringLiteral("_cover.jpg");
}

QString giftPictureUrl(const QString& giftId)
{
    return Settings::IMG_URL.get() + QStringLiteral("/presents/big/") + Settings::RESOLUTION.get() +
           u'/' + segment(giftId) + QStringLiteral(".png");
}

// Class m divides by 1.5, so 300 gives 200. Any class other than s or m divides by 2, and halves
// round away from zero: 301 at l gives 151.
int pointHeight(int pixels, const QString& resolution)
{
    const double factor = resolution == QLatin1String("s")   ? 1.0
                          : resolution == QLatin1String("m") ? 1.5
                                                             : 2.0;
    return int(std::lround(pixels / factor));
}

} // namespace gifts

} // namespace lumo
