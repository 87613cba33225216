/*
 * Checks when a banner described by a JSON setting goes out, what it holds and what a tap on it
 * does, with the clock, settings, session flag, strings, picture loading and error reports in the
 * test's hands. A reconnection starts a timed attempt; when the test clock reaches it, the setting
 * is read, and an informer that passes its rules leaves a record in a store and ends as a
 * bannerDue signal, at once or after its picture callback. Table-driven tests run one scenario
 * over many rows. The installed services capture the fixture, so module state is reset before and
 * after each test.
 */
#include "module/session/SoftInformer.h"

#include "FakeTransport.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <utility>
#include <vector>

#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

const QString kImgBase = QStringLiteral("https://img.example.test/lumo/img");
const QString kUserId = QStringLiteral("a00000000000000000000000000000a1");
// ActionRow::id is a const char*, so the Actions table spells this id out again as a literal, as
// it does for kPooledId and kNobodyId. Change both places together, or the rows no longer match
// their expected notices.
const QString kOtherId = QStringLiteral("b00000000000000000000000000000b2");
const QString kGuestId = QStringLiteral("gu12345");
// Pooled before the informer runs; the other is loaded on demand; nobody never loads.
const QString kPooledId = QStringLiteral("d00000000000000000000000000000d4");
const QString kNobodyId = QStringLiteral("c00000000000000000000000000000c3");
// Server time in milliseconds. It is a whole number far below 2^53, so a double holds it and
// offsets such as T + 1 exactly, and the tests can compare stored records with == instead of a
// tolerance.
constexpr double T = 1.7e12;
constexpr double DAY = SoftInformer::DAY_MS;

// Adds the outer braces, so callers pass only the members: "mainText":"m" becomes
// {"mainText":"m"}. Nothing is escaped here, so a value with a quote, backslash or line break has
// to be built another way, as the picture path test does.
QString informer(const QString& body)
{
    return u'{' + body + u'}';
}

// The session's client object with its real informer trigger; the settings, the session flag,
// the strings and the picture loader are the test's; the server clock follows the test clock.
class InformerTest : public ::testing::Test {
protected:
    struct PictureRequest {
        QString url;
        std::function<void(std::optional<QImage>)> done;
    };

    InformerTest()
    {
        // State from an earlier test goes first. The client object is fetched after
        // FMSRequest::start(), and the trigger and both sets of services are in place before any
        // test connects, so an attempt finds all it needs.
        resetModuleState();
        Settings::IMG_URL = kImgBase;
        FMSRequest::start();
        response = &FMSRequest::nsClient();
        SoftInformer::attach(*response);
        SoftInformer::installServices({
            .settingsString = [this](const QString& key) -> std::optional<QString> {
                // Counted before the lookup, so an attempt that finds no setting still counts.
                // This lets a test tell an attempt that showed nothing from one that never ran.
                ++settingReads;
                const auto it = settings.constFind(key);
                return it == settings.cend() ? std::nullopt : std::optional<QString>(*it);
            },
            .logined = [this] { return logined; },
        });
        FMSResponse::installServices({
            .roomId = {},
            .social = {},
            .getString = [](const QString& key, const QStringList&) -> QString {
                // The key stays visible in the result, so a check on the text proves both which
                // key was asked for and that it went through the lookup: inf_text gives "text of
                // inf_text".
                return QStringLiteral("text of ") + key;
            },
            .numFormat = {},
            .loadPicture =
                [this](const QString& url, std::function<void(std::optional<QImage>)> done) {
                    // The callback is kept, not called. Each test decides when the picture
                    // arrives, whether it failed, or that no answer comes at all.
                    pictures.push_back({url, std::move(done)});
                },
        });
        // An exception_ptr gives no direct access to its exception, so it is rethrown and caught
        // here to collect the message for the tests to inspect.
        FunctionUtils::setErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors << QString::fromUtf8(x.what());
            }
        });
        SoftInformer* n = SoftInformer::notifier();
        // The connection is tied to the context member, so it ends with the fixture and a later
        // test's signals cannot reach a destroyed banners vector.
        QObject::connect(n, &SoftInformer::bannerDue, &context,
                         [this](const BannerRequest& r) { banners.push_back(r); });
    }
    ~InformerTest() override
    {
        // A destructor body runs before the members are destroyed, so the services and the error
        // handler, whose lambdas hold this, are dropped while the fixture is still whole.
        resetModuleState();
        FunctionUtils::setErrorHandler({});
    }

    void setInformer(const QString& body, const QString& key = SoftInformer::DEFAULT_KEY)
    {
        // Inserting under a key already in use replaces its setting, which is how tests change the
        // informer between two reconnections.
        settings.insert(key, informer(body));
    }
    // A reconnection whose informer is evaluated at server time `at`.
    void reconnectAt(double at, const std::optional<QString>& key = std::nullopt)
    {
        // A connection that names a key waits for a different time than one that falls back to the
        // default key, so the delay has to match the data sent below.
        const qint64 delay =
            key ? FMSResponse::INFORMER_KEY_DELAY_MS : FMSResponse::INFORMER_DELAY_MS;
        // The server time sent is earlier by the delay, and the clock then advances by that delay,
        // so the attempt sees exactly the time asked for. With a delay of 15000, at = T sends T -
        // 15000. Server time comes from this field, so a visit 30 days later still moves the test
        // clock by only one delay.
        QVariantMap data{{QStringLiteral("getTime"), at - double(delay)}};
        if (key)
            data.insert(QStringLiteral("informerKey"), *key);
        response->connectedToAms(data);
        clock.advance(delay);
    }
    // Shown: a banner went out since the last look.
    bool shownAt(double at, const std::optional<QString>& key = std::nullopt)
    {
        // Only a growing banner count means shown. An informer with a picture sends nothing until
        // its callback runs, so for one of those this returns false even when it passed its rules;
        // check pictures as well.
        const size_t before = banners.size();
        reconnectAt(at, key);
        return banners.size() > before;
    }
    // Sets all three parts of a session: the user's own store, the user, and the flag that the
    // logined service reads at each attempt. Signing out in a test has to undo the store and the
    // flag itself.
    void signIn(const QString& uid)
    {
        My::setLso(zb::store::Store::open(uid));
        My::setInfo(User::make(uid));
        logined = true;
    }
    static QVariant recordIn(const QString& store, const QString& key)
    {
        return zb::store::Store::open(store)->value(key);
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    FMSResponse* response = nullptr;
    QObject context;
    QHash<QString, QString> settings;
    bool logined = false;
    int settingReads = 0;
    std::vector<PictureRequest> pictures;
    std::vector<BannerRequest> banners;
    QStringList errors;
};

