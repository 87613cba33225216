/*
 * Tests the static Settings: start values, addresses built from the deployment, change signals,
 * layout worked out from screen size, and the copying of server replies. Fields are of two kinds,
 * observable ones that report through SettingsNotifier and plain ones that do not, and several
 * tests rely on the difference. All of it is shared state, so the fixture clears the deployment
 * and then resets Settings around each test. For layout the order is density, stage size, chat
 * column, as each step uses the one before.
 */
#include "module/core/Settings.h"

#include "module/core/SettingsNotifier.h"
#include "platform/config/Deployment.h"

#include <cmath>

#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

// The tariff table proper lives elsewhere; Settings only holds it.
namespace lumo {
// Keeps the map it was built from, so a test can see what copyServerSettings handed to its wrapper
// function.
class UsersBun {
public:
    explicit UsersBun(QVariantMap d) : data(std::move(d)) {}
    QVariantMap data;
};
} // namespace lumo

namespace {

// Text that does not parse gives an empty object and no error, so a typing slip in a test's JSON
// shows up as default values.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The deployment is cleared first because reset() builds the addresses from the one in
        // force. The other way round, the hosts of an earlier test would stay in them.
        zb::config::setDeployment({});
        Settings::reset();
    }
    void TearDown() override
    {
        zb::config::setDeployment({});
        Settings::reset();
    }
};

// Every value the module can see, except the addresses built from the deployment's hosts.
QVariantMap snapshot()
{
    QVariantMap m;
    const SettingsNotifier* n = SettingsNotifier::instance();
    const QMetaObject* mo = n->metaObject();
    // Starting at propertyOffset() leaves out what QObject itself brings, such as objectName. A
    // property added to the notifier later is picked up without a change here.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (qstrcmp(p.name(), "quellorUrl") != 0 && qstrcmp(p.name(), "imgUrl") != 0)
            m.insert(QString::fromLatin1(p.name()), p.read(n));
    }
    // Plain fields have no property to be found by, so they are listed by hand; a new plain field
    // has to be added here to be compared.
    m.insert(QStringLiteral("bitmapScale"), Settings::bitmapScale.get());
    // Reduced to whether it is set, since two pointers would be compared by address and not by
    // content.
    m.insert(QStringLiteral("usersBun"), bool(Settings::usersBun.get()));
    m.insert(QStringLiteral("unBunMinnetCost"), Settings::unBunMinnetCost.get());
    m.insert(QStringLiteral("stickersPacks"), Settings::stickersPacks.get());
    m.insert(QStringLiteral("VIDW"), Settings::VIDW.get());
    m.insert(QStringLiteral("VIDH"), Settings::VIDH.get());
    m.insert(QStringLiteral("expMultiplier"), Settings::expMultiplier.get());
    m.insert(QStringLiteral("actionsForExp"), Settings::actionsForExp.get());
    m.insert(QStringLiteral("privateLiveTime"), Settings::privateLiveTime.get());
    return m;
}

// reset() restores what each field started with; a process that never resets sees the
// fields as they start. Each test runs in a fresh process, so this one sees both.
TEST(SettingsAtLoad, ResetRestoresTheValuesTheFieldsStartWith)
{
    // Has to run before anything writes to Settings. That is why this is a plain TEST: the
    // fixture's SetUp would already have called reset().
    const QVariantMap atLoad = snapshot();
    zb::config::setDeployment({});
    Settings::reset();
    const QVariantMap afterReset = snapshot();
    // With the same keys on both sides, value() below cannot return an empty value for a missing
    // name.
    ASSERT_EQ(atLoad.keys(), afterReset.keys());
    for (auto it = atLoad.cbegin(); it != atLoad.cend(); ++it) {
        const QVariant& now = afterReset.value(it.key());
        // NaN is not equal to itself, so a field that starts as NaN would fail the plain
        // comparison though nothing changed.
        const bool bothNaN = it->typeId() == QMetaType::Double && std::isnan(it->toDouble()) &&
                             std::isnan(now.toDouble());
        EXPECT_TRUE(bothNaN || *it == now) << it.key().toStdString();
    }
}

