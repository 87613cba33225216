/*
 * Fills the module's shared settings and tells watchers when they change. reset restores the
 * registered fields and then builds the server addresses from the deployment configuration;
 * selectMainEndpoints puts the main ones in use. The screen values build on each other:
 * applyDensity sets the scale, applyStageSize divides by it, and applyChatLayout reads the
 * resulting width and orientation, so they are called in that order. The copy methods take server
 * replies through toReal and toWhole, which read loosely typed values much as ECMAScript does.
 */
#include "module/core/Settings.h"

#include "module/core/ModuleState.h"
#include "module/core/SettingsNotifier.h"
#include "platform/config/Deployment.h"

#include <cmath>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QUrl>

namespace lumo {

namespace {

QString host(const char* role)
{
    return zb::config::text(QLatin1String("hosts.") + QLatin1String(role),
                            QStringLiteral("localhost"));
}

QString rtmpPort(const char* role)
{
    // 1935 is the standard RTMP port, used when the configuration names none.
    return QString::number(zb::config::number(QLatin1String("ports.") + QLatin1String(role), 1935));
}

// ECMAScript ToInt32: cut towards zero, wrapped to 32 bits; NaN and the infinities give 0.
int toInt32(double d)
{
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign of its first operand, so a negative remainder is moved up into the
    // unsigned range before the cast. 4294967295 comes out as -1, and -1.5 is cut to -1 and stays
    // -1.
    double t = std::fmod(std::trunc(d), 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return int(quint32(t));
}

// ECMAScript's reading of a text as a number.
double textToNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // No sign may precede the prefix: "0x1F" gives 31, while "-0x1F" fails the character check
    // below and gives NaN.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong n = t.mid(2).toULongLong(&ok, 16);
        return ok ? double(n) : std::nan("");
    }
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return HUGE_VAL;
    if (t == QLatin1String("-Infinity"))
        return -HUGE_VAL;
    for (const QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-'))
            return std::nan("");
    const double d = t.toDouble(&ok);
    return ok ? d : std::nan("");
}

} // namespace

// Runs inside the assignment that changed the field. The property's own signal goes out first, by
// direct call, then the general one with the name and both values. A name that is no property of
// the notifier gets the general signal alone.
void Settings::notifyChanged(const char* name, const char* property, const QVariant& old,
                             const QVariant& now)
{
    SettingsNotifier* n = SettingsNotifier::instance();
    const int index = n->metaObject()->indexOfProperty(property);
    if (index >= 0)
        n->metaObject()->property(index).notifySignal().invoke(n, Qt::DirectConnection);
    emit n->changed(QString::fromLatin1(name), old, now);
}

SettingsNotifier* SettingsNotifier::instance()
{
    // Held by a plain pointer, so no static destructor deletes it while fields may still report
    // changes.
    static SettingsNotifier* n = new SettingsNotifier;
    return n;
}

SettingsNotifier* SettingsNotifier::create(QQmlEngine*, QJSEngine*)
{
    SettingsNotifier* n = instance();
    // Without this the QML engine would own the object and delete it along with itself, although
    // instance() still hands it out.
    QQmlEngine::setObjectOwnership(n, QQmlEngine::CppOwnership);
    return n;
}

FieldGroup& Settings::fields()
{
    // Built on the first call, so a static field can register from its own initialiser whatever
    // the order in which source files are initialised.
    static FieldGroup group;
    return group;
}

void Settings::reset()
{
    // Must come first: the addresses below are built from the restored connectionStyle, and a
    // later restore would wipe them out.
    fields().restoreAll();

    const QString media = host("media"), stream = host("stream"), local = host("localMedia");
    FMS_MAIN = connectionStyle + QStringLiteral("://") + media + u':' + rtmpPort("media") +
               QStringLiteral("/lumo/");
    FMS_URL = FMS_MAIN;
    FMS_LOCAL = connectionStyle + QStringLiteral("://") + local + QStringLiteral("/lumo/");
    FMS_MAIN_LIVE = connectionStyle + QStringLiteral("://") + stream + u':' + rtmpPort("stream") +
                    QStringLiteral("/lumo_live/_definst_");
    FMS_URL_LIVE = FMS_MAIN_LIVE;
    FMS_LOCAL_LIVE =
        connectionStyle + QStringLiteral("://") + local + QStringLiteral("/lumo_live/_definst_");

    // Stored from "://" on, without a scheme, so that selectMainEndpoints can put the current
    // protocol in front.
    MAIN_QUELLOR = QStringLiteral("://") + host("web") + u'/';
    QUELLOR_URL = QStringLiteral("http") + MAIN_QUELLOR;
    TEST_QUELLOR = QStringLiteral("://") + host("webTest") + u'/';

    MAIN_INFO_URL = QStringLiteral("://") + host("sideApi") + QStringLiteral("/lumo/");
    INFO_URL = MAIN_INFO_URL;
    // The test credentials sit in the address's user part; escape them so that no character
    // of theirs can end that part early.
    const QByteArray user = QUrl::toPercentEncoding(zb::config::text(QStringLiteral("testUser")));
    const QByteArray password =
        QUrl::toPercentEncoding(zb::config::text(QStringLiteral("testPassword")));
    TEST_INFO_URL = QStringLiteral("://") + QString::fromLatin1(user) + u':' +
                    QString::fromLatin1(password) + u'@' + host("sideApiTest") +
                    QStringLiteral("/lumo/");

    MAIN_IMG_URL = QStringLiteral("://") + host("images") + QStringLiteral("/lumo/img");
    IMG_URL = MAIN_IMG_URL;
    TEST_IMG_URL = QStringLiteral("://") + host("imagesTest") + QStringLiteral("/swf/lumo/img");

    ONE_SIGNAL_APP_ID = zb::config::text(QStringLiteral("pushAppId"),
                                         QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

namespace {
// The endpoints are read from the deployment configuration as the module loads; before an
// application object exists there are no command-line options to read it from.
const bool loadedEndpoints = [] {
    // Holds when the module is loaded into a running application. Otherwise the addresses wait for
    // a later reset. The constant is true either way; only the call matters.
    if (QCoreApplication::instance())
        Settings::reset();
    return true;
}();
} // namespace

// Copies the addresses as they stand now. A later change of protocol or of the configuration shows
// only after another call, and for the configuration after a reset before it.
void Settings::selectMainEndpoints()
{
    FMS_URL = FMS_MAIN;
    QUELLOR_URL = protocol.get() + MAIN_QUELLOR;
    INFO_URL = MAIN_INFO_URL;
    IMG_URL = protocol.get() + MAIN_IMG_URL;
    FMS_URL_LIVE = FMS_MAIN_LIVE;
    backButtonLabel = QString(QChar(0xE848));
}

void Settings::applyDensity(int dpi)
{
    struct Row {
        int dpi;
        double scale;
        const QString& resolution;
    };
    const Row rows[] = {{120, 1, Resolution::SMALL},    {160, 1, Resolution::SMALL},
                        {240, 1.5, Resolution::MIDDLE}, {320, 2, Resolution::LARGE},
                        {480, 3, Resolution::LARGE},    {640, 4, Resolution::LARGE}};
    // Only an exact match counts: 240 sets 1.5 and MIDDLE, while 200 leaves all three fields as
    // they were.
    for (const Row& r : rows) {
        if (r.dpi == dpi) {
            SCALE_N = r.scale;
            bitmapScale = r.scale;
            RESOLUTION = r.resolution;
            return;
        }
    }
}

void Settings::applyStageSize(double pixelWidth, double pixelHeight)
{
    W = toInt32(pixelWidth / SCALE_N);
    H = toInt32(pixelHeight / SCALE_N);
    // Divided as doubles, so a height of 0 does not trap. At scale 2 a stage of 1920 by 1080
    // becomes 960 by 540, a ratio of about 1.78, hence landscape.
    landscape = double(W) / double(H) > 1.3;
    currentState = (landscape && W < PAD_MIN_PX) ? MOBILE : PAD;
}

void Settings::applyChatLayout(int mainGroupWidth)
{
    // 40 percent of the width, at least 256, but the upper limit wins if it is lower still. Before
    // that limit a W of 960 gives 384, and 500 gives 200, raised to 256.
    if (landscape)
        chatHalfW = std::min(std::max(toInt32(W * 0.4), 256), minChatMaxW.get());
    else
        chatHalfW = mainGroupWidth;
    alwaysDrawerB = W > alwaysDrawer;
    chatOnMainVisible = W > chatOnMainW;
}

// Reads base 36 digits in either case up to the first other character: "1z" gives 36 + 35 = 71,
// and "-10" gives -36. Without a single digit the result is NaN, not 0.
double Settings::parseTime36To10(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    double sign = 1;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        sign = text.at(i) == u'-' ? -1 : 1;
        ++i;
    }
    double value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 36 + digit;
        any = true;
    }
    return any ? sign * value : std::nan("");
}

int Settings::getRealBitmapSize(double units)
{
    // The fraction is cut, not rounded: 33 units at scale 1.5 give 49.
    return toInt32(units * bitmapScale);
}

double Settings::toReal(const QVariant& value)
{
    switch (value.typeId()) {
    // A key absent from a map arrives as an invalid value: NaN here, 0 through toWhole. An
    // explicit null is 0 in both.
    case QMetaType::UnknownType:
        return std::nan("");
    case QMetaType::Nullptr:
        return 0;
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return textToNumber(value.toString());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
        return std::nan("");
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? d : std::nan("");
    }
    }
}

