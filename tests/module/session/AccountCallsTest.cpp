#include "module/session/AccountCalls.h"

#include "FixedRandom.h"
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"
#include "platform/store/Store.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::rtmp::Args;

namespace {

// Repeats one character to the full User::ID_LENGTH, so different letters give distinct ids of a
// registered user's length, unlike the one-letter id that a sign-out leaves.
QString registeredId(char fill)
{
    return QString(User::ID_LENGTH, QChar::fromLatin1(fill));
}

const QString kMe = registeredId('a');
const QString kOther = registeredId('b');
const QString kPooled = registeredId('c');
const QString kSession = QStringLiteral("sess-1");

QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromLatin1(item);
    return out;
}

Value list(std::vector<Value> items)
{
    return Value::array(std::move(items));
}

// One FMSResponse on a test clock, its neighbours replaced by recorders: every notice goes to
// `steps` in the order it came, the banners and picture loads are kept for the test to look at.
class AccountCallsTest : public ::testing::Test {
protected:
    // The order counts: state is reset first, the pool and the services are in place before
    // FMSResponse is built, and record() connects before the tests make their calls so that no
    // notice is missed.
    AccountCallsTest()
    {
        resetModuleState();
        PoolUsers::start();
        FMSResponse::installServices({
            .roomId = {},
            .social = {},
            .getString =
                [](const QString& key, const QStringList& params) {
                    // The text stub shows how a string was made. A key alone gives <card_5>, and a
                    // key with parameters gives <you_stickers_received|#2>, where the # shows that
                    // the number went through numFormat.
                    if (params.isEmpty())
                        return QString(u'<' + key + u'>');
                    return QString(u'<' + key + u'|' + params.join(u'|') + u'>');
                },
            .numFormat = [](double v) -> QString { return u'#' + QString::number(v); },
            .loadPicture =
                [this](const QString& url, std::function<void(std::optional<QImage>)> done) {
                    // The load is parked, not answered, so that a test decides when the picture
                    // comes, whether it fails, or that it does not come.
                    pictureUrls.append(url);
                    pictureLoads.push_back(std::move(done));
                },
        });
        // The first callback answers true throughout; the second keeps just the command names,
        // which is enough to see whether uncacheUser was sent.
        UserLoader::setMainLink(
            {[] { return true; }, [this](const QString& command,
                                         const QVariantList&) { serverCommands.append(command); }});
        response = std::make_unique<FMSResponse>();
        record();
        signIn(kMe);
        pooled = User::make(kPooled);
        // Refused updates are checked against these starting values, so rows that expect likesLeft
        // 7, fid f0 or country DE have to change with them.
        pooled->setOnline(true);
        pooled->setFid(QStringLiteral("f0"));
        pooled->setCountry(QStringLiteral("DE"));
        pooled->setAge(40);
        pooled->setLikesLeft(7);
        pooled->setVip(1e12);
        PoolUsers::addUser(pooled);
    }
    ~AccountCallsTest() override
    {
        // The response goes while the state it works on is still up. The members that the
        // recorders write to outlive both steps, as a destructor's body runs before its members
        // are destroyed.
        response.reset();
        resetModuleState();
    }

    // Connects the notices of both AccountCalls and FMSResponse to one list. Signals within a
    // thread run their slots at once, so steps holds the true order across the two senders, and
    // payloads are kept beside it. The connections belong to context and end with it.
    void record()
    {
        FMSResponse* r = response.get();
        AccountCalls* a = &r->account();
        auto step = [this](const char* name) {
            // The inner lambda holds the pointer itself, so name has to be a literal or otherwise
            // outlive the connection.
            return [this, name] { steps.append(QString::fromLatin1(name)); };
        };
        QObject::connect(a, &AccountCalls::privateDialogsCleared, &context,
                         step("privateDialogsCleared"));
        QObject::connect(a, &AccountCalls::childLockCleared, &context, step("childLockCleared"));
        QObject::connect(a, &AccountCalls::fineClosed, &context, step("fineClosed"));
        QObject::connect(a, &AccountCalls::stickersCleared, &context, step("stickersCleared"));
        QObject::connect(a, &AccountCalls::mainChatHistoryDue, &context,
                         [this](const QVariantList& lines) {
                             steps.append(QStringLiteral("mainChatHistoryDue"));
                             history = lines;
                         });
        QObject::connect(a, &AccountCalls::progressDone, &context, step("progressDone"));
        QObject::connect(a, &AccountCalls::bonusReminderDue, &context, step("bonusReminderDue"));
        QObject::connect(a, &AccountCalls::dailyBonusSheetDue, &context,
                         [this](std::optional<int> taken) {
                             steps.append(QStringLiteral("dailyBonusSheetDue"));
                             sheetTaken = taken;
                         });
        QObject::connect(a, &AccountCalls::cardInfoDue, &context, [this](int card) {
            steps.append(QStringLiteral("cardInfoDue %1").arg(card));
        });
        QObject::connect(a, &AccountCalls::broadcastEndDue, &context,
                         [this](int card, qint64 endTime) {
                             steps.append(QStringLiteral("broadcastEndDue %1").arg(card));
                             broadcastEndTime = endTime;
                         });
        QObject::connect(r, &FMSResponse::signedOut, &context, step("signedOut"));
        QObject::connect(r, &FMSResponse::systemMessage, &context, [this](const QString& key) {
            steps.append(QStringLiteral("systemMessage ") + key);
        });
        QObject::connect(r, &FMSResponse::launcherEvent, &context, [this](const QString& type) {
            steps.append(QStringLiteral("launcherEvent ") + type);
        });
        QObject::connect(r, &FMSResponse::systemLine, &context, [this](const SystemLine& line) {
            steps.append(QStringLiteral("systemLine"));
            lines.append(line);
        });
        QObject::connect(r, &FMSResponse::banner, &context, [this](const BannerRequest& b) {
            steps.append(QStringLiteral("banner"));
            banners.append(b);
        });
        QObject::connect(r, &FMSResponse::registerFullAccountDue, &context,
                         step("registerFullAccountDue"));
        QObject::connect(r, &FMSResponse::promoOffersDue, &context, step("promoOffersDue"));
    }

