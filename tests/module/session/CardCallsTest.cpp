/*
 * Runs the card calls tickGame, addBuff, delBuff, clearBuffs and applyGameCard on the client
 * object of a real FMSResponse and checks their effect on buffs, energy, likes, room lines,
 * banners and signals. The fixture resets the shared module state, installs recording services and
 * puts two users in the pool; call() then finds a method by name and runs it with raw arguments.
 * Picture requests stay open until a test answers them, so the state before and after a picture
 * arrives can be checked. Server time and deferred calls follow a manual clock.
 */
#include "module/session/CardCalls.h"

#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"
#include "module/utils/FunctionUtils.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::amf::Value;

namespace {

const QString kMe = QStringLiteral("m0000000000000000000000000000001");
const QString kOther = QStringLiteral("o0000000000000000000000000000002");
const QString kRoom = QStringLiteral("room-1");
// Server time at the start of each test. Buff start times are written as kNow minus an age, so age
// 0 is a buff that has just begun.
constexpr double kNow = 2'000'000'000;
// Duration of the timed test cards, in milliseconds like the clock. A tick keeps a buff whose age
// is exactly D and removes it one millisecond later.
constexpr double D = 60000;

QVariantMap record(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap m;
    for (const auto& [k, v] : fields)
        m.insert(k, v);
    return m;
}

QVariantList codes(std::initializer_list<int> actions)
{
    QVariantList out;
    for (int a : actions)
        out << a;
    return out;
}

// The card calls on a real client object; the neighbours are recorders. Pictures load when
// the test says so.
class CardCallsTest : public ::testing::Test {
protected:
    // The reset comes first because users, buffs, cards and services live outside the fixture and
    // would otherwise carry over from the test before.
    CardCallsTest()
    {
        resetModuleState();
        UserServices users;
        Buffs::fillUserServices(users);
        installUserServices(std::move(users));
        FMSResponse::installServices({
            .roomId = {},
            .social = {},
            .getString = [](const QString& key, const QStringList&) { return key; },
            .numFormat = {},
            .loadPicture =
                [this](const QString& url, std::function<void(std::optional<QImage>)> done) {
                    // Keeps the callback instead of answering, so a test can run it with an image,
                    // run it with nullopt or throw it away.
                    pictures.append({url, std::move(done)});
                },
        });
        CardCalls::installServices({
            .englishText = [](const QString& key) -> QString {
                // The prefix tells this service's text apart from that of getString, which returns
                // the bare key.
                return QStringLiteral("en:") + key;
            },
            .postSideApi =
                [this](const QString& method, const QVariantMap& form) {
                    posts.append({method, form});
                },
        });
        Server::setTime(kNow);
        // Energy counts what is spent, so 21 with -20 raises the figure by 20 a tick, while 22 and
        // 23 lower it by 500 and 20. Card 99 is left out on purpose of the tests that need an
        // unknown card.
        Cards::importCards({
            {u"8"_s, record({{u"duration"_s, D}, {u"actions"_s, codes({Cards::DEATH})}})},
            {u"21"_s, record({{u"duration"_s, D}, {u"energy"_s, -20}})},
            {u"22"_s, record({{u"duration"_s, D}, {u"energy"_s, 500}})},
            {u"23"_s, record({{u"duration"_s, D}, {u"energy"_s, 20}})},
            {u"39"_s, record({{u"actions"_s, codes({Cards::USER_BAN})}, {u"level"_s, 2}})},
            {u"40"_s, record({{u"level"_s, 2}})},
            {u"57"_s, record({{u"duration"_s, D}, {u"likes"_s, 25}})},
        });
        me = User::make(kMe);
        me->setFid(QStringLiteral("fid-me"));
        me->setName(QStringLiteral("Me"));
        // The calls find users in the pool by id; My::setInfo makes this one the local user.
        PoolUsers::addUser(me);
        My::setInfo(me);
        other = User::make(kOther);
        other->setName(QStringLiteral("Alice"));
        PoolUsers::addUser(other);
        QObject::connect(&response, &FMSResponse::systemLine, &context,
                         [this](const SystemLine& l) { lines.append(l); });
        QObject::connect(&response, &FMSResponse::banner, &context,
                         [this](const BannerRequest& b) { banners.append(b); });
        QObject::connect(&response, &FMSResponse::analyticsEvent, &context,
                         [this](const QString& c, const QString& a, const QString& l, double v) {
                             events.append(QStringList{c, a, l, QString::number(v)});
                         });
    }
    // The body runs before the members are destroyed, so the module state is reset while the clock
    // and the recorded lists still exist.
    ~CardCallsTest() override { resetModuleState(); }

