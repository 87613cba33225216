/*
 * Tests how Tipser picks and posts its tips. The first two suites check plain functions: the wait
 * after a number of showings, and the choice of the tip that has been due longest. The Tips
 * fixture then runs the whole path, with services that record into its members, a store in a
 * temporary folder and a clock moved by hand. In these tests the services come first, then
 * setRules or actionsForExp to build the lists, then the calls that show something.
 */
#include "module/chat/tips/Tipser.h"

#include "ManualClock.h"
#include "TempDir.h"
#include "module/chat/text/TemplateValues.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// A number of showings with the waits expected for a rule and a promo, in milliseconds. Ten
// showings give 432000000 for a rule, which is 5 days, and 300000 for a promo, which is 5 minutes.
struct BackOffCase {
    int count;
    qint64 rule, promo;
};

class BackOff : public ::testing::TestWithParam<BackOffCase> {};

// Both waits grow in steps and then level off: rules reach 14 days at 14 showings, promos 4 days
// at 100. The count of 5000 shows that the last step has no upper end.
TEST_P(BackOff, GrowsWithTheShowings)
{
    EXPECT_EQ(Tipser::ruleBackOff(GetParam().count), GetParam().rule);
    EXPECT_EQ(Tipser::promoBackOff(GetParam().count), GetParam().promo);
}

// Both edges of every step.
INSTANTIATE_TEST_SUITE_P(
    Counts, BackOff,
    ::testing::Values(BackOffCase{0, 600000, 120000}, BackOffCase{1, 600000, 120000},
                      BackOffCase{2, 3600000, 120000}, BackOffCase{3, 3600000, 120000},
                      BackOffCase{4, 18000000, 120000}, BackOffCase{6, 86400000, 120000},
                      BackOffCase{8, 172800000, 120000}, BackOffCase{9, 172800000, 120000},
                      BackOffCase{10, 432000000, 300000}, BackOffCase{12, 777600000, 300000},
                      BackOffCase{13, 777600000, 300000}, BackOffCase{14, 1209600000, 300000},
                      BackOffCase{19, 1209600000, 300000}, BackOffCase{20, 1209600000, 1200000},
                      BackOffCase{39, 1209600000, 1200000}, BackOffCase{40, 1209600000, 2400000},
                      BackOffCase{60, 1209600000, 18000000}, BackOffCase{70, 1209600000, 86400000},
                      BackOffCase{80, 1209600000, 172800000},
                      BackOffCase{90, 1209600000, 259200000},
                      BackOffCase{99, 1209600000, 259200000},
                      BackOffCase{100, 1209600000, 345600000},
                      BackOffCase{5000, 1209600000, 345600000}),
    [](const auto& info) { return std::to_string(info.param.count); });

// One choice among the tips a, b and c: when each was last shown, how often, and the time at which
// the question is asked.
struct DueCase {
    const char* name;
    QVariantMap last, counts;
    qint64 now;
    const char* chosen; // "" for none
};

class DueChoice : public ::testing::TestWithParam<DueCase> {};

// A tip is due at its last time plus the back-off for its count, and it must be due strictly
// before now. In EarliestDueWins, a is due at T - 10000, b at T - 380000 and c at T + 120000, so b
// is taken. In CountsPickTheBackOff, b's ten showings move it to T + 170000, which leaves a. When
// nothing was ever shown the three are level, and the order of the list decides.
TEST_P(DueChoice, EarliestDueBeforeNow)
{
    const DueCase& c = GetParam();
    const auto got =
        Tipser::chooseDue({u"a"_s, u"b"_s, u"c"_s}, &Tipser::promoBackOff, c.last, c.counts, c.now);
    // No choice becomes a null QString, which compares equal to the empty text in the table.
    EXPECT_EQ(got.value_or(QString()), QString::fromLatin1(c.chosen));
}

