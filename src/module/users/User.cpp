/*
 * Keeps a user's profile fields consistent as they change and fills them from server objects. A
 * setter drops a value that changes nothing, stores the new one, then announces it through notify;
 * some go on to derive others, so a photo gives an avatar and experience gives a level.
 * createFromGAE drives these setters on the one record for an id. Text conversion, gifts and buffs
 * go through a shared, replaceable UserServices set whose defaults are filled on first use.
 */
#include "module/users/User.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Langs.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserServices.h"
#include "platform/config/Deployment.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>

namespace lumo {

namespace {

UserServices& servicesStore()
{
    static UserServices s;
    return s;
}

// Fills only the slots left empty, so callers may invoke these hooks without testing them.
// userGifts gets no default, which is why validateShowcase tests it first.
void fillDefaults(UserServices& s)
{
    if (s.placeholderAvatars.isEmpty()) {
        s.placeholderAvatars = {QStringLiteral("https://lh3.googleusercontent.com/-XdUIqdMkCWA/"
                                               "AAAAAAAAAAI/AAAAAAAAAAA/4252rscbv5M/photo.jpg")};
    }
    if (s.sideApiTestHost.isEmpty())
        s.sideApiTestHost = zb::config::text(QStringLiteral("hosts.sideApiTest"));
    if (!s.correctLang)
        s.correctLang = &Langs::correctLang;
    if (!s.exportCountry)
        s.exportCountry = &Langs::exportCountry;
    if (!s.toEN)
        s.toEN = [](const QString& n) { return n; };
    if (!s.getString)
        s.getString = [](const QString& key) { return key; };
    if (!s.validateProtocol) {
        s.validateProtocol = [](const QString& address) -> QString {
            const qsizetype at = address.indexOf(QLatin1String("://"));
            return at < 0 ? address : Settings::protocol.get() + address.mid(at);
        };
    }
    if (!s.ownBroadcastLikes)
        s.ownBroadcastLikes = [] { return 0; };
    if (!s.vipCardDuration)
        s.vipCardDuration = [] { return std::optional<double>(); };
    if (!s.addBuff)
        s.addBuff = [](const QString&, int, double) {};
    if (!s.delBuff)
        s.delBuff = [](const QString&, int) {};
    if (!s.isInvisible)
        s.isInvisible = [](const QString&) { return false; };
}

struct ServicesInit {
    ServicesInit() { fillDefaults(servicesStore()); }
};

QList<int>& levelTable()
{
    static QList<int> table;
    return table;
}

// NaN differs from itself under ==, yet m_vip and m_birthday start as NaN; without this, writing
// NaN over NaN would count as a change and notify.
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

QString withoutScheme(const QString& url)
{
    const qsizetype at = url.indexOf(QLatin1String("://"));
    return at < 0 ? url : url.mid(at + 3);
}

// Works on single UTF-16 units: a character outside the basic plane arrives as two surrogates,
// which match no range and are dropped, as is ASCII punctuation. The five code points in the
// switch lie inside the accepted 0x0600 to 0x06FF range, so they must be refused first.
bool keptNameChar(char16_t c)
{
    switch (c) {
    case 0x065B:
    case 0x0670:
    case 0x06D7:
    case 0x06D9:
    case 0x06E7:
        return false;
    default:
        break;
    }
    return (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0x0600 && c <= 0x06FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0x3200 && c <= 0x32FF) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451 || (c >= u'0' && c <= u'9') ||
           c == u' ';
}

// Placeholder pictures count as no picture; the test host is rewritten to its public form.
QString cleanAvatarValue(const QString& value)
{
    if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("1") ||
        value == QLatin1String("2"))
        return {};
    const UserServices& s = userServices();
    const QString bare = withoutScheme(value);
    for (const QString& placeholder : s.placeholderAvatars) {
        if (!placeholder.isEmpty() && withoutScheme(placeholder) == bare)
            return {};
    }
    if (!s.graphApiHost.isEmpty() &&
        QUrl(value).host().compare(s.graphApiHost, Qt::CaseInsensitive) == 0)
        return {};
    QString out = value;
    // Only the first dot of the host and its first occurrence in the address change: with host
    // a.b.c, a.b.c/x becomes a-dot-b.c/x. A host without a dot, or starting with one, is left
    // alone.
    const qsizetype dot = s.sideApiTestHost.indexOf(u'.');
    if (dot > 0) {
        const qsizetype at = out.indexOf(s.sideApiTestHost);
        if (at >= 0) {
            out.replace(at, s.sideApiTestHost.size(),
                        s.sideApiTestHost.left(dot) + QLatin1String("-dot-") +
                            s.sideApiTestHost.mid(dot + 1));
        }
    }
    return s.validateProtocol(out);
}

} // namespace

