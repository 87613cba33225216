/*
 * Handles the server's calls about the account: sign-out, coins and experience, energy, muting,
 * cards and rewards, and fields of pooled users. The constructor registers a handler for each call
 * name; where arguments matter, the handler reads them through CallArgs and drops a call it cannot
 * use with a warning. The methods behind the handlers update My, PoolUsers and FMSRequest, and
 * announce the rest through signals on this object or on its FMSResponse owner. Hooks supplied
 * from outside sit in one shared AccountServices, which a module reset empties.
 */
#include "module/session/AccountCalls.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Cards.h"
#include "module/session/CallArgs.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <QLoggingCategory>
#include <QPointer>

namespace lumo {

Q_LOGGING_CATEGORY(lcAccount, "lumo.session.account")

namespace {

// One set of hooks for the whole process, built on first use, so it does not depend on the order
// in which static objects are set up.
AccountServices& sv()
{
    static AccountServices s;
    return s;
}

// With no user the id is "n", the same id the sign-out paths ask the pool for, so ids can be
// compared without a null check.
const QString& ownId()
{
    static const QString nobody = QStringLiteral("n");
    return My::info() ? My::info()->iid() : nobody;
}

// Adds to the count of a card the user holds; a missing count is 0 and the sum stays an int.
void addCards(int card, int count)
{
    // Works on a copy of the map and stores it back whole. Cards are keyed by their number as
    // text, so card 12 is under "12".
    QVariantMap cards = My::cards();
    const QString key = QString::number(card);
    // Added in 64 bits so the sum cannot overflow before it is clamped: 2147483647 plus 1 stays at
    // 2147483647, and a negative sum becomes 0.
    const qint64 sum = qint64(fields::integer(cards.value(key)).value_or(0)) + count;
    cards.insert(key, int(std::clamp<qint64>(sum, 0, std::numeric_limits<int>::max())));
    My::setCards(cards);
}

// ---- the user fields a server may name, each read as its own type ----

using FieldValue = std::variant<QString, int, double, bool>;

enum class Kind { Text, Int, Real, Flag };

// One field the server may name. The kind decides which type convert puts into the variant, and
// the setter takes out that same type. If the two disagree, std::get throws.
struct FieldRule {
    const char* name;
    Kind kind;
    void (*set)(User&, const FieldValue&);
};

// The list of fields a server call can write. A name that is not here is skipped, so a new field
// needs an entry whose kind matches the type in its setter.
const FieldRule kFieldRules[] = {
    {"fid", Kind::Text, [](User& u, const FieldValue& v) { u.setFid(std::get<QString>(v)); }},
    {"name", Kind::Text, [](User& u, const FieldValue& v) { u.setName(std::get<QString>(v)); }},
    {"avatar", Kind::Text, [](User& u, const FieldValue& v) { u.setAvatar(std::get<QString>(v)); }},
    {"photo", Kind::Text, [](User& u, const FieldValue& v) { u.setPhoto(std::get<QString>(v)); }},
    {"experience", Kind::Int,
     [](User& u, const FieldValue& v) { u.setExperience(std::get<int>(v)); }},
    {"lvl", Kind::Int, [](User& u, const FieldValue& v) { u.setLvl(std::get<int>(v)); }},
    {"vip", Kind::Real, [](User& u, const FieldValue& v) { u.setVip(std::get<double>(v)); }},
    {"sex", Kind::Flag, [](User& u, const FieldValue& v) { u.setSex(std::get<bool>(v)); }},
    {"age", Kind::Int, [](User& u, const FieldValue& v) { u.setAge(std::get<int>(v)); }},
    {"birthday", Kind::Real,
     [](User& u, const FieldValue& v) { u.setBirthday(std::get<double>(v)); }},
    {"country", Kind::Text,
     [](User& u, const FieldValue& v) { u.setCountry(std::get<QString>(v)); }},
    {"lang", Kind::Text, [](User& u, const FieldValue& v) { u.setLang(std::get<QString>(v)); }},
    {"online", Kind::Flag, [](User& u, const FieldValue& v) { u.setOnline(std::get<bool>(v)); }},
    {"lastActivity", Kind::Int,
     [](User& u, const FieldValue& v) { u.setLastActivity(std::get<int>(v)); }},
    {"likesLeft", Kind::Int,
     [](User& u, const FieldValue& v) { u.setLikesLeft(std::get<int>(v)); }},
    {"totalPresents", Kind::Int,
     [](User& u, const FieldValue& v) { u.setTotalPresents(std::get<int>(v)); }},
    {"claimRating", Kind::Int,
     [](User& u, const FieldValue& v) { u.setClaimRating(std::get<int>(v)); }},
};

// Exact match, case included; null for a name that is not in the table.
const FieldRule* fieldRule(const QString& name)
{
    for (const FieldRule& rule : kFieldRules)
        if (name == QLatin1String(rule.name))
            return &rule;
    return nullptr;
}

// An empty text is not missing: it is a value, and convert reads it according to the kind.
bool isMissing(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// A number as the server may send it: a number, a text that spells one (an empty text is 0), or
// the Boolean false that the text "false" stands for. Anything else reads as none.
std::optional<double> numberOf(const QVariant& v)
{
    if (const auto n = fields::number(v))
        return n;
    // A Boolean that fields::number did not take counts as 1 or 0.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    // " 12 " reads as 12, while "" and "false" read as 0. "true" is no number and gives none.
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text == QLatin1String("false"))
        return 0.0;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The value for a field of `kind`; none when it cannot be read as that type. A missing value
// is the field's empty value: none, 0, not-a-number or false.
std::optional<FieldValue> convert(Kind kind, const QVariant& raw)
{
    const bool missing = isMissing(raw);
    switch (kind) {
    case Kind::Text:
        if (missing)
            return FieldValue(QString());
        if (raw.typeId() == QMetaType::QString)
            return FieldValue(raw.toString());
        return std::nullopt;
    case Kind::Flag:
        if (missing)
            return FieldValue(false);
        if (raw.typeId() == QMetaType::Bool)
            return FieldValue(raw.toBool());
        // Any text other than an empty one or exactly "false" is true, so "0" reads as true. A
        // real number is refused below.
        if (raw.typeId() == QMetaType::QString) {
            const QString text = raw.toString();
            return FieldValue(!text.isEmpty() && text != QLatin1String("false"));
        }
        return std::nullopt;
    case Kind::Int: {
        if (missing)
            return FieldValue(0);
        const auto n = numberOf(raw);
        // Not-a-number has to go before the clamp, which would let it through to the cast.
        if (!n || std::isnan(*n))
            return std::nullopt;
        // Cuts towards zero and clamps while still a double, because casting an out-of-range
        // double to int is undefined. 12.9 gives 12, -3.7 gives -3 and 3000000000 gives
        // 2147483647.
        return FieldValue(int(std::clamp(std::trunc(*n), double(std::numeric_limits<int>::min()),
                                         double(std::numeric_limits<int>::max()))));
    }
    case Kind::Real: {
        // Missing and empty differ for this kind: a null gives not-a-number, an empty text gives
        // 0.
        if (missing)
            return FieldValue(std::numeric_limits<double>::quiet_NaN());
        const auto n = numberOf(raw);
        if (!n)
            return std::nullopt;
        return FieldValue(*n);
    }
    }
    return std::nullopt;
}

// Constructing this static object hands over the lambda that drops the installed hooks, with its
// place in the reset order.
const ModuleReset registered{ResetOrder::FMSRequest, [] { sv() = {}; }};

} // namespace

// The handlers that call methods capture a bare this, so the object has to live as long as the
// client can still call them.
AccountCalls::AccountCalls(FMSResponse& owner) : m_owner(owner)
{
    add(QStringLiteral("logoutAms"), [this](const zb::rtmp::Args& args) {
        const CallArgs a(args);
        std::optional<QVariantList> history;
        // The history is optional: without the object or its list, the sign-out still runs with
        // none.
        if (const auto data = a.object(0))
            history = fields::list(*data, QStringLiteral("livingroomHistory"));
        logoutAms(history);
    });
    // Its two texts are not read.
    add(QStringLiteral("authError"), [this](const zb::rtmp::Args&) { authError(); });
    add(QStringLiteral("updateCoinsAndExp"), [this](const zb::rtmp::Args& args) {
        const CallArgs a(args);
        const auto coins = a.integer(0);
        const auto experience = a.integer(1);
        // Both numbers must be readable; one alone changes nothing.
        if (!coins || !experience) {
            qCWarning(lcAccount, "updateCoinsAndExp without coins and experience: ignored");
            return;
        }
        updateCoinsAndExp(*coins, *experience);
    });
    add(QStringLiteral("updateUserFields"), [this](const zb::rtmp::Args& args) {
        const CallArgs a(args);
        const auto userId = a.text(0);
        if (!userId || userId->isEmpty()) {
            qCWarning(lcAccount, "updateUserFields without a user id: ignored");
            return;
        }
        // Names and values come either as two arrays or as two comma-separated texts. Both forms
        // end up as lists paired by position.
        QStringList names;
        QVariantList values;
        if (const auto nameList = a.list(1)) {
            // Arrays keep a value's commas inside it: they must pair one to one.
            const auto valueList = a.list(2);
            if (!valueList || valueList->size() != nameList->size()) {
                qCWarning(lcAccount, "updateUserFields: %lld names, values unpaired: ignored",
                          qlonglong(nameList->size()));
                return;
            }
            // A name that is not text becomes an empty one instead of being left out, so later
            // names keep their values. The empty name matches no rule and is skipped.
            for (const QVariant& name : *nameList)
                names << (name.typeId() == QMetaType::QString ? name.toString() : QString());
            values = *valueList;
        } else if (const auto nameText = a.text(1)) {
            const auto valueText = a.text(2);
            if (!valueText) {
                qCWarning(lcAccount, "updateUserFields without values: ignored");
                return;
            }
            // Fewer values than names are accepted, and the rest count as missing: "lvl,age" with
            // "5" sets lvl to 5 and age to 0. "name,lvl" with "a,b,5" has three values for two
            // names and is dropped.
            names = nameText->split(u',');
            const QStringList split = valueText->split(u',');
            // More values than names: one held a comma, and every value after it would land on
            // the wrong field.
            if (split.size() > names.size()) {
                qCWarning(lcAccount, "updateUserFields: %lld values for %lld names: ignored",
                          qlonglong(split.size()), qlonglong(names.size()));
                return;
            }
            for (const QString& value : split)
                values << value;
        } else {
            qCWarning(lcAccount, "updateUserFields without field names: ignored");
            return;
        }
        updateUserFields(*userId, names, values);
    });
    add(QStringLiteral("updateEnergy"), [](const zb::rtmp::Args& args) {
        const auto spent = CallArgs(args).integer(0);
        if (!spent) {
            qCWarning(lcAccount, "updateEnergy without a number: ignored");
            return;
        }
        // The number replaces the stored energy, with 0 as the lowest value.
        My::setEnergy(std::max(*spent, 0));
    });
    // The mute's argument is not read.
    add(QStringLiteral("cantTalk"), [](const zb::rtmp::Args&) { My::setCantTalk(true); });
    add(QStringLiteral("canTalk"), [](const zb::rtmp::Args&) { My::setCantTalk(false); });
    add(QStringLiteral("onAddCards"), [this](const zb::rtmp::Args& args) {
        const CallArgs a(args);
        const auto card = a.integer(0);
        const auto change = a.integer(1);
        const auto total = a.integer(2);
        // A negative change is let through, but neither the card nor the total may be below 0.
        if (!card || !change || !total || *card < 0 || *total < 0) {
            qCWarning(lcAccount, "onAddCards without a card, its change and total: ignored");
            return;
        }
        onAddCards(*card, *change, *total);
    });
    add(QStringLiteral("bonus"), [this](const zb::rtmp::Args& args) {
        const CallArgs a(args);
        const auto card = a.integer(0);
        const auto count = a.integer(1);
        if (!card || !count || *card < 0 || *count < 0) {
            qCWarning(lcAccount, "bonus without a card and its count: ignored");
            return;
        }
        // The third argument is optional. Missing or negative, it becomes none and the bonus still
        // goes ahead.
        std::optional<int> taken = a.integer(2);
        if (taken && *taken < 0)
            taken.reset();
        bonus(*card, *count, taken);
    });
    add(QStringLiteral("broadcastReward"), [this](const zb::rtmp::Args& args) {
        const auto card = CallArgs(args).integer(0);
        // NO_REWARD itself passes, as broadcastReward deals with it; a lower number is refused.
        if (!card || *card < NO_REWARD) {
            qCWarning(lcAccount, "broadcastReward without a card: ignored");
            return;
        }
        broadcastReward(*card);
    });
    // Presence and the posters follow the shared objects; these calls change nothing.
    add(QStringLiteral("newUpdateOnlineUsers"), [](const zb::rtmp::Args&) {});
    add(QStringLiteral("updatePostersUsers"), [](const zb::rtmp::Args&) {});
}

void AccountCalls::installServices(AccountServices services)
{
    // Replaces the whole set, so a hook left empty in the new one is gone even if it was installed
    // before.
    sv() = std::move(services);
}
const AccountServices& AccountCalls::services()
{
    return sv();
}

// Wraps a handler that returns nothing, so the client gets undefined as the result of each of
// these calls.
void AccountCalls::add(const QString& name, std::function<void(const zb::rtmp::Args&)> handler)
{
    m_owner.client()->add(name, [handler = std::move(handler)](const zb::rtmp::Args& args) {
        handler(args);
        return zb::amf::Value::undefined();
    });
}

// Goes back to the signed-out state step by step. My gets the empty user "n" before signedOut is
// emitted, so directly connected listeners no longer find the old user there. progressDone comes
// last, once the other signals have gone out.
void AccountCalls::logoutAms(const std::optional<QVariantList>& history)
{
    emit privateDialogsCleared();
    emit childLockCleared();
    FMSRequest::connectToLiveFMS();
    // The ended session must not go out with the next connect.
    FMSRequest::setSession(QString());
    My::setInfo(PoolUsers::getUserOrEmptyModel(QStringLiteral("n")));
    emit fineClosed();
    emit m_owner.signedOut();
    emit stickersCleared();
    // An empty history is still announced; just an absent one is not.
    if (history)
        emit mainChatHistoryDue(*history);
    emit progressDone();
}

// Unlike logoutAms, this emits signedOut before My is given the empty user, so directly connected
// listeners still see the previous one. The session is cleared first in any case. The user is told
// through a system message, and UPDATE goes to the launcher at the end.
void AccountCalls::authError()
{
    FMSRequest::setSession(QString());
    emit m_owner.signedOut();
    My::setInfo(PoolUsers::getUserOrEmptyModel(QStringLiteral("n")));
    emit m_owner.systemMessage(QStringLiteral("authorization_error"));
    emit m_owner.launcherEvent(FMSResponse::UPDATE);
}

void AccountCalls::updateCoinsAndExp(int coins, int experience)
{
    My::setCoins(coins);
    // Exactly one of the two calls is made: updateExperience when there is a user whose value
    // differs, clearSessionSO when the value is the same or there is no user.
    if (My::info() && My::info()->experience() != experience)
        My::updateExperience(experience);
    else
        My::clearSessionSO();
}

void AccountCalls::updateUserFields(const QString& userId, const QStringList& names,
                                    const QVariantList& values)
{
    // A user who is not in the pool is left alone; no entry is made for them.
    const UserPtr user = PoolUsers::getUser(userId);
    if (!user)
        return;
    // Every value is read before any is written, so the writes are the known fields only.
    std::vector<std::pair<const FieldRule*, FieldValue>> writes;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const FieldRule* rule = fieldRule(names[i]);
        if (!rule) {
            // Cut to 40 characters, since the name comes from the server and could be of any
            // length.
            qCWarning(lcAccount, "updateUserFields: no field \"%s\": skipped",
                      qPrintable(names[i].left(40)));
            continue;
        }
        // Past the end of the values the raw value is invalid, which convert turns into the
        // field's empty value.
        const QVariant raw = i < values.size() ? values[i] : QVariant();
        if (auto value = convert(rule->kind, raw))
            writes.emplace_back(rule, std::move(*value));
        else
            qCWarning(lcAccount, "updateUserFields: \"%s\" of the wrong type: skipped", rule->name);
    }
    // Written in the order the names came, so a name given twice ends with its later value. A
    // field that was skipped does not hold back the others.
    for (const auto& [rule, value] : writes)
        rule->set(*user, value);
}

// Stores the server's total instead of adding the change, so a repeated call does not count twice.
// With 3 cards held, a change of 2 and a total of 5, the map gets 5 and the line in the chat
// speaks of 2.
void AccountCalls::onAddCards(int card, int change, int total)
{
    QVariantMap cards = My::cards();
    cards.insert(QString::number(card), total);
    My::setCards(cards);
    SystemLine line;
    line.text = FMSResponse::text(QStringLiteral("you_stickers_received"),
                                  {FMSResponse::formatNumber(change)});
    line.values.insert(QStringLiteral("card"), QVariantMap{{QStringLiteral("cardLink"), card}});
    emit m_owner.systemLine(line);
    emit m_owner.registerFullAccountDue();
}

// The cards are added at once, without waiting for the picture, which is needed just for the
// banner. Here the count is added to what is held, unlike in onAddCards.
void AccountCalls::bonus(int card, int count, std::optional<int> bonusesTaken)
{
    addCards(card, count);
    emit bonusReminderDue();
    FMSResponse::loadPicture(
        Cards::pictureUrl(card),
        [self = QPointer<AccountCalls>(this), card, bonusesTaken](std::optional<QImage> picture) {
            // A picture that failed to load becomes an empty image, so the banner and the offers
            // still follow.
            if (self)
                self->bonusPictureArrived(card, bonusesTaken, picture.value_or(QImage()));
        });
}

void AccountCalls::bonusPictureArrived(int card, std::optional<int> bonusesTaken,
                                       const QImage& picture)
{
    // Under a fixed name, so a second bonus within the delay replaces the pending call and the
    // offers are announced once.
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("Tipser.showPromoOffers")),
        [owner = QPointer<FMSResponse>(&m_owner)] {
            if (owner)
                emit owner->promoOffersDue();
        },
        PROMO_OFFERS_DELAY_MS);
    // Remembered now and compared when the timer fires, since the user may sign out or change in
    // between.
    const QString userId = ownId();
    // A hook that is not installed or gives no answer counts as false and selects BONUS_BANNER_MS.
    const qint64 delay =
        runHook(sv().showBonusMsgNow).value_or(false) ? BONUS_BANNER_SOON_MS : BONUS_BANNER_MS;
    zb::time::Timer::singleShot(delay, this, [this, userId, card, bonusesTaken, picture] {
        // The bonus was someone else's.
        if (ownId() != userId)
            return;
        // The name is looked up by a key made from the number, "card_12" for card 12, and then put
        // into the banner's text.
        const QString cardName = FMSResponse::text(QStringLiteral("card_") + QString::number(card));
        BannerRequest request;
        request.text = FMSResponse::text(QStringLiteral("daily_reward_card"), {cardName});
        request.title = FMSResponse::text(QStringLiteral("your_daily_reward"));
        request.picture = picture;
        // The banner keeps these actions and may be tapped after this object is gone, so they hold
        // a guarded pointer and then do nothing.
        QPointer<AccountCalls> self(this);
        request.action = [self, bonusesTaken] {
            if (self)
                emit self->dailyBonusSheetDue(bonusesTaken);
        };
        request.pictureAction = [self, card] {
            if (self)
                emit self->cardInfoDue(card);
        };
        emit m_owner.banner(request);
    });
}

void AccountCalls::broadcastReward(int card)
{
    // No card was given: nothing is added and the end of the broadcast is not announced from here.
    if (card == NO_REWARD)
        return;
    addCards(card, 1);
    // The time is taken as the call is handled, after the card has been added, so listeners find
    // it already in My.
    emit broadcastEndDue(card, zb::time::now());
}

} // namespace lumo
