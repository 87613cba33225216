/*
 * Holds the card catalogue and derives texts, colours, links and chances from it. importCards
 * turns the server's object into const records owned by shared pointers, plus a flat index of raw
 * pointers to the same records; the two are replaced together because the index owns nothing.
 * Rules that just read a card go through find, while code that keeps one takes getCard.
 * onUseGameCard turns a used card into signals for the views.
 */
#include "module/game/Cards.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/lang/TimeUtils.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "platform/config/Deployment.h"

#include <cmath>
#include <vector>

#include <QLoggingCategory>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcGame, "lumo.game")

// Card ids are small: every rule's lookup goes through a flat index below this bound.
constexpr int DENSE_IDS = 4096;

struct State {
    QHash<int, CardPtr> list;
    // Borrowed from list, so it must be rebuilt or cleared whenever list is. Ids without a card
    // hold null.
    std::vector<const CardModel*> dense; // by id, for ids below DENSE_IDS
    CardServices services;
};

State& st()
{
    static State s;
    return s;
}

QString number(double value)
{
    return runHook(st().services.numFormat, value).value_or(QString::number(value, 'f', 0));
}

std::optional<double> real(const QVariant& v)
{
    return fields::number(v);
}

// Fills one field by its key. A value of the wrong kind leaves the default standing, 0, false or
// NaN, and an unknown key is passed over.
void setField(CardModel& card, const QString& key, const QVariant& v)
{
    const auto integer = [&](int& field) {
        if (const auto n = fields::integer(v))
            field = *n;
    };
    const auto flag = [&](bool& field) {
        // A value that is neither a boolean nor a number leaves the flag as it was.
        if (v.typeId() == QMetaType::Bool || fields::isNumber(v))
            field = fields::truth(v);
    };
    const auto realField = [&](double& field) {
        if (const auto n = real(v))
            field = *n;
    };
    if (key == QLatin1String("type"))
        integer(card.type);
    else if (key == QLatin1String("energy"))
        integer(card.energy);
    else if (key == QLatin1String("price"))
        integer(card.price);
    else if (key == QLatin1String("amount"))
        integer(card.amount);
    else if (key == QLatin1String("likes"))
        realField(card.likes);
    else if (key == QLatin1String("duration"))
        realField(card.duration);
    else if (key == QLatin1String("nosale"))
        flag(card.nosale);
    else if (key == QLatin1String("adminCard"))
        flag(card.adminCard);
    else if (key == QLatin1String("deadly"))
        flag(card.deadly);
    else if (key == QLatin1String("confuse"))
        flag(card.confuse);
    else if (key == QLatin1String("level"))
        integer(card.level);
    else if (key == QLatin1String("targets"))
        integer(card.targets);
    else if (key == QLatin1String("bad"))
        flag(card.bad);
    else if (key == QLatin1String("indelible"))
        flag(card.indelible);
    else if (key == QLatin1String("protection"))
        realField(card.protection);
    else if (key == QLatin1String("attack"))
        realField(card.attack);
    else if (key == QLatin1String("energyCost"))
        realField(card.energyCost);
    else if (key == QLatin1String("actions")) {
        // Codes that are not numbers name no card and are left out.
        if (const auto items = fields::list(v)) {
            card.actions.clear();
            for (const QVariant& item : *items)
                if (const auto code = fields::integer(item))
                    card.actions.append(*code);
            // Set for an empty list too. getAction needs both this flag and the code, so a record
            // without a list carries no action.
            card.hasActions = true;
        }
    }
}

// A whole decimal number other than 0, as a card reference reads.
std::optional<int> reference(QStringView chunk)
{
    if (chunk.isEmpty())
        return std::nullopt;
    // Just ASCII digits pass: this rules out signs, spaces and the digits of other scripts, which
    // isDigit alone would accept.
    for (QChar c : chunk)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const int id = chunk.toInt(&ok);
    // ok is false when the digits exceed an int, so an overlong number is no reference.
    if (!ok || id == 0)
        return std::nullopt;
    return id;
}