const UserServices& userServices()
{
    static ServicesInit init;
    return servicesStore();
}

void installUserServices(UserServices services)
{
    // The store is replaced as a whole: a hook absent from the argument falls back to its default,
    // not to the one installed before. References handed out by userServices() stay valid and show
    // the new set.
    userServices();
    fillDefaults(services);
    servicesStore() = std::move(services);
}

User::User(QString id, QObject* parent) : QObject(parent), m_iid(std::move(id)) {}

UserClassNotifier* User::classNotifier()
{
    static UserClassNotifier notifier;
    return &notifier;
}

QString User::generateGuestName(const QString& id)
{
    const QString label = userServices().getString(
        id.size() < ID_LENGTH ? QStringLiteral("guest_name") : QStringLiteral("newcomer_name"));
    // Up to four leading hex digits of the id make the number: 1a2f gives 6703, 3fz9 stops at the
    // z and gives 63, and an id starting with another character gives the text NaN.
    int digits = 0;
    const auto isHex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    while (digits < 4 && digits < id.size() && isHex(id.at(digits).unicode()))
        ++digits;
    const QString number =
        digits == 0 ? QStringLiteral("NaN") : QString::number(id.left(digits).toInt(nullptr, 16));
    return label + u' ' + number;
}

QString User::cleanName(const QString& value)
{
    if (value.isEmpty())
        return {};
    // The cut comes before the filter, so dropped characters are not made up for by later ones.
    // Fewer than three survivors become Guest: A_b-c gives Abc, while A_b gives Guest.
    const QString cut = value.left(MAX_NAME_LENGTH);
    QString kept;
    kept.reserve(cut.size());
    for (QChar c : cut) {
        if (keptNameChar(c.unicode()))
            kept.append(c);
    }
    return kept.size() > 2 ? kept : QStringLiteral("Guest");
}

QString User::avatarOfPhoto(const QString& photo)
{
    if (photo.isEmpty())
        return {};
    // The last two underscore-separated parts are taken as the size: x_604_604.png becomes
    // x_100_100.jpg. With fewer than three parts there is no size to swap and the result is empty.
    QStringList parts = userServices().validateProtocol(photo).split(u'_');
    if (parts.size() < 3)
        return {};
    parts[parts.size() - 2] = QStringLiteral("100");
    parts[parts.size() - 1] = QStringLiteral("100.jpg");
    return parts.join(u'_');
}

int User::birthdayToAge(double birthdayMs, qint64 nowUtcMs)
{
    // Beyond the 64-bit millisecond range no date exists, and the conversion would be undefined.
    constexpr double msRange = 0x1p63;
    if (std::isnan(birthdayMs) || birthdayMs == 0 || !std::isfinite(birthdayMs) ||
        birthdayMs >= msRange || birthdayMs < -msRange)
        return 21;
    const QDate born = QDateTime::fromMSecsSinceEpoch(qint64(birthdayMs), Qt::UTC).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowUtcMs, Qt::UTC).date();
    if (!born.isValid() || !today.isValid())
        return 21;
    // The year difference is one too many until this year's birthday: born 15 June 2000, on 14
    // June 2020 the age is 20 - 1 = 19. The floor of 3 also absorbs birthdays in the future.
    int years = today.year() - born.year();
    if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day()))
        --years;
    return std::max(3, years);
}

const QList<int>& User::expToLvl()
{
    return levelTable();
}