    // Passes the arguments on unchecked, as the bad input rows need. A failed ASSERT_NE ends only
    // this helper, not the test that called it.
    void call(const QString& name, const zb::rtmp::Args& args)
    {
        const zb::rtmp::ClientObject::Method* method = response.client()->find(name);
        ASSERT_NE(method, nullptr) << qPrintable(name);
        (*method)(args);
    }
    // Every picture asked so far arrives (later asks wait for the next call).
    void loadPictures()
    {
        // The loop works on a moved-out list because a callback may ask for another picture and so
        // append to pictures, which could invalidate the iterators. In the level test, card 40's
        // callback asks for card 16's picture, which then waits for a second call.
        auto pending = std::move(pictures);
        pictures.clear();
        for (auto& [url, done] : pending)
            done(QImage(2, 2, QImage::Format_ARGB32));
    }
    QStringList pictureUrls() const
    {
        QStringList out;
        for (const auto& p : pictures)
            out << p.first;
        return out;
    }

    zb::test::TempDataDir dataDir;
    zb::test::ManualClock clock{1000};
    FMSResponse response;
    // Receiver of the recording connections; Qt drops them when it is destroyed.
    QObject context;
    UserPtr me;
    UserPtr other;
    QList<std::pair<QString, std::function<void(std::optional<QImage>)>>> pictures;
    QList<std::pair<QString, QVariantMap>> posts;
    QList<SystemLine> lines;
    QList<BannerRequest> banners;
    QList<QStringList> events;
};

// ---- tickGame ----

struct TickRow {
    QString name;
    int recovery;
    int spent;
    QList<std::pair<int, double>> ownBuffs; // card, age at the tick
    QList<std::pair<int, double>> globalBuffs;
    int expected;
};

class TickGame : public CardCallsTest, public ::testing::WithParamInterface<TickRow> {};

// The rows pin down the order of a tick: expired buffs go, RECOVERY comes off the spent energy but
// not below 0, the local user's buffs then apply, and the result is held between 0 and the bar's
// maximum.
TEST_P(TickGame, RecoversPrunesAndAppliesOwnBuffEnergy)
{
    const TickRow& row = GetParam();
    EnergyCosts::RECOVERY = row.recovery;
    My::setEnergy(row.spent);
    QVariantMap global;
    for (const auto& [card, age] : row.globalBuffs)
        global.insert(QString::number(card), kNow - age);
    Buffs::setLists({}, global);
    for (const auto& [card, age] : row.ownBuffs)
        Buffs::addBuff(kMe, card, kNow - age);
    call(QStringLiteral("tickGame"), {});
    EXPECT_EQ(My::energy(), row.expected);
}

// With 0 spent, recovery stops at 0 and the drain gives 20; carrying -5 over would give 15. At age
// D the buff still counts, so 50 - 5 + 20 = 65, while at D + 1 only 45 is left. In the overfull
// row 1000 - 5 is cut to 100; cutting before recovery would leave 95.
const TickRow kTickRows[] = {
    {u"SpentEqualToRecoveryLeavesZero"_s, 5, 5, {}, {}, 0},
    {u"SpentZeroWithADrainOf20Leaves20"_s, 5, 0, {{21, 0}}, {}, 20},
    {u"SpentZeroWithAGiftOf500LeavesZero"_s, 5, 0, {{22, 0}}, {}, 0},
    {u"GlobalBuffsTakeNoPart"_s, 5, 50, {}, {{21, 0}}, 45},
    {u"AnExpiredBuffIsPrunedFirst"_s, 5, 50, {{21, D + 1}}, {}, 45},
    {u"ABuffAsOldAsItsDurationStillCounts"_s, 5, 50, {{21, D}}, {}, 65},
    {u"DrainAndGiftInTurn"_s, 0, 10, {{21, 0}, {23, 0}}, {}, 10},
    {u"ABarReportedOverfullIsHeldAtItsMaximum"_s, 5, 1000, {}, {}, 100},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, TickGame, ::testing::ValuesIn(kTickRows),
                         [](const auto& info) { return info.param.name.toStdString(); });

TEST_F(CardCallsTest, TickPrunesEveryUser)
{
    const QString onlyUnknown = QStringLiteral("u0000000000000000000000000000003");
    // Neither 77 nor 78 is an imported card, so a tick removes both whatever their age. A user
    // left without buffs has no list, and getBuffs gives null.
    Buffs::addBuff(onlyUnknown, 77, kNow);
    Buffs::addBuff(onlyUnknown, 78, kNow - 10 * D);
    Buffs::addBuff(kOther, 8, kNow - D); // its age equals the duration
    call(QStringLiteral("tickGame"), {});
    EXPECT_FALSE(Buffs::getBuffs(onlyUnknown));
    ASSERT_TRUE(Buffs::getBuffs(kOther));
    EXPECT_FALSE(Buffs::isBuff(kOther, Cards::DEATH)); // kept, but no longer in force
    // Server time moves with the manual clock, so this takes the age to D + 1 and the next tick
    // prunes the buff.
    clock.advance(1);
    call(QStringLiteral("tickGame"), {});
    EXPECT_FALSE(Buffs::getBuffs(kOther));
}

TEST_F(CardCallsTest, AFloodOfTicksStaysOnTheBar)
{
    EnergyCosts::RECOVERY = 3;
    me->setLvl(2); // a bar of 200
    My::setEnergy(150);
    Buffs::addBuff(kMe, 21, kNow); // drains 20 a tick
    // Created after the starting energy is set, so it counts only the notices caused by ticks.
    QSignalSpy energy(My::notifier(), &MyNotifier::energyChanged);
    for (int i = 0; i < 1000; ++i) {
        call(QStringLiteral("tickGame"), {Value(i)}); // arguments are not read
        ASSERT_GE(My::energy(), 0);
        ASSERT_LE(My::energy(), 200);
    }
    // Each tick adds 20 - 3 = 17, so 150 goes to 167, 184 and then 201, held at 200. Later ticks
    // reach 217 and are held again; the interim 197 is not announced, or the count below would be
    // higher.
    EXPECT_EQ(My::energy(), 200);
    EXPECT_EQ(energy.count(), 3); // 167, 184, 200: no notice once nothing changes
}

// ---- addBuff ----

TEST_F(CardCallsTest, LikeLimitCardForAnotherUserSetsHisLikesWithoutABanner)
{
    // The arguments are card, start time, target, sender and room. The new like limit reaches the
    // target at once, without waiting for a picture.
    call(QStringLiteral("addBuff"),
         {Value(57), Value(kNow), Value(kOther), Value(kMe), Value(kRoom)});
    EXPECT_EQ(other->likesLeft(), 25);
    EXPECT_TRUE(pictures.isEmpty());
    loadPictures();
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(Buffs::getBuffs(kOther));
}

TEST_F(CardCallsTest, LikeLimitCardForMeShowsItsDescriptionOnceThePictureLoads)
{
    // The picture address is joined from IMG_URL, the cards folder, RESOLUTION and the card id.
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    Settings::RESOLUTION = QStringLiteral("s");
    call(QStringLiteral("addBuff"),
         {Value(57), Value(kNow), Value(kMe), Value(kOther), Value(kRoom)});
    EXPECT_EQ(me->likesLeft(), 25);
    EXPECT_EQ(pictureUrls(),
              QStringList{QStringLiteral("https://img.example/lumo/img/cards/s/57.png")});
    EXPECT_TRUE(banners.isEmpty()); // waits for the picture
    // The event goes out during the call itself, and its label comes from englishText, not
    // getString.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0), (QStringList{u"cards"_s, u"buffs"_s, u"en:card_57"_s, u"1"_s}));
    loadPictures();
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.at(0).text, QStringLiteral("card_57_descr"));
    EXPECT_FALSE(banners.at(0).title);
    EXPECT_FALSE(banners.at(0).picture.isNull());
    QSignalSpy details(&response.cards(), &CardCalls::cardDetailsDue);
    ASSERT_TRUE(banners.at(0).action);
    // The banner carries its follow-up as a function; running it emits cardDetailsDue with the
    // card id.
    banners.at(0).action();
    ASSERT_EQ(details.count(), 1);
    EXPECT_EQ(details.at(0).at(0).toInt(), 57);
}