int Settings::toWhole(const QVariant& value)
{
    return toInt32(toReal(value));
}

void Settings::copyServerSettings(
    const QVariantMap& settings,
    const std::function<std::shared_ptr<UsersBun>(const QVariantMap&)>& wrapBun)
{
    // Every field below is overwritten, so a key the reply lacks does not keep its earlier value:
    // whole numbers become 0 and the toReal ones NaN.
    const auto at = [&settings](const char* key) { return settings.value(QLatin1String(key)); };
    vipCost = toWhole(at("vipCost"));
    sellPresentCoof = toReal(at("sellPresentCoof"));
    sellForMoneyGiftCoof = toReal(at("sellForMoneyGiftCoof"));
    usersBun = wrapBun ? wrapBun(at("usersBun").toMap()) : nullptr;
    unBunMinnetCost = toWhole(at("unBunMinnetCost"));
    mainInRoomCoof = toReal(at("mainInRoomCoof"));
    chargeVoteMultiplier = toWhole(at("chargeVoteMultiplier"));
    moneyForPrivateMsg = toWhole(at("moneyForPrivateMsg"));
    vipSupportCost = toWhole(at("vipSupportCost"));
    stickersPacks = at("stickersPacks").toMap();
}

void Settings::copyPrices(const QVariantMap& prices, const QString& launchMode)
{
    // An unknown launch mode leaves an empty list, not the previous prices.
    actualBerryPrice = prices.value(launchMode).toList();
}

void Settings::copyVideoSize(const QVariantMap& settings)
{
    const int w = toWhole(settings.value(QStringLiteral("vidW")));
    const int h = toWhole(settings.value(QStringLiteral("vidH")));
    // Each side falls back on its own: a vidW of 640 without a vidH gives 640 by 360.
    VIDW = w != 0 ? w : 480;
    VIDH = h != 0 ? h : 360;
}

void Settings::copyLoginReply(const QVariantMap& reply)
{
    const int m = toWhole(reply.value(QStringLiteral("expMultiplier")));
    // The value is cut to a whole number before the test, so 0.5 also ends up as 1.
    expMultiplier = m != 0 ? m : 1;
    actionsForExp = reply.value(QStringLiteral("actionsForExp")).toMap();
}

namespace {
// Stores only the function's address; the reset itself runs when resetModuleState is called.
const ModuleReset registered{ResetOrder::Settings, &Settings::reset};
} // namespace

} // namespace lumo