void User::setExpToLvl(const QList<int>& table)
{
    if (table == levelTable())
        return;
    const QList<int> old = levelTable();
    levelTable() = table;
    emit classNotifier()->fieldChanged(QStringLiteral("expToLvl"), QVariant::fromValue(old),
                                       QVariant::fromValue(table));
    if (table.isEmpty())
        return;
    // The signed-in record is updated on its own, so it need not be in the pool; if it is reached
    // both ways, the second pass finds lvl unchanged and emits nothing.
    if (const UserPtr me = My::info())
        me->updateLevel();
    for (const UserPtr& u : PoolUsers::users()) {
        if (u)
            u->updateLevel();
    }
}

bool User::isSignedIn() const
{
    const UserPtr& me = My::info();
    return me && me->m_iid == m_iid;
}

int User::experience() const
{
    if (isSignedIn())
        return m_experience + userServices().ownBroadcastLikes();
    return m_experience;
}

// Setters call this after the field is stored, so a listener of either signal reads the new value.
// The field's own signal goes first, the generic one second.
void User::notify(const QString& field, const QVariant& oldValue, const QVariant& newValue,
                  void (User::*signal)())
{
    (this->*signal)();
    emit fieldChanged(field, oldValue, newValue);
}

void User::updateLevel()
{
    const QList<int>& table = levelTable();
    if (table.isEmpty())
        return;
    const int exp = experience();
    // The level is the index of the first entry above the experience. With table 0, 100, 300 and
    // experience 150 that is 2; experience equal to an entry counts as having reached it. At 300
    // or more no entry is above, and lvl keeps its value.
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i) > exp) {
            setLvl(i);
            return;
        }
    }
}

void User::setFid(const QString& v)
{
    if (v == m_fid)
        return;
    const QString old = std::exchange(m_fid, v);
    notify(QStringLiteral("fid"), old, v, &User::fidChanged);
}

void User::setName(const QString& v)
{
    if (v == m_name)
        return;
    const QString cleaned = cleanName(v);
    if (cleaned.isEmpty() || cleaned == m_name)
        return;
    // avatar() falls back to the name while no picture is stored, so its old reading must be taken
    // before the name changes; the rename then counts as an avatar change too.
    const QString oldAvatar = avatar();
    const QString old = std::exchange(m_name, cleaned);
    notify(QStringLiteral("name"), old, cleaned, &User::nameChanged);
    if (m_avatar.isEmpty())
        notify(QStringLiteral("avatar"), oldAvatar, avatar(), &User::avatarChanged);
}

void User::setAvatar(const QString& v)
{
    // Works on what avatar() reads, not on m_avatar. A placeholder cleans to empty and the reading
    // returns to the name; the second comparison keeps silent when the cleaned value reads the
    // same as before.
    const QString before = avatar();
    if (v == before)
        return;
    m_avatar = cleanAvatarValue(v);
    const QString after = avatar();
    if (after != before)
        notify(QStringLiteral("avatar"), before, after, &User::avatarChanged);
}

void User::setPhoto(const QString& v)
{
    if (v == m_photo)
        return;
    const QString old = std::exchange(m_photo, v);
    notify(QStringLiteral("photo"), old, v, &User::photoChanged);
    // The avatar follows the photo: one without a size suffix gives an empty avatar and so clears
    // the stored one. An unchanged photo has returned above and leaves the avatar alone.
    setAvatar(avatarOfPhoto(v));
}

void User::setExperience(int v)
{
    const int before = experience();
    if (v == before)
        return;
    m_experience = v;
    notify(QStringLiteral("experience"), before, experience(), &User::experienceChanged);
    updateLevel();
}

void User::setLvl(int v)
{
    if (v == m_lvl)
        return;
    const int old = std::exchange(m_lvl, v);
    notify(QStringLiteral("lvl"), old, v, &User::lvlChanged);
}