TEST_F(CardCallsTest, ABannerWhosePictureFailsStillShows)
{
    // Sender and room may be left out. The nullopt answer below still releases the banner, with a
    // null image.
    call(QStringLiteral("addBuff"), {Value(57), Value(kNow), Value(kMe)});
    ASSERT_EQ(pictures.size(), 1);
    pictures.takeFirst().second(std::nullopt);
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners.at(0).picture.isNull());
}

TEST_F(CardCallsTest, DeathCardPutsALineInTheRoom)
{
    call(QStringLiteral("addBuff"),
         {Value(8), Value(kNow), Value(kMe), Value(kOther), Value(kRoom)});
    EXPECT_TRUE(lines.isEmpty());
    loadPictures();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).roomId, kRoom);
    // getString returns its key, so the text is that key plus a placeholder. The placeholder stays
    // unfilled here, and the users travel in values and record.
    EXPECT_EQ(lines.at(0).text, QStringLiteral("user_send_sticker_to_user\r\n%icon%"));
    EXPECT_EQ(lines.at(0).senderId, kOther);
    EXPECT_EQ(lines.at(0).values.value(u"to"_s).toMap().value(u"user"_s).toString(), kMe);
    EXPECT_EQ(lines.at(0).record,
              (QVariantMap{{u"card"_s, 8}, {u"from"_s, kOther}, {u"to"_s, kMe}}));

    // Without a sender, the target alone.
    call(QStringLiteral("addBuff"), {Value(8), Value(kNow), Value(kOther), Value(), Value(kRoom)});
    loadPictures();
    ASSERT_EQ(lines.size(), 2);
    // With no sender, the target takes the sender's place: senderId is kOther, and the record has
    // an empty from and no to.
    EXPECT_EQ(lines.at(1).text, QStringLiteral("%to%\r\n%card%"));
    EXPECT_EQ(lines.at(1).senderId, kOther);
    EXPECT_EQ(lines.at(1).record, (QVariantMap{{u"card"_s, 8}, {u"from"_s, QString()}}));
}

