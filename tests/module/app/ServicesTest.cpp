// The app-wide services: string and settings lookup, uncaught errors, the coin multiplier,
// the busy overlay, language groups and the screen history.
#include "AppFixture.h"
#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/ui/Indicators.h"
#include "module/utils/Hooks.h"

#include <stdexcept>

using namespace lumo;

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

struct StringCase {
    const char* name;
    const char* key;
    // Also applies to a key that exists but has an empty text, which counts as missing.
    bool emptyIfMissing;
    // Fill the placeholders by index: {0} takes the first, {1} the second.
    QStringList params;
    const char* expected;
};
void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

class GetString : public AppFixture, public ::testing::WithParamInterface<StringCase> {};

TEST_P(GetString, TextAlongTheChainOrTheKey)
{
    lumo::StringStore::instance().addBundle(
        u"ru"_s, lumo::StringStore::BASE,
        QJsonObject{{u"hello"_s, u"Привет, {0}"_s}, {u"blank"_s, u""_s}});
    // The second argument is the lookup chain: Russian is asked first, then English.
    english({{u"hello"_s, u"Hello, {0}"_s}, {u"only_en"_s, u"{1} and {0}"_s}, {u"blank"_s, u""_s}},
            {u"ru"_s, u"en"_s});
    const StringCase& c = GetParam();
    EXPECT_EQ(Lumo::getString(QString::fromLatin1(c.key), c.emptyIfMissing, c.params),
              QString::fromUtf8(c.expected));
}

// With the parameters a and b, "{1} and {0}" becomes "b and a", so order in the text does not
// matter. The key "blank" is empty in both languages and therefore falls through to the key
// itself, or to an empty text with the flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetString,
    ::testing::Values(StringCase{"ChosenLanguageFirst", "hello", false, {u"Ann"_s}, "Привет, Ann"},
                      StringCase{"EnglishBehind", "only_en", false, {u"a"_s, u"b"_s}, "b and a"},
                      StringCase{"MissingGivesKey", "nope", false, {}, "nope"},
                      StringCase{"MissingWithFlagGivesEmpty", "nope", true, {}, ""},
                      StringCase{"EmptyGivesKey", "blank", false, {}, "blank"},
                      StringCase{"EmptyWithFlagGivesEmpty", "blank", true, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, SettingsStringsComeOnlyFromEnglish)
{
    lumo::StringStore::instance().addBundle(
        u"ru"_s, lumo::StringStore::BASE,
        QJsonObject{{u"ru_only"_s, u"1"_s}, {u"both"_s, u"ru"_s}});
    // Russian leads the chain here, yet the settings lookup below passes over it, even for a key
    // that only Russian has.
    english({{u"both"_s, u"en"_s}, {u"undef"_s, u"undefined"_s}, {u"empty"_s, u""_s}},
            {u"ru"_s, u"en"_s});
    EXPECT_EQ(Lumo::getSettingsString(u"both"_s), std::optional<QString>(u"en"_s));
    EXPECT_EQ(Lumo::getSettingsString(u"ru_only"_s), std::nullopt);
    // The literal text "undefined" counts as no value.
    EXPECT_EQ(Lumo::getSettingsString(u"undef"_s), std::nullopt);
    EXPECT_EQ(Lumo::getSettingsString(u"missing"_s), std::nullopt);
    // An empty text is a value here and not a missing one, unlike in getString().
    EXPECT_EQ(Lumo::getSettingsString(u"empty"_s), std::optional<QString>(QString()));
}

TEST_F(AppFixture, UncaughtErrorsGoToAnalyticsAndTheAppGoesOn)
{
    english({});
    startApp();
    int after = 0;
    // Each call has a key of its own, and the two that throw are queued first, so `after` shows
    // that neither of them stops the rest of the queue.
    FunctionUtils::callLater(FunctionUtils::Key::named(u"a"_s),
                             [] { throw std::runtime_error("boom"); });
    FunctionUtils::callLater(FunctionUtils::Key::named(u"b"_s), [] { throw 42; });
    FunctionUtils::callLater(FunctionUtils::Key::named(u"c"_s), [&after] { ++after; });
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_EQ(tracker.reported, QStringList{u"boom"_s})
        << "a thrown non-error is dropped unreported";
    EXPECT_EQ(after, 1);
}

// The start-up's receivers are guarded: one that throws is reported, and the sender's next
// receivers and steps still run (Qt carries no exception through a signal).
TEST_F(AppFixture, AThrowingReceiverIsReportedAndTheSenderGoesOn)
{
    english({});
    startApp();
    // Ties the connections to this test: they end when the object is destroyed, so later tests
    // don't reach these lambdas.
    QObject context;
    QStringList seen;
    QObject::connect(
        lumo::FMSRequest::notifier(), &lumo::SessionNotifier::giftUnknown, &context,
        lumo::guarded([](const QString& gift) { throw std::runtime_error(gift.toStdString()); }));
    // A guarded receiver may take fewer arguments than the signal carries, as Qt allows for plain
    // ones.
    QObject::connect(lumo::FMSRequest::notifier(), &lumo::SessionNotifier::giftUnknown, &context,
                     lumo::guarded([] { throw std::runtime_error("fewer arguments"); }));
    QObject::connect(lumo::FMSRequest::notifier(), &lumo::SessionNotifier::giftUnknown, &context,
                     [&seen](const QString& gift) { seen << gift; });
    // The receivers run inside this call, in the order they were connected, so the results can be
    // checked right after it.
    lumo::FMSRequest::sendGift(u"g9"_s, u"b1"_s, u"Boris"_s);
    EXPECT_EQ(tracker.reported, (QStringList{u"g9"_s, u"fewer arguments"_s}));
    EXPECT_EQ(seen, QStringList{u"g9"_s});
}

TEST_F(AppFixture, AnErrorWhileReportingIsReportedTheSameWay)
{
    // The tracker throws once, after noting the first error. Its own error is then reported in the
    // same way, which is why both texts are expected.
    tracker.throwTimes = 1;
    Lumo::reportUncaught(std::make_exception_ptr(std::logic_error("first")));
    EXPECT_EQ(tracker.reported, (QStringList{u"first"_s, u"tracker down"_s}));
}

TEST_F(AppFixture, FailingServiceOnATimerIsReported)
{
    auto services = recordingServices();
    // Changed before the services are installed; the other services keep recording to `log`.
    services.bandwidthCheck = [] { throw std::runtime_error("probe failed"); };
    Lumo::installServices(services);
    // Far enough for the failing check to run exactly once. The second step brings the total to
    // 300000, by which time both cleaners have run in spite of the failure.
    clock.advance(200000);
    EXPECT_EQ(tracker.reported, QStringList{u"probe failed"_s});
    clock.advance(100000);
    EXPECT_EQ(log, (QStringList{u"cleanFollowCache"_s, u"cleanGiftCache"_s}))
        << "the timers keep running";
}

TEST_F(AppFixture, MultiplierIsTwoWhileTheDoubleCoinsBuffRuns)
{
    bool buff = false;
    auto services = recordingServices();
    // Captures the flag by reference, so each change below takes effect at the next multiplier()
    // call without a new install.
    services.doubleCoinsBuff = [&buff] { return buff; };
    Lumo::installServices(services);
    EXPECT_EQ(Lumo::multiplier(), 1);
    Lumo::setMultiplier(3);
    buff = true;
    // The buff replaces the set value and is not combined with it: the result is 2 even though 3
    // was set, and the 3 returns when the buff ends.
    EXPECT_EQ(Lumo::multiplier(), 2);
    buff = false;
    EXPECT_EQ(Lumo::multiplier(), 3);
}

TEST_F(AppFixture, BusyOverlayIsMadeOnceAndAfreshAfterRemoval)
{
    english({});
    startApp();
    lumo::UniversalActions::progressDialog(true, true);
    // A QPointer turns null if the spinner is deleted, so the checks below can't silently use a
    // dead object.
    QPointer<Spinner> first = lumo::UniversalActions::busy();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentItem(), app);
    EXPECT_EQ(first->z(), 10000);
    EXPECT_DOUBLE_EQ(first->x() + first->width() / 2, app->width() / 2);
    EXPECT_DOUBLE_EQ(first->y() + first->height() / 2, app->height() / 2);
    // Asking for the overlay again with false as the second argument hides the existing spinner
    // and makes no new one.
    lumo::UniversalActions::progressDialog(true, false);
    EXPECT_EQ(lumo::UniversalActions::busy(), first);
    EXPECT_FALSE(first->isVisible());

    lumo::UniversalActions::progressDialog(false);
    EXPECT_EQ(lumo::UniversalActions::busy(), nullptr);
    // Removal detaches the spinner, but the object still exists at this point.
    EXPECT_EQ(first->parentItem(), nullptr);
    lumo::UniversalActions::progressDialog();
    EXPECT_NE(lumo::UniversalActions::busy(), first.data());
}

