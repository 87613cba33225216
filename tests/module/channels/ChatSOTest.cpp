/*
 * Checks the chat channels in two ways: handlers are called directly with AMF arguments and the
 * notifier's signals are recorded, and joins run over a real connection to a local test server.
 * The handlers read module-wide state such as the signed-in user, the user pool and the installed
 * services, so the base fixture resets that state, sets it up again and then connects its
 * recorders. One derived fixture adds pooled users and a card catalogue and turns system lines
 * into short texts; another adds the server. In the join tests, deferred work and retries move
 * only when the manual clock is advanced.
 */
#include "module/channels/ChatSO.h"

#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using namespace Qt::StringLiterals;

namespace {

// The ids differ in their first character, because the checks of system lines shorten users to one
// character and record values to two.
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
    // The members are built before this body runs, so the manual clock and the temporary data
    // directory are already in place when the module state is reset. The user and the language
    // group are set after the reset, which would otherwise act on them.
    ChatSOTest()
    {
        resetModuleState();
        My::setLangGroup(QStringLiteral("en"));
        My::setInfo(User::make(kOwn));
        ChatServices s;
        // The room is looked up at each call, so a test moves the user simply by assigning the
        // member; an empty id means being in no room.
        s.roomId = [this] { return room; };
        ChatSO::installServices(std::move(s));
        const ChatNotifier* n = ChatSO::notifier();
        // The recorders write into this fixture, so their connections are tied to a context object
        // that dies with it and cannot reach into a later test.
        QObject::connect(n, &ChatNotifier::messageArrived, &context,
                         [this](const QVariantMap& line, const QString& route, bool outOfView,
                                bool outOfHistory) {
                             shown.push_back({line, route, outOfView, outOfHistory});
                         });
        QObject::connect(n, &ChatNotifier::ownRoomUnread, &context, [this] { ++ownUnread; });
        QObject::connect(n, &ChatNotifier::historyArrived, &context,
                         [this](const QString& id, const QVariantList& history, bool mainChat) {
                             rendered.push_back({id, history, mainChat});
                         });
        QObject::connect(n, &ChatNotifier::ownRoomHistoryDue, &context,
                         [this](const QString& id) { ownShown.append(id); });
        QObject::connect(n, &ChatNotifier::gameCardUsed, &context,
                         [this](const QString& to, const QString& from, int card, const QString&) {
                             // The signal names the target first; the recorded text turns this
                             // round and reads "from>to:card".
                             cards.append(QStringLiteral("%1>%2:%3").arg(from, to).arg(card));
                         });
        QObject::connect(n, &ChatNotifier::magicDrawArrived, &context,
                         [this](const QString&, const QList<double>& points, const QString&, int) {
                             drawn.append(points);
                         });
        QObject::connect(n, &ChatNotifier::systemMessage, &context,
                         [this](const QString& text) { system.append(text); });
    }
    // The members still exist while this body runs, so anything the reset calls back into finds
    // the lists and the room intact.
    ~ChatSOTest() override { resetModuleState(); }

    QObject context;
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
    // Coordinates are multiplied by 320 / canvas: on a canvas of 640 the point 10, 20 becomes 5,
    // 10.
    EXPECT_EQ(ChatSO::scalePoints(GetParam().in, GetParam().canvas), GetParam().out);
}