TEST_F(SettingsTest, ValuesAtLoad)
{
    EXPECT_EQ(QStringLiteral("https"), Settings::protocol.get());
    EXPECT_EQ(760, Settings::W);
    EXPECT_EQ(650, Settings::H);
    EXPECT_EQ(1.0, Settings::SCALE_N);
    EXPECT_EQ(1.0, Settings::bitmapScale);
    EXPECT_EQ(QStringLiteral("s"), Settings::RESOLUTION.get());
    EXPECT_EQ(620, Settings::PAD_MIN_PX);
    EXPECT_TRUE(Settings::landscape);
    EXPECT_EQ(QStringLiteral("pad"), Settings::currentState.get());
    EXPECT_EQ(256, Settings::drawerW);
    EXPECT_EQ(1215752191, Settings::alwaysDrawer);
    EXPECT_EQ(1316134911, Settings::chatOnMainW);
    EXPECT_EQ(1215752191, Settings::chatOnMainH);
    EXPECT_FALSE(Settings::alwaysDrawerB);
    EXPECT_FALSE(Settings::chatOnMainVisible);
    EXPECT_EQ(980, Settings::chatHalfW);
    EXPECT_EQ(256, Settings::minChatW);
    EXPECT_EQ(460, Settings::minChatMaxW);
    EXPECT_EQ(500, Settings::maxChatW);
    EXPECT_EQ(QString(QChar(0xE825)), Settings::backButtonLabel.get());
    EXPECT_EQ(1, Settings::numInLivingroom);
    EXPECT_EQ(0, Settings::unreadDialogs);
    EXPECT_EQ(0, Settings::unreadMessagesMainChat);
    EXPECT_EQ(QStringLiteral("uploads/users_photo/previews/lumo/"), Settings::PREVIEW_URL.get());

    EXPECT_EQ(7300, Settings::vipCost);
    EXPECT_EQ(10000, Settings::vipSupportCost);
    // These rates have no default: NaN marks them as not sent yet, where 0 would be a real rate.
    // EXPECT_EQ cannot test that, as NaN never equals NaN.
    EXPECT_TRUE(std::isnan(Settings::sellForMoneyGiftCoof));
    EXPECT_TRUE(std::isnan(Settings::sellPresentCoof));
    EXPECT_TRUE(std::isnan(Settings::mainInRoomCoof));
    EXPECT_EQ(nullptr, Settings::usersBun.get());
    EXPECT_EQ(0, Settings::unBunMinnetCost);
    EXPECT_EQ(3, Settings::chargeVoteMultiplier);
    EXPECT_EQ(10, Settings::moneyForPrivateMsg);
    EXPECT_TRUE(Settings::stickersPacks->isEmpty());
    EXPECT_TRUE(Settings::actualBerryPrice->isEmpty());
    EXPECT_EQ(480, Settings::VIDW);
    EXPECT_EQ(360, Settings::VIDH);
    EXPECT_EQ(1, Settings::expMultiplier);
    EXPECT_TRUE(Settings::actionsForExp->isEmpty());
    EXPECT_EQ(3600000, Settings::privateLiveTime);

    EXPECT_EQ(0x212121u, Settings::TEXT_COL);
    EXPECT_EQ(0x000000u, Settings::TEXT_COL_SYSTEM);
    EXPECT_EQ(0xB52F7Bu, Settings::TEXT_COL_LINK_WATCHME);
    EXPECT_EQ(QStringLiteral("u"), Resolution::ULTRA);
    EXPECT_EQ(QStringLiteral("e"), Resolution::EXTREME);
}