// ---- the banner ----

TEST_F(InformerTest, ShowsTheBannerOfTheStringKeys)
{
    setInformer(QStringLiteral(R"("head":"inf_head","mainText":"inf_text")"));
    reconnectAt(T);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, QStringLiteral("text of inf_text"));
    EXPECT_EQ(banners[0].title, QStringLiteral("text of inf_head"));
    EXPECT_TRUE(banners[0].picture.isNull());
    EXPECT_FALSE(banners[0].action) << "no action named";
    EXPECT_TRUE(pictures.empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(InformerTest, TheServersKeyIsReadAfterFiveSecondsTheDefaultAfterFifteen)
{
    // Both settings exist at once, so the text of each banner proves which key was read.
    setInformer(QStringLiteral(R"("mainText":"default_text")"));
    setInformer(QStringLiteral(R"("mainText":"keyed_text")"), QStringLiteral("inf_7"));
    response->connectedToAms({{QStringLiteral("informerKey"), QStringLiteral("inf_7")}});
    // Stopping one millisecond short and then advancing by one pins the delay exactly: a timer
    // that is early fails the first check, and one that is late fails the second.
    clock.advance(FMSResponse::INFORMER_KEY_DELAY_MS - 1);
    EXPECT_TRUE(banners.empty());
    clock.advance(1);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, QStringLiteral("text of keyed_text"));
    EXPECT_FALSE(banners[0].title) << "no head, no title";

    // With no informerKey in the data, the key of the previous connection must not linger; the
    // default setting is read after its own delay.
    response->connectedToAms({});
    clock.advance(FMSResponse::INFORMER_DELAY_MS - 1);
    EXPECT_EQ(banners.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[1].text, QStringLiteral("text of default_text"));
}

TEST_F(InformerTest, ANewConnectionCancelsThePendingAttempt)
{
    setInformer(QStringLiteral(R"("mainText":"m")"));
    response->connectedToAms({});
    // This has to stay below INFORMER_DELAY_MS, or the first attempt would already have run. Had
    // it survived the second connection, it would fire 10000 before the new one and settingReads
    // would be 1 at the first check.
    clock.advance(10000);
    response->connectedToAms({});
    clock.advance(FMSResponse::INFORMER_DELAY_MS - 1);
    EXPECT_EQ(settingReads, 0) << "the first attempt was dropped";
    clock.advance(1);
    EXPECT_EQ(settingReads, 1);
    // A long extra wait shows that an attempt runs once and does not repeat.
    clock.advance(60000);
    EXPECT_EQ(settingReads, 1);
    EXPECT_EQ(banners.size(), 1u);
}

TEST_F(InformerTest, ANewAttemptDropsTheBannerStillWaitingForItsPicture)
{
    setInformer(QStringLiteral(R"("mainText":"first","img":"/a.png")"));
    reconnectAt(T);
    ASSERT_EQ(pictures.size(), 1u);
    setInformer(QStringLiteral(R"("mainText":"second")"));
    reconnectAt(T + 20000);
    // The first informer's picture arrives after the second banner has gone out. The late callback
    // must add nothing, so the count stays at one and only the second text is seen.
    pictures[0].done(QImage(4, 4, QImage::Format_ARGB32));
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, QStringLiteral("text of second"));
}