// A pair of these values starts a new stroke. It must come through unscaled, or it would no longer
// be recognised as a marker.
constexpr double S = ChatSO::STROKE_START;
// The list is read in pairs, so in {2, 4, 6} the 6 has no partner and is dropped. A canvas of zero
// or less gives no scale at all and therefore an empty drawing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScalePointsTest,
    ::testing::Values(
        DrawRow{"HalvedFrom640", 640, {10, 20, S, S, 640, 3}, {5, 10, S, S, 320, 1.5}},
        DrawRow{"UnchangedOn320", 320, {10, 20, S, S, 7, 9}, {10, 20, S, S, 7, 9}},
        DrawRow{"DoubledFrom160", 160, {S, S, 1, 2}, {S, S, 2, 4}},
        DrawRow{"HalfAPointDropped", 640, {2, 4, 6}, {1, 2}},
        DrawRow{"ZeroCanvasIsNoDrawing", 0, {1, 2}, {}},
        DrawRow{"NegativeCanvasIsNoDrawing", -320, {1, 2}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first of the five calls may draw. The others name another room, carry a point that is
// no number, give a canvas of 0, or stop after the room id.
TEST_F(ChatSOTest, DrawingOnlyForTheCurrentRoomAndWithNumbers)
{
    room = kRoom;
    const auto points = Value::array({Value(640), Value(320)});
    ChatSO::onPlayMagicDraw(
        {Value(kRoom), Value(kOther), points, Value(640), Value(kOwn), Value(3)});
    ChatSO::onPlayMagicDraw({Value(QStringLiteral("elsewhere")), Value(kOther), points, Value(640),
                             Value(kOwn), Value(3)});
    ChatSO::onPlayMagicDraw(
        {Value(kRoom), Value(kOther), Value::array({Value("x")}), Value(640), Value(kOwn)});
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
    // When this is 0, the route and the two flags of the row are not compared; the unread counts
    // are checked in either case.
    int shownCount;
    QString route;
    bool outOfView;
    bool outOfHistory;
    int ownUnread;
    int mainUnread;
};

// The record of one chat line as the server sends it. An empty addressee means that the line is
// meant for nobody in particular.
QVariantMap line(const QString& from, const QString& to = {}, bool isPrivate = false)
{
    return {{QStringLiteral("postId"), QStringLiteral("p")},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), to},
            {QStringLiteral("text"), QStringLiteral("hi")},
            {QStringLiteral("private"), isPrivate}};
}

QVariantMap envelope(const QVariantMap& lastMsg, const QString& toRoom = {})
{
    QVariantMap e{{QStringLiteral("lastMsg"), lastMsg}};
    // For the main chat the key is left out altogether, which is how the handler tells such a line
    // from one sent to a room.
    if (!toRoom.isEmpty())
        e.insert(QStringLiteral("toRoom"), toRoom);
    return e;
}

// The base is already a googletest test, so only the parameter interface is added to it.
class MessageTest : public ChatSOTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(MessageTest, RoutesCountsAndKeepsOut)
{
    const LineRow& row = GetParam();
    room = row.currentRoom;
    ChatSO::message({Value::fromVariant(row.envelope)});
    // Stops the test on a wrong count, since the checks below index the first entry.
    ASSERT_EQ(int(shown.size()), row.shownCount);
    if (row.shownCount) {
        EXPECT_EQ(shown[0].route, row.route);
        EXPECT_EQ(shown[0].outOfView, row.outOfView);
        EXPECT_EQ(shown[0].outOfHistory, row.outOfHistory);
    }
    EXPECT_EQ(ownUnread, row.ownUnread);
    EXPECT_EQ(int(Settings::unreadMessagesMainChat), row.mainUnread);
}