    void signIn(const QString& id)
    {
        UserPtr me = User::make(id);
        PoolUsers::addUser(me);
        My::setInfo(me);
    }

    // Calls the handler the server would reach, with the arguments as they arrive.
    void serverCall(const QString& name, const Args& args = {})
    {
        const auto* method = response->client()->find(name);
        // A fatal assertion leaves just this helper, so the calling test continues even when the
        // name is not registered.
        ASSERT_TRUE(method) << qPrintable(name);
        const Value answer = (*method)(args);
        EXPECT_TRUE(answer.isUndefined()) << "no account call answers the server";
    }

    // Moves the clock, running the deferred calls that fall due as frames would.
    void advance(qint64 ms)
    {
        // The clock moves in one jump and update() is called once after it, so calls that fall due
        // within the span run at its end and not at their own times. Tests of an exact delay
        // therefore stop one millisecond short first.
        clock.advance(ms);
        FunctionUtils::update();
    }

    void deliverPicture(std::optional<QImage> picture)
    {
        ASSERT_FALSE(pictureLoads.empty());
        // The oldest load is answered first. It is taken out of the list before it is called, so a
        // callback that asks for another picture can append without disturbing this one.
        auto done = std::move(pictureLoads.front());
        pictureLoads.erase(pictureLoads.begin());
        done(std::move(picture));
    }

    // Cards are keyed by their number as text, and a card not held counts as 0.
    static int cardCount(int card) { return My::cards().value(QString::number(card), 0).toInt(); }

    // A store that cannot be opened counts as holding no session, the same as one without the key.
    static bool sessionCacheHeld()
    {
        const auto store = zb::store::Store::open(QStringLiteral("sessionOb"));
        return store && store->contains(QStringLiteral("session"));
    }

    // Test time starts at 1000, which the broadcast reward test relies on: 500 later it expects an
    // end time of 1500.
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    std::unique_ptr<FMSResponse> response;
    QObject context;
    UserPtr pooled;
    QStringList steps;
    QVariantList history;
    std::optional<int> sheetTaken;
    // Stays at -1 until a broadcastEndDue notice brings a time.
    qint64 broadcastEndTime = -1;
    QList<SystemLine> lines;
    QList<BannerRequest> banners;
    // Keeps the requested addresses for good, while pictureLoads shrinks as loads are answered, so
    // the number of requests made is taken from here.
    QStringList pictureUrls;
    std::vector<std::function<void(std::optional<QImage>)>> pictureLoads;
    QStringList serverCommands;
};

// ---- session end and rejection ----

TEST_F(AccountCallsTest, LogoutAmsSignsOutInOrderAndRendersTheGivenMainChat)
{
    FMSRequest::setSession(kSession);
    const Value line1 = Value::object({{QStringLiteral("msg"), QStringLiteral("hi")}});
    // The comma in the second message shows that history lines arrive as array items and are not
    // split as text.
    const Value line2 = Value::object({{QStringLiteral("msg"), QStringLiteral("a, b")}});
    serverCall(QStringLiteral("logoutAms"),
               {Value::object({{QStringLiteral("livingroomHistory"), list({line1, line2})}})});

    // The order is part of the check: private dialogs, child lock and fine go before signedOut,
    // the main chat is filled after it, and progressDone closes the sequence.
    EXPECT_EQ(steps, (L({"privateDialogsCleared", "childLockCleared", "fineClosed", "signedOut",
                         "stickersCleared", "mainChatHistoryDue", "progressDone"})));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1].toMap().value(QStringLiteral("msg")).toString(), QStringLiteral("a, b"));
    ASSERT_TRUE(My::info());
    EXPECT_EQ(My::info()->iid(), QStringLiteral("n"));
    // The ended session is gone: the next connect goes out without it.
    EXPECT_TRUE(FMSRequest::session().isEmpty());
    EXPECT_TRUE(FMSRequest::connectObject()[u"session"].isNull());
}

TEST_F(AccountCallsTest, LogoutAmsWithoutAHistoryLeavesTheMainChat)
{
    FMSRequest::setSession(kSession);
    // A history that is text and not an array is passed over: mainChatHistoryDue is missing from
    // the steps while the sign-out itself runs in full.
    serverCall(QStringLiteral("logoutAms"),
               {Value::object({{QStringLiteral("livingroomHistory"), QStringLiteral("x")}})});
    EXPECT_EQ(steps, (L({"privateDialogsCleared", "childLockCleared", "fineClosed", "signedOut",
                         "stickersCleared", "progressDone"})));
    EXPECT_TRUE(FMSRequest::connectObject()[u"session"].isNull());
}