// ---- repeat rules ----

struct Visit {
    double at; // server time of the evaluation, after T
    bool shown;
};
// One informer evaluated at several server times in order. The visits share a store, so each
// result depends on the records left by those before it.
struct RepeatRow {
    const char* name;
    const char* frequency; // none: absent
    std::vector<Visit> visits;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages instead of its raw bytes. The other row types have one for the same reason.
void PrintTo(const RepeatRow& r, std::ostream* os)
{
    *os << r.name;
}

class RepeatRules : public InformerTest, public ::testing::WithParamInterface<RepeatRow> {};

TEST_P(RepeatRules, FollowTheShowRecord)
{
    const RepeatRow& row = GetParam();
    QString body = QStringLiteral(R"("head":"h","mainText":"m")");
    if (row.frequency)
        body += QStringLiteral(R"(,"frequency":")") + QLatin1String(row.frequency) + u'"';
    setInformer(body);
    double last = 0;
    // The record moves only on a shown visit; a refused one must leave it alone. In the daily row
    // the visit at DAY - 1 is refused and the record stays T, so DAY is shown. If refusals were
    // recorded, frequent visitors would never see the banner again.
    for (const Visit& v : row.visits) {
        EXPECT_EQ(shownAt(T + v.at), v.shown) << "at T + " << qint64(v.at);
        if (v.shown)
            last = T + v.at;
        // The record's key is the head key followed by the text key, here "h" and "m". It is
        // checked for each row, so an informer without a frequency writes its record too.
        EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).toDouble(), last);
    }
}

// The daily limit includes its end: a full DAY after the last showing is enough, one millisecond
// less is not. It counts from the latest showing, not the first, so after the one at DAY the next
// is due at 2 * DAY. Without a frequency, or with one other than once or daily, each visit shows
// the banner.
INSTANTIATE_TEST_SUITE_P(
    Informer, RepeatRules,
    ::testing::Values(RepeatRow{"OnceIsShownOnceAndNeverAgain",
                                "once",
                                {{0, true}, {1000, false}, {30 * DAY, false}}},
                      RepeatRow{"DailyWaitsADayOfServerTime",
                                "daily",
                                {{0, true},
                                 {DAY - 1, false},
                                 {DAY, true},
                                 {DAY + 20000, false},
                                 {2 * DAY - 1, false},
                                 {2 * DAY, true}}},
                      RepeatRow{"WithoutFrequencyEveryReconnection",
                                nullptr,
                                {{0, true}, {20000, true}, {40000, true}}},
                      RepeatRow{"AnOtherFrequencyIsNoLimit", "weekly", {{0, true}, {20000, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InformerTest, EachUserAndTheGuestKeepTheirOwnRecord)
{
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","frequency":"once")"));
    EXPECT_TRUE(shownAt(T)) << "the guest without a session";
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).toDouble(), T);
    EXPECT_FALSE(shownAt(T + 20000));

    signIn(kUserId);
    EXPECT_TRUE(shownAt(T + 40000)) << "the user's own store has no record yet";
    EXPECT_EQ(recordIn(kUserId, QStringLiteral("hm")).toDouble(), T + 40000);
    // The user's showing at T + 40000 must not touch the guest's record, which still holds T.
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).toDouble(), T);
    EXPECT_FALSE(shownAt(T + 60000));

    // Ends the session by hand: with the flag down the guest's store is consulted again, and its
    // old record blocks the banner. Signing in once more reopens the user's store, where the
    // earlier record is still found.
    My::setLso(nullptr);
    logined = false;
    EXPECT_FALSE(shownAt(T + 80000)) << "the guest's record still holds";
    signIn(kUserId);
    EXPECT_FALSE(shownAt(T + 100000));
}

TEST_F(InformerTest, InformersWithTheSameKeysShareOneRecord)
{
    const QString second = QStringLiteral("inf_second");
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","frequency":"once")"));
    // The picture and the action differ from the first informer, but head and text are the same,
    // so both map to the record "hm".
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","frequency":"once","img":"/x.png",)"
                               R"("action":"coinsStore")"),
                second);
    setInformer(QStringLiteral(R"("head":"h","mainText":"m2","frequency":"once")"),
                QStringLiteral("inf_other"));
    EXPECT_TRUE(shownAt(T));
    EXPECT_FALSE(shownAt(T + 20000, second));
    // The second informer has a picture, so a false from shownAt could also mean a banner waiting
    // for it. No picture request proves that it was refused.
    EXPECT_TRUE(pictures.empty());
    EXPECT_TRUE(shownAt(T + 40000, QStringLiteral("inf_other"))) << "other keys, other record";
}

TEST_F(InformerTest, AStoredRecordThatIsNotANumberCountsAsNone)
{
    // Text that does not convert to a number must not block a "once" informer for good. It counts
    // as never shown and is replaced by the time of this showing.
    zb::store::Store::open(SoftInformer::GUEST_STORE)
        ->setValue(QStringLiteral("hm"), QStringLiteral("yesterday"));
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","frequency":"once")"));
    EXPECT_TRUE(shownAt(T));
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).toDouble(), T);
}