TEST_F(SettingsTest, EndpointsComeFromTheDeployment)
{
    // Each role has its own host and the two ports differ, so an address built from the wrong
    // entry cannot pass.
    zb::config::setDeployment(json(R"({
        "hosts": {"media": "media.test", "stream": "stream.test", "localMedia": "10.0.0.5",
                  "web": "web.test", "webTest": "webtest.test", "sideApi": "api.test:8443",
                  "sideApiTest": "apitest.test", "images": "img.test", "imagesTest": "imgtest.test"},
        "ports": {"media": 40001, "stream": 40002},
        "testUser": "us@er", "testPassword": "p:ss/w",
        "pushAppId": "11111111-2222-3333-4444-555555555555"})"));
    // The addresses are made here, from the deployment set just above, so the two steps cannot
    // change places.
    Settings::reset();

    EXPECT_EQ(QStringLiteral("rtmp://media.test:40001/lumo/"), Settings::FMS_MAIN);
    EXPECT_EQ(Settings::FMS_MAIN, Settings::FMS_URL);
    // The local address carries no port, unlike the main one, though a media port is configured.
    EXPECT_EQ(QStringLiteral("rtmp://10.0.0.5/lumo/"), Settings::FMS_LOCAL);
    EXPECT_EQ(QStringLiteral("rtmp://stream.test:40002/lumo_live/_definst_"),
              Settings::FMS_MAIN_LIVE);
    EXPECT_EQ(Settings::FMS_MAIN_LIVE, Settings::FMS_URL_LIVE);
    EXPECT_EQ(QStringLiteral("rtmp://10.0.0.5/lumo_live/_definst_"), Settings::FMS_LOCAL_LIVE);
    // After a reset this address is http, although Settings::protocol is https;
    // selectMainEndpoints() below changes it.
    EXPECT_EQ(QStringLiteral("http://web.test/"), Settings::QUELLOR_URL.get());
    // These addresses start at "://", so the scheme has to be put in front before use.
    EXPECT_EQ(QStringLiteral("://web.test/"), Settings::MAIN_QUELLOR);
    EXPECT_EQ(QStringLiteral("://webtest.test/"), Settings::TEST_QUELLOR);
    // The port belongs to the configured host text, and the entries under "ports" do not touch it.
    EXPECT_EQ(QStringLiteral("://api.test:8443/lumo/"), Settings::INFO_URL);
    EXPECT_EQ(Settings::INFO_URL, Settings::MAIN_INFO_URL);
    // Credentials escaped so that "@", ":" and "/" stay inside the user part.
    EXPECT_EQ(QStringLiteral("://us%40er:p%3Ass%2Fw@apitest.test/lumo/"), Settings::TEST_INFO_URL);
    EXPECT_EQ(QStringLiteral("://img.test/lumo/img"), Settings::IMG_URL.get());
    EXPECT_EQ(Settings::IMG_URL.get(), Settings::MAIN_IMG_URL);
    EXPECT_EQ(QStringLiteral("://imgtest.test/swf/lumo/img"), Settings::TEST_IMG_URL);
    EXPECT_EQ(QStringLiteral("11111111-2222-3333-4444-555555555555"), Settings::ONE_SIGNAL_APP_ID);

    Settings::selectMainEndpoints();
    // The page and image addresses now have their scheme, while INFO_URL still starts at "://".
    EXPECT_EQ(QStringLiteral("https://web.test/"), Settings::QUELLOR_URL.get());
    EXPECT_EQ(QStringLiteral("https://img.test/lumo/img"), Settings::IMG_URL.get());
    EXPECT_EQ(QStringLiteral("://api.test:8443/lumo/"), Settings::INFO_URL);
    EXPECT_EQ(QStringLiteral("rtmp://media.test:40001/lumo/"), Settings::FMS_URL);
    EXPECT_EQ(QStringLiteral("rtmp://stream.test:40002/lumo_live/_definst_"),
              Settings::FMS_URL_LIVE);
    // Selecting the main endpoints also changes this label, which is U+E825 after a reset.
    EXPECT_EQ(QString(QChar(0xE848)), Settings::backButtonLabel.get());
}

TEST_F(SettingsTest, MissingDeploymentKeysFallBackToDefaults)
{
    // The fixture has set an empty deployment, so both the host and the port here are defaults.
    EXPECT_EQ(QStringLiteral("rtmp://localhost:1935/lumo/"), Settings::FMS_MAIN);
    EXPECT_EQ(QStringLiteral("rtmp://localhost:1935/lumo_live/_definst_"), Settings::FMS_MAIN_LIVE);
    // Just the length is checked: 32 digits and four hyphens, the usual form of a UUID.
    EXPECT_EQ(36, Settings::ONE_SIGNAL_APP_ID.size());
}