// The callback is dropped without being run, unlike the nullopt answer that still shows a banner.
// The line is made inside the callback, so none reaches the room.
TEST_F(CardCallsTest, AnAnswerThatIsNotAPictureDropsTheLine)
{
    call(QStringLiteral("addBuff"),
         {Value(8), Value(kNow), Value(kMe), Value(kOther), Value(kRoom)});
    pictures.clear(); // the loader never calls back
    EXPECT_TRUE(lines.isEmpty());
}

// The buff list takes a card that was never imported, but without its record there is no picture
// to ask for and no event to send.
TEST_F(CardCallsTest, UnknownCardIsRecordedAndShowsNothing)
{
    call(QStringLiteral("addBuff"),
         {Value(99), Value(kNow), Value(kMe), Value(kOther), Value(kRoom)});
    ASSERT_TRUE(Buffs::getBuffs(kMe));
    EXPECT_EQ(*Buffs::getBuffs(kMe), (BuffMap{{99, kNow}}));
    EXPECT_TRUE(pictures.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    call(QStringLiteral("delBuff"), {Value(99), Value(kMe), Value(u"a"_s), Value(u"b"_s)});
    // Removing the only buff removes the user's list as well, so getBuffs is null again.
    EXPECT_FALSE(Buffs::getBuffs(kMe));
}

// ---- applyGameCard ----

TEST_F(CardCallsTest, CardFromAnotherUserShowsTheLine)
{
    // The arguments start with sender, card and room. No target is passed, because the card is
    // used on the local user, as the record's to shows.
    call(QStringLiteral("applyGameCard"),
         {Value(kOther), Value(40), Value(kRoom), Value::object()});
    loadPictures();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).text, QStringLiteral("user_uses_sticker_on_you\r\n%icon%"));
    EXPECT_EQ(lines.at(0).senderId, kOther);
    EXPECT_EQ(lines.at(0).record,
              (QVariantMap{{u"card"_s, 40}, {u"from"_s, kOther}, {u"to"_s, kMe}}));
}