// ---- audience ----

enum class Who { NoSession, GuestAccount, Registered };

// A row pairs the informer's status with the state of the session. GuestAccount is a user signed
// in under a guest id, which is where account and session could be confused.
struct AudienceRow {
    const char* name;
    const char* status; // none: absent
    Who who;
    bool shown;
};
void PrintTo(const AudienceRow& r, std::ostream* os)
{
    *os << r.name;
}

class Audience : public InformerTest, public ::testing::WithParamInterface<AudienceRow> {};

TEST_P(Audience, FollowsTheSessionNotTheAccount)
{
    const AudienceRow& row = GetParam();
    QString body = QStringLiteral(R"("head":"h","mainText":"m","frequency":"once")");
    if (row.status)
        body += QStringLiteral(R"(,"loginStaus":")") + QLatin1String(row.status) + u'"';
    setInformer(body);
    // The store where a record would belong: the guest's without a session, otherwise the one
    // named after the signed-in id.
    QString store = SoftInformer::GUEST_STORE;
    if (row.who != Who::NoSession) {
        store = row.who == Who::GuestAccount ? kGuestId : kUserId;
        signIn(store);
    }
    EXPECT_EQ(shownAt(T), row.shown);
    // A hidden informer must not use up its record. With "once", a record written for the wrong
    // audience would keep the banner from the same person after the session changes.
    EXPECT_EQ(recordIn(store, QStringLiteral("hm")).isValid(), row.shown)
        << "a record only for a shown informer";
}

// "guest" means no session, not a guest account: a signed-in guest account is refused "guest"
// informers and gets "logined" ones. An absent or different status limits nobody.
INSTANTIATE_TEST_SUITE_P(
    Informer, Audience,
    ::testing::Values(
        AudienceRow{"GuestToNoSession", "guest", Who::NoSession, true},
        AudienceRow{"GuestNotToAGuestAccountWithASession", "guest", Who::GuestAccount, false},
        AudienceRow{"GuestNotToARegisteredUser", "guest", Who::Registered, false},
        AudienceRow{"LoginedNotToNoSession", "logined", Who::NoSession, false},
        AudienceRow{"LoginedToAGuestAccountWithASession", "logined", Who::GuestAccount, true},
        AudienceRow{"LoginedToARegisteredUser", "logined", Who::Registered, true},
        AudienceRow{"AbsentToEverybody", nullptr, Who::NoSession, true},
        AudienceRow{"OtherToEverybody", "all", Who::Registered, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- time window ----

struct WindowRow {
    const char* name;
    const char* window; // the fields, with NOW, NOW+1, NOW-1, NOW+5 and NOW-5 for times
    bool shown;
};
void PrintTo(const WindowRow& r, std::ostream* os)
{
    *os << r.name;
}

class TimeWindow : public InformerTest, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(TimeWindow, AgainstTheServerClock)
{
    const WindowRow& row = GetParam();
    QString window = QString::fromLatin1(row.window);
    // NOW has to be replaced last because the other tokens begin with it: done first, NOW+5 would
    // become 1700000000000+5, which is not JSON. The 'f' format with no decimals writes
    // 1700000000005 in full; the default six significant digits would give 1.7e+12 and lose the
    // offset.
    for (const auto& [token, at] :
         {std::pair{"NOW+5", T + 5}, std::pair{"NOW-5", T - 5}, std::pair{"NOW+1", T + 1},
          std::pair{"NOW-1", T - 1}, std::pair{"NOW", T}})
        window.replace(QLatin1String(token), QString::number(at, 'f', 0));
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","frequency":"daily",)") + window);
    EXPECT_EQ(shownAt(T), row.shown);
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).isValid(), row.shown);
    // Each row carries the id "x", so the current id shows whether the informer was taken over.
    // One outside its window must leave the id empty.
    EXPECT_EQ(SoftInformer::id().isEmpty(), !row.shown);
    EXPECT_TRUE(errors.isEmpty());
}