TEST_F(AccountCallsTest, AuthErrorDropsTheSessionThenTellsChatAndLauncher)
{
    FMSRequest::setSession(kSession);
    serverCall(QStringLiteral("authError"), {QStringLiteral("why"), QStringLiteral("detail")});
    // A refused session signs the user out as well, but with a shorter sequence than logoutAms:
    // the notices for dialogs, lock, fine and stickers are absent, and the chat and the launcher
    // are told instead.
    EXPECT_EQ(steps,
              (L({"signedOut", "systemMessage authorization_error", "launcherEvent update"})));
    EXPECT_TRUE(FMSRequest::session().isEmpty());
    EXPECT_EQ(My::info()->iid(), QStringLiteral("n"));

    // The client object's own entry runs the same steps.
    steps.clear();
    // The first call left the guest in place, so a user is signed in again to give the direct call
    // something to end.
    signIn(kMe);
    response->authError();
    EXPECT_EQ(steps,
              (L({"signedOut", "systemMessage authorization_error", "launcherEvent update"})));
}

// ---- coins and experience ----

struct CoinsRow {
    const char* name;
    int startExperience;
    int experience;
    bool levelChanges;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it in reports in place of a dump
// of the row's bytes.
void PrintTo(const CoinsRow& row, std::ostream* os)
{
    *os << row.name;
}

class CoinsAndExpTest : public AccountCallsTest, public ::testing::WithParamInterface<CoinsRow> {};

TEST_P(CoinsAndExpTest, SetsCoinsAndAlwaysDropsTheSessionCopy)
{
    const CoinsRow& row = GetParam();
    // Levels start at 0, 100, 300 and 1000. From 150, going to 160 stays between 100 and 300, 310
    // crosses 300 upwards and 50 falls below 100, so the last two change the level.
    User::setExpToLvl({0, 100, 300, 1000});
    My::info()->setExperience(row.startExperience);
    My::setCoins(10);
    My::setSessionSO(kSession);
    // Without this check the later one could pass simply because no copy had been stored.
    ASSERT_TRUE(sessionCacheHeld());

    serverCall(QStringLiteral("updateCoinsAndExp"), {Value(250), Value(row.experience)});

    EXPECT_EQ(My::coins(), 250);
    EXPECT_EQ(My::info()->experience(), row.experience);
    EXPECT_FALSE(sessionCacheHeld());
    // uncacheUser goes to the server on a change of level in either direction, whereas the session
    // copy is dropped even when the experience stays the same.
    EXPECT_EQ(serverCommands.contains(QStringLiteral("uncacheUser")), row.levelChanges);
}

INSTANTIATE_TEST_SUITE_P(Rows, CoinsAndExpTest,
                         ::testing::Values(CoinsRow{"UnchangedExperience", 150, 150, false},
                                           CoinsRow{"SameLevel", 150, 160, false},
                                           CoinsRow{"LevelUp", 150, 310, true},
                                           CoinsRow{"LevelDown", 150, 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountCallsTest, UpdateCoinsAndExpIsOpenToTheClientItself)
{
    My::setSessionSO(kSession);
    response->account().updateCoinsAndExp(42, My::info()->experience());
    EXPECT_EQ(My::coins(), 42);
    EXPECT_FALSE(sessionCacheHeld());
}

// ---- user fields ----

struct FieldsRow {
    const char* name;
    Args args; // after the user id
    std::vector<std::pair<const char*, QVariant>> expected;
};
void PrintTo(const FieldsRow& row, std::ostream* os)
{
    *os << row.name;
}

class UserFieldsTest : public AccountCallsTest, public ::testing::WithParamInterface<FieldsRow> {};

// Text lists are split at commas and may hold fewer values than names: "3" for
// likesLeft,online,vip,country sets likesLeft and gives the rest their empty value, NaN for vip.
// More values than names refuse the whole call, as with "a,b,9" for two names, since the extra
// comma leaves the pairing unclear. Arrays keep a comma inside a value, but their lengths have to
// match.
TEST_P(UserFieldsTest, AppliesKnownFieldsByType)
{
    // Values are read by the field's type. In these rows a flag is false for "false" or empty text
    // and true for other text, even "0". Numbers lose their fraction and are held in range: " 12.9
    // " gives 12 and 1e12 gives the largest int. A value of the wrong type leaves its own field
    // alone, and the fields after it are still applied.
    const FieldsRow& row = GetParam();
    Args args{Value(kPooled)};
    args.insert(args.end(), row.args.begin(), row.args.end());
    serverCall(QStringLiteral("updateUserFields"), args);
    for (const auto& [field, value] : row.expected) {
        const QVariant actual = pooled->property(field);
        // property() gives an invalid QVariant for a name the object does not have, so a misspelt
        // field in a row fails here and not in the comparison.
        ASSERT_TRUE(actual.isValid()) << field;
        // NaN is unequal to itself, so an expected NaN, the empty value of vip, is matched with
        // isnan().
        if (value.typeId() == QMetaType::Double && std::isnan(value.toDouble()))
            EXPECT_TRUE(std::isnan(actual.toDouble())) << field;
        else
            EXPECT_EQ(actual, value) << field;
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pooled user starts online, fid "f0", country "DE", age 40, 7 likes left, VIP until 1e12.
INSTANTIATE_TEST_SUITE_P(
    Rows, UserFieldsTest,
    ::testing::Values(
        FieldsRow{"FalseTextAndNumber",
                  {Value("online,lastActivity"), Value("false,5")},
                  {{"online", false}, {"lastActivity", qint64(5)}}},
        FieldsRow{"TrueTextSetsAFlag",
                  {Value("online,sex"), Value("true,true")},
                  {{"online", true}, {"sex", true}}},
        FieldsRow{"ZeroTextIsANonEmptyFlag", {Value("sex"), Value("0")}, {{"sex", true}}},
        FieldsRow{"EmptyTextClearsAFlag", {Value("online"), Value("")}, {{"online", false}}},
        FieldsRow{"NamesPastTheValuesTakeEmptyValues",
                  {Value("likesLeft,online,vip,country"), Value("3")},
                  {{"likesLeft", 3}, {"online", false}, {"vip", kNaN}, {"country", QString()}}},
        FieldsRow{"UnknownNameIsSkippedNotAStop",
                  {Value("bogus,likesLeft,iid,age"), Value("x,9,zz,30")},
                  {{"likesLeft", 9}, {"iid", kPooled}, {"age", 30}}},
        FieldsRow{"WrongTypedValueLeavesItsFieldOnly",
                  {Value("likesLeft,age"), Value("many,30")},
                  {{"likesLeft", 7}, {"age", 30}}},
        FieldsRow{"TextValueWithACommaIsRefusedWhole",
                  {Value("country,likesLeft"), Value("a,b,9")},
                  {{"country", QStringLiteral("DE")}, {"likesLeft", 7}}},
        FieldsRow{"ArraysKeepAValuesComma",
                  {list({Value("fid"), Value("likesLeft")}), list({Value("a,b"), Value("9")})},
                  {{"fid", QStringLiteral("a,b")}, {"likesLeft", 9}}},
        FieldsRow{"ArraysOfUnequalLengthAreRefusedWhole",
                  {list({Value("fid"), Value("likesLeft")}), list({Value("x")})},
                  {{"fid", QStringLiteral("f0")}, {"likesLeft", 7}}},
        FieldsRow{
            "ArraysCarryTypedValues",
            {list({Value("online"), Value("likesLeft"), Value("vip"), Value("fid")}),
             list({Value(false), Value(12), Value(5.5e12), Value(5)})},
            {{"online", false}, {"likesLeft", 12}, {"vip", 5.5e12}, {"fid", QStringLiteral("f0")}}},
        FieldsRow{
            "ArraysNullIsTheEmptyValue",
            {list({Value("likesLeft"), Value("country")}), list({Value::null(), Value::null()})},
            {{"likesLeft", 0}, {"country", QString()}}},
        FieldsRow{"NumbersAreCutAndHeldInRange",
                  {Value("likesLeft,age"), Value(" 12.9 ,1e12")},
                  {{"likesLeft", 12}, {"age", std::numeric_limits<int>::max()}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountCallsTest, UpdateUserFieldsOfAUserNotInThePoolChangesNothing)
{
    const QString stranger = registeredId('d');
    serverCall(QStringLiteral("updateUserFields"),
               {Value(stranger), Value("likesLeft"), Value("3")});
    // The call must not create a pool entry for an id it does not know.
    EXPECT_FALSE(PoolUsers::pooled(stranger));
    EXPECT_EQ(pooled->likesLeft(), 7);
}

// ---- energy, mute, cards ----

TEST_F(AccountCallsTest, EnergyMuteAndReceivedCards)
{
    serverCall(QStringLiteral("updateEnergy"), {Value(30)});
    EXPECT_EQ(My::energy(), 30);
    // Negative energy is held at 0.
    serverCall(QStringLiteral("updateEnergy"), {Value(-5)});
    EXPECT_EQ(My::energy(), 0);

    serverCall(QStringLiteral("cantTalk"), {Value(600)});
    EXPECT_TRUE(My::cantTalk());
    serverCall(QStringLiteral("canTalk"));
    EXPECT_FALSE(My::cantTalk());

    My::setCards({{QStringLiteral("4"), 1}, {QStringLiteral("9"), 2}});
    // The third argument is the new total, not an addition: one held and two received would make
    // 3, but the count becomes 6. The 2 goes into the text of the system line.
    serverCall(QStringLiteral("onAddCards"), {Value(4), Value(2), Value(6)});
    EXPECT_EQ(cardCount(4), 6);
    EXPECT_EQ(cardCount(9), 2);
    EXPECT_EQ(steps, (L({"systemLine", "registerFullAccountDue"})));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, QStringLiteral("<you_stickers_received|#2>"));
    EXPECT_EQ(lines[0].values.value(QStringLiteral("card")).toMap(),
              (QVariantMap{{QStringLiteral("cardLink"), 4}}));
}

// ---- broadcast reward ----

struct RewardRow {
    const char* name;
    int card;
    int expectedCount;
    bool sheet;
};
void PrintTo(const RewardRow& row, std::ostream* os)
{
    *os << row.name;
}

class BroadcastRewardTest : public AccountCallsTest,
                            public ::testing::WithParamInterface<RewardRow> {};

// -1 means that no card was won. Card 7 goes from 2 to 3, card 30 is new and starts at 1, and card
// 0 is a real card, so treating zero as nothing would lose it.
TEST_P(BroadcastRewardTest, AddsTheCardAndOpensTheSummary)
{
    const RewardRow& row = GetParam();
    My::setCards({{QStringLiteral("7"), 2}});
    const QVariantMap before = My::cards();
    clock.advance(500);
    serverCall(QStringLiteral("broadcastReward"), {Value(row.card)});
    if (row.sheet) {
        EXPECT_EQ(steps, QStringList{QStringLiteral("broadcastEndDue %1").arg(row.card)});
        EXPECT_EQ(broadcastEndTime, 1500);
        EXPECT_EQ(cardCount(row.card), row.expectedCount);
    } else {
        EXPECT_TRUE(steps.isEmpty());
        // The whole map is compared, so an entry made for card -1 would be noticed.
        EXPECT_EQ(My::cards(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BroadcastRewardTest,
                         ::testing::Values(RewardRow{"NoReward", -1, 0, false},
                                           RewardRow{"HeldCard", 7, 3, true},
                                           RewardRow{"NewCard", 30, 1, true},
                                           RewardRow{"CardZero", 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- daily bonus ----

struct BonusDelayRow {
    const char* name;
    std::optional<bool> showNow; // none: no hook installed
    qint64 delay;
};
void PrintTo(const BonusDelayRow& row, std::ostream* os)
{
    *os << row.name;
}

class BonusDelayTest : public AccountCallsTest,
                       public ::testing::WithParamInterface<BonusDelayRow> {};

TEST_P(BonusDelayTest, BannerFollowsThePictureAfterTheDelay)
{
    const BonusDelayRow& row = GetParam();
    // With no value in showNow the hook stays uninstalled, which must behave like a hook that
    // answers false: 6000 ms, against 300 ms when it answers true.
    if (row.showNow)
        AccountCalls::installServices({.showBonusMsgNow = [now = *row.showNow] { return now; }});
    Settings::IMG_URL = QStringLiteral("https://img.test/lumo/img");
    Settings::RESOLUTION = QStringLiteral("m");
    My::setCards({{QStringLiteral("5"), 1}});

    // Two of card 5 come on top of the one held, making 3. The last argument is the count of
    // bonuses taken, which turns up again when the banner's action opens the sheet.
    serverCall(QStringLiteral("bonus"), {Value(5), Value(2), Value(3)});
    EXPECT_EQ(cardCount(5), 3);
    // The card and the reminder do not wait for the picture; the banner does.
    EXPECT_EQ(steps, L({"bonusReminderDue"}));
    EXPECT_EQ(pictureUrls, L({"https://img.test/lumo/img/cards/m/5.png"}));

    // The delay counts from the picture's arrival.
    advance(10000);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    deliverPicture(picture);
    // One millisecond short of the delay there must be no banner, and the next millisecond brings
    // it, which pins the delay exactly.
    advance(row.delay - 1);
    EXPECT_TRUE(banners.isEmpty());
    advance(1);
    ASSERT_EQ(banners.size(), 1);
    const BannerRequest& b = banners[0];
    EXPECT_EQ(b.text, QStringLiteral("<daily_reward_card|<card_5>>"));
    EXPECT_EQ(b.title, QStringLiteral("<your_daily_reward>"));
    EXPECT_EQ(b.picture, picture);
    ASSERT_TRUE(b.action);
    ASSERT_TRUE(b.pictureAction);
    // The two actions lead to different places: pictureAction asks for the details of card 5, and
    // action opens the daily bonus sheet with the 3 taken.
    b.pictureAction();
    b.action();
    EXPECT_EQ(sheetTaken, 3);
    EXPECT_EQ(steps, (L({"bonusReminderDue", "banner", "cardInfoDue 5", "dailyBonusSheetDue"})));

    // The promo offers come with the first frame 30000 ms after the picture, once.
    advance(AccountCalls::PROMO_OFFERS_DELAY_MS - row.delay - 1);
    // With a delay of 6000 the last advance added 23999, which brings the time since the picture
    // to 29999, one short of the promo delay; the 2 that follow pass it.
    EXPECT_FALSE(steps.contains(QStringLiteral("promoOffersDue")));
    advance(2);
    EXPECT_EQ(steps.count(QStringLiteral("promoOffersDue")), 1);
    // A further full delay shows that the offers are not repeated.
    advance(AccountCalls::PROMO_OFFERS_DELAY_MS);
    EXPECT_EQ(steps.count(QStringLiteral("promoOffersDue")), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, BonusDelayTest,
                         ::testing::Values(BonusDelayRow{"NoHook", std::nullopt, 6000},
                                           BonusDelayRow{"NotFromTheNotification", false, 6000},
                                           BonusDelayRow{"FromTheNotification", true, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BonusUserRow {
    const char* name;
    QString signsInAgain; // after the sign-out within the delay; empty for nobody
    bool banner;
};
void PrintTo(const BonusUserRow& row, std::ostream* os)
{
    *os << row.name;
}

class BonusUserTest : public AccountCallsTest,
                      public ::testing::WithParamInterface<BonusUserRow> {};

TEST_P(BonusUserTest, BannerOnlyForTheUserItCameFor)
{
    const BonusUserRow& row = GetParam();
    serverCall(QStringLiteral("bonus"), {Value(5), Value(1), Value(2)});
    // A null QImage still counts as an arrived picture, unlike nullopt, which stands for a failed
    // load.
    deliverPicture(QImage());
    advance(1000);
    serverCall(QStringLiteral("logoutAms"), {Value::object({})});
    if (!row.signsInAgain.isEmpty())
        signIn(row.signsInAgain);
    // 1000 ms had already passed, so this goes beyond the banner's time. The logout alone does not
    // cancel the banner: if the same id has signed in again by the time it falls due, it is shown,
    // while another user or a guest does not get it.
    advance(AccountCalls::BONUS_BANNER_MS);
    EXPECT_EQ(banners.size(), row.banner ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BonusUserTest,
                         ::testing::Values(BonusUserRow{"AnotherUser", kOther, false},
                                           BonusUserRow{"Nobody", QString(), false},
                                           BonusUserRow{"TheSameUserAgain", kMe, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountCallsTest, BonusPictureThatFailsOrNeverComes)
{
    // A failed load still gives the banner, without a picture.
    serverCall(QStringLiteral("bonus"), {Value(5), Value(1)});
    deliverPicture(std::nullopt);
    advance(AccountCalls::BONUS_BANNER_MS);
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners[0].picture.isNull());
    banners[0].action();
    // The call came with two arguments, so the sheet is opened without a count and must not be
    // given a made-up 0.
    EXPECT_EQ(sheetTaken, std::nullopt) << "no count of bonuses taken came";

    // An answer that is no picture never calls back: the card stays, no banner.
    serverCall(QStringLiteral("bonus"), {Value(6), Value(1), Value(1)});
    pictureLoads.clear();
    advance(AccountCalls::PROMO_OFFERS_DELAY_MS);
    // The card is added by the call itself, before the picture is known, so it remains even though
    // the banner stays away.
    EXPECT_EQ(cardCount(6), 1);
    EXPECT_EQ(banners.size(), 1);
}

// ---- bad input: nothing crashes, and only what the call may change changes ----

struct Snapshot {
    // snapshot() fills these members by position, so the order here and there has to agree. State
    // that is not listed here goes unchecked by the bad-input rows.
    int coins = 0;
    int energy = 0;
    QVariantMap cards;
    bool cantTalk = false;
    QString session;
    QString me;
    int likesLeft = 0;
    QString fid;
    QStringList steps;
    // Counts the pictures asked for, not those still waiting for an answer.
    int pictureLoads = 0;
    bool operator==(const Snapshot&) const = default;
};

struct BadInputRow {
    const char* name;
    const char* call;
    Args args;
    std::function<void(Snapshot&)> changes; // what the call still does; none for nothing
};
void PrintTo(const BadInputRow& row, std::ostream* os)
{
    *os << row.name;
}

class BadInputTest : public AccountCallsTest, public ::testing::WithParamInterface<BadInputRow> {
protected:
    Snapshot snapshot() const
    {
        return {My::coins(),
                My::energy(),
                My::cards(),
                My::cantTalk(),
                FMSRequest::session(),
                My::info() ? My::info()->iid() : QString(),
                pooled->likesLeft(),
                pooled->fid(),
                steps,
                int(pictureUrls.size())};
    }
};

TEST_P(BadInputTest, ChangesOnlyWhatItShould)
{
    const BadInputRow& row = GetParam();
    FMSRequest::setSession(kSession);
    My::setCoins(10);
    My::setEnergy(20);
    My::setCards({{QStringLiteral("1"), 1}});
    My::setCantTalk(false);
    // Taken after the known start values are set. The row then edits this copy, and a row without
    // changes demands that nothing moved.
    Snapshot expected = snapshot();
    if (row.changes)
        row.changes(expected);
    serverCall(QString::fromLatin1(row.call), row.args);
    // Deferred calls get the full promo delay of test time, so a late side effect still lands in
    // the comparison.
    advance(AccountCalls::PROMO_OFFERS_DELAY_MS);
    EXPECT_EQ(snapshot(), expected);
}

// Constants in one source file are initialised from top to bottom, so kObj and kNaN have to stay
// above kJunk, which copies them.
const Value kObj = Value::object({{QStringLiteral("a"), 1}});
// Five kinds of value: object, flag, null, NaN and text. Calls that can do without their
// arguments, such as authError and cantTalk, must still do their work when given these.
const Args kJunk{Value(kObj), Value(true), Value::null(), Value(kNaN), Value("x")};

// The steps are replaced and not appended to, which holds because no step has been recorded when a
// row's snapshot is taken.
void signedOutBy(Snapshot& s, const QStringList& steps)
{
    s.session = QString();
    s.me = QStringLiteral("n");
    s.steps = steps;
}
// The logout sequence without mainChatHistoryDue, as the rows using it bring no history.
const QStringList kLogoutSteps = L({"privateDialogsCleared", "childLockCleared", "fineClosed",
                                    "signedOut", "stickersCleared", "progressDone"});
const QStringList kAuthErrorSteps =
    L({"signedOut", "systemMessage authorization_error", "launcherEvent update"});

// Three rules run through the rows. A missing or wrongly typed required argument drops the whole
// call: for updateEnergy the text "5" is no number, and neither is a flag or null. Surplus
// arguments are ignored. Optional ones do not hold up the rest, so logoutAms signs out even with
// no arguments. A row ending in {} has no changes function and expects the state to stay as it
// was.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadInputTest,
    ::
        testing::
            Values(
                BadInputRow{"LogoutAmsNone",
                            "logoutAms",
                            {},
                            [](Snapshot& s) { signedOutBy(s, kLogoutSteps); }},
                BadInputRow{"LogoutAmsJunk",
                            "logoutAms",
                            {Value(5), Value("x"), kObj},
                            [](Snapshot& s) { signedOutBy(s, kLogoutSteps); }},
                BadInputRow{"AuthErrorJunk", "authError", kJunk,
                            [](Snapshot& s) { signedOutBy(s, kAuthErrorSteps); }},
                BadInputRow{"CoinsNone", "updateCoinsAndExp", {}, {}},
                BadInputRow{"CoinsOne", "updateCoinsAndExp", {Value(5)}, {}},
                BadInputRow{"CoinsText", "updateCoinsAndExp", {Value("5"), Value(7)}, {}},
                BadInputRow{"ExperienceFlag", "updateCoinsAndExp", {Value(5), Value(true)}, {}},
                BadInputRow{"CoinsNaN", "updateCoinsAndExp", {Value(kNaN), Value(7)}, {}},
                BadInputRow{"CoinsExtra",
                            "updateCoinsAndExp",
                            {Value(5), Value(0), Value("x"), kObj},
                            [](Snapshot& s) { s.coins = 5; }},
                BadInputRow{"FieldsNone", "updateUserFields", {}, {}},
                BadInputRow{"FieldsIdOnly", "updateUserFields", {Value(kPooled)}, {}},
                BadInputRow{
                    "FieldsNoValues", "updateUserFields", {Value(kPooled), Value("likesLeft")}, {}},
                BadInputRow{"FieldsNumericId",
                            "updateUserFields",
                            {Value(5), Value("likesLeft"), Value("3")},
                            {}},
                BadInputRow{"FieldsEmptyId",
                            "updateUserFields",
                            {Value(""), Value("likesLeft"), Value("3")},
                            {}},
                BadInputRow{"FieldsArrayAndText",
                            "updateUserFields",
                            {Value(kPooled), list({Value("likesLeft")}), Value("3")},
                            {}},
                BadInputRow{"FieldsTextAndArray",
                            "updateUserFields",
                            {Value(kPooled), Value("likesLeft"), list({Value("3")})},
                            {}},
                BadInputRow{"FieldsObject", "updateUserFields", {Value(kPooled), kObj, kObj}, {}},
                BadInputRow{
                    "FieldsExtra",
                    "updateUserFields",
                    {Value(kPooled), Value("likesLeft,fid"), Value("3,g"), Value("x"), kObj},
                    [](Snapshot& s) {
                        // The two text lists pair up as likesLeft with 3 and fid with g; the
                        // arguments after them have no effect.
                        s.likesLeft = 3;
                        s.fid = QStringLiteral("g");
                    }},
                BadInputRow{"EnergyNone", "updateEnergy", {}, {}},
                BadInputRow{"EnergyText", "updateEnergy", {Value("5")}, {}},
                BadInputRow{"EnergyFlag", "updateEnergy", {Value(true)}, {}},
                BadInputRow{"EnergyNull", "updateEnergy", {Value::null()}, {}},
                BadInputRow{"EnergyExtra",
                            "updateEnergy",
                            {Value(5.9), Value(6)},
                            [](Snapshot& s) { s.energy = 5; }},
                BadInputRow{"CantTalkNone", "cantTalk", {}, [](Snapshot& s) { s.cantTalk = true; }},
                BadInputRow{"CantTalkJunk", "cantTalk", kJunk,
                            [](Snapshot& s) { s.cantTalk = true; }},
                BadInputRow{"CanTalkJunk", "canTalk", kJunk, {}},
                BadInputRow{"CardsNone", "onAddCards", {}, {}},
                BadInputRow{"CardsTwo", "onAddCards", {Value(1), Value(2)}, {}},
                BadInputRow{"CardsTextId", "onAddCards", {Value("1"), Value(2), Value(3)}, {}},
                BadInputRow{"CardsTextTotal", "onAddCards", {Value(1), Value(2), Value("3")}, {}},
                BadInputRow{"CardsNegativeId", "onAddCards", {Value(-1), Value(2), Value(3)}, {}},
                BadInputRow{
                    "CardsNegativeTotal", "onAddCards", {Value(1), Value(2), Value(-3)}, {}},
                BadInputRow{"CardsExtra",
                            "onAddCards",
                            {Value(1), Value(2), Value(3), Value(4)},
                            [](Snapshot& s) {
                                // This is the total of 3 from the third argument; the fourth is
                                // ignored.
                                s.cards = {{QStringLiteral("1"), 3}};
                                s.steps = L({"systemLine", "registerFullAccountDue"});
                            }},
                BadInputRow{"BonusNone", "bonus", {}, {}},
                BadInputRow{"BonusOne", "bonus", {Value(1)}, {}},
                BadInputRow{"BonusTextCard", "bonus", {Value("1"), Value(2), Value(3)}, {}},
                BadInputRow{"BonusTextCount", "bonus", {Value(1), Value("2"), Value(3)}, {}},
                BadInputRow{"BonusNegativeCount", "bonus", {Value(1), Value(-2), Value(3)}, {}},
                BadInputRow{"BonusTextTaken",
                            "bonus",
                            {Value(1), Value(2), Value("3")},
                            [](Snapshot& s) {
                                // 1 held and 2 given make 3. Text in place of the taken count
                                // costs just that count, and the card, the reminder and the
                                // picture request go ahead.
                                s.cards = {{QStringLiteral("1"), 3}};
                                s.steps = L({"bonusReminderDue"});
                                s.pictureLoads = 1;
                            }},
                BadInputRow{"BonusExtra",
                            "bonus",
                            {Value(1), Value(2), Value(3), kObj},
                            [](Snapshot& s) {
                                s.cards = {{QStringLiteral("1"), 3}};
                                // No picture is delivered in this row, so neither a banner nor the
                                // promo offers join the steps, even after the long wait.
                                s.steps = L({"bonusReminderDue"});
                                s.pictureLoads = 1;
                            }},
                BadInputRow{"RewardNone", "broadcastReward", {}, {}},
                BadInputRow{"RewardText", "broadcastReward", {Value("5")}, {}},
                BadInputRow{"RewardNull", "broadcastReward", {Value::null()}, {}},
                BadInputRow{"RewardBelowNone", "broadcastReward", {Value(-2)}, {}},
                BadInputRow{"RewardExtra",
                            "broadcastReward",
                            {Value(1), Value(6)},
                            [](Snapshot& s) {
                                // One held and one won make 2; the second argument is not read as
                                // a count.
                                s.cards = {{QStringLiteral("1"), 2}};
                                s.steps = L({"broadcastEndDue 1"});
                            }},
                BadInputRow{"OnlineUsersNone", "newUpdateOnlineUsers", {}, {}},
                BadInputRow{"OnlineUsersJunk", "newUpdateOnlineUsers", kJunk, {}},
                BadInputRow{"PostersNone", "updatePostersUsers", {}, {}},
                BadInputRow{"PostersJunk", "updatePostersUsers", kJunk, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- over a real main connection ----

// The stand-in's main connection, as the session test drives it.
class AccountConnectionTest : public ::testing::Test {
protected:
    AccountConnectionTest()
    {
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
    }
    ~AccountConnectionTest() override { resetModuleState(); }

    // The network runs in real time, but deferred calls follow the test clock. A poll therefore
    // moves the clock by 1 ms when calls are pending and leaves it alone otherwise, so timers run
    // down while the test waits for the connection.
    bool until(const std::function<bool()>& done)
    {
        return zb::test::waitUntil([&] {
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }

    std::vector<zb::standin::RtmpStandin::ConnectSeen> mainConnects() const
    {
        std::vector<zb::standin::RtmpStandin::ConnectSeen> out;
        for (const auto& c : standin.connects())
            if (c.app == zb::standin::RtmpStandin::MAIN_APP)
                out.push_back(c);
        return out;
    }

    zb::test::ManualClock clock{1000};
    zb::test::FixedRandom random{QList<double>{0.0}};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
};

TEST_F(AccountConnectionTest, LogoutAmsOpensTheStreamAndTheReconnectCarriesNoSession)
{
    standin.setLoginFromConnect(false);
    FMSRequest::setSession(kSession);
    FMSRequest::connectFMS();
    ASSERT_TRUE(until([] { return FMSRequest::checkConnection(); }));
    ASSERT_EQ(mainConnects().size(), 1u);
    // The first connect does carry the session, which gives its absence from the second one a
    // meaning.
    EXPECT_EQ(mainConnects()[0].args[0][u"session"].toString(), kSession);

    // Counts afresh on each call, since it serves both as a check before the logout and as the
    // condition waited for after it.
    const auto liveConnects = [this] {
        int n = 0;
        for (const auto& c : standin.connects())
            n += c.app == zb::standin::RtmpStandin::LIVE_APP ? 1 : 0;
        return n;
    };
    EXPECT_EQ(liveConnects(), 0);

    standin.pushCall(QStringLiteral("logoutAms"),
                     {Value::object({{QStringLiteral("livingroomHistory"), list({})}})});
    ASSERT_TRUE(until([] { return FMSRequest::session().isEmpty(); }));
    // The stream connection is asked for too.
    ASSERT_TRUE(until([&] { return liveConnects() == 1; }));

    standin.dropMain();
    // The drop has to be noticed before the clock jumps; otherwise the reconnect would be
    // scheduled after the jump and gain nothing from it.
    ASSERT_TRUE(until([] { return FMSRequest::mainReconnectPending(); }));
    // Skips the shortest reconnect wait in one go; until() then runs off whatever remains, 1 ms
    // per poll.
    clock.advance(FMSRequest::RECONNECT_MIN_MS);
    ASSERT_TRUE(until([] { return FMSRequest::checkConnection(); }));
    const auto connects = mainConnects();
    // Exactly two main connects, so the second entry is the reconnect after the drop and no extra
    // attempt came between.
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_TRUE(connects[1].args[0][u"session"].isNull());
    EXPECT_EQ(connects[1].fault, QString());
}

} // namespace