TEST_F(CardCallsTest, CardOnOneselfShowsNoLineOnYou)
{
    call(QStringLiteral("applyGameCard"), {Value(kMe), Value(40), Value(kRoom)});
    // The picture is asked for even here; only the line that would follow it is left out.
    EXPECT_EQ(pictures.size(), 1);
    loadPictures();
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(CardCallsTest, CardBelowTheSendersLevelIsShownRemoved)
{
    // Card 40 has level 2, below the sender's 5, so a removal line follows the normal one. Its
    // picture is asked for in the first picture's callback, which keeps the two lines in order.
    other->setLvl(5);
    call(QStringLiteral("applyGameCard"), {Value(kOther), Value(40), Value(kRoom)});
    loadPictures(); // the card's picture
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(pictureUrls().size(), 1); // then card 16's
    loadPictures();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).roomId, kRoom);
    EXPECT_EQ(lines.at(1).text, QStringLiteral("%from%\r\n%remove_card%"));
    EXPECT_EQ(lines.at(1).values.value(u"remove_card"_s).toMap().value(u"cardPicture"_s).toInt(),
              Cards::CARD_REMOVE);
}

TEST_F(CardCallsTest, BanSendsIdsOnlyAndHoldsMeInMyRoom)
{
    FMSRequest::setSession(QStringLiteral("sess-1"));
    QSignalSpy ownRoom(&response.cards(), &CardCalls::ownRoomDue);
    QSignalSpy banLine(&response.cards(), &CardCalls::banSilenceLineDue);
    call(QStringLiteral("applyGameCard"), {Value(kOther), Value(39), Value(kRoom)});
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.at(0).first, QStringLiteral("send_ban_push"));
    // The whole map is compared, so an extra field such as a user's name would fail the test.
    EXPECT_EQ(posts.at(0).second, (QVariantMap{{u"sid"_s, QStringLiteral("sess-1")},
                                               {u"fid"_s, QStringLiteral("fid-me")},
                                               {u"bannerIid"_s, kOther}}));
    EXPECT_EQ(ownRoom.count(), 1);
    // One millisecond short of the delay nothing may run. The later advance of 2 ends one
    // millisecond past it, and the next update runs the deferred call once.
    clock.advance(CardCalls::BAN_LINE_DELAY_MS - 1);
    FunctionUtils::update();
    EXPECT_EQ(banLine.count(), 0);
    clock.advance(2); // deferred calls run on the first frame after they fall due
    FunctionUtils::update();
    EXPECT_EQ(banLine.count(), 1);
}