// Both ends belong to the window: a startTime or deadLine equal to now still shows, one
// millisecond beyond does not. In the last row the time is a JSON string; it is read as a number,
// so the start lies ahead and the banner is hidden. Were text ignored, the banner would show.
INSTANTIATE_TEST_SUITE_P(
    Informer, TimeWindow,
    ::testing::Values(
        WindowRow{"StartTimeAfterNowWritesNoRecord", R"("id":"x","startTime":NOW+1)", false},
        WindowRow{"StartTimeNowShows", R"("id":"x","startTime":NOW)", true},
        WindowRow{"DeadLineBeforeNowHides", R"("id":"x","deadLine":NOW-1)", false},
        WindowRow{"DeadLineNowShows", R"("id":"x","deadLine":NOW)", true},
        WindowRow{"InsideTheWindowShows", R"("id":"x","startTime":NOW-5,"deadLine":NOW+5)", true},
        WindowRow{"InvertedWindowNeverShows", R"("id":"x","startTime":NOW+5,"deadLine":NOW-5)",
                  false},
        WindowRow{"ATimeAsTextCounts", R"("id":"x","startTime":"NOW+1")", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- settings that are not an informer ----

struct BadRow {
    const char* name;
    const char* setting;
    // True when the error handler must receive exactly one message. An empty setting counts as no
    // informer and stays silent.
    bool reported;
};
void PrintTo(const BadRow& r, std::ostream* os)
{
    *os << r.name;
}

class BadSetting : public InformerTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(BadSetting, ShowsNothingAndChangesNothing)
{
    const BadRow& row = GetParam();
    // An earlier informer left its id and its record.
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","id":"earlier")"));
    ASSERT_TRUE(shownAt(T));
    // The whole store is compared, not just "hm", so a record written under another key, such as
    // "hm2" from a rejected row, is caught too.
    const QVariantMap before = zb::store::Store::open(SoftInformer::GUEST_STORE)->values();

    // Inserted as it is, without setInformer(), because several rows are not JSON objects and
    // added braces would change what they test.
    settings.insert(SoftInformer::DEFAULT_KEY, QString::fromUtf8(row.setting));
    EXPECT_FALSE(shownAt(T + 20000));
    EXPECT_EQ(errors.size(), row.reported ? 1 : 0) << errors.join(u'\n').toStdString();
    // EXPECT does not stop the test, so the list may still be empty here after a failed count; the
    // guard keeps errors[0] in range. The message has to name the setting's key so that the faulty
    // setting can be found.
    if (row.reported && !errors.isEmpty()) {
        EXPECT_TRUE(errors[0].contains(SoftInformer::DEFAULT_KEY)) << errors[0].toStdString();
    }
    // Some rows carry the id "later" next to a field of the wrong type. The old id must survive,
    // so the fields have to be checked before any state is changed.
    EXPECT_EQ(SoftInformer::id(), QStringLiteral("earlier"));
    EXPECT_EQ(zb::store::Store::open(SoftInformer::GUEST_STORE)->values(), before);
    EXPECT_TRUE(pictures.empty());
}

// The rows cover text that does not parse, JSON that is not an object, a missing mainText, and
// fields of the wrong type. One bad field rejects the entire informer; it is not shown with that
// field left out.
INSTANTIATE_TEST_SUITE_P(
    Informer, BadSetting,
    ::testing::Values(BadRow{"Empty", "", false},
                      BadRow{"NotJson", R"({"head":"h","mainText":"m2",)", true},
                      BadRow{"PlainText", "show the sale banner", true},
                      BadRow{"AList", R"(["h","m2"])", true}, BadRow{"ANumber", "5", true},
                      BadRow{"NoMainText", R"({"head":"h2","id":"later"})", true},
                      BadRow{"MainTextNotAText", R"({"mainText":{"en":"x"},"id":"later"})", true},
                      BadRow{"HeadNotAText", R"({"head":7,"mainText":"m2","id":"later"})", true},
                      BadRow{"ImgNotAText", R"({"mainText":"m2","img":["/a.png"]})", true},
                      BadRow{"StartTimeNotATime", R"({"mainText":"m2","startTime":"soon"})", true},
                      BadRow{"DeadLineNotATime", R"({"mainText":"m2","deadLine":true})", true},
                      BadRow{"IdNotAText", R"({"mainText":"m2","id":{"uid":"x"}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InformerTest, AMissingSettingShowsNothingAndReportsNothing)
{
    reconnectAt(T);
    // Proves that the attempt did run, so the missing banner is a result and not just a timer that
    // never fired.
    EXPECT_EQ(settingReads, 1);
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(errors.isEmpty());
}

// ---- picture ----

TEST_F(InformerTest, ThePicturePathTakesTheResolutionClass)
{
    // Each {0} in the path is replaced, not only the first: MIDDLE gives "m" in both the folder
    // and the file name. The PicturePath test covers LARGE, which gives "l".
    Settings::RESOLUTION = Resolution::MIDDLE;
    setInformer(QStringLiteral(R"("head":"h","mainText":"m","img":"/informer/{0}/sale_{0}.png")"));
    reconnectAt(T);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].url, kImgBase + QStringLiteral("/informer/m/sale_m.png"));
    EXPECT_TRUE(banners.empty()) << "the banner waits for its picture";
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("hm")).toDouble(), T)
        << "written before the picture arrives";
    QImage picture(8, 6, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, and the last check compares images by content, so the
    // picture gets a known colour.
    picture.fill(Qt::red);
    pictures[0].done(picture);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].picture, picture);
}