void User::setVip(double v)
{
    if (sameNumber(v, m_vip))
        return;
    const double old = std::exchange(m_vip, v);
    notify(QStringLiteral("vip"), old, v, &User::vipChanged);
    const UserServices& s = userServices();
    constexpr int VIP_CARD = 18;
    // The buff gets v less the card's duration: v 5000 with duration 2000 passes 3000. Without a
    // known duration none is added. Zero, a negative value or NaN fails v > 0 and removes the
    // buff.
    if (v > 0) {
        if (const auto duration = s.vipCardDuration())
            s.addBuff(m_iid, VIP_CARD, v - *duration);
    } else {
        s.delBuff(m_iid, VIP_CARD);
    }
}

void User::setSex(bool v)
{
    if (v == m_sex)
        return;
    m_sex = v;
    notify(QStringLiteral("sex"), !v, v, &User::sexChanged);
}

void User::setAge(int v)
{
    if (v == m_age)
        return;
    const int old = std::exchange(m_age, v);
    notify(QStringLiteral("age"), old, v, &User::ageChanged);
}

void User::setBirthday(double v)
{
    if (sameNumber(v, m_birthday))
        return;
    const double old = std::exchange(m_birthday, v);
    notify(QStringLiteral("birthday"), old, v, &User::birthdayChanged);
}

void User::setCountry(const QString& v)
{
    if (v == m_country)
        return;
    const QString old = std::exchange(m_country, v);
    notify(QStringLiteral("country"), old, v, &User::countryChanged);
}

void User::setLang(const QString& v)
{
    if (v == m_lang)
        return;
    const QString old = std::exchange(m_lang, v);
    notify(QStringLiteral("lang"), old, v, &User::langChanged);
}

void User::setOnline(bool v)
{
    if (v == m_online)
        return;
    m_online = v;
    notify(QStringLiteral("online"), !v, v, &User::onlineChanged);
}

void User::setLastActivity(qint64 v)
{
    if (v == m_lastActivity)
        return;
    const qint64 old = std::exchange(m_lastActivity, v);
    notify(QStringLiteral("lastActivity"), old, v, &User::lastActivityChanged);
}

void User::setLikesLeft(int v)
{
    if (v == m_likesLeft)
        return;
    const int old = std::exchange(m_likesLeft, v);
    notify(QStringLiteral("likesLeft"), old, v, &User::likesLeftChanged);
}

void User::setShowcase(const QVariantList& v)
{
    if (v == m_showcase)
        return;
    const QVariantList old = std::exchange(m_showcase, v);
    notify(QStringLiteral("showcase"), old, v, &User::showcaseChanged);
}

void User::setTotalPresents(int v)
{
    if (v == m_totalPresents)
        return;
    const int old = std::exchange(m_totalPresents, v);
    notify(QStringLiteral("totalPresents"), old, v, &User::totalPresentsChanged);
}

void User::setClaimRating(int v)
{
    if (v == m_claimRating)
        return;
    const int old = std::exchange(m_claimRating, v);
    notify(QStringLiteral("claimRating"), old, v, &User::claimRatingChanged);
}

void User::setRqinfo(const std::optional<RQInfo>& v)
{
    if (v == m_rqinfo)
        return;
    const QVariant old = rqinfoValue();
    m_rqinfo = v;
    notify(QStringLiteral("rqinfo"), old, rqinfoValue(), &User::rqinfoChanged);
}

void User::validateShowcase()
{
    const UserServices& s = userServices();
    if (!s.userGifts)
        return;
    // The record may be gone before the gifts arrive.
    QPointer<User> guard(this);
    s.userGifts(m_iid, [guard](std::optional<QVariantList> gifts) {
        if (!guard || !gifts)
            return;
        // Nine gifts give a showcase of the first six and a total of nine. A nullopt answer leaves
        // both fields as they were.
        guard->setShowcase(gifts->mid(0, 6));
        guard->setTotalPresents(int(gifts->size()));
    });
}