// The push needs a pooled sender with a name of his own, but ownRoomDue does not: the guest with
// the default name and the id outside the pool both cause it.
TEST_F(CardCallsTest, BanFromAnUnnamedSenderPostsNothing)
{
    const QString guest = QStringLiteral("g0000000000000000000000000000004");
    PoolUsers::addUser(User::make(guest)); // still u"Gst"_s
    QSignalSpy ownRoom(&response.cards(), &CardCalls::ownRoomDue);
    call(QStringLiteral("applyGameCard"), {Value(guest), Value(39)});
    call(QStringLiteral("applyGameCard"), {Value(QStringLiteral("not-pooled")), Value(39)});
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(ownRoom.count(), 2);
}

// Without a card record applyGameCard stops before any effect checked here, whereas addBuff still
// stores the unknown id.
TEST_F(CardCallsTest, UnknownCardUsedOnMeDoesNothing)
{
    QSignalSpy ownRoom(&response.cards(), &CardCalls::ownRoomDue);
    call(QStringLiteral("applyGameCard"), {Value(kOther), Value(99), Value(kRoom)});
    EXPECT_TRUE(pictures.isEmpty());
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(ownRoom.count(), 0);
}

// ---- clearBuffs and the log-in step ----

TEST_F(CardCallsTest, ClearBuffsOfMeEmptiesTheLedRow)
{
    Buffs::addBuff(kMe, 21, kNow);
    // Created after addBuff, so only the clearing is counted. The signal carries an empty
    // optional, not an empty map.
    QSignalSpy shown(Buffs::notifier(), &BuffsNotifier::ownBuffsShown);
    call(QStringLiteral("clearBuffs"), {Value(kMe)});
    EXPECT_FALSE(Buffs::getBuffs(kMe));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FALSE(shown.at(0).at(0).value<std::optional<BuffMap>>());
}

TEST_F(CardCallsTest, OwnBuffsAtLogInMirrorAndBan)
{
    // Replaces the fixture's cards for this test: 21 now mirrors the app, and 39 bans for a set
    // duration.
    Cards::importCards(
        {{u"21"_s, record({{u"duration"_s, D}, {u"actions"_s, codes({Cards::MIRROR_LAND})}})},
         {u"39"_s, record({{u"duration"_s, D}, {u"actions"_s, codes({Cards::USER_BAN})}})}});
    Buffs::addBuff(kMe, 39, kNow);
    Buffs::addBuff(kMe, 21, kNow);
    // Starts from the unmirrored state, so the true result below must come from showOwnBuffs and
    // not from adding the buff.
    Buffs::UnmirrorApp();
    QSignalSpy ownRoom(&response.cards(), &CardCalls::ownRoomDue);
    response.cards().showOwnBuffs();
    EXPECT_TRUE(Buffs::mirrowApp());
    EXPECT_EQ(ownRoom.count(), 1);
}

// ---- bad input ----

struct BadRow {
    QString name;
    QString call;
    zb::rtmp::Args args;
    bool applies; // the call takes effect (extra arguments are not read)
};

class BadInput : public CardCallsTest, public ::testing::WithParamInterface<BadRow> {};

// What each call changes when it is taken: the buffs of kOther or a picture asked for.
TEST_P(BadInput, IsIgnoredOrTakesItsDefault)
{
    const BadRow& row = GetParam();
    // This buff starts one millisecond before kStart, so an accepted addBuff changes the stored
    // time, and an accepted delBuff or clearBuffs empties the list. Without it, a removal that was
    // ignored would look the same as one that worked.
    Buffs::addBuff(kOther, 57, kNow - 1);
    // A copy, because the map behind the pointer can change or disappear during the call.
    const BuffMap before = *Buffs::getBuffs(kOther);
    call(row.call, row.args);
    const BuffMap* after = Buffs::getBuffs(kOther);
    // A null list means the last buff was removed. An accepted applyGameCard shows up as a picture
    // request instead.
    const bool changed = !after || *after != before || !pictures.isEmpty();
    EXPECT_EQ(changed, row.applies);
}