TEST_F(InformerTest, AFailedPictureLeavesTheBannerWithoutOne)
{
    setInformer(QStringLiteral(R"("mainText":"m","img":"/a.png")"));
    reconnectAt(T);
    ASSERT_EQ(pictures.size(), 1u);
    // An empty optional stands for a failed load. The callback still runs, so the banner goes out
    // without a picture, unlike the next test, where it never runs.
    pictures[0].done(std::nullopt);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].picture.isNull());
}

TEST_F(InformerTest, AnAnswerThatIsNoPictureDropsTheBannerButKeepsTheRecord)
{
    setInformer(QStringLiteral(R"("mainText":"m","img":"/a.png","frequency":"once")"));
    reconnectAt(T);
    ASSERT_EQ(pictures.size(), 1u); // the loader never calls back
    // No timeout sends the banner without its picture: after a minute there is still none.
    clock.advance(60000);
    EXPECT_TRUE(banners.empty());
    // Without a head the record's key is the text key alone, "m". The record was written before
    // the picture was asked for, so this "once" informer stays used up although no banner
    // appeared.
    EXPECT_EQ(recordIn(SoftInformer::GUEST_STORE, QStringLiteral("m")).toDouble(), T);
    EXPECT_FALSE(shownAt(T + 100000));
}

struct PathRow {
    const char* name;
    QString base;
    QString img;
    std::optional<QString> url; // none: nothing is loaded
};
void PrintTo(const PathRow& r, std::ostream* os)
{
    *os << r.name;
}

class PicturePath : public InformerTest, public ::testing::WithParamInterface<PathRow> {};

TEST_P(PicturePath, LoadsOnlyFromTheImageHostOverHttps)
{
    const PathRow& row = GetParam();
    Settings::IMG_URL = row.base;
    Settings::RESOLUTION = Resolution::LARGE;
    // The path rule is checked directly first and then through a whole attempt below, so a failure
    // shows whether the rule or its use is at fault.
    EXPECT_EQ(SoftInformer::pictureUrl(row.img), row.url);

    // Built with QJsonDocument because some paths contain backslashes or a line break. These need
    // JSON escaping, and plain string joining would make the setting unreadable, so the row would
    // fail for the wrong reason.
    QJsonObject o{{QStringLiteral("mainText"), QStringLiteral("m")},
                  {QStringLiteral("img"), row.img}};
    settings.insert(SoftInformer::DEFAULT_KEY,
                    QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    reconnectAt(T);
    if (row.url) {
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].url, *row.url);
    } else {
        EXPECT_TRUE(pictures.empty());
        ASSERT_EQ(banners.size(), 1u) << "the banner still shows, without a picture";
        EXPECT_TRUE(banners[0].picture.isNull());
    }
}