TEST_F(SettingsTest, ObservableFieldsNotifyOnlyOnRealChange)
{
    SettingsNotifier* n = SettingsNotifier::instance();
    // A real change sends two signals: the general one with name, old value and new value, and the
    // field's own, here wChanged, which QML bindings listen to.
    QSignalSpy changed(n, &SettingsNotifier::changed);
    QSignalSpy wChanged(n, &SettingsNotifier::wChanged);
    QSignalSpy coofChanged(n, &SettingsNotifier::sellForMoneyGiftCoofChanged);

    Settings::W = 800;
    ASSERT_EQ(1, changed.size());
    EXPECT_EQ(QStringLiteral("W"), changed.at(0).at(0).toString());
    EXPECT_EQ(760, changed.at(0).at(1).toInt());
    EXPECT_EQ(800, changed.at(0).at(2).toInt());
    EXPECT_EQ(1, wChanged.size());
    EXPECT_EQ(800, n->property("w").toInt());

    // This and the next two lines write what the fields already hold, so the count has to stay at
    // 1.
    Settings::W = 800;
    Settings::sellForMoneyGiftCoof = std::nan(""); // NaN over NaN is no change
    Settings::currentState = Settings::PAD;
    EXPECT_EQ(1, changed.size());
    EXPECT_EQ(0, coofChanged.size());

    // Going from NaN to a number is a change, although any comparison with NaN says "not equal".
    Settings::sellForMoneyGiftCoof = 0.5;
    ++Settings::unreadMessagesMainChat;
    // A compound write is one change, not one for each unit: 0 goes to 1 and then straight to 3.
    Settings::unreadMessagesMainChat += 2;
    EXPECT_EQ(1, coofChanged.size());
    EXPECT_EQ(3, Settings::unreadMessagesMainChat);
    // The four are the width, the rate, the increment and the addition.
    EXPECT_EQ(4, changed.size());

    // Observable fields read like the plain values they hold.
    const QString resolution = Settings::RESOLUTION;
    EXPECT_EQ(Resolution::SMALL, resolution);
    EXPECT_TRUE(Settings::currentState == Settings::PAD);
    EXPECT_TRUE(Settings::W > Settings::PAD_MIN_PX);

    // Plain fields carry no notification.
    Settings::VIDW = 1;
    // Neither this nor the write to VIDW above adds to the four signals, so code that depends on
    // such a field has to read it again.
    Settings::bitmapScale = 2;
    EXPECT_EQ(4, changed.size());
}

TEST_F(SettingsTest, EveryObservableFieldHasAQmlProperty)
{
    const QMetaObject* mo = SettingsNotifier::instance()->metaObject();
    // The names are written out so that renaming or dropping a property fails here; QML looks them
    // up by text, and the C++ compiler would not notice.
    for (const char* p : {"protocol",
                          "quellorUrl",
                          "previewUrl",
                          "imgUrl",
                          "w",
                          "h",
                          "scaleN",
                          "resolution",
                          "padMinPx",
                          "landscape",
                          "currentState",
                          "drawerW",
                          "alwaysDrawer",
                          "alwaysDrawerB",
                          "chatOnMainW",
                          "chatOnMainVisible",
                          "chatOnMainH",
                          "chatHalfW",
                          "minChatW",
                          "minChatMaxW",
                          "maxChatW",
                          "backButtonLabel",
                          "numInLivingroom",
                          "unreadDialogs",
                          "unreadMessagesMainChat",
                          "vipCost",
                          "vipSupportCost",
                          "sellForMoneyGiftCoof",
                          "sellPresentCoof",
                          "mainInRoomCoof",
                          "chargeVoteMultiplier",
                          "moneyForPrivateMsg",
                          "actualBerryPrice"}) {
        const int i = mo->indexOfProperty(p);
        // A missing name gives -1, and the test stops there before using it as an index.
        ASSERT_GE(i, 0) << p;
        // Without a notify signal a QML binding would read the value once and never refresh.
        EXPECT_TRUE(mo->property(i).hasNotifySignal()) << p;
    }
}

struct DensityCase {
    const char* name;
    int dpi;
    double scale;
    const char* resolution;
};

// GoogleTest finds this by the argument's type and prints the name in a failure message, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const DensityCase& c, std::ostream* os)
{
    *os << c.name;
}

// SettingsTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SettingsDensity : public SettingsTest, public ::testing::WithParamInterface<DensityCase> {};