const ModuleReset registered{ResetOrder::Cards, &Cards::reset};

} // namespace

void Cards::installServices(CardServices services)
{
    st().services = std::move(services);
}

CardsNotifier* Cards::notifier()
{
    static CardsNotifier n;
    return &n;
}

void Cards::importCards(const QVariantMap& cards)
{
    QHash<int, CardPtr> next;
    next.reserve(cards.size());
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok);
        const auto fieldsOf = fields::map(it.value());
        if (!ok || !fieldsOf) {
            qCWarning(lcGame, "card entry \"%s\" is not a card id with a record: left out",
                      qPrintable(it.key().left(40)));
            continue;
        }
        auto card = std::make_shared<CardModel>();
        // Set from the key before the fields are read, so a record that sends no type still has
        // one.
        card->type = id;
        for (auto f = fieldsOf->cbegin(); f != fieldsOf->cend(); ++f)
            setField(*card, f.key(), f.value());
        // Keys such as "05" and "5" parse to the same id; the later one replaces the earlier
        // record.
        next.insert(id, std::move(card));
    }
    // Built once next is complete, since a record replaced during the loop above would leave a
    // dangling pointer. Ids 1, 5 and 62 give 63 slots with null in the gaps; ids below 0 or from
    // 4096 up are found through the hash.
    std::vector<const CardModel*> dense;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        if (it.key() < 0 || it.key() >= DENSE_IDS)
            continue;
        if (std::size_t(it.key()) >= dense.size())
            dense.resize(std::size_t(it.key()) + 1, nullptr);
        dense[std::size_t(it.key())] = it->get();
    }
    // Moving the hash leaves the records at their addresses, so the pointers in dense stay good.
    // An old record dies here unless a CardPtr elsewhere still holds it.
    st().list = std::move(next);
    st().dense = std::move(dense);
    emit notifier()->catalogueChanged();
}

const QHash<int, CardPtr>& Cards::list()
{
    return st().list;
}

CardPtr Cards::getCard(int id)
{
    // A missing id gives a null pointer. Otherwise the caller shares the record, which stays
    // readable after a new import.
    return st().list.value(id);
}

// The pointer lasts until the next import or reset unless someone also holds the CardPtr, so look
// the card up again instead of storing it.
const CardModel* Cards::find(int id)
{
    const std::vector<const CardModel*>& dense = st().dense;
    if (id >= 0 && std::size_t(id) < dense.size())
        return dense[std::size_t(id)];
    // With 62 as the highest id in the index, 100 is known to be missing without a hash lookup,
    // while 5000 has to ask the hash.
    if (id >= 0 && id < DENSE_IDS)
        return nullptr;
    const auto it = st().list.constFind(id);
    return it == st().list.cend() ? nullptr : it->get();
}

QString Cards::nameKey(int id)
{
    return QStringLiteral("card_") + QString::number(id);
}

QString Cards::pictureUrl(int id)
{
    return Settings::IMG_URL.get() + QStringLiteral("/cards/") + Settings::RESOLUTION.get() + u'/' +
           QString::number(id) + QStringLiteral(".png");
}

QString Cards::getCardProfits(int id)
{
    const CardPtr card = getCard(id);
    if (!card)
        return {};
    QStringList parts;
    if (card->energy != 0) {
        // A negative number brings its own sign; a gain needs the plus added.
        const QString amount =
            card->energy > 0 ? QStringLiteral("+") + number(card->energy) : number(card->energy);
        parts << Str::getBase(QStringLiteral("energy_param"), amount);
        // EnergyCosts::tick applies a buff's energy again on each call, hence the period beside
        // the amount.
        if (card->lasts())
            parts << Str::getBase(QStringLiteral("every_time_param"),
                                  TimeUtils::getDurationStr(TICK_MS));
    }
    if (card->deadly)
        parts << Str::getBase(QStringLiteral("deadly_param"));
    // The factor is shown inverted: 0.5 gives trunc(1 / 0.5 * 100) = 200. A factor of 0 is left
    // out because it cannot be divided by.
    if (!std::isnan(card->protection) && card->protection != 0)
        parts << Str::getBase(QStringLiteral("protection_param"),
                              number(std::trunc(1 / card->protection * 100)));
    // Attack is shown directly in percent, so 0.25 gives 25.
    if (!std::isnan(card->attack) && card->attack != 0)
        parts << Str::getBase(QStringLiteral("attack_param"),
                              number(std::trunc(card->attack * 100)));
    return parts.join(u' ').trimmed();
}

