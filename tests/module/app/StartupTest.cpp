// The application object's start-up: instance and review choice, the old-client test, the
// order of the bridge report, the connections and "showApp", and the first history entry.
#include "AppFixture.h"
#include "events/MyCustomEvent.h"
#include "module/app/ApiMobile.h"
#include "module/channels/MySO.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/users/My.h"

using namespace lumo;

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

// The full log of a start that isn't refused. "showApp" comes after the four connections, and
// comparing whole lists checks both the order and that nothing else was logged.
const QStringList kConnectThenShow{u"connectFMS"_s, u"connectToLiveFMS"_s, u"connectProfiles"_s,
                                   u"connectPreviews"_s, u"showApp"_s};

struct InstanceCase {
    const char* name;
    std::optional<const char*> setting; // none: the key is missing
    const char* instId;
    bool review;
};
void PrintTo(const InstanceCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstanceChoice : public AppFixture, public ::testing::WithParamInterface<InstanceCase> {};

// A setting of nullopt leaves the key out of the bundle, which is a different case from a key with
// an empty text.
TEST_P(InstanceChoice, FromTheEnglishSettingOrNolt)
{
    QJsonObject en;
    if (GetParam().setting)
        en.insert(u"lumo_settings_and_inst_47"_s, QString::fromUtf8(*GetParam().setting));
    english(en);
    startApp();
    EXPECT_EQ(Lumo::instId(), QString::fromUtf8(GetParam().instId));
    EXPECT_EQ(Lumo::reviewMode(), GetParam().review);
}

// A missing, empty or "undefined" setting gives "nolt"; other text is taken as it stands. Review
// mode goes by the word inside the name, so "xreviewy" turns it on just as "lumo_review" does.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceChoice,
    ::testing::Values(InstanceCase{"Missing", std::nullopt, "nolt", false},
                      InstanceCase{"Empty", "", "nolt", false},
                      InstanceCase{"Undefined", "undefined", "nolt", false},
                      InstanceCase{"Plain", "lumo2", "lumo2", false},
                      InstanceCase{"ReviewAfterOtherLetters", "lumo_review", "lumo_review", true},
                      InstanceCase{"ReviewInside", "xreviewy", "xreviewy", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The review instance is set in Russian, which heads the locale chain, and not in English. Getting
// "nolt" proves that the setting is read from the English bundle and not through the chain.
TEST_F(AppFixture, InstanceSettingOnlyInTheChosenLanguageIsIgnored)
{
    english({});
    lumo::StringStore::instance().addBundle(
        u"ru"_s, lumo::StringStore::BASE,
        QJsonObject{{u"lumo_settings_and_inst_47"_s, u"lumo_review"_s}});
    lumo::StringStore::instance().setLocaleChain({u"ru"_s, u"en"_s});
    startApp();
    EXPECT_EQ(Lumo::instId(), u"nolt"_s);
    EXPECT_FALSE(Lumo::reviewMode());
}

// The minimum generation the bundle asks for, and whether a client of generation 47 counts as too
// old for it.
struct GenerationCase {
    const char* name;
    std::optional<const char*> minGeneration;
    bool tooOld;
};
void PrintTo(const GenerationCase& c, std::ostream* os)
{
    *os << c.name;
}

class OldClient : public AppFixture, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(OldClient, TooOldShowsTheAlertAfterShowAppAndConnectsNothing)
{
    QJsonObject en{{u"old_client_head"_s, u"Update"_s}};
    if (GetParam().minGeneration)
        en.insert(u"lumo_settings_android_min_shower_gen"_s,
                  QString::fromUtf8(*GetParam().minGeneration));
    // The bundle goes in before the start because the client's age is judged during it.
    english(en);
    startApp();
    ASSERT_TRUE(app->isStarted());
    EXPECT_EQ(lumo::ScreenHistory::screenHistory(), QStringList{u"posters"_s});
    // The stack is empty when the client is new enough, so the null check stands before
    // popupItem().
    auto* alert = qobject_cast<PopupNewAlert*>(
        PopUper::currentScreen() ? PopUper::currentScreen()->popupItem() : nullptr);
    if (GetParam().tooOld) {
        // The screen still comes up and gets its history entry; what is left out are the four
        // connections that precede "showApp" in the normal log.
        EXPECT_EQ(log, QStringList{u"showApp"_s}) << "no connection may open";
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->currentState(), u"oldClient"_s);
        // The start-up check puts 10000 here whatever the setting was: the case with "48" expects
        // the same number as the one with "10000".
        EXPECT_EQ(alert->data().value(u"showerVersionFromAms"_s).toInt(), 10000);
        EXPECT_TRUE(alert->cantBeClosed());
        EXPECT_FALSE(alert->needAuth());
        // An ordinary close has to leave the alert on top, since an outdated client must not get
        // past it.
        PopUper::close();
        EXPECT_EQ(PopUper::currentScreen(), alert) << "the alert cannot be closed";
    } else {
        EXPECT_EQ(log, kConnectThenShow);
        EXPECT_EQ(alert, nullptr);
    }
}

// The limit is strict: 47 passes and 48 doesn't. Text is read by its leading number, so "48abc"
// and " 48 " count as 48, while "abc" and "undefined" set no limit. The very long number must
// count as large and not wrap round to something small.
INSTANTIATE_TEST_SUITE_P(Cases, OldClient,
                         ::testing::Values(GenerationCase{"Missing", std::nullopt, false},
                                           GenerationCase{"Same47", "47", false},
                                           GenerationCase{"Older46", "46", false},
                                           GenerationCase{"NotANumber", "abc", false},
                                           GenerationCase{"Undefined", "undefined", false},
                                           GenerationCase{"Negative", "-100", false},
                                           GenerationCase{"Newer48", "48", true},
                                           GenerationCase{"Server10000", "10000", true},
                                           GenerationCase{"LeadingNumber", "48abc", true},
                                           GenerationCase{"Padded", " 48 ", true},
                                           GenerationCase{"Huge", "99999999999999999999999", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, BridgeReportsOnceFromInitAndOnlyTheFirstInitOpensConnections)
{
    english({});
    startApp();
    ASSERT_EQ(log, kConnectThenShow);
    auto* bridge = qobject_cast<lumo::ApiMobile*>(Lumo::api());
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->first());
    EXPECT_FALSE(Lumo::logined());
    // The key is expected to be present with a null value, which differs from being absent: before
    // sign-in the session is known to be empty.
    EXPECT_TRUE(bridge->launchParameters().contains(u"session_id"_s));
    EXPECT_TRUE(bridge->launchParameters().value(u"session_id"_s).isNull());

    // The application stopped listening after the first report.
    zb::events::MyCustomEvent again({{u"type"_s, u"init"_s}});
    // Sends a second "init" straight to the bridge. The log keeps its five entries, so the
    // connections aren't opened twice.
    zb::events::dispatch(bridge, again);
    EXPECT_EQ(log, kConnectThenShow);
}

TEST_F(AppFixture, StartSetsEndpointsLanguageGroupLocationAndModes)
{
    // The language is set before the start because the group and the location code are derived
    // from it: "ko" gives the group "as" and, with no stored code, the location "ko".
    lumo::LumoPreloader::setDFLT_LANG(u"ko"_s);
    english({});
    Settings::FMS_MAIN = u"rtmp://media.test/lumo"_s;
    startApp();
    EXPECT_EQ(Settings::FMS_URL, u"rtmp://media.test/lumo"_s);
    EXPECT_EQ(Settings::backButtonLabel.get(), QString(QChar(0xE848)));
    EXPECT_EQ(lumo::My::langGroup(), u"as"_s);
    EXPECT_EQ(Lumo::locationCode(), u"ko"_s) << "no stored code: the interface language";
    EXPECT_EQ(Lumo::launchMode(), u"and"_s);
    EXPECT_EQ(app->authMode(), u"kx"_s);
}

TEST_F(AppFixture, StoredLocationCodeWins)
{
    // The stored code has to be written before the start, which reads it once it chooses between
    // the store and the interface language.
    ASSERT_TRUE(lumo::MySO::putLSO(u"ipNew"_s, u"locationCode"_s, u"br"_s));
    english({});
    startApp();
    EXPECT_EQ(Lumo::locationCode(), u"br"_s);
}

TEST_F(AppFixture, StartWaitsForTheStage)
{
    english({});
    // Created without the fixture's startApp() so that the stage can come late. creationComplete()
    // alone must not start the application, though it is already reachable through Lumo::app().
    app = new lumo::Lumo(&engine);
    app->preinitialize(120);
    app->creationComplete();
    EXPECT_FALSE(app->isStarted());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(Lumo::app(), app);

    window = std::make_unique<QQuickWindow>();
    window->resize(800, 600);
    stage = new QQuickItem(window->contentItem());
    stage->setSize(QSizeF(800, 600));
    // Getting a parent inside a window is what triggers the start. The stage has its size by then,
    // so the width read during the start is 800.
    app->setParentItem(stage);
    EXPECT_TRUE(app->isStarted());
    EXPECT_EQ(Settings::W.get(), 800);
}

} // namespace