// A line with a room id is shown if that is the current room. If it is the user's own room while
// they are elsewhere, it is kept out of view and counted as unread there; for another room it is
// dropped. A line without a room id goes to the main chat. It adds to the main unread count only
// when it is public, addressed to the user and arrives while they are in a room. The user's own
// echo is still signalled, but with both flags set.
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageTest,
    ::testing::Values(LineRow{"OwnRoomWhileElsewhereCountsAndStoresUnseen",
                              {},
                              envelope(line(kOther), kOwn),
                              1,
                              kOwn,
                              true,
                              false,
                              1,
                              0},
                      LineRow{"OtherRoomNotShownIsDropped",
                              kRoom,
                              envelope(line(kOther), QStringLiteral("zzz")),
                              0,
                              {},
                              false,
                              false,
                              0,
                              0},
                      LineRow{"CurrentRoomIsShown", kRoom, envelope(line(kOther), kRoom), 1, kRoom,
                              false, false, 0, 0},
                      LineRow{"OwnEchoNeitherShownNorStored",
                              {},
                              envelope(line(kOwn)),
                              1,
                              ChatSO::MAIN_CHAT,
                              true,
                              true,
                              0,
                              0},
                      LineRow{"MainChatLineToMeWhileInRoomCounts", kRoom,
                              envelope(line(kOther, kOwn)), 1, ChatSO::MAIN_CHAT, false, false, 0,
                              1},
                      LineRow{"PrivateLineToMeIsNotCounted", kRoom,
                              envelope(line(kOther, kOwn, true)), 1, ChatSO::MAIN_CHAT, false,
                              false, 0, 0},
                      LineRow{"LineToMeOutsideRoomsIsNotCounted",
                              {},
                              envelope(line(kOther, kOwn)),
                              1,
                              ChatSO::MAIN_CHAT,
                              false,
                              false,
                              0,
                              0},
                      LineRow{"EnvelopeWithoutRecordIsIgnored",
                              {},
                              QVariantMap{{QStringLiteral("lastMsg"), QStringLiteral("x")}},
                              0,
                              {},
                              false,
                              false,
                              0,
                              0}),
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
    // A play that involves the signed-in user on either side is held back, unless the fifth
    // argument is "mirror". The last row involves two other ids and needs no mark.
    const std::vector<Row> rows{
        {kOwn, kOther, {}, false},
        {kOther, kOwn, {}, false},
        {kOther, kOwn, {Value(kRoom), Value("mirror")}, true},
        {kOther, kRoom, {}, true},
    };
    for (const Row& row : rows) {
        cards.clear();
        zb::rtmp::Args args{Value(row.to), Value(row.from), Value(7)};
        // The extras follow the three fixed arguments, so the room becomes the fourth and the
        // mirror mark the fifth.
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        ChatSO::useGameCard(args);
        EXPECT_EQ(cards.size(), row.passes ? 1 : 0)
            << row.to.toStdString() << " " << row.from.toStdString();
    }
    cards.clear();
    // These are the ids of the row that passed above, so it is the unreadable card alone that must
    // stop the play.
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
    // A like from another user takes one from the liked user's remaining likes, 3 to 2, but leaves
    // a 1 as it is. If the liked user is the signed-in one, the own-like signal comes as well as
    // the heart. A like sent by the signed-in user changes nothing here.
    const std::vector<Row> rows{
        {kOther, third, 3, 2, 0, 1},
        {kOther, third, 1, 1, 0, 1}, // never below 1 this way
        {kOther, kOwn, 2, 1, 1, 1},
        {kOwn, third, 3, 3, 0, 0}, // the user's own like was shown when sent
    };
    for (const Row& row : rows) {
        // The pool is emptied for each row, so the ids resolve to the fresh users made below and
        // not to those whose likes an earlier row has spent.
        PoolUsers::reset();
        UserPtr liker = User::make(row.from), liked = User::make(row.to);
        liked->setLikesLeft(row.likesLeftBefore);
        PoolUsers::addUser(liker);
        PoolUsers::addUser(liked);
        // Where the signed-in user takes part, the pool and My must hold the same object;
        // otherwise the row would check likes on one copy while the handler might work on another.
        if (row.to == kOwn)
            My::setInfo(liked);
        else
            My::setInfo(row.from == kOwn ? liker : User::make(kOwn));
        int ownLikes = 0, hearts = 0;
        // The counters live for one row only. This context ends the connections together with
        // them, so a later row neither counts twice nor writes to a dead counter.
        QObject rowContext;
        QObject::connect(ChatSO::notifier(), &ChatNotifier::ownLiked, &rowContext,
                         [&] { ++ownLikes; });
        QObject::connect(ChatSO::notifier(), &ChatNotifier::heartDue, &rowContext,
                         [&](const UserPtr& who, const QString& to) {
                             EXPECT_EQ(who, liker);
                             EXPECT_EQ(to, row.to);
                             ++hearts;
                         });
        ChatSO::like({Value(row.from), Value(row.to)});
        EXPECT_EQ(liked->likesLeft(), row.likesLeftAfter)
            << row.from.toStdString() << ">" << row.to.toStdString();
        EXPECT_EQ(ownLikes, row.ownLikes);
        EXPECT_EQ(hearts, row.hearts);
    }
    // Ids that are no texts are no like at all.
    int strays = 0;
    QObject::connect(ChatSO::notifier(), &ChatNotifier::ownLiked, &context, [&] { ++strays; });
    QObject::connect(ChatSO::notifier(), &ChatNotifier::heartDue, &context,
                     [&](const UserPtr&, const QString&) { ++strays; });
    My::setInfo(PoolUsers::getUser(kOwn) ? PoolUsers::getUser(kOwn) : User::make(kOwn));
    // With the signed-in user as the target, a like that wrongly got through would raise a signal
    // and show up in the count.
    ChatSO::like({Value(5), Value(kOwn)});
    ChatSO::like({Value(kOther)});
    ChatSO::like({});
    EXPECT_EQ(strays, 0);
}

