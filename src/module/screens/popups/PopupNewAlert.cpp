/*
 * Runs one alert dialog whose state name decides its texts, picture, size, button and what a click
 * does. Callers fill it through setInfo, for free content from a map, or through setState, for the
 * built-in cases; both end in contentChanged, and a QML skin created by ensureLook draws the
 * result. In the ban state the target user is shared by the whole class: enterBan stores it, and
 * the price list, the ban request and the moderator tools read it back through targetId. Markup
 * given by a caller is rebuilt by cleanMarkup before markupWithHover styles its links.
 */
#include "module/screens/popups/PopupNewAlert.h"

#include "module/channels/UsersBanElement.h"
#include "module/channels/UsersBun.h"
#include "module/core/Settings.h"
#include "module/core/SettingsNotifier.h"
#include "module/core/TipsKeys.h"
#include "module/game/Cards.h"
#include "module/lang/Str.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/ShellServices.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "platform/config/Deployment.h"
#include "platform/device/Clipboard.h"

#include <climits>
#include <cmath>

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace lumo {

namespace {
const QString kInformation = QStringLiteral("information");
const QString kBan = QStringLiteral("bunSU");
// The only tiers bunSuPrice accepts, in the order banTiers lists them; each letter also ends its
// text key, as in ban_tier_a.
const QStringList kTiers{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                         QStringLiteral("d"), QStringLiteral("e")};

Q_LOGGING_CATEGORY(lcBan, "lumo.ban")

UserPtr& banUser()
{
    // One target for all alerts, not one per alert. The id "n" stands for no target: isUserId
    // refuses it, so targetId then gives an empty string.
    static UserPtr u = User::make(QStringLiteral("n"));
    return u;
}

// The number a key holds, as the alert reads numbers: NaN when missing or not a number.
double number(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return qQNaN();
    // Text must be a number as a whole: " 12 " gives 12, while "12px" and an empty text give NaN.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : qQNaN();
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : qQNaN();
}

// Cuts toward zero: "330.9" gives 330 and -2.5 gives -2. Missing, unreadable and infinite values
// give 0.
int asInt(const QVariant& v)
{
    const double d = number(v);
    return std::isfinite(d) ? int(std::trunc(d)) : 0;
}

// Other types are not converted: a number under a text key reads as empty, the same as a missing
// key.
QString asString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString linkStyle(bool underline)
{
    // The decoration is written out in both cases, since rich text underlines links by default.
    return QStringLiteral("color:%1;text-decoration:%2")
        .arg(PopupNewAlert::LINK_COLOR,
             underline ? QStringLiteral("underline") : QStringLiteral("none"));
}

// Finds a quoted value in a tag's attribute text, with either kind of quote and in any letter
// case; an unquoted or missing one gives an empty string. The name goes into the pattern as it is,
// so it must hold no pattern characters.
QString attribute(const QString& attrs, const QString& name)
{
    const QRegularExpression re(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(attrs);
    if (!m.hasMatch())
        return {};
    // The first group is null when the value stood in single quotes; the second group then holds
    // it.
    return m.captured(1).isNull() ? m.captured(2) : m.captured(1);
}

QString decodeEntities(QString s)
{
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand comes last, so that text is decoded just once: "&amp;lt;" becomes "&lt;" and
    // not "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Text between tags: entities stay, everything else that markup would read is escaped.
QString cleanText(const QString& text)
{
    static const QRegularExpression entity(
        QStringLiteral("^&(#\\d{1,6}|#x[0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            const auto m = entity.match(QStringView(text).mid(i));
            if (m.hasMatch()) {
                out += m.captured(0);
                // Moves to the entity's last character, as the loop adds one more: "&amp;" is 5
                // long, so i grows by 4 here.
                i += m.capturedLength() - 1;
            } else {
                // An ampersand that starts no entity: "a & b" becomes "a &amp; b".
                out += QLatin1String("&amp;");
            }
        } else if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

// socialClicked accepts these codes and no others, so a network added to socialNetworks must be
// added here too, or its button does nothing.
const QStringList& PopupNewAlert::socialCodes()
{
    static const QStringList codes{QStringLiteral("fb"),    QStringLiteral("vk"),
                                   QStringLiteral("gg"),    QStringLiteral("phone"),
                                   QStringLiteral("email"), QStringLiteral("all")};
    return codes;
}

QVariantList PopupNewAlert::socialNetworks() const
{
    if (m_state != QLatin1String("needLogin"))
        return {};
    struct Network {
        const char* code;
        QString label;
        const char* color;
    };
    // Brand names stay as they are; the others are bundle texts.
    const Network networks[] = {{"fb", QStringLiteral("Facebook"), "blue"},
                                {"vk", QStringLiteral("VK"), "blue"},
                                {"gg", QStringLiteral("Google"), "red"},
                                {"phone", str(QStringLiteral("phone")), "green"},
                                {"email", str(QStringLiteral("email")), "purple"},
                                {"all", str(QStringLiteral("other")), "gray"}};
    QVariantList out;
    for (const Network& n : networks)
        out.append(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(n.code)},
                               {QStringLiteral("label"), n.label},
                               {QStringLiteral("color"), QString::fromLatin1(n.color)}});
    return out;
}

bool PopupNewAlert::bodyRepeatsTitle() const
{
    // Compares the text as it was given, before any cleaning, so a body of "<b>Hi</b>" does not
    // repeat the title "Hi". Outer spaces do not matter, and an empty body never counts.
    return !m_rawMain.isEmpty() && m_rawMain.trimmed() == m_title.trimmed();
}

PopupNewAlert::~PopupNewAlert()
{
    // Deleted here, while the alert's own members still exist, and not later by a base class.
    delete m_look;
}

PopupNewAlert::PopupNewAlert(QQuickItem* parent) : PopUp(parent)
{
    setNeedAuth(false); // shows to a signed-out user too
    setImplicitSize(m_bgrW * shell::scale(), m_bgrH * shell::scale());
    // The prices and the moderator tools follow the signed-in user and the server's tariffs.
    MyNotifier* my = My::notifier();
    connect(my, &MyNotifier::adminChanged, this, [this] {
        emit moderatorToolsChanged();
        emit banTiersChanged();
    });
    connect(my, &MyNotifier::signedInUserChanged, this, &PopupNewAlert::moderatorToolsChanged);
    connect(my, &MyNotifier::coinsChanged, this, &PopupNewAlert::banTiersChanged);
    connect(SettingsNotifier::instance(), &SettingsNotifier::changed, this,
            [this](const QString& name) {
                // bunSuPrice reads these two settings: the tariff table and the discount factor.
                if (name == QLatin1String("usersBun") || name == QLatin1String("mainInRoomCoof"))
                    emit banTiersChanged();
            });
}

const UserPtr& PopupNewAlert::user()
{
    return banUser();
}

// Accepts 1 to 64 letters, digits, underscores and hyphens. The id becomes part of a form address
// and a picture path, so slashes, dots and spaces must not get through.
bool PopupNewAlert::isUserId(const QString& id)
{
    // Anchored as a whole: "$" would let a final line break through.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    // "n" fits the pattern, so it has to be refused by name.
    return id != QLatin1String("n") && shape.match(id).hasMatch();
}

// An empty URL means that the id was refused or the parts make no valid address; inPult stops on
// it.
QUrl PopupNewAlert::fineFormUrl(const QString& userId)
{
    if (!isUserId(userId))
        return {};
    QUrl url;
    url.setScheme(Settings::protocol.get());
    url.setHost(zb::config::text(QStringLiteral("hosts.web"), QStringLiteral("localhost")));
    url.setPath(QStringLiteral("/administration/fines/new/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("lumo"));
    query.addQueryItem(QStringLiteral("user"), userId);
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

// A moderator pays nothing and without a discount the cost stays as it is. Otherwise the product
// is cut down to whole coins: cost 99 with factor 0.5 gives 49.5, so the price is 49.
int PopupNewAlert::banPrice(int cost, bool moderator, bool discount, double factor)
{
    if (moderator)
        return 0;
    if (!discount)
        return cost;
    const double price = std::trunc(double(cost) * factor);
    // A factor the server never sent (NaN) or one out of all proportion leaves the full price.
    if (!std::isfinite(price) || price < 0 || price > double(INT_MAX))
        return cost;
    // Converted only after the range check, because a double outside the range of int has no
    // defined result.
    return int(price);
}

// No value means an unknown tier or a tariff that has not arrived, which differs from a price of
// 0. Moderators get their 0 before the table is read, so the tiers are open to them even without
// tariffs.
std::optional<int> PopupNewAlert::bunSuPrice(const QString& tier) const
{
    if (!kTiers.contains(tier))
        return std::nullopt;
    const bool moderator = My::admin();
    if (moderator)
        return 0;
    const std::shared_ptr<UsersBun> table = Settings::usersBun.get();
    const UsersBanElement* element = table ? table->tier(tier) : nullptr;
    if (!element)
        return std::nullopt;
    return banPrice(element->cost(), false, m_wantDiscount, Settings::mainInRoomCoof.get());
}

// Gives a row for every tier, also without a tariff. Such a row has price 0 and available false,
// so a reader must check available before taking 0 as free.
QVariantList PopupNewAlert::banTiers() const
{
    QVariantList out;
    for (const QString& t : kTiers) {
        const std::optional<int> price = bunSuPrice(t);
        out.append(QVariantMap{{QStringLiteral("tier"), t},
                               {QStringLiteral("label"), str(QStringLiteral("ban_tier_") + t)},
                               {QStringLiteral("price"), price.value_or(0)},
                               {QStringLiteral("available"), price.has_value()},
                               {QStringLiteral("discount"), m_wantDiscount}});
    }
    return out;
}

bool PopupNewAlert::moderatorTools() const
{
    return My::admin();
}

// Checks the id at each read, because enterBan takes a ready user object without looking at its
// id. Callers must treat an empty result as no target.
QString PopupNewAlert::targetId() const
{
    const UserPtr& u = user();
    const QString id = u ? u->iid() : QString();
    return isUserId(id) ? id : QString();
}

void PopupNewAlert::setWantDiscount(bool want)
{
    if (m_wantDiscount == want)
        return;
    m_wantDiscount = want;
    emit wantDiscountChanged();
    // The rows carry both the flag and the price worked out from it, so they change as well.
    emit banTiersChanged();
}

// Takes the target under "user", either as a user object or as an id string. Anything else, a null
// object included, leaves the placeholder "n" as target, and then no discount is asked for.
void PopupNewAlert::enterBan(const QVariantMap& data)
{
    // Numbers each entry into the ban state; the discount answer carries its number, so a late
    // answer for an earlier target can be told apart.
    const quint64 entry = ++m_banEntry;
    // The full price holds until the server answers, so a discount from the previous target cannot
    // carry over.
    setWantDiscount(false);
    const QVariant given = data.value(QStringLiteral("user"));
    UserPtr target;
    if (given.canConvert<UserPtr>())
        target = given.value<UserPtr>();
    else if (given.typeId() == QMetaType::QString && isUserId(given.toString()))
        target = PoolUsers::getUserOrEmptyModel(given.toString());
    banUser() = target ? target : User::make(QStringLiteral("n"));
    emit userChanged();

    // The discount only from inside the own room; outside any room there is no owner.
    const QString room = RoomScreen::roomId();
    const UserPtr& me = My::info();
    const QString id = targetId();
    if (id.isEmpty() || !me || !RoomScreen::isRoomId(room) ||
        me->iid() != RoomScreen::getOwnerUidFrommRoomId(room))
        return;
    zb::rtmp::Responder answer;
    // Only a boolean true gives the discount; null or a number in the answer leaves the full
    // price.
    answer.result = [self = QPointer<PopupNewAlert>(this), entry](const zb::amf::Value& result) {
        // A closed alert is gone; one that moved on to another target keeps its own flag.
        if (self && self->m_banEntry == entry)
            self->setWantDiscount(result.isBool() && result.toBool());
    };
    FMSRequest::call(QStringLiteral("checkDiscount"), std::move(answer), {id});
}

// Goes from the cheapest check to the final request: known price, usable target, enough coins,
// open connection. Each failed check returns with the alert still open, and only a request that
// was handed over hides it.
void PopupNewAlert::bunSuCl(const QString& tier)
{
    if (m_state != kBan)
        return;
    const std::optional<int> price = bunSuPrice(tier);
    if (!price) {
        qCInfo(lcBan, "ban tier %s: no tariff yet", qPrintable(tier));
        return;
    }
    const QString id = targetId();
    if (id.isEmpty()) {
        qCWarning(lcBan, "ban refused: the target has no user id");
        return;
    }
    // Set before usersBun below, so that the request goes with the same flag the shown price was
    // worked out from.
    FMSRequest::setWantDiscount(m_wantDiscount);
    const int coins = My::coins();
    // The shop gets the missing amount, not the price: with a price of 300 and 120 coins it is
    // asked for 180.
    if (*price > coins) {
        PopUper::showCoinsShop(QStringLiteral("buy-ban"), *price - coins);
        return;
    }
    // Nothing can go out while the main connection is down; the alert stays for another try.
    if (!FMSRequest::checkConnection()) {
        qCInfo(lcBan, "ban not sent: the main connection is down");
        return;
    }
    // Reported after all the checks, so attempts that stopped above are not counted as purchases.
    emit FMSRequest::nsClient().analyticsEvent(QStringLiteral("ban"), QStringLiteral("buy"), tier,
                                               *price);
    // usersBun takes no arguments, so target and tier have to be set before it is called.
    FMSRequest::setBanRequest(id, FMSRequest::suInfo(), tier);
    FMSRequest::usersBun();
    hide();
}

// Puts the address of the target's preview picture on the clipboard and opens the fine form in a
// new window. The alert stays open.
void PopupNewAlert::inPult()
{
    if (m_state != kBan || !moderatorTools())
        return;
    const QString id = targetId();
    const QUrl form = fineFormUrl(id);
    // Tested before the clipboard is touched, so a refused target leaves its content alone.
    if (form.isEmpty()) {
        qCWarning(lcBan, "fine form refused: the target has no user id");
        return;
    }
    zb::device::Clipboard& board = zb::device::clipboard();
    board.clear();
    board.setText(Settings::QUELLOR_URL.get() + Settings::PREVIEW_URL.get() + id +
                  QStringLiteral(".jpg"));
    UrlOpener::open(form.toString(QUrl::FullyEncoded), QStringLiteral("_blank"));
}

// Bans without a tier, price or coin check; being a moderator is what lets the call through.
void PopupNewAlert::noPult()
{
    if (m_state != kBan || !moderatorTools())
        return;
    const QString id = targetId();
    if (id.isEmpty()) {
        qCWarning(lcBan, "local ban refused: the target has no user id");
        return;
    }
    if (!FMSRequest::checkConnection()) {
        qCInfo(lcBan, "local ban not sent: the main connection is down");
        return;
    }
    FMSRequest::localBan(id);
    hide();
}

void PopupNewAlert::confuseClicked()
{
    if (m_state != kBan)
        return;
    // The catalogue may not hold the card yet; the click then does nothing but log.
    CardPtr card = Cards::getCard(Cards::CONFUSE);
    if (!card) {
        qCInfo(lcBan, "no card %d in the catalogue yet", Cards::CONFUSE);
        return;
    }
    auto* dialog = new PopUpCardInfo;
    dialog->setCard(std::move(card));
    PopUper::show(dialog);
}

QString PopupNewAlert::cameramanUrl()
{
    return shell::imgUrl() + QStringLiteral("/stuff/") + shell::resolution() +
           QStringLiteral("/cameraman.png");
}

QString PopupNewAlert::str(const QString& key) const
{
    return lumo::Str::getBase(key);
}

// Rebuilds the markup from known tags instead of deleting bad ones, so nothing passes unless it is
// written out here. Example: <b onclick="x">Hi</b><img src=a> becomes <b>Hi</b>&lt;img src=a&gt;.
// Opening and closing tags are not matched up.
QString PopupNewAlert::cleanMarkup(const QString& markup)
{
    // The attribute part may hold no angle bracket, so the "<" in "a < b" starts no tag and is
    // escaped as text.
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z][a-zA-Z0-9]*)([^<>]*)>"));
    static const QStringList plain{
        QStringLiteral("b"),  QStringLiteral("i"), QStringLiteral("u"),  QStringLiteral("strong"),
        QStringLiteral("em"), QStringLiteral("p"), QStringLiteral("br"), QStringLiteral("span")};
    QString out;
    // The end of the last tag handled; the text from here to the next tag is still to be copied.
    qsizetype at = 0;
    auto it = tag.globalMatch(markup);
    while (it.hasNext()) {
        const auto m = it.next();
        out += cleanText(markup.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const QString attrs = m.captured(3);
        // Written anew from the name alone, which drops every attribute.
        if (plain.contains(name)) {
            out += closing ? QStringLiteral("</%1>").arg(name)
                           : (name == QLatin1String("br") ? QStringLiteral("<br/>")
                                                          : QStringLiteral("<%1>").arg(name));
        } else if (name == QLatin1String("font")) {
            if (closing) {
                out += QStringLiteral("</font>");
            } else {
                // Only the form #RRGGBB is kept. With "red" the tag loses its colour but stays, so
                // the closing tag still has its partner.
                static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
                const QString c = attribute(attrs, QStringLiteral("color"));
                out += colour.match(c).hasMatch() ? QStringLiteral("<font color=\"%1\">").arg(c)
                                                  : QStringLiteral("<font>");
            }
        } else if (name == QLatin1String("a")) {
            if (closing) {
                out += QStringLiteral("</a>");
            } else {
                // Entities are decoded first, so that "&amp;" between query items reaches the URL
                // parser as a plain "&".
                const QUrl url(decodeEntities(attribute(attrs, QStringLiteral("href"))));
                // A link with any other scheme keeps its text in an anchor without an address. The
                // exact form written here, one double-quoted href and nothing more, is what
                // markupWithHover searches for.
                if (url.isValid() && url.scheme() == QLatin1String("https"))
                    out += QStringLiteral("<a href=\"%1\">")
                               .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped());
                else
                    out += QStringLiteral("<a>");
            }
        } else {
            out += cleanText(m.captured(0)); // not ours: shown as text
        }
    }
    // The text after the last tag, or the whole input when it had no tags.
    out += cleanText(markup.mid(at));
    return out;
}

// Builds a styled copy from the cleaned markup each time and changes no member, so it can be
// called on every hover. Plain text comes back as it is.
QString PopupNewAlert::markupWithHover(const QString& hovered) const
{
    if (!m_rich)
        return m_main;
    static const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">"));
    QString out;
    qsizetype at = 0;
    auto it = anchor.globalMatch(m_cleanMain);
    while (it.hasNext()) {
        const auto m = it.next();
        out += m_cleanMain.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        // The stored address is escaped and the hovered one is compared in decoded form:
        // "?a=1&amp;b=2" matches "?a=1&b=2". Every link with that address is underlined.
        const bool under = !hovered.isEmpty() && decodeEntities(m.captured(1)) == hovered;
        // Both values go into one arg call, which fills them in a single pass; with two calls a
        // "%20" inside the address could be taken for a place marker.
        out += QStringLiteral("<a href=\"%1\" style=\"%2\">").arg(m.captured(1), linkStyle(under));
    }
    out += m_cleanMain.mid(at);
    return out;
}

// Signals only a real change of state; new content within the same state is announced by
// contentChanged.
void PopupNewAlert::enter(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit currentStateChanged();
}

// Takes sizes before scaling and keeps them so; only the implicit size is scaled. At scale 1.5,
// 440 by 330 gives 660 by 495.
void PopupNewAlert::setSizes(int w, int h, int help)
{
    if (m_bgrW == w && m_bgrH == h && m_help == help)
        return;
    m_bgrW = w;
    m_bgrH = h;
    m_help = help;
    const double s = shell::scale();
    setImplicitSize(w * s, h * s);
    emit sizesChanged();
}

void PopupNewAlert::resized()
{
    // The alert needs 80 units to spare each way: at 440 by 330, anything narrower than 520 or
    // lower than 410 counts as mobile.
    const bool m = shell::W() < m_bgrW + 80 || shell::H() < m_bgrH + 80;
    if (m == m_mobile)
        return;
    m_mobile = m;
    emit mobileChanged();
}

void PopupNewAlert::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(newGeometry.size());
    // A mere move cannot change the outcome, so only a new size is checked.
    if (newGeometry.size() != oldGeometry.size())
        resized();
}

// May run several times and creates the look once. Without an engine it returns quietly, and a
// later call from itemChange or componentComplete tries again.
void PopupNewAlert::ensureLook()
{
    if (m_look)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    // One compiled layout per engine, shared by every alert.
    static QHash<QQmlEngine*, QPointer<QQmlComponent>> layouts;
    QPointer<QQmlComponent>& layout = layouts[engine];
    // The engine owns the layout, so the pointer turns null when the engine goes. A new engine at
    // the same address then gets a fresh layout instead of a dead one.
    if (!layout)
        layout = new QQmlComponent(
            engine, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/PopupNewAlertSkin.qml")), engine);
    m_look = SkinnableComponent::instantiateSkin(this, layout, engine);
    // The size may have been set before the look existed, when geometryChange had nothing to
    // resize.
    if (m_look)
        m_look->setSize(size());
}

void PopupNewAlert::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    // An alert made with new in C++ gets no componentComplete from QML, so gaining a parent is its
    // moment to build the look.
    if (change == ItemParentHasChanged && data.item)
        ensureLook();
}

void PopupNewAlert::componentComplete()
{
    PopUp::componentComplete();
    ensureLook();
}

// Switches the state only; texts, picture and button stay as they were.
void PopupNewAlert::setInfoNull()
{
    enter(kInformation);
}

void PopupNewAlert::setInfo(const QVariantMap& info, std::function<void()> callBack)
{
    enter(kInformation);

    const QString url = asString(info.value(QStringLiteral("url")));
    m_picture = url.isEmpty() ? cameramanUrl() : url;
    const double pw = number(info.value(QStringLiteral("pw")));
    const double ph = number(info.value(QStringLiteral("ph")));
    // A missing, unreadable or zero measure falls back to the standard picture size of 102 by 125.
    m_pw = std::isnan(pw) || pw == 0 ? 102 : pw;
    m_ph = std::isnan(ph) || ph == 0 ? 125 : ph;
    // Only a real boolean counts; 1 or "true" leaves the flag off.
    m_noBack = info.value(QStringLiteral("noBack")).typeId() == QMetaType::Bool &&
               info.value(QStringLiteral("noBack")).toBool();

    const QString main = asString(info.value(QStringLiteral("main")));
    m_rawMain = main;
    m_rich = !main.isEmpty();
    m_cleanMain = m_rich ? cleanMarkup(main) : QString();
    m_main = main;
    // Needs m_rich and m_cleanMain already set, as markupWithHover reads both.
    if (m_rich)
        m_main = markupWithHover({});

    m_title = asString(info.value(QStringLiteral("head")));
    setSizes(asInt(info.value(QStringLiteral("w"))), asInt(info.value(QStringLiteral("h"))),
             asInt(info.value(QStringLiteral("help"))));

    const QString button = asString(info.value(QStringLiteral("button")));
    // The button exists only with a label. Without one, the price is not read and a given callback
    // is dropped.
    if (!button.isEmpty()) {
        m_buttonShown = true;
        m_buttonMoney = asInt(info.value(QStringLiteral("money")));
        m_buttonLabel = button;
        m_callBackF = callBack ? std::move(callBack) : std::function<void()>([] {});
    } else {
        m_buttonShown = false;
        m_callBackF = [] {};
    }
    emit contentChanged();
}

void PopupNewAlert::setInfo(const QJSValue& info)
{
    if (info.isNull() || info.isUndefined() || !info.isObject()) {
        setInfoNull();
        return;
    }
    QVariantMap map = info.toVariant().toMap();
    // Taken from the script object itself, since the map made from it cannot be called. A value
    // that is not callable leaves fn empty, and the other setInfo puts a function that does
    // nothing in its place.
    const QJSValue cb = info.property(QStringLiteral("callBack"));
    std::function<void()> fn;
    if (cb.isCallable())
        fn = [cb]() mutable { cb.call(); };
    map.remove(QStringLiteral("callBack"));
    setInfo(map, std::move(fn));
}

// Fills one of the built-in states. An empty type just replaces the data and keeps the state,
// while a type without a branch below gets empty texts and keeps the previous picture and sizes.
void PopupNewAlert::setState(const QString& type, const QVariantMap& data)
{
    m_noBack = false;
    m_data = data;
    emit contentChanged();
    if (type.isEmpty())
        return;
    enter(type);
    const QString cameraman = cameramanUrl();
    auto picture = [this](const QString& url) {
        m_picture = url;
        m_pw = 102;
        m_ph = 125;
    };
    // Switching off m_rich makes the texts below plain. The information state is left out because
    // its content comes from setInfo and must survive.
    if (type != kInformation) {
        m_title.clear();
        m_rich = false;
        m_main.clear();
        m_cleanMain.clear();
        m_buttonMoney = 0;
    }

    if (type == QLatin1String("oldClient")) {
        picture(cameraman);
        setSizes(440, 330, 330);
        m_title = str(QStringLiteral("old_client_head"));
        m_main = str(QStringLiteral("old_client_text"));
        m_buttonShown = true;
        m_buttonLabel = str(QStringLiteral("old_client_button"));
    } else if (type == QLatin1String("anotherConnection")) {
        picture(cameraman);
        setSizes(440, 330, 330);
        m_title = str(QStringLiteral("another_connection_head"));
        m_main = str(QStringLiteral("another_connection"));
        m_buttonShown = true;
        m_buttonLabel = str(QStringLiteral("another_connection_button"));
    } else if (type == QLatin1String("dellSU")) {
        picture(cameraman);
        setSizes(440, 330, 330);
        m_title = str(QStringLiteral("call_not_accepted_head"));
        m_main = str(QStringLiteral("call_not_accepted_body"));
        m_buttonShown = false;
    } else if (type == kBan) {
        picture({});
        setSizes(440, 430, 280);
        m_title = str(QStringLiteral("ban_user_head"));
        m_buttonShown = false;
        // Runs also when the alert was already in the ban state, so a second call changes the
        // target even though enter signals nothing.
        enterBan(m_data);
    } else if (type == QLatin1String("needLogin")) {
        picture({});
        setSizes(440, 430, 120);
        m_title = str(QStringLiteral("need_login_head"));
        m_main = str(QStringLiteral("need_login_body"));
        m_buttonShown = false;
    } else if (type == QLatin1String("settings")) {
        picture(cameraman);
        setSizes(440, 330, 330);
        m_title = str(QStringLiteral("settings_logout_head"));
        m_main = str(QStringLiteral("settings_logout_body"));
        m_buttonShown = true;
        m_buttonLabel = str(QStringLiteral("settings_logout_button"));
    }
    // Keeps bodyRepeatsTitle comparing the text now shown, not one left from an earlier setInfo.
    if (type != kInformation)
        m_rawMain = m_main;
    // The signal at the top went out before the new content was in place, so it is sent again.
    emit contentChanged();
    // The sizes above may have changed without the window changing, so the mobile flag is worked
    // out again.
    resized();
}

// The state decides the action; states without a branch here, such as the ban, ignore the click.
void PopupNewAlert::buttonClicked()
{
    if (m_state == kInformation) {
        hide();
        // Runs even when the stack refused to close a non-closable alert.
        auto fn = m_callBackF;
        // Runs a copy, so a callback that fills this alert anew can replace m_callBackF without
        // destroying the function being run.
        if (fn)
            fn();
    } else if (m_state == QLatin1String("oldClient")) {
        // A newer version named by the server leads to the store page; otherwise the app is told
        // to update itself. A missing version counts as 0.
        if (asInt(m_data.value(QStringLiteral("showerVersionFromAms"))) > airShowerVersion)
            UrlOpener::open(QStringLiteral("market://details?id=") + TipsKeys::googlePlayID(),
                            QStringLiteral("_blank"));
        else
            OverlayHost::current().dispatchAppEvent(QStringLiteral("updateApp"));
    } else if (m_state == QLatin1String("anotherConnection")) {
        hide();
        OverlayHost::current().reconnect();
    } else if (m_state == QLatin1String("settings")) {
        OverlayHost::current().logOut();
        OverlayHost::current().dispatchAuthEvent(QStringLiteral("logOut"), {});
        hide();
    }
}

void PopupNewAlert::socialClicked(const QString& code)
{
    if (m_state != QLatin1String("needLogin") || !socialCodes().contains(code))
        return;
    OverlayHost::current().dispatchAuthEvent(QStringLiteral("logIn"), code);
    hide();
}

void PopupNewAlert::linkActivated(const QString& href)
{
    UrlOpener::open(href);
}

} // namespace lumo
