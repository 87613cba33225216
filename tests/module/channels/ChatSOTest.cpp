#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"

#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/rtmp/Connection.h"
#include "module/utils/FunctionUtils.h"
#include "module/channels/ChatSO.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;

namespace {

const QString kOwn = QStringLiteral("a00000000000000000000000000000a1");
const QString kOther = QStringLiteral("b00000000000000000000000000000b1");
const QString kRoom = QStringLiteral("d00000000000000000000000000000d1");

struct Shown {
    QVariantMap line;
    QString route;
    bool outOfView;
    bool outOfHistory;
};

// The signed-in user kOwn, recording services, and a manual clock.
class ChatSOTest : public ::testing::Test {
protected:
    ChatSOTest()
    {
        ChatSO::reset();
        My::reset();
        PoolUsers::reset();
        FunctionUtils::reset();
        Settings::reset();
        My::setLangGroup(QStringLiteral("en"));
        My::setInfo(User::make(kOwn));
        ChatServices s;
        s.roomId = [this] { return room; };
        s.addMessageToChat = [this](const QVariantMap& line, const QString& route, bool outOfView, bool outOfHistory) {
            shown.push_back({line, route, outOfView, outOfHistory});
        };
        s.ownRoomUnread = [this] { ++ownUnread; };
        s.renderHistory = [this](const QString& id, const QVariantList& history, bool mainChat) {
            rendered.push_back({id, history, mainChat});
        };
        s.showOwnRoomHistory = [this](const QString& id) { ownShown.append(id); };
        s.useGameCard = [this](const QString& to, const QString& from, int card, const QString&) {
            cards.append(QStringLiteral("%1>%2:%3").arg(from, to).arg(card));
        };
        s.playMagicDraw = [this](const QString&, const QList<double>& points, const QString&, int) { drawn.append(points); };
        s.addSystemMessage = [this](const QString& text) { system.append(text); };
        ChatSO::installServices(std::move(s));
    }
    ~ChatSOTest() override
    {
        ChatSO::reset();
        My::reset();
        PoolUsers::reset();
        Online::reset();
        FunctionUtils::reset();
    }