// ---- the lines of card plays, mirrored cards, effects and newcomers ----

const QString kThird = QStringLiteral("e00000000000000000000000000000e1");

// Pooled players at known levels, a catalogue of two cards and every system line recorded.
class ChatLinesTest : public ChatSOTest {
protected:
    ChatLinesTest()
    {
        // The levels lie on either side of the levelled card's 2: one player is below it with 1,
        // the other above it with 3.
        for (const auto& [id, level] : {std::pair{kOther, 1}, std::pair{kThird, 3}}) {
            UserPtr u = User::make(id);
            u->setLvl(level);
            PoolUsers::addUser(u);
        }
        PoolUsers::addUser(My::info());
        // Starts from the services already installed, so the room lookup of the base fixture stays
        // in place while two more are added.
        ChatServices s = ChatSO::services();
        // No value means that the catalogue does not know the card, which differs from 0, a known
        // card without a level.
        s.cardLevel = [](int card) -> std::optional<int> {
            if (card == kPlain)
                return 0;
            if (card == kLevelled)
                return 2;
            return std::nullopt;
        };
        // Returns the key with its parameters instead of a translation, so the expected lines show
        // which string was asked for and in what order the names went in.
        s.getString = [](const QString& key, const QStringList& params) {
            return params.isEmpty() ? key : key + u'(' + params.join(u',') + u')';
        };
        ChatSO::installServices(std::move(s));
        QObject::connect(ChatSO::notifier(), &ChatNotifier::systemLine, &context,
                         [this](const SystemLine& line) { lines.push_back(line); });
        QObject::connect(ChatSO::notifier(), &ChatNotifier::effectDue, &context,
                         [this](const QString& to, const QString& effect) {
                             effects.append(to + u':' + effect);
                         });
    }
    // "room|text|sender|record" of each line, with the users' ids in place of their markers.
    QStringList seen() const
    {
        // The text of a line holds markers of the form %key%, and the values say what each one
        // stands for. A user becomes the first letter of the id, with "+" if a heart is shown and
        // "s" for the system format; card 7 becomes "pic7" or "card7". So a play of card 7 by b on
        // e reads "user_send_sticker_to_user(b+,e,card7)/pic7", where the slash is a line break.
        QStringList out;
        for (const SystemLine& l : lines) {
            QString text = l.text;
            for (auto it = l.values.cbegin(); it != l.values.cend(); ++it) {
                const QVariantMap v = it.value().toMap();
                QString shown;
                if (v.contains(u"user"_s))
                    shown = v.value(u"user"_s).toString().left(1) +
                            (v.value(u"heart"_s).toBool() ? u"+"_s : QString()) +
                            (v.value(u"system"_s).toBool() ? u"s"_s : QString());
                else if (v.contains(u"cardPicture"_s))
                    shown = u"pic"_s + v.value(u"cardPicture"_s).toString();
                else if (v.contains(u"cardLink"_s))
                    shown = u"card"_s + v.value(u"cardLink"_s).toString();
                else
                    shown =
                        v.value(u"link"_s).toString() + v.value(u"userMenu"_s).toString().left(1);
                text.replace(u'%' + it.key() + u'%', shown);
            }
            QStringList record;
            // The map is walked in key order, so the record reads card, from, to however it was
            // filled. Ids are cut to two characters, which still leaves card numbers such as 11
            // whole.
            for (auto it = l.record.cbegin(); it != l.record.cend(); ++it)
                record << it.key() + u'=' + it.value().toString().left(2);
            out << l.roomId + u'|' + text.replace(u"\r\n"_s, u"/"_s) + u'|' + l.senderId.left(1) +
                       u'|' + record.join(u',');
        }
        return out;
    }
    static constexpr int kPlain = 7;    // no level
    static constexpr int kLevelled = 9; // level 2
    std::vector<SystemLine> lines;
    QStringList effects;
};