// A fixed present in milliseconds. It is so large that a tip without a stored time, counted from
// 0, is long overdue.
constexpr qint64 T = 1'800'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Tables, DueChoice,
    ::testing::Values(
        DueCase{"NeverShownTheFirstWins", {}, {}, T, "a"},
        DueCase{"EarliestDueWins",
                {{u"a"_s, T - 130000}, {u"b"_s, T - 500000}, {u"c"_s, T}},
                {},
                T,
                "b"},
        DueCase{"EqualDueTheFirstInTheList",
                {{u"b"_s, T - 200000}, {u"c"_s, T - 200000}},
                {{u"a"_s, 0}},
                T,
                "a"},
        // A's 5 showings keep it at 2 minutes; B's 10 make it 5.
        DueCase{"CountsPickTheBackOff",
                {{u"a"_s, T - 130000}, {u"b"_s, T - 130000}, {u"c"_s, T}},
                {{u"a"_s, 5}, {u"b"_s, 10}},
                T,
                "a"},
        DueCase{"NoneDueYet", {{u"a"_s, T}, {u"b"_s, T}, {u"c"_s, T}}, {}, T, ""},
        DueCase{"DueExactlyNowIsNotBefore",
                {{u"a"_s, T - 120000}, {u"b"_s, T}, {u"c"_s, T}},
                {},
                T,
                ""},
        // The clock went back: nothing until it passes the stored times plus their back-off.
        DueCase{"ClockSetBack", {{u"a"_s, T}, {u"b"_s, T}, {u"c"_s, T}}, {}, T - 3600000, ""},
        DueCase{"WrongTypedEntriesCountAsNever",
                {{u"a"_s, u"soon"_s}, {u"b"_s, T}, {u"c"_s, T}},
                {{u"a"_s, u"x"_s}},
                T,
                "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tips over a real store in a temporary folder, a clock of our own and recorded lines.
class Tips : public ::testing::Test {
protected:
    // Resets first, so that nothing from an earlier test remains, and then installs services that
    // capture this fixture. TearDown resets again, so those lambdas are not kept after the fixture
    // is gone.
    void SetUp() override
    {
        resetModuleState();
        TipsServices s;
        s.signedIn = [this] { return signedIn; };
        s.now = [this] { return now; };
        // A key without a text comes back as itself, so an expected line can be written as its
        // key.
        s.text = [this](const QString& key) { return texts.value(key, key); };
        s.setting = [this](const QString& key) -> std::optional<QString> {
            // Just this key is answered, and only when the test has set a value; otherwise the
            // setting counts as missing.
            if (key == u"rules_settings_json_structured" && rules)
                return *rules;
            return std::nullopt;
        };
        s.post = [this](const QString& text, const QVariantMap& values,
                        std::function<void()> press) {
            lines << text;
            lastValues = values;
            lastPress = std::move(press);
        };
        s.showRules = [this](const QString& text) { shownRules << text; };
        s.banner = [this](const QString& text, const QString& title, const QString& picture,
                          std::function<void()> tap) {
            // The three parts are joined into one text so that a test can check them with a single
            // comparison.
            banners << text + u'|' + title + u'|' + picture;
            // Shared with the post service above: lastPress belongs to whichever line or banner
            // came last.
            lastPress = std::move(tap);
        };
        s.showLogin = [this] { ++logins; };
        Tipser::installServices(std::move(s));
        Tipser::setGooglePlayID(u"air.com.example"_s);
    }
    void TearDown() override { resetModuleState(); }

    zb::test::TempDataDir dataDir;
    bool signedIn = true;
    // Tipser's time, which stands still until a test moves it.
    qint64 now = T;
    QHash<QString, QString> texts;
    std::optional<QString> rules;
    QStringList lines, shownRules, banners;
    int logins = 0;
    QVariantMap lastValues;
    std::function<void()> lastPress;
};

TEST_F(Tips, PromosTakeTurnsThenComeBackAfterTheirBackOff)
{
    // This also gives Tipser the store where the promos' times and counts are kept. Without one,
    // the first promo would be due at each call.
    Tipser::setRules(Tipser::storeFor(u"u1"_s));
    Tipser::actionsForExp(QVariantMap());
    ASSERT_EQ(Tipser::promoOffers(), (QStringList{Tipser::RATE, Tipser::SHARE, Tipser::NEWCOMER}));
    // Each showing puts its promo off for 120 s, so calls one second apart walk through the list.
    for (int i = 0; i < 3; ++i) {
        now += 1000;
        Tipser::showPromoOffers();
    }
    EXPECT_EQ(lines, (QStringList{Tipser::RATE, Tipser::SHARE, Tipser::NEWCOMER}));
    // The first promo was shown at T + 1000 and is due again at T + 121000. The clock reads T +
    // 63000 here and T + 123000 after the next step, when the first promo has been due longest.
    now += 60000;
    Tipser::showPromoOffers();
    EXPECT_EQ(lines.size(), 3) << "none is due yet";
    now += 60000;
    Tipser::showPromoOffers();
    // value(3) gives an empty text when there is no fourth line, so a missing tip fails the check
    // without stopping the run.
    EXPECT_EQ(lines.value(3), Tipser::RATE);
    EXPECT_FALSE(lastPress) << "a promo's links do the work";
    const auto store = Tipser::storeFor(u"u1"_s);
    EXPECT_EQ(store->value(Tipser::SHOW_COUNTS).toMap().value(Tipser::RATE).toInt(), 2);
    EXPECT_EQ(store->value(Tipser::SHOW_COUNTS).toMap().value(Tipser::SHARE).toInt(), 1);
    EXPECT_EQ(store->value(Tipser::LAST_TIMES).toMap().value(Tipser::RATE).toLongLong(), now);
}

TEST_F(Tips, PromosWaitForASignedInUser)
{
    // A missing map counts as nothing done yet, so the offers are still built.
    Tipser::actionsForExp(std::nullopt);
    signedIn = false;
    Tipser::showPromoOffers();
    EXPECT_TRUE(lines.isEmpty());
    signedIn = true;
    Tipser::showPromoOffers();
    EXPECT_EQ(lines, QStringList{Tipser::RATE}) << "without a store the first is always due";
}

TEST_F(Tips, DoneOffersLeaveTheList)
{
    Tipser::actionsForExp(
        QVariantMap{{u"markAND"_s, true}, {u"share"_s, false}, {u"newcomerBonus"_s, true}});
    // An offer leaves when its entry is true; a false entry keeps it.
    EXPECT_EQ(Tipser::promoOffers(), QStringList{Tipser::SHARE});
    Tipser::actionsForExp(QVariantMap{{u"share"_s, true}, {u"markAND"_s, true}});
    // The list is built anew at each call. The newcomer offer is back because its entry is missing
    // this time, although it was done before.
    EXPECT_EQ(Tipser::promoOffers(), QStringList{Tipser::NEWCOMER});
}

TEST_F(Tips, RulesComeFromTheSettingAndSkipTheWebOnes)
{
    // The number says how many texts a rule has: k1_viewers with 2 gives k1_viewers_0 and
    // k1_viewers_1. A name with _viewers goes to the viewers' list, one with _web is skipped, and
    // k3 goes to the broadcasters.
    rules = uR"({"k1_viewers": 2, "k2_web": 3, "k3": 1})"_s;
    texts = {{u"k1_viewers_0"_s, u"Be kind %send_precent% now"_s},
             {u"k1_viewers_1"_s, u"Get %ios_link% 100% free"_s},
             {u"presents"_s, u"gifts"_s},
             {u"ios_link"_s, u"the app"_s}};
    const auto store = Tipser::storeFor(u"u1"_s);
    Tipser::setRules(store);
    Tipser::setRules(store);
    EXPECT_EQ(Tipser::viewerRules(), (QStringList{u"k1_viewers_0"_s, u"k1_viewers_1"_s}))
        << "each key once after two builds";
    EXPECT_EQ(Tipser::broadcastingRules(), QStringList{u"k3_0"_s});
    // Here the placeholders are filled in as text or as a link tag, and a per cent sign left over
    // is dropped, so "100% free" reads "100 free".
    EXPECT_EQ(Tipser::allRulesText(),
              u"• Be kind gifts now\n\n• Get <a "
              u"href=\"https://apps.apple.com/app/id1000000000?ct=app-rules\">the app</a> 100 "
              u"free\n\n• k3_0"_s);
    EXPECT_FALSE(Tipser::allRulesText().contains(u'%'));

    Tipser::showRule();
    // The posted line keeps its placeholder, unlike the text above. The value travels beside it,
    // so the chat can make it a pressable link.
    ASSERT_EQ(lines, QStringList{u"Be kind %send_precent% now"_s});
    EXPECT_TRUE(lastValues.value(u"send_precent"_s).canConvert<LinkModel>())
        << "a pressable link in the chat";
    ASSERT_TRUE(lastPress);
    lastPress();
    EXPECT_EQ(shownRules.size(), 1) << "a rule line opens the rules";
    EXPECT_TRUE(Tipser::viewerRules().isEmpty()) << "no rule tip until the next sign-in";
    const QVariantMap counts = store->value(Tipser::SHOW_COUNTS).toMap();
    // Opening the rules counts as a showing of each rule. The posted one has 1 + 1 = 2, and k3_0,
    // never posted, has 1.
    EXPECT_EQ(counts.value(u"k1_viewers_0"_s).toInt(), 2) << "posted once, then seen";
    EXPECT_EQ(counts.value(u"k3_0"_s).toInt(), 1);
    lines.clear();
    // An hour is well past the 10 minutes that a rule seen once has to wait, so the silence comes
    // from the emptied list and not from the back-off.
    now += 3600000;
    Tipser::showRule();
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Tips, AMissingOrBrokenSettingGivesNoRules)
{
    // In turn: no setting, text that is not JSON, JSON that is a list and not an object, and a
    // count that is not a number.
    for (const std::optional<QString>& setting :
         {std::optional<QString>(), std::optional<QString>(u"not json"_s),
          std::optional<QString>(u"[1,2]"_s), std::optional<QString>(uR"({"r": "x"})"_s)}) {
        rules = setting;
        Tipser::setRules(nullptr);
        EXPECT_TRUE(Tipser::viewerRules().isEmpty());
        EXPECT_TRUE(Tipser::broadcastingRules().isEmpty());
        EXPECT_TRUE(Tipser::allRulesText().isEmpty());
        // With no rules this must do nothing; the check after the loop covers the four rounds
        // together.
        Tipser::showRule();
    }
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Tips, TheStoreNameOfAnyIdStaysInTheDataFolder)
{
    const auto store = Tipser::storeFor(u"../../x/y"_s);
    ASSERT_NE(store, nullptr);
    // The start of the path does not settle it alone, since a path can begin in the folder and
    // climb out further on. The file name is therefore checked for slashes too.
    EXPECT_TRUE(store->filePath().startsWith(zb::store::dataDir()));
    EXPECT_FALSE(zb::store::fileNameFor(store->name()).contains(u'/'));
}

TEST_F(Tips, AGuestGetsOneBannerThenAChatLine)
{
    zb::test::ManualClock clock{1000};
    Settings::IMG_URL = u"https://img.test/lumo/img"_s;
    My::setTemporaryAccount(true);
    // Two clocks have to move together: the manual one drives the delayed calls that update()
    // runs, and now is the time Tipser reads. Moving one alone would part the 5 s delay from the
    // 120 s window.
    const auto after = [&](qint64 ms) {
        clock.advance(ms);
        now += ms;
        FunctionUtils::update();
    };
    Tipser::registerFullAccount();
    after(4000);
    EXPECT_TRUE(banners.isEmpty()) << "5000 ms later, not sooner";
    Tipser::registerFullAccount(); // 4 s after the first: it does not replace it
    // The clock is now 5500 ms past the first call, whose banner was due at 5000. The second call,
    // made at 4000, is due at 9000.
    after(1500);
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.first().endsWith(u"/stickers/s/cats_hi.png"_s))
        << banners.first().toStdString();
    lastPress();
    EXPECT_EQ(logins, 1);
    // This reaches 9500 ms, so the second call has run. It falls inside the 120 s after the banner
    // and posts a line.
    after(4000);
    EXPECT_EQ(banners.size(), 1) << "within 120 s a line instead";
    EXPECT_EQ(lines, QStringList{u"guest_should_sing_in_main"_s});
    My::setTemporaryAccount(false);
    Tipser::registerFullAccount();
    // Long enough to pass both the 5 s delay and the 120 s window, so neither can explain why the
    // total stays at one line and one banner.
    after(200000);
    EXPECT_EQ(lines.size() + banners.size(), 2) << "a full account is not asked";
}

} // namespace