    struct Render {
        QString id;
        QVariantList history;
        bool mainChat;
    };

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    QString room;
    std::vector<Shown> shown;
    std::vector<Render> rendered;
    QStringList ownShown;
    QStringList cards;
    QStringList system;
    QList<QList<double>> drawn;
    int ownUnread = 0;
};

// ---- drawings ----

struct DrawRow {
    const char* name;
    double canvas;
    QList<double> in;
    QList<double> out;
};

class ScalePointsTest : public ::testing::TestWithParam<DrawRow> {};

TEST_P(ScalePointsTest, OntoThe320Canvas)
{
    EXPECT_EQ(ChatSO::scalePoints(GetParam().in, GetParam().canvas), GetParam().out);
}

constexpr double S = ChatSO::STROKE_START;
INSTANTIATE_TEST_SUITE_P(
    Rows, ScalePointsTest,
    ::testing::Values(DrawRow{"HalvedFrom640", 640, {10, 20, S, S, 640, 3}, {5, 10, S, S, 320, 1.5}},
                      DrawRow{"UnchangedOn320", 320, {10, 20, S, S, 7, 9}, {10, 20, S, S, 7, 9}},
                      DrawRow{"DoubledFrom160", 160, {S, S, 1, 2}, {S, S, 2, 4}},
                      DrawRow{"HalfAPointDropped", 640, {2, 4, 6}, {1, 2}},
                      DrawRow{"ZeroCanvasIsNoDrawing", 0, {1, 2}, {}},
                      DrawRow{"NegativeCanvasIsNoDrawing", -320, {1, 2}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatSOTest, DrawingOnlyForTheCurrentRoomAndWithNumbers)
{
    room = kRoom;
    const auto points = Value::array({Value(640), Value(320)});
    ChatSO::onPlayMagicDraw({Value(kRoom), Value(kOther), points, Value(640), Value(kOwn), Value(3)});
    ChatSO::onPlayMagicDraw({Value(QStringLiteral("elsewhere")), Value(kOther), points, Value(640), Value(kOwn), Value(3)});
    ChatSO::onPlayMagicDraw({Value(kRoom), Value(kOther), Value::array({Value("x")}), Value(640), Value(kOwn)});
    ChatSO::onPlayMagicDraw({Value(kRoom), Value(kOther), points, Value(0), Value(kOwn)});
    ChatSO::onPlayMagicDraw({Value(kRoom)});
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0], (QList<double>{320, 160}));
}

// ---- chat lines ----

struct LineRow {
    const char* name;
    QString currentRoom;
    QVariantMap envelope;
    int shownCount;
    QString route;
    bool outOfView;
    bool outOfHistory;
    int ownUnread;
    int mainUnread;
};

QVariantMap line(const QString& from, const QString& to = {}, bool isPrivate = false)
{
    return {{QStringLiteral("postId"), QStringLiteral("p")}, {QStringLiteral("from"), from},
            {QStringLiteral("to"), to}, {QStringLiteral("text"), QStringLiteral("hi")},
            {QStringLiteral("private"), isPrivate}};
}

QVariantMap envelope(const QVariantMap& lastMsg, const QString& toRoom = {})
{
    QVariantMap e{{QStringLiteral("lastMsg"), lastMsg}};
    if (!toRoom.isEmpty())
        e.insert(QStringLiteral("toRoom"), toRoom);
    return e;
}

class MessageTest : public ChatSOTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(MessageTest, RoutesCountsAndKeepsOut)
{
    const LineRow& row = GetParam();
    room = row.currentRoom;
    ChatSO::message({Value::fromVariant(row.envelope)});
    ASSERT_EQ(int(shown.size()), row.shownCount);
    if (row.shownCount) {
        EXPECT_EQ(shown[0].route, row.route);
        EXPECT_EQ(shown[0].outOfView, row.outOfView);
        EXPECT_EQ(shown[0].outOfHistory, row.outOfHistory);
    }
    EXPECT_EQ(ownUnread, row.ownUnread);
    EXPECT_EQ(int(Settings::unreadMessagesMainChat), row.mainUnread);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageTest,
    ::testing::Values(
        LineRow{"OwnRoomWhileElsewhereCountsAndStoresUnseen", {}, envelope(line(kOther), kOwn), 1, kOwn, true, false, 1, 0},
        LineRow{"OtherRoomNotShownIsDropped", kRoom, envelope(line(kOther), QStringLiteral("zzz")), 0, {}, false, false, 0, 0},
        LineRow{"CurrentRoomIsShown", kRoom, envelope(line(kOther), kRoom), 1, kRoom, false, false, 0, 0},
        LineRow{"OwnEchoNeitherShownNorStored", {}, envelope(line(kOwn)), 1, ChatSO::MAIN_CHAT, true, true, 0, 0},
        LineRow{"MainChatLineToMeWhileInRoomCounts", kRoom, envelope(line(kOther, kOwn)), 1, ChatSO::MAIN_CHAT, false, false, 0, 1},
        LineRow{"PrivateLineToMeIsNotCounted", kRoom, envelope(line(kOther, kOwn, true)), 1, ChatSO::MAIN_CHAT, false, false, 0, 0},
        LineRow{"LineToMeOutsideRoomsIsNotCounted", {}, envelope(line(kOther, kOwn)), 1, ChatSO::MAIN_CHAT, false, false, 0, 0},
        LineRow{"EnvelopeWithoutRecordIsIgnored", {}, QVariantMap{{QStringLiteral("lastMsg"), QStringLiteral("x")}}, 0, {}, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatSOTest, MessageWithNoOrWrongArgumentsIsIgnored)
{
    ChatSO::message({});
    ChatSO::message({Value(5)});
    ChatSO::message({Value::null()});
    EXPECT_TRUE(shown.empty());
}

// ---- card plays ----

TEST_F(ChatSOTest, CardPlaysOnOrByTheUserProduceNothingUnlessMirrored)
{
    struct Row {
        QString to, from;
        zb::rtmp::Args extra;
        bool passes;
    };
    const std::vector<Row> rows{
        {kOwn, kOther, {}, false},
        {kOther, kOwn, {}, false},
        {kOther, kOwn, {Value(kRoom), Value("mirror")}, true},
        {kOther, kRoom, {}, true},
    };
    for (const Row& row : rows) {
        cards.clear();
        zb::rtmp::Args args{Value(row.to), Value(row.from), Value(7)};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        ChatSO::useGameCard(args);
        EXPECT_EQ(cards.size(), row.passes ? 1 : 0) << row.to.toStdString() << " " << row.from.toStdString();
    }
    cards.clear();
    ChatSO::useGameCard({Value(kOther), Value(kRoom), Value("seven")});
    ChatSO::useGameCard({Value(kOther)});
    EXPECT_TRUE(cards.isEmpty());
}

TEST_F(ChatSOTest, LikesCountForMeAndSpendTheLikedUsersLikesDownToOne)
{
    struct Row {
        QString from, to;
        int likesLeftBefore;
        int likesLeftAfter;
        int ownLikes;
        int hearts;
    };
    const QString third = QStringLiteral("e00000000000000000000000000000e1");
    const std::vector<Row> rows{
        {kOther, third, 3, 2, 0, 1},
        {kOther, third, 1, 1, 0, 1},  // never below 1 this way
        {kOther, kOwn, 2, 1, 1, 1},
        {kOwn, third, 3, 3, 0, 0},    // the user's own like was shown when sent
    };
    for (const Row& row : rows) {
        PoolUsers::reset();
        UserPtr liker = User::make(row.from), liked = User::make(row.to);
        liked->setLikesLeft(row.likesLeftBefore);
        PoolUsers::addUser(liker);
        PoolUsers::addUser(liked);
        if (row.to == kOwn)
            My::setInfo(liked);
        else
            My::setInfo(row.from == kOwn ? liker : User::make(kOwn));
        int ownLikes = 0, hearts = 0;
        ChatServices s = ChatSO::services();
        s.ownLiked = [&] { ++ownLikes; };
        s.heart = [&](const UserPtr& who, const QString& to) {
            EXPECT_EQ(who, liker);
            EXPECT_EQ(to, row.to);
            ++hearts;
        };
        ChatSO::installServices(s);
        ChatSO::like({Value(row.from), Value(row.to)});
        EXPECT_EQ(liked->likesLeft(), row.likesLeftAfter) << row.from.toStdString() << ">" << row.to.toStdString();
        EXPECT_EQ(ownLikes, row.ownLikes);
        EXPECT_EQ(hearts, row.hearts);
    }
    // Ids that are no texts are no like at all.
    int strays = 0;
    ChatServices s = ChatSO::services();
    s.ownLiked = [&] { ++strays; };
    s.heart = [&](const UserPtr&, const QString&) { ++strays; };
    ChatSO::installServices(s);
    My::setInfo(PoolUsers::getUser(kOwn) ? PoolUsers::getUser(kOwn) : User::make(kOwn));
    ChatSO::like({Value(5), Value(kOwn)});
    ChatSO::like({Value(kOther)});
    ChatSO::like({});
    EXPECT_EQ(strays, 0);
}

TEST(ChatHistoryTest, ModeratorRemovedAndNonRecordsAreLeftOut)
{
    const QVariantList slot{QVariantMap{{QStringLiteral("postId"), QStringLiteral("1")}},
                            QVariantMap{{QStringLiteral("postId"), QStringLiteral("2")}, {QStringLiteral("dellByAdm"), true}},
                            QStringLiteral("junk"), 42};
    const QVariantList shown = ChatSO::visibleHistory(slot);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toMap().value(QStringLiteral("postId")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(ChatSO::visibleHistory(QStringLiteral("not a list")).isEmpty());
    EXPECT_TRUE(ChatSO::visibleHistory(QVariant()).isEmpty());
}

TEST(NewcomerChannelTest, NamesByGroupSexAndAge)
{
    EXPECT_EQ(NewcomerPromoSO::channelName(QStringLiteral("en"), true, 24), QStringLiteral("en_f_24"));
    EXPECT_EQ(NewcomerPromoSO::channelName(QStringLiteral("ru"), false, 30), QStringLiteral("ru_m_30"));
}

// ---- joins against the stand-in ----

class ChatSOJoinTest : public ChatSOTest {
protected:
    ChatSOJoinTest()
    {
        EXPECT_TRUE(standin.listen());
        ChatSO::setConnection(&main);
    }
    ~ChatSOJoinTest() override
    {
        ChatSO::reset();
        ChatSO::setConnection(nullptr);
        main.close();
    }
    bool connectMain()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"),
                       {Value::object({{QStringLiteral("langGroup"), Value("en")},
                                       {QStringLiteral("session"), Value::null()},
                                       {QStringLiteral("gen"), Value(49.0)},
                                       {QStringLiteral("launcPlatform"), Value("and")}})});
        return zb::test::waitUntil([&] { return main.isConnected(); });
    }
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

    zb::standin::RtmpStandin standin;
    zb::rtmp::Connection main;
};

TEST_F(ChatSOJoinTest, WhileDownRetriesEvery2000msThenRendersHistory)
{
    ChatSO::connect(QStringLiteral("en"));
    for (int i = 0; i < 3; ++i) {
        clock.advance(ChatSO::RETRY_MS);
        EXPECT_FALSE(ChatSO::joined(QStringLiteral("en")));
    }
    ASSERT_TRUE(connectMain());
    clock.advance(ChatSO::RETRY_MS - 1);
    EXPECT_FALSE(ChatSO::joined(QStringLiteral("en")));
    clock.advance(1);
    EXPECT_TRUE(ChatSO::joined(QStringLiteral("en")));
    ASSERT_TRUE(until([&] { return !rendered.empty(); }));
    EXPECT_EQ(rendered[0].id, QStringLiteral("en"));
    EXPECT_TRUE(rendered[0].mainChat);
    ASSERT_EQ(rendered[0].history.size(), 1); // the removed line stays out
    EXPECT_EQ(rendered[0].history[0].toMap().value(QStringLiteral("postId")).toString(), QStringLiteral("p1"));
}

TEST_F(ChatSOJoinTest, WithoutDrawHistoryNothingRenders)
{
    ASSERT_TRUE(connectMain());
    ChatSO::connect(QStringLiteral("ru"), false);
    ChatSO::connect(kOwn);
    ASSERT_TRUE(until([&] { return !rendered.empty(); }));
    ASSERT_TRUE(until([&] { return standin.mainApp()->findSharedObject(QStringLiteral("ru"))->subscriberCount() == 1; }));
    for (const Render& r : rendered)
        EXPECT_NE(r.id, QStringLiteral("ru"));
    EXPECT_FALSE(rendered[0].mainChat);
}

TEST_F(ChatSOJoinTest, JoinedAgainOnlyShowsTheOwnRoomHistory)
{
    ASSERT_TRUE(connectMain());
    ChatSO::connect(kOwn);
    ChatSO::connect(kRoom);
    ChatSO::connect(kOwn);
    ChatSO::connect(kRoom);
    ChatSO::connect(kOwn, false);
    EXPECT_EQ(ChatSO::joinedIds().size(), 2);
    EXPECT_TRUE(ownShown.isEmpty()); // on the next frame
    ASSERT_TRUE(until([&] { return !ownShown.isEmpty(); }));
    EXPECT_EQ(ownShown, QStringList{kOwn});
}

TEST_F(ChatSOJoinTest, ServerLinesArriveAndCloseAllLeaves)
{
    ASSERT_TRUE(connectMain());
    ChatSO::connect(QStringLiteral("en"));
    ASSERT_TRUE(until([&] { return standin.mainApp()->findSharedObject(QStringLiteral("en"))->subscriberCount() == 1; }));
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("message"), {Value::fromVariant(envelope(line(kOther)))});
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("message"), {Value(3)});
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("noSuchHandler"), {Value(3)});
    ASSERT_TRUE(until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].route, ChatSO::MAIN_CHAT);
    ChatSO::closeAll();
    EXPECT_TRUE(ChatSO::joinedIds().isEmpty());
    ASSERT_TRUE(until([&] { return standin.mainApp()->findSharedObject(QStringLiteral("en"))->subscriberCount() == 0; }));
}

TEST_F(ChatSOJoinTest, NewcomerChannelNotForGuestsAndReplacedOnRejoin)
{
    ASSERT_TRUE(connectMain());
    My::setInfo(User::make(QStringLiteral("g1")));
    NewcomerPromoSO::connect();
    EXPECT_TRUE(NewcomerPromoSO::joinedName().isEmpty());

    UserPtr me = User::make(kOwn);
    me->setSex(false);
    My::setInfo(me);
    NewcomerPromoSO::connect();
    const QString first = NewcomerPromoSO::joinedName();
    EXPECT_TRUE(first.startsWith(QStringLiteral("en_m_"))) << first.toStdString();
    My::setLangGroup(QStringLiteral("ru"));
    NewcomerPromoSO::connect();
    EXPECT_TRUE(NewcomerPromoSO::joinedName().startsWith(QStringLiteral("ru_m_")));
    ASSERT_TRUE(until([&] {
        auto* old = standin.mainApp()->findSharedObject(first);
        return !old || old->subscriberCount() == 0;
    }));
}

} // namespace