// Objects in one source file are initialised from top to bottom, so this must stay below kOther,
// whose string it takes, and above the rows that use it.
const Value kTo(kOther);
const Value kStart(kNow);
// Required arguments must have the right type: the text 57 is not turned into a number, and NaN or
// an empty target is refused. A wrong type for the optional sender or room does not stop the call,
// and neither do surplus arguments.
const BadRow kBadRows[] = {
    {u"AddBuffNoArguments"_s, u"addBuff"_s, {}, false},
    {u"AddBuffCardAsText"_s, u"addBuff"_s, {Value(u"57"_s), kStart, kTo}, false},
    {u"AddBuffStartAsText"_s, u"addBuff"_s, {Value(57), Value(u"now"_s), kTo}, false},
    {u"AddBuffStartNaN"_s,
     u"addBuff"_s,
     {Value(57), Value(std::numeric_limits<double>::quiet_NaN()), kTo},
     false},
    {u"AddBuffTargetMissing"_s, u"addBuff"_s, {Value(57), kStart}, false},
    {u"AddBuffTargetANumber"_s, u"addBuff"_s, {Value(57), kStart, Value(7)}, false},
    {u"AddBuffTargetEmpty"_s, u"addBuff"_s, {Value(57), kStart, Value(u""_s)}, false},
    {u"AddBuffWrongSenderAndRoomTakeNone"_s,
     u"addBuff"_s,
     {Value(57), kStart, kTo, Value(5), Value::object()},
     true},
    {u"AddBuffTooMany"_s,
     u"addBuff"_s,
     {Value(57), kStart, kTo, Value(kMe), Value(kRoom), Value(1), Value(u"x"_s)},
     true},
    {u"DelBuffNoArguments"_s, u"delBuff"_s, {}, false},
    {u"DelBuffNoUser"_s, u"delBuff"_s, {Value(57)}, false},
    {u"DelBuffCardAsText"_s, u"delBuff"_s, {Value(u"57"_s), kTo}, false},
    {u"DelBuffUserANumber"_s, u"delBuff"_s, {Value(57), Value(3)}, false},
    {u"DelBuffTooMany"_s,
     u"delBuff"_s,
     {Value(57), kTo, Value(u"a"_s), Value(u"b"_s), Value(1)},
     true},
    {u"ClearBuffsNoArguments"_s, u"clearBuffs"_s, {}, false},
    {u"ClearBuffsUserANumber"_s, u"clearBuffs"_s, {Value(5)}, false},
    {u"ClearBuffsUserNull"_s, u"clearBuffs"_s, {Value::null()}, false},
    {u"ClearBuffsTooMany"_s, u"clearBuffs"_s, {kTo, Value(1)}, true},
    {u"ApplyNoArguments"_s, u"applyGameCard"_s, {}, false},
    {u"ApplyNoCard"_s, u"applyGameCard"_s, {kTo}, false},
    {u"ApplyCardAsText"_s, u"applyGameCard"_s, {kTo, Value(u"40"_s)}, false},
    {u"ApplySenderANumber"_s, u"applyGameCard"_s, {Value(5), Value(40)}, false},
    {u"ApplyWrongRoomTakesNone"_s, u"applyGameCard"_s, {kTo, Value(40), Value(3)}, true},
    {u"ApplyTooMany"_s,
     u"applyGameCard"_s,
     {kTo, Value(40), Value(kRoom), Value::object(), Value(1)},
     true},
};

// Each row gets a fresh fixture, so a change made by one cannot show up in the next.
INSTANTIATE_TEST_SUITE_P(Rows, BadInput, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return info.param.name.toStdString(); });

} // namespace