UserPtr User::createFromGAE(const QVariantMap& o, const QString& id, bool keepName)
{
    using namespace fields;
    // Reusing the record keeps one object per id, so its holders see the update. findLive covers a
    // record dropped from the pool but still held. A newly made one is not pooled here; UserLoader
    // adds it afterwards.
    UserPtr u = PoolUsers::getUser(id);
    if (!u)
        u = PoolUsers::findLive(id);
    if (!u)
        u = make(id);
    const UserServices& s = userServices();

    u->setFid(text(o, QStringLiteral("fid")).value_or(QString()));
    u->setExperience(integer(o, QStringLiteral("experience")).value_or(0));
    u->setLang(s.correctLang(text(o, QStringLiteral("lang")).value_or(QStringLiteral("en"))));

    QString country = text(o, QStringLiteral("country")).value_or(QString());
    if (country.isEmpty())
        country = text(o, QStringLiteral("lang")).value_or(QString());
    if (country.isEmpty())
        country = QStringLiteral("us");
    u->setCountry(s.exportCountry(country));

    u->setSex(truth(o, QStringLiteral("sex")));

    QString name = text(o, QStringLiteral("name")).value_or(QString());
    if (!keepName && !name.isEmpty())
        name = s.toEN(name);
    // Also reached when toEN returns an empty text; setName ignores empty input and would leave
    // the old name standing.
    if (name.isEmpty())
        name = generateGuestName(id);
    u->setName(name);

    double birthday = number(o, QStringLiteral("birthday")).value_or(0);
    if (!std::isfinite(birthday))
        birthday = 0;
    u->setBirthday(birthday);
    // setBirthday does not touch the age, so it is worked out here, against wall time rather than
    // the monotonic timer.
    u->setAge(birthdayToAge(birthday, zb::time::wallNow()));

    // The photo goes first because setPhoto derives an avatar from it; an avatar sent explicitly
    // must come after to override that one.
    u->setPhoto(text(o, QStringLiteral("photo")).value_or(QString()));
    if (const QString avatar = text(o, QStringLiteral("avatar")).value_or(QString());
        !avatar.isEmpty())
        u->setAvatar(avatar);

    u->setVip(number(o, QStringLiteral("vip")).value_or(0));
    u->setOnline(Online::check(id));

    const QVariantMap storage = map(o, QStringLiteral("storage")).value_or(QVariantMap());
    // Storage wins over the top level, and 0 counts as not given: storage 0 with top level 3 gives
    // 3, both 0 gives 5.
    int rating = integer(storage, QStringLiteral("claimRating")).value_or(0);
    if (rating == 0)
        rating = integer(o, QStringLiteral("claimRating")).value_or(0);
    u->setClaimRating(rating == 0 ? 5 : rating);

    auto showcase = list(storage, QStringLiteral("showcase"));
    if (!showcase)
        showcase = list(o, QStringLiteral("showcase"));
    if (showcase) {
        // The list starts with the total, followed by the items: 12, a, b gives totalPresents 12
        // and showcase a, b.
        u->setTotalPresents(showcase->isEmpty() ? 0 : integer(showcase->first()).value_or(0));
        u->setShowcase(showcase->mid(1));
    } else {
        u->setTotalPresents(0);
        u->setShowcase({});
    }

    auto rq = list(storage, QStringLiteral("rq"));
    if (!rq)
        rq = list(o, QStringLiteral("rq"));
    if (rq && !rq->isEmpty()) {
        const double level = number(rq->at(0)).value_or(0);
        if (level > 0) {
            // The list is read by position: level, inst, time in milliseconds since the epoch.
            // Only the level is required; a missing or non-finite time leaves a null QDateTime.
            RQInfo info;
            info.cityLevel = integer(rq->at(0)).value_or(0);
            info.inst = rq->size() > 1 ? text(rq->at(1)).value_or(QString()) : QString();
            if (rq->size() > 2) {
                if (const auto t = number(rq->at(2)); t && std::isfinite(*t))
                    info.time = QDateTime::fromMSecsSinceEpoch(qint64(*t), Qt::UTC);
            }
            u->setRqinfo(info);
        }
    }
    return u;
}

namespace {
// An empty set is completed by fillDefaults, so a reset brings the defaults back.
const ModuleReset registered{ResetOrder::UserServices, [] { installUserServices({}); }};
} // namespace

} // namespace lumo