TEST(LanguageGroup, OfEachCode)
{
    // Codes are matched exactly: "RU" in capitals falls to the English group, as do an empty code
    // and any language without a group of its own.
    const std::pair<const char*, const char*> rows[] = {{"ru", "ru"}, {"ar", "ar"}, {"zh", "as"},
                                                        {"ja", "as"}, {"ko", "as"}, {"de", "en"},
                                                        {"en", "en"}, {"", "en"},   {"RU", "en"}};
    for (const auto& [code, group] : rows)
        EXPECT_EQ(lumo::UniversalActions::checkLanguageGroup(QString::fromLatin1(code)),
                  QString::fromLatin1(group))
            << code;
}

TEST(ScreenHistoryAdd, RepeatIsIgnoredAndTheListKeeps21)
{
    // There is no fixture to do this, and the history is static, so entries from earlier tests
    // would upset the counts.
    lumo::resetModuleState();
    lumo::ScreenHistory::addToScreenHistory(u"posters"_s);
    lumo::ScreenHistory::addToScreenHistory(u"posters"_s);
    EXPECT_EQ(lumo::ScreenHistory::screenHistory(), QStringList{u"posters"_s});

    // Starts with main_chat and then alternates, so no add repeats the one before it and all 24
    // count. With the earlier entry that makes 25, of which the four oldest are dropped.
    for (int i = 0; i < 24; ++i)
        lumo::ScreenHistory::addToScreenHistory(i % 2 ? u"posters"_s : u"main_chat"_s);
    const QStringList& h = lumo::ScreenHistory::screenHistory();
    EXPECT_EQ(h.size(), 21);
    EXPECT_EQ(h.last(), u"posters"_s) << "25 adds in all, the newest last";
    EXPECT_EQ(lumo::ScreenHistory::lastHistoryType(), std::optional<QString>(u"posters"_s));

    // The log-out empties the list but keeps the last type, so a repeat is still ignored.
    lumo::ScreenHistory::clearHistory();
    EXPECT_TRUE(lumo::ScreenHistory::screenHistory().isEmpty());
    EXPECT_EQ(lumo::ScreenHistory::lastHistoryType(), std::optional<QString>(u"posters"_s));
    lumo::ScreenHistory::addToScreenHistory(u"posters"_s);
    EXPECT_TRUE(lumo::ScreenHistory::screenHistory().isEmpty());
}

} // namespace