struct CardRow {
    const char* name;
    QString to, from;
    int card;
    QStringList lines;
};
void PrintTo(const CardRow& r, std::ostream* os)
{
    *os << r.name;
}

class CardLines : public ChatLinesTest, public ::testing::WithParamInterface<CardRow> {};

TEST_P(CardLines, AreBuiltFromTheCatalogueAndTheLevels)
{
    const CardRow& r = GetParam();
    // The card is sent as a double, so the handler has to turn 7.0 back into the catalogue's
    // number 7.
    ChatSO::useGameCard({Value(r.to), Value(r.from), Value(double(r.card)), Value(kRoom)});
    EXPECT_EQ(seen(), r.lines);
    EXPECT_EQ(cards.size(), 1) << "the card's local side effect runs whatever the catalogue says";
}

const QString kR = kRoom;

// Card 9 has level 2. Played on e (level 3) it brings a second line from e with picture 16; played
// on b (level 1) it does not. On oneself there is a single line: above the card's level it shows
// picture 16 before the card and has no record, otherwise it shows the card with a record that
// lacks a target. Card 7 has no level, so even e gets no picture 16. An unknown card or target
// gives no line.
INSTANTIATE_TEST_SUITE_P(
    Table, CardLines,
    ::testing::Values(
        CardRow{"OnAnother",
                kThird,
                kOther,
                7,
                {kR + u"|user_send_sticker_to_user(b+,e,card7)/pic7|b|card=7,from=b0,to=e0"_s}},
        CardRow{"OnAnotherAboveTheCardsLevel",
                kThird,
                kOther,
                9,
                {kR + u"|user_send_sticker_to_user(b+,e,card9)/pic9|b|card=9,from=b0,to=e0"_s,
                 kR + u"|e+/pic16|e|"_s}},
        CardRow{"OnAnotherNotAboveTheCardsLevel",
                kOther,
                kThird,
                9,
                {kR + u"|user_send_sticker_to_user(e+,b,card9)/pic9|e|card=9,from=e0,to=b0"_s}},
        CardRow{"OnOneself", kOther, kOther, 9, {kR + u"|b+/pic9|b|card=9,from=b0"_s}},
        CardRow{"OnOneselfAboveTheCardsLevel", kThird, kThird, 9, {kR + u"|e+/pic16 pic9|e|"_s}},
        CardRow{"OnOneselfWithoutLevel", kThird, kThird, 7, {kR + u"|e+/pic7|e|card=7,from=e0"_s}},
        CardRow{"UnknownCard", kThird, kOther, 99, {}},
        CardRow{"UnknownTarget", u"f00000000000000000000000000000f1"_s, kOther, 7, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MirrorRow {
    const char* name;
    QString from, to;
    int card;
    QStringList lines;
};
void PrintTo(const MirrorRow& r, std::ostream* os)
{
    *os << r.name;
}

class MirrorLines : public ChatLinesTest, public ::testing::WithParamInterface<MirrorRow> {};

TEST_P(MirrorLines, ShowTheShieldAndWhoGotTheCard)
{
    const MirrorRow& r = GetParam();
    // The sender comes first here, whereas a plain card play takes the target first.
    ChatSO::mirrorGameCard({Value(r.from), Value(r.to), Value(double(r.card)), Value(kRoom)});
    EXPECT_EQ(seen(), r.lines);
}

// If the signed-in user played the card, there is one line, with the shield (picture 11) also
// taking the card's place in the record. Between others, the play is shown first and then the
// target's shield, without a record. If the shield is the signed-in user's own, a third line
// follows in which the card goes back, from a to b.
INSTANTIATE_TEST_SUITE_P(
    Table, MirrorLines,
    ::testing::Values(
        MirrorRow{"PlayedByMe", kOwn, kOther, 7, {kR + u"|b+/pic11|b|card=11,from=a0,to=b0"_s}},
        MirrorRow{"BetweenOthers",
                  kOther,
                  kThird,
                  7,
                  {kR + u"|user_send_sticker_to_user(b+,e,card7)/pic7|b|card=7,from=b0,to=e0"_s,
                   kR + u"|e+/pic11|e|"_s}},
        MirrorRow{"ShieldOfMine",
                  kOther,
                  kOwn,
                  7,
                  {kR + u"|user_send_sticker_to_user(b+,a,card7)/pic7|b|card=7,from=b0,to=a0"_s,
                   kR + u"|a+/pic11|a|"_s,
                   kR + u"|user_send_sticker_to_user(a+,b,card7)/pic7|a|card=7,from=a0,to=b0"_s}},
        MirrorRow{"UnknownCard", kOther, kThird, 99, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatLinesTest, AnEffectNamesBothInTheSystemFormatAndPlaysOnTheTile)
{
    ChatSO::effectAction({Value::object(
        {{u"fromUid"_s, Value(kOther)}, {u"toUid"_s, Value(kThird)}, {u"effect"_s, Value(5.0)}})});
    // The part before the first bar is empty, as an effect's line belongs to no room. The number
    // 5.0 ends up as "5" both in the string key and on the tile.
    EXPECT_EQ(seen(), QStringList{u"|effect_5(b+s,es)|b|"_s});
    EXPECT_EQ(effects, QStringList{kThird + u":5"_s});
    // An unknown sender: the tile still plays, no line.
    lines.clear();
    // The effect may also arrive as text, here "6".
    ChatSO::effectAction(
        {Value::object({{u"fromUid"_s, Value(u"f00000000000000000000000000000f1"_s)},
                        {u"toUid"_s, Value(kThird)},
                        {u"effect"_s, Value(u"6"_s)}})});
    EXPECT_TRUE(lines.empty());
    // The list was not cleared, so it holds the first effect and the one from the unknown sender.
    EXPECT_EQ(effects.size(), 2);
}

TEST_F(ChatLinesTest, ANewcomerGetsALineWithALinkToTheirMenu)
{
    ChatSO::newcomerPromo({Value(kOther)});
    // The string service returns the bare key, so no markers appear in the text, and the link and
    // the user have to be checked in the values below.
    EXPECT_EQ(seen(), QStringList{u"|novice_promo|b|"_s});
    ASSERT_EQ(lines.size(), 1u);
    const QVariantMap link = lines[0].values.value(u"link"_s).toMap();
    EXPECT_EQ(link.value(u"link"_s).toString(), u"watch"_s);
    EXPECT_EQ(link.value(u"icon"_s).toString(), QString(QChar(0xE81D)));
    EXPECT_EQ(link.value(u"userMenu"_s).toString(), kOther);
    EXPECT_EQ(lines[0].values.value(u"user"_s).toMap().value(u"user"_s).toString(), kOther);
    lines.clear();
    // Neither an id missing from the pool nor an argument that is no text may produce a line.
    ChatSO::newcomerPromo({Value(u"f00000000000000000000000000000f1"_s)});
    ChatSO::newcomerPromo({Value(3.0)});
    EXPECT_TRUE(lines.empty());
}

TEST_F(ChatSOTest, ALikeForMeRaisesTheShownExperienceAndItsLevel)
{
    int likes = 0;
    UserServices users;
    // The shown experience adds these likes to the stored one. The counter rises when the own-like
    // signal arrives, so the like handled below changes the sum from 99 to 100.
    users.ownBroadcastLikes = [&likes] { return likes; };
    installUserServices(std::move(users));
    // Each entry is the experience at which a level begins: 99 is still level 1, and 100 reaches
    // level 2.
    User::setExpToLvl({0, 100, 300});
    UserPtr me = User::make(kOwn);
    me->setExperience(99);
    My::setInfo(me);
    PoolUsers::addUser(me);
    PoolUsers::addUser(User::make(kOther));
    QObject::connect(ChatSO::notifier(), &ChatNotifier::ownLiked, &context, [&likes] { ++likes; });
    int refreshed = 0;
    QObject::connect(me.get(), &User::experienceChanged, me.get(), [&refreshed] { ++refreshed; });
    ASSERT_EQ(me->lvl(), 1);
    ChatSO::like({Value(kOther), Value(kOwn)});
    EXPECT_EQ(me->experience(), 100);
    // The like counts only towards what is shown; the stored value stays as it was set.
    EXPECT_EQ(me->storedExperience(), 99);
    EXPECT_EQ(me->lvl(), 2);
    EXPECT_GE(refreshed, 1);
    // The installed service refers to a counter local to this test, so it has to be replaced
    // before the test returns. The level table is shared as well and is emptied next.
    installUserServices({});
    User::setExpToLvl({});
}

TEST(ChatHistoryTest, ModeratorRemovedAndNonRecordsAreLeftOut)
{
    // Of the four entries only the first is a record without the removal mark. A text and a number
    // inside the list are skipped, and a slot that is no list at all counts as empty.
    const QVariantList slot{QVariantMap{{QStringLiteral("postId"), QStringLiteral("1")}},
                            QVariantMap{{QStringLiteral("postId"), QStringLiteral("2")},
                                        {QStringLiteral("dellByAdm"), true}},
                            QStringLiteral("junk"), 42};
    const QVariantList shown = ChatSO::visibleHistory(slot);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toMap().value(QStringLiteral("postId")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(ChatSO::visibleHistory(QStringLiteral("not a list")).isEmpty());
    EXPECT_TRUE(ChatSO::visibleHistory(QVariant()).isEmpty());
}

TEST(NewcomerChannelTest, NamesByGroupSexAndAge)
{
    // The flag stands for the sex, true giving "f" and false "m"; the age closes the name.
    EXPECT_EQ(NewcomerPromoSO::channelName(QStringLiteral("en"), true, 24),
              QStringLiteral("en_f_24"));
    EXPECT_EQ(NewcomerPromoSO::channelName(QStringLiteral("ru"), false, 30),
              QStringLiteral("ru_m_30"));
}

// ---- joins against the stand-in ----

class ChatSOJoinTest : public ChatSOTest {
protected:
    ChatSOJoinTest()
    {
        // ASSERT_TRUE cannot be used in a constructor because it returns from the function, so a
        // failure to listen is only recorded here.
        EXPECT_TRUE(standin.listen());
        // The connection is handed over before it is open; a test that wants it up calls
        // connectMain() itself.
        ChatSO::setConnection(&main);
    }
    ~ChatSOJoinTest() override
    {
        // The chat is reset while its connection still exists, then the pointer to it is dropped,
        // and only then is the connection closed. The member itself is destroyed after this body.
        resetModuleState();
        ChatSO::setConnection(nullptr);
        main.close();
    }
    bool connectMain()
    {
        // Set before connecting, because the RTMP connect command already announces the object
        // encoding.
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"),
                       {Value::object({{QStringLiteral("langGroup"), Value("en")},
                                       {QStringLiteral("session"), Value::null()},
                                       {QStringLiteral("gen"), Value(49.0)},
                                       {QStringLiteral("launcPlatform"), Value("and")}})});
        return zb::test::waitUntil([&] { return main.isConnected(); });
    }
    // Waits in real time for the network while moving the manual clock by 1 ms a pass, and only if
    // deferred calls are pending. This lets next-frame work run without pushing the clock far
    // enough to set off a retry by accident.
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
    // Waiting for the connection does not touch the manual clock, so the next retry is still a
    // full RETRY_MS away.
    ASSERT_TRUE(connectMain());
    // One millisecond short of the retry nothing may be joined, even though the connection is up
    // by now; the join waits for its turn.
    clock.advance(ChatSO::RETRY_MS - 1);
    EXPECT_FALSE(ChatSO::joined(QStringLiteral("en")));
    clock.advance(1);
    EXPECT_TRUE(ChatSO::joined(QStringLiteral("en")));
    // The join is known at once, but the history has to come from the server, so it needs a wait.
    ASSERT_TRUE(until([&] { return !rendered.empty(); }));
    EXPECT_EQ(rendered[0].id, QStringLiteral("en"));
    EXPECT_TRUE(rendered[0].mainChat);
    ASSERT_EQ(rendered[0].history.size(), 1); // the removed line stays out
    EXPECT_EQ(rendered[0].history[0].toMap().value(QStringLiteral("postId")).toString(),
              QStringLiteral("p1"));
}

TEST_F(ChatSOJoinTest, WithoutDrawHistoryNothingRenders)
{
    ASSERT_TRUE(connectMain());
    ChatSO::connect(QStringLiteral("ru"), false);
    // This second join does draw its history. Its arrival gives the test something to wait for and
    // shows that histories are being rendered at all.
    ChatSO::connect(kOwn);
    ASSERT_TRUE(until([&] { return !rendered.empty(); }));
    // The missing history says something only if the channel was really joined, so the server's
    // own count of subscribers is asked.
    ASSERT_TRUE(until([&] {
        return standin.mainApp()->findSharedObject(QStringLiteral("ru"))->subscriberCount() == 1;
    }));
    for (const Render& r : rendered)
        EXPECT_NE(r.id, QStringLiteral("ru"));
    EXPECT_FALSE(rendered[0].mainChat);
}

TEST_F(ChatSOJoinTest, JoinedAgainOnlyShowsTheOwnRoomHistory)
{
    ASSERT_TRUE(connectMain());
    // The first two calls join. Of the three repeats, only the one for the user's own room with
    // history wanted may ask for it to be shown: the other room's repeat does nothing, and neither
    // does the last call, which declines the history.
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
    // A line sent before the server has registered the subscriber would reach nobody.
    ASSERT_TRUE(until([&] {
        return standin.mainApp()->findSharedObject(QStringLiteral("en"))->subscriberCount() == 1;
    }));
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("message"),
                         {Value::fromVariant(envelope(line(kOther)))});
    // A message that is no record and a call to a handler that does not exist must both pass
    // without upsetting the channel.
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("message"), {Value(3)});
    standin.sendOnObject(QStringLiteral("en"), QStringLiteral("noSuchHandler"), {Value(3)});
    ASSERT_TRUE(until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].route, ChatSO::MAIN_CHAT);
    ChatSO::closeAll();
    EXPECT_TRUE(ChatSO::joinedIds().isEmpty());
    // The list of joined ids empties at once, but the server learns of the leave over the network,
    // so its count is waited for.
    ASSERT_TRUE(until([&] {
        return standin.mainApp()->findSharedObject(QStringLiteral("en"))->subscriberCount() == 0;
    }));
}

TEST_F(ChatSOJoinTest, NewcomerChannelNotForGuestsAndReplacedOnRejoin)
{
    ASSERT_TRUE(connectMain());
    // The short id "g1" makes this user a guest, for whom no newcomer channel may be joined.
    My::setInfo(User::make(QStringLiteral("g1")));
    NewcomerPromoSO::connect();
    EXPECT_TRUE(NewcomerPromoSO::joinedName().isEmpty());

    UserPtr me = User::make(kOwn);
    me->setSex(false);
    My::setInfo(me);
    NewcomerPromoSO::connect();
    const QString first = NewcomerPromoSO::joinedName();
    // Only the start of the name is compared, since the test sets no birthday and the age at the
    // end is not its concern.
    EXPECT_TRUE(first.startsWith(QStringLiteral("en_m_"))) << first.toStdString();
    // The name depends on the language group, so connecting again after this change must lead to a
    // different channel.
    My::setLangGroup(QStringLiteral("ru"));
    NewcomerPromoSO::connect();
    EXPECT_TRUE(NewcomerPromoSO::joinedName().startsWith(QStringLiteral("ru_m_")));
    // Leaving the old channel reaches the server later. The object may by then be gone altogether,
    // which counts as left just like having no subscribers.
    ASSERT_TRUE(until([&] {
        auto* old = standin.mainApp()->findSharedObject(first);
        return !old || old->subscriberCount() == 0;
    }));
}

} // namespace