const QString kBase = kImgBase;
INSTANTIATE_TEST_SUITE_P(
    Informer, PicturePath,
    ::testing::Values(
        PathRow{"UnderTheBase", kBase, QStringLiteral("/stuff/{0}/a.png"),
                kBase + QStringLiteral("/stuff/l/a.png")},
        PathRow{"WithAQuery", kBase, QStringLiteral("/a.png?v=2"),
                kBase + QStringLiteral("/a.png?v=2")},
        PathRow{"AbsoluteUrl", kBase, QStringLiteral("https://evil.test/a.png"), std::nullopt},
        PathRow{"SchemeRelative", kBase, QStringLiteral("//evil.test/a.png"), std::nullopt},
        PathRow{"DotDot", kBase, QStringLiteral("/../../private/a.png"), std::nullopt},
        PathRow{"EscapedDotDot", kBase, QStringLiteral("/%2e%2e/%2E%2E/a.png"), std::nullopt},
        PathRow{"EscapedSlashOffTheFolder", kBase, QStringLiteral("%2f..%2fa.png"), std::nullopt},
        PathRow{"DotDotAtTheEnd", kBase, QStringLiteral("/stuff/.."), std::nullopt},
        PathRow{"Backslashes", kBase, QStringLiteral("/..\\..\\a.png"), std::nullopt},
        PathRow{"OtherHostByConcatenation", kBase, QStringLiteral(".evil.test/a.png"),
                std::nullopt},
        PathRow{"UserInfoTrick", QStringLiteral("https://img.example.test"),
                QStringLiteral("@evil.test/a.png"), std::nullopt},
        PathRow{"PortChange", QStringLiteral("https://img.example.test"),
                QStringLiteral(":8443/a.png"), std::nullopt},
        PathRow{"OutsideTheBaseFolder", kBase, QStringLiteral("x/a.png"), std::nullopt},
        PathRow{"SchemeInThePath", kBase, QStringLiteral("/javascript:alert(1)"), std::nullopt},
        PathRow{"ControlCharacter", kBase, QStringLiteral("/a\n.png"), std::nullopt},
        PathRow{"PlainHttpBase", QStringLiteral("http://img.example.test/lumo/img"),
                QStringLiteral("/a.png"), std::nullopt},
        PathRow{"NoBase", QString(), QStringLiteral("/a.png"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- actions ----

struct ActionRow {
    const char* name;
    const char* action;
    const char* id; // none: absent; "17" as a number when numeric is set
    bool numeric;
    QString notice; // what a tap runs; empty for nothing
    bool loadsUser;
    // False only when the banner carries no action at all. A row with an empty notice and the
    // default true has an action that does nothing when run, as for cardDescription with the id
    // "vip".
    bool tappable = true; // the banner has an action
};
void PrintTo(const ActionRow& r, std::ostream* os)
{
    *os << r.name;
}

class Actions : public InformerTest, public ::testing::WithParamInterface<ActionRow> {
protected:
    // Runs after the base constructor, so the notifier and services are ready. The loader gets its
    // transport before any attempt can ask for a user. Each signal adds one line of text to
    // notices, so a single comparison checks which signal came, with what arguments, and that no
    // other did.
    void SetUp() override
    {
        UserLoader::start(&transport);
        signIn(kUserId);
        PoolUsers::addUser(My::info());
        PoolUsers::addUser(User::make(kPooledId));
        SoftInformer* n = SoftInformer::notifier();
        auto note = [this](const QString& what) { notices << what; };
        // A null user becomes the word "null", so a dialog opened without a user can be told apart
        // from one that never opened.
        auto idOf = [](const UserPtr& u) { return u ? u->iid() : QStringLiteral("null"); };
        QObject::connect(n, &SoftInformer::coinsShopDue, &context,
                         [=] { note(QStringLiteral("coinsShop")); });
        QObject::connect(n, &SoftInformer::stickersDue, &context,
                         [=](const QString& p) { note(QStringLiteral("stickers:") + p); });
        QObject::connect(n, &SoftInformer::cardShopDue, &context,
                         [=] { note(QStringLiteral("cardShop")); });
        QObject::connect(n, &SoftInformer::cardInfoDue, &context, [=](int card) {
            note(QStringLiteral("cardInfo:") + QString::number(card));
        });
        QObject::connect(n, &SoftInformer::giftShopDue, &context,
                         [=](const UserPtr& u) { note(QStringLiteral("giftShop:") + idOf(u)); });
        QObject::connect(n, &SoftInformer::roomDue, &context,
                         [=](const QString& room, const QString& user) {
                             note(QStringLiteral("room:") + room + u'/' + user);
                         });
        QObject::connect(n, &SoftInformer::profileDue, &context,
                         [=](const UserPtr& u) { note(QStringLiteral("profile:") + idOf(u)); });
        QObject::connect(n, &SoftInformer::userMenuDue, &context,
                         [=](const QString& id) { note(QStringLiteral("userMenu:") + id); });
        QObject::connect(n, &SoftInformer::dialogDue, &context,
                         [=](const UserPtr& u) { note(QStringLiteral("dialog:") + idOf(u)); });
        QObject::connect(n, &SoftInformer::dialogsListDue, &context,
                         [=] { note(QStringLiteral("dialogsList")); });
        QObject::connect(n, &SoftInformer::signInSheetDue, &context,
                         [=] { note(QStringLiteral("signIn")); });
    }

    // The loader holds a pointer to transport, a member of this class that is destroyed before the
    // base destructor resets the module state. Waiting for that reset would leave the pointer
    // dangling in between.
    void TearDown() override { UserLoader::reset(); }

    lumo::test::FakeTransport transport;
    QStringList notices;
};

TEST_P(Actions, ATapRunsTheNamedAction)
{
    const ActionRow& row = GetParam();
    QString body =
        QStringLiteral(R"("mainText":"m","action":")") + QLatin1String(row.action) + u'"';
    if (row.id) {
        const QString id = QLatin1String(row.id);
        // A numeric id is written without quotes, which makes it a JSON number: "id":18 and
        // "id":"18" must both work.
        body += QStringLiteral(R"(,"id":)") + (row.numeric ? id : u'"' + id + u'"');
    }
    setInformer(body);
    reconnectAt(T);
    ASSERT_EQ(banners.size(), 1u);
    // User requests are collected and sent in batches, so the interval has to pass before the
    // transport holds anything to answer.
    clock.advance(UserLoader::BATCH_INTERVAL_MS);
    QStringList loaded;
    // The size is read again on each pass, so a batch sent in response to an answer is answered as
    // well.
    for (int i = 0; i < transport.batches.size(); ++i) {
        loaded << transport.batches[i].ids;
        // The profile service knows every user but nobody.
        QVariantMap reply;
        for (const QString& id : transport.batches[i].ids)
            if (id != kNobodyId)
                reply.insert(id, lumo::test::profile(QStringLiteral("Olga")));
        transport.answer(i, reply);
    }
    // A row without an id looks for a null string, which no batch may contain.
    EXPECT_EQ(loaded.contains(QString::fromLatin1(row.id)), row.loadsUser)
        << loaded.join(u',').toStdString();

    EXPECT_TRUE(notices.isEmpty()) << "nothing runs before the tap";
    if (!row.tappable) {
        EXPECT_FALSE(banners[0].action);
        return;
    }
    ASSERT_TRUE(banners[0].action);
    // Users were requested when the banner was made and answered above, so the tap finds them
    // loaded. For kNobodyId the reply had no entry, and the gift shop must not open.
    banners[0].action();
    EXPECT_EQ(notices, row.notice.isEmpty() ? QStringList() : QStringList{row.notice});
}

// Without an id most actions fall back to the signed-in user, but openDialog opens the list and
// cardDescription does nothing. Only giftStore and openProfile load a missing user in advance.
// openRoom and openSwipeMenu pass the id on and need no user object, and openDialog passes null
// for a user who is not pooled.
INSTANTIATE_TEST_SUITE_P(
    Informer, Actions,
    ::testing::Values(
        ActionRow{"CoinsStore", "coinsStore", nullptr, false, QStringLiteral("coinsShop"), false},
        ActionRow{"StickersWithPack", "stickersStore", "cats", false,
                  QStringLiteral("stickers:cats"), false},
        ActionRow{"StickersWithoutPack", "stickersStore", nullptr, false,
                  QStringLiteral("stickers:"), false},
        ActionRow{"CardStore", "cardStore", nullptr, false, QStringLiteral("cardShop"), false},
        ActionRow{"CardDescription", "cardDescription", "17", false, QStringLiteral("cardInfo:17"),
                  false},
        ActionRow{"CardDescriptionNumericId", "cardDescription", "18", true,
                  QStringLiteral("cardInfo:18"), false},
        ActionRow{"CardDescriptionWithoutId", "cardDescription", nullptr, false, {}, false},
        ActionRow{"CardDescriptionNotANumber", "cardDescription", "vip", false, {}, false},
        ActionRow{"GiftStoreLoadsItsUserInAdvance", "giftStore", "b00000000000000000000000000000b2",
                  false, QStringLiteral("giftShop:") + kOtherId, true},
        ActionRow{"GiftStoreForThePooledUser", "giftStore", "d00000000000000000000000000000d4",
                  false, QStringLiteral("giftShop:") + kPooledId, false},
        ActionRow{"GiftStoreForMeWithoutId", "giftStore", nullptr, false,
                  QStringLiteral("giftShop:") + kUserId, false},
        ActionRow{"GiftStoreForAUserThatNeverLoadsOpensNothing",
                  "giftStore",
                  "c00000000000000000000000000000c3",
                  false,
                  {},
                  true},
        ActionRow{"OpenRoomOfTheUser", "openRoom", "b00000000000000000000000000000b2", false,
                  QStringLiteral("room:") + kOtherId + u'/' + kOtherId, false},
        ActionRow{"OpenOwnRoomWithoutId", "openRoom", nullptr, false,
                  QStringLiteral("room:") + kUserId + u'/' + kUserId, false},
        ActionRow{"OpenProfileLoadsItsUserInAdvance", "openProfile",
                  "b00000000000000000000000000000b2", false, QStringLiteral("profile:") + kOtherId,
                  true},
        ActionRow{"OpenOwnProfileWithoutId", "openProfile", nullptr, false,
                  QStringLiteral("profile:") + kUserId, false},
        ActionRow{"UserMenu", "openSwipeMenu", "b00000000000000000000000000000b2", false,
                  QStringLiteral("userMenu:") + kOtherId, false},
        ActionRow{"OwnUserMenuWithoutId", "openSwipeMenu", nullptr, false,
                  QStringLiteral("userMenu:") + kUserId, false},
        ActionRow{"DialogWithThePooledUser", "openDialog", "d00000000000000000000000000000d4",
                  false, QStringLiteral("dialog:") + kPooledId, false},
        ActionRow{"DialogWithAnUnpooledUserHasNoUser", "openDialog",
                  "b00000000000000000000000000000b2", false, QStringLiteral("dialog:null"), false},
        ActionRow{"DialogsListWithoutId", "openDialog", nullptr, false,
                  QStringLiteral("dialogsList"), false},
        ActionRow{"SignIn", "showLogIn", nullptr, false, QStringLiteral("signIn"), false},
        ActionRow{"UnknownActionGivesNone", "closeApp", "x", false, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An action does not keep the id its banner came with; it looks up the current one when run. Both
// banners go out because no frequency is set, and running the first one then opens the menu for
// "second".
TEST_F(InformerTest, AWaitingBannerActsOnTheIdCurrentAtTheTap)
{
    std::vector<QString> menus;
    QObject::connect(SoftInformer::notifier(), &SoftInformer::userMenuDue, &context,
                     [&](const QString& id) { menus.push_back(id); });
    setInformer(QStringLiteral(R"("mainText":"m","action":"openSwipeMenu","id":"first")"));
    reconnectAt(T);
    setInformer(QStringLiteral(R"("mainText":"m","action":"openSwipeMenu","id":"second")"));
    reconnectAt(T + 20000);
    ASSERT_EQ(banners.size(), 2u);
    banners[0].action();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], QStringLiteral("second"));
}

} // namespace