// For the densities from 160 up that are in the list, the scale is dpi / 160: 240 gives 1.5 and
// 640 gives 4. It does not go below 1, so 120 gives 1. A density not in the list is not
// calculated: 200 gives 1 and not 1.25.
TEST_P(SettingsDensity, SetsScaleAndResolution)
{
    const DensityCase c = GetParam();
    Settings::applyDensity(c.dpi);
    EXPECT_EQ(c.scale, Settings::SCALE_N);
    EXPECT_EQ(c.scale, Settings::bitmapScale);
    EXPECT_EQ(QLatin1String(c.resolution), Settings::RESOLUTION.get());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsDensity,
    ::testing::Values(DensityCase{"dpi120", 120, 1, "s"}, DensityCase{"dpi160", 160, 1, "s"},
                      DensityCase{"dpi240", 240, 1.5, "m"}, DensityCase{"dpi320", 320, 2, "l"},
                      DensityCase{"dpi480", 480, 3, "l"}, DensityCase{"dpi640", 640, 4, "l"},
                      DensityCase{"unknown200", 200, 1, "s"}, DensityCase{"unknown0", 0, 1, "s"}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen in physical pixels with its density, and the layout size, orientation and state
// expected from it.
struct StageCase {
    const char* name;
    int dpi;
    double pixelW, pixelH;
    int w, h;
    bool landscape;
    const char* state;
};

void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsStage : public SettingsTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(SettingsStage, DerivesLayoutValues)
{
    const StageCase c = GetParam();
    // The density goes first, because the stage size is divided by the scale it sets.
    Settings::applyDensity(c.dpi);
    Settings::applyStageSize(c.pixelW, c.pixelH);
    EXPECT_EQ(c.w, Settings::W);
    EXPECT_EQ(c.h, Settings::H);
    EXPECT_EQ(c.landscape, Settings::landscape);
    EXPECT_EQ(QLatin1String(c.state), Settings::currentState.get());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsStage,
    ::testing::Values(StageCase{"wideTablet", 120, 1000, 700, 1000, 700, true, "pad"},
                      StageCase{"narrowLandscape", 120, 600, 400, 600, 400, true, "mobile"},
                      StageCase{"ratioExactly1_3", 120, 650, 500, 650, 500, false, "pad"},
                      StageCase{"fractionCut", 240, 1081, 900, 720, 600, false, "pad"},
                      StageCase{"hd320", 320, 1280, 720, 640, 360, true, "pad"},
                      StageCase{"hd480", 480, 1280, 720, 426, 240, true, "mobile"},
                      StageCase{"portrait480", 480, 1080, 1920, 360, 640, false, "pad"},
                      StageCase{"tablet240", 240, 1100, 700, 733, 466, true, "pad"},
                      StageCase{"breakpoint620", 120, 620, 400, 620, 400, true, "pad"},
                      StageCase{"below620", 120, 619, 400, 619, 400, true, "mobile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ChatColumnFollowsTheStage)
{
    struct Row {
        int w, h, mainGroup, chat;
    };
    // The scale is 1 after a reset, so these sizes are used as they are. 800 wide gives 320, or 40
    // per cent; the same share of 500 is 200 and is raised to 256, and of 2000 it is 800 and is
    // cut to 460. On the upright 400 x 800 stage the chat gets the 400 of the main group.
    for (const Row r : {Row{500, 300, 0, 256}, Row{800, 400, 0, 320}, Row{2000, 900, 0, 460},
                        Row{400, 800, 400, 400}}) {
        Settings::applyStageSize(r.w, r.h);
        // Works from the stage size applied in the line above, so it has to be called again after
        // each change of size.
        Settings::applyChatLayout(r.mainGroup);
        EXPECT_EQ(r.chat, Settings::chatHalfW) << r.w << "x" << r.h;
        EXPECT_FALSE(Settings::alwaysDrawerB);
        EXPECT_FALSE(Settings::chatOnMainVisible);
    }
}

// Reads base 36 in either case, up to the first character that is not a digit. "kz5b" is 20 *
// 46656 + 35 * 1296 + 5 * 36 + 11 = 978671, and "1b_x" stops after 36 + 11 = 47. A leading blank
// or minus is accepted, but with no digit at all the result is NaN, not 0.
TEST_F(SettingsTest, ParseTime36To10)
{
    struct Row {
        QString text;
        double value; // NaN: not a number
    };
    const Row rows[] = {
        {QStringLiteral("kz5b"), 978671},
        {QStringLiteral("KZ5B"), 978671},
        {QStringLiteral("10"), 36},
        {QStringLiteral("z"), 35},
        {QStringLiteral("0"), 0},
        {QStringLiteral("1b_x"), 47},
        {QStringLiteral("-a"), -10},
        {QStringLiteral(" 1"), 1},
        {QString(), std::nan("")},
        {QStringLiteral("_1"), std::nan("")},
        {QStringLiteral("-"), std::nan("")},
        {QStringLiteral("loyw3v5n"), 1700000000123.0}, // a room's start time in ms
    };
    for (const Row& r : rows) {
        // Held as a double because a time in milliseconds, as in the last row, does not fit in 32
        // bits.
        const double got = Settings::parseTime36To10(r.text);
        if (std::isnan(r.value))
            EXPECT_TRUE(std::isnan(got)) << r.text.toStdString();
        else
            EXPECT_EQ(r.value, got) << r.text.toStdString();
    }
}

// The scaled size is cut, not rounded: 101 * 1.5 = 151.5 gives 151, and 100.6 * 4 = 402.4 gives
// 402.
TEST_F(SettingsTest, RealBitmapSizeCutsToWholePixels)
{
    Settings::applyDensity(240);
    EXPECT_EQ(151, Settings::getRealBitmapSize(101));
    EXPECT_EQ(150, Settings::getRealBitmapSize(100));
    Settings::applyDensity(640);
    EXPECT_EQ(402, Settings::getRealBitmapSize(100.6));
}

TEST_F(SettingsTest, ServerSettingsAreCopiedAsSentInOrder)
{
    QSignalSpy changed(SettingsNotifier::instance(), &SettingsNotifier::changed);
    QVariantMap seenBun;
    int wraps = 0;
    // Numbers arrive as reals or as text. Whole-number fields drop the fraction towards zero, so
    // 5000.9 becomes 5000 and -3.7 becomes -3, while "7" and "0.1" are read as numbers. 4294967297
    // is 2^32 + 1, which leaves 1.
    const QVariantMap settings{
        {QStringLiteral("vipCost"), 5000.9},
        {QStringLiteral("sellPresentCoof"), 0.25},
        {QStringLiteral("sellForMoneyGiftCoof"), QStringLiteral("0.1")},
        {QStringLiteral("usersBun"),
         QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("cost"), 10}}}}},
        {QStringLiteral("unBunMinnetCost"), -3.7},
        {QStringLiteral("mainInRoomCoof"), 0.5},
        {QStringLiteral("chargeVoteMultiplier"), QStringLiteral("7")},
        {QStringLiteral("moneyForPrivateMsg"), 4294967297.0}, // wraps to 1 as a 32-bit whole number
        {QStringLiteral("vipSupportCost"), 9000},
        {QStringLiteral("stickersPacks"), QVariantMap{{QStringLiteral("cat"), QVariantMap{}}}},
    };
    // The caller supplies the function that builds the UsersBun, and it has to be called once,
    // with the map sent under "usersBun".
    Settings::copyServerSettings(settings, [&](const QVariantMap& m) {
        ++wraps;
        seenBun = m;
        return std::make_shared<UsersBun>(m);
    });

    EXPECT_EQ(5000, Settings::vipCost);
    EXPECT_EQ(0.25, Settings::sellPresentCoof);
    EXPECT_EQ(0.1, Settings::sellForMoneyGiftCoof);
    ASSERT_NE(nullptr, Settings::usersBun.get());
    EXPECT_EQ(1, wraps);
    EXPECT_TRUE(seenBun.contains(QStringLiteral("a")));
    EXPECT_EQ(-3, Settings::unBunMinnetCost);
    EXPECT_EQ(0.5, Settings::mainInRoomCoof);
    EXPECT_EQ(7, Settings::chargeVoteMultiplier);
    EXPECT_EQ(1, Settings::moneyForPrivateMsg);
    EXPECT_EQ(9000, Settings::vipSupportCost);
    EXPECT_TRUE(Settings::stickersPacks->contains(QStringLiteral("cat")));

    QStringList order;
    for (const auto& args : changed)
        order << args.at(0).toString();
    // A QVariantMap is sorted by key, so this order comes from copyServerSettings itself and not
    // from the reply. unBunMinnetCost and stickersPacks are absent because they are plain fields,
    // which send no signal.
    EXPECT_EQ((QStringList{QStringLiteral("vipCost"), QStringLiteral("sellPresentCoof"),
                           QStringLiteral("sellForMoneyGiftCoof"), QStringLiteral("usersBun"),
                           QStringLiteral("mainInRoomCoof"), QStringLiteral("chargeVoteMultiplier"),
                           QStringLiteral("moneyForPrivateMsg"), QStringLiteral("vipSupportCost")}),
              order);
}

TEST_F(SettingsTest, MissingServerKeysWriteEmptyValues)
{
    // Set to a real number first, so that the NaN found below must have been written by the copy
    // and cannot be left from the reset.
    Settings::sellForMoneyGiftCoof = 0.3;
    Settings::copyServerSettings(
        {}, [](const QVariantMap& m) { return std::make_shared<UsersBun>(m); });
    // A missing key does not keep the old value: the default of 7300 is overwritten with 0. A
    // partial reply therefore clears the fields it leaves out.
    EXPECT_EQ(0, Settings::vipCost);
    EXPECT_EQ(0, Settings::vipSupportCost);
    EXPECT_EQ(0, Settings::chargeVoteMultiplier);
    EXPECT_TRUE(std::isnan(Settings::sellForMoneyGiftCoof));
    EXPECT_TRUE(std::isnan(Settings::mainInRoomCoof));
    // The wrapper runs even when the key is missing and gets an empty map, so the pointer is set
    // after the copy.
    ASSERT_NE(nullptr, Settings::usersBun.get());
    EXPECT_TRUE(Settings::usersBun.get()->data.isEmpty());
    EXPECT_TRUE(Settings::stickersPacks->isEmpty());

    // Texts that are not numbers: whole numbers read 0, reals NaN.
    Settings::copyServerSettings({{QStringLiteral("vipCost"), QStringLiteral("abc")},
                                  {QStringLiteral("mainInRoomCoof"), QStringLiteral("abc")}},
                                 {});
    EXPECT_EQ(0, Settings::vipCost);
    EXPECT_TRUE(std::isnan(Settings::mainInRoomCoof));
}

TEST_F(SettingsTest, VideoSizePricesAndLoginReplyFallBack)
{
    struct Row {
        QVariantMap settings;
        int w, h;
    };
    // A missing size and a size of 0 both give 480 x 360, and 640.7 is cut to 640.
    for (const Row& r :
         {Row{{}, 480, 360},
          Row{{{QStringLiteral("vidW"), 0}, {QStringLiteral("vidH"), 0}}, 480, 360},
          Row{{{QStringLiteral("vidW"), 640.7}, {QStringLiteral("vidH"), 480}}, 640, 480}}) {
        Settings::copyVideoSize(r.settings);
        EXPECT_EQ(r.w, Settings::VIDW);
        EXPECT_EQ(r.h, Settings::VIDH);
    }

    const QVariantList packs{QVariantMap{{QStringLiteral("coins"), 100}}};
    // The second argument names the platform, and just the list under that key is taken.
    Settings::copyPrices({{QStringLiteral("and"), packs}, {QStringLiteral("ios"), QVariantList{1}}},
                         QStringLiteral("and"));
    EXPECT_EQ(packs, Settings::actualBerryPrice.get());
    Settings::copyPrices({{QStringLiteral("ios"), QVariantList{1}}}, QStringLiteral("and"));
    // With no list for the platform the earlier prices are dropped and not kept.
    EXPECT_TRUE(Settings::actualBerryPrice->isEmpty());

    Settings::copyLoginReply(
        {{QStringLiteral("expMultiplier"), 3},
         {QStringLiteral("actionsForExp"), QVariantMap{{QStringLiteral("share"), true}}}});
    EXPECT_EQ(3, Settings::expMultiplier);
    EXPECT_TRUE(Settings::actionsForExp->value(QStringLiteral("share")).toBool());
    // A multiplier of 0 falls back to 1, and the missing action map empties the one stored a
    // moment ago.
    Settings::copyLoginReply({{QStringLiteral("expMultiplier"), 0}});
    EXPECT_EQ(1, Settings::expMultiplier);
    EXPECT_TRUE(Settings::actionsForExp->isEmpty());
}

TEST_F(SettingsTest, ResetRestoresTheValuesAtLoad)
{
    // Touches each kind of state: observable fields, a plain one, and the addresses and label
    // changed by selectMainEndpoints(). reset() has to bring them all back.
    Settings::vipCost = 1;
    Settings::W = 1;
    Settings::VIDW = 1;
    Settings::selectMainEndpoints();
    Settings::reset();
    EXPECT_EQ(7300, Settings::vipCost);
    EXPECT_EQ(760, Settings::W);
    EXPECT_EQ(480, Settings::VIDW);
    // Back to http, the scheme this address has before the main endpoints are selected.
    EXPECT_TRUE(Settings::QUELLOR_URL->startsWith(QLatin1String("http://")));
    EXPECT_EQ(QString(QChar(0xE825)), Settings::backButtonLabel.get());
}

} // namespace