unsigned Cards::profitColor(const CardModel& card)
{
    // Deadly is tested first and wins over a good protection factor. Below 1 protection reads as
    // good; exactly 1 already takes the deadly colour.
    if (card.deadly)
        return PROFIT_DEADLY;
    if (!std::isnan(card.protection) && card.protection != 0)
        return card.protection < 1 ? PROFIT_GOOD : PROFIT_DEADLY;
    return PROFIT_PLAIN;
}

int Cards::getConfuseChanse(int id)
{
    const CardPtr card = getCard(id);
    // Only an instant card that takes energy can confuse; an unknown, lasting or energy-giving one
    // has no chance.
    if (!card || card->energy >= 0 || card->lasts())
        return 0;
    // Signed out counts as level 0. The chance falls as the level rises: level 0 gives 70, level 3
    // gives 33, and from level 17 up it is cut to 0.
    const int level = My::info() ? My::info()->lvl() : 0;
    // Levels below 0 are the server's fault; they read as 0 so the chance stays within 70.
    const double chance = 100 * (0.9 * std::exp(-0.25 * (std::max(level, 0) + 1)));
    return int(std::trunc(chance));
}

QString Cards::replaceCardToLink(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    // "Use %12% now" splits into "Use ", "12" and " now", and just the middle chunk reads as a
    // reference. The views point into text, not into out, so the replacements below leave them
    // valid.
    for (QStringView chunk : QStringView(text).split(u'%')) {
        const auto id = reference(chunk);
        if (!id || !getCard(*id))
            continue;
        const QString ref = u'%' + chunk.toString() + u'%';
        // Finds the first one still unreplaced, so a card named twice gets both links. In "%5%7%"
        // with both cards known, the 5 uses up the middle sign, "%7%" is no longer found and the 7
        // stays plain text.
        const qsizetype at = out.indexOf(ref);
        if (at < 0)
            continue;
        const QString link = QStringLiteral("<a styleName='cardLink' href='event:") +
                             chunk.toString() + QStringLiteral("'>«") +
                             // A name from the bundle is text, never markup of its own.
                             Str::getBase(nameKey(*id)).toHtmlEscaped() + QStringLiteral("»</a>");
        out.replace(at, ref.size(), link);
    }
    return out;
}

void Cards::onUseGameCard(const QString&, const QString&, int cardId, const QString& roomId)
{
    const CardPtr card = getCard(cardId);
    if (!card)
        return;
    // Tidying goes by action code, so any card carrying it clears the room; the wedding goes by
    // card id. The return means a tidying card plays no sound.
    if (card->getAction(TIDY)) {
        emit notifier()->roomTidied(roomId);
        return;
    }
    if (cardId == WEDDING) {
        const QString host = zb::config::text(QStringLiteral("hosts.static"));
        // Without a configured host there is no address to build, and the sound is left out.
        if (!host.isEmpty())
            emit notifier()->weddingSoundDue(Settings::protocol.get() + QStringLiteral("://") +
                                             host + WEDDING_SOUND_PATH);
    }
}

// The services go as well, so installServices has to run again to bring the formatter back. No
// signal tells the views.
void Cards::reset()
{
    st().list.clear();
    st().dense.clear();
    st().services = {};
}

} // namespace lumo
