/*
 * Tests the client side of claims: which chat lines an excerpt takes, how pictures are scaled and
 * stacked, what the records hold, and what happens when a claim is made and answered. The pure
 * helpers are tested alone. The flow tests use a fixture whose hooks record server calls, previews
 * and system messages instead of sending them, and keep the reply callbacks so that a test can
 * answer when it likes. UserModeration keeps its captures in statics: a capture has to come before
 * the claim that uses it, and a later capture replaces an earlier one.
 */
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/moderation/FineType.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Makes a readable id of at least User::ID_LENGTH characters. The x marks where the tag ends:
// padded with zeros alone, the tags "a" and "a0" would give the same id. A tag longer than the
// limit is not cut.
QString uid(const QString& tag)
{
    return QString(tag + u'x').leftJustified(User::ID_LENGTH, u'0');
}

// A chat record with one field too many: extra must be gone from the messagesData that is sent.
QVariantMap line(const QString& id, const QString& text, bool isPrivate = false,
                 const QString& from = uid(u"bob"_s))
{
    return {{u"id"_s, id},
            {u"fromId"_s, from},
            {u"toId"_s, QString()},
            {u"timestamp"_s, 1.0},
            {u"card"_s, 0},
            {u"text"_s, text},
            {u"isPrivate"_s, isPrivate},
            {u"extra"_s, u"not sent"_s}};
}

// Returns the property names in their stored order, so comparing the result checks the order of
// the keys as well as their presence. A value that is no object gives an empty list.
QStringList keys(const zb::amf::Value& v)
{
    QStringList out;
    if (v.isObject())
        for (const auto& p : v.asObject()->properties)
            out << p.first;
    return out;
}

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct Sent {
    QString uid;
    QByteArray jpeg;
    QString stream;
    zb::amf::Value meta;
};

// Fresh statics, a signed-in claimant, and the main connection and claims service recorded.
class Claims : public OverlayFixture {
protected:
    // The statics are cleared before the base fixture starts, and after it has ended in TearDown,
    // so that no claim, capture or user passes from one test to the next.
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        me = User::make(uid(u"me"_s));
        PoolUsers::addUser(me);
        My::setInfo(me);
        bob = User::make(uid(u"bob"_s));
        bob->setName(u"Bob"_s);
        PoolUsers::addUser(bob);
        // A call is recorded as its name and arguments joined by spaces, such as "claimOnAvatar"
        // followed by the user's id. Its reply callback is kept in the same order, so replies[0]
        // answers calls[0].
        UserModeration::installServices({
            .call =
                [this](const QString& c, const zb::rtmp::Args& a, auto reply) {
                    QStringList parts{c};
                    for (const auto& v : a)
                        parts << v.toString();
                    calls << parts.join(u' ');
                    replies.append(std::move(reply));
                },
            .connected = [this] { return up; },
            .sendPreview =
                [this](const QString& u, const QByteArray& j, const QString& s,
                       const zb::amf::Value& m) {
                    sent.append({u, j, s, m});
                },
            .captureChat = {},
        });
        // Giving owner as the context ends the connection when owner is destroyed, so the lambda
        // does not outlive it.
        QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                         [this](const QString& text, const QVariantMap& values) {
                             lines << text;
                             lineValues << values;
                         });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }

    UserPtr me, bob;
    // What the connected hook reports; a test sets it to false to act out a lost connection.
    bool up = true;
    QStringList calls;
    QList<std::function<void(const zb::amf::Value&)>> replies;
    QList<Sent> sent;
    QStringList lines;
    QList<QVariantMap> lineValues;
};

// Which lines an excerpt takes, by the list around the reported one.
TEST(ClaimExcerpt, PicksAtMostEightTextLinesAroundTheReportedOne)
{
    struct Row {
        const char* name;
        int n;
        int reported;
        bool dialog;
        QList<int> privates;
        QList<int> empty;
        QList<int> taken;
        std::optional<quint32> position;
    };
    const Row rows[] = {
        {"one line", 1, 0, false, {}, {}, {0}, 0},
        {"fewer than eight", 5, 2, false, {}, {}, {4, 3, 2, 1, 0}, 2},
        {"reported last", 20, 19, false, {}, {}, {19, 18, 17, 16, 15, 14, 13, 12}, 0},
        {"reported first", 20, 0, false, {}, {}, {3, 2, 1, 0}, 3},
        {"middle of a long chat", 30, 10, false, {}, {}, {13, 12, 11, 10, 9, 8, 7, 6}, 3},
        {"public chat leaves private lines out", 6, 2, false, {1, 4}, {}, {5, 3, 2, 0}, 2},
        {"a dialog keeps them", 6, 2, true, {1, 4}, {}, {5, 4, 3, 2, 1, 0}, 3},
        {"lines without text do not count",
         12,
         9,
         false,
         {},
         {8, 7},
         {11, 10, 9, 6, 5, 4, 3, 2},
         2},
        {"a private reported line in public is not taken",
         4,
         1,
         false,
         {1},
         {},
         {3, 2, 0},
         std::nullopt},
        {"reported line gone: searched as the first",
         6,
         -1,
         false,
         {},
         {},
         {3, 2, 1, 0},
         std::nullopt},
    };
    for (const Row& r : rows) {
        QList<QVariantMap> records;
        for (int i = 0; i < r.n; ++i)
            records.append(line(QString::number(i), r.empty.contains(i) ? QString() : u"hi"_s,
                                r.privates.contains(i)));
        const UserModeration::Pick pick =
            UserModeration::pickExcerpt(records, r.reported, r.dialog);
        EXPECT_EQ(pick.taken, r.taken) << r.name;
        EXPECT_EQ(pick.reportedPosition, r.position) << r.name;
    }
    // An index of 0 lies outside an empty list, and the result must simply be empty.
    EXPECT_TRUE(UserModeration::pickExcerpt({}, 0, false).taken.isEmpty());
}

TEST(ClaimExcerpt, FrameSizeKeepsTheLongerSideAt200)
{
    // Halves are cut off, not rounded up: 640 by 360 scales to 200 by 112.5 and gives 112. Smaller
    // pictures are enlarged, as 100 by 50 shows, and a side of zero gives an invalid QSize.
    const std::pair<QSizeF, QSize> rows[] = {
        {{640, 360}, {200, 112}}, {{360, 640}, {112, 200}}, {{100, 50}, {200, 100}},
        {{200, 200}, {200, 200}}, {{0, 300}, {}},
    };
    for (const auto& [shown, frame] : rows)
        EXPECT_EQ(UserModeration::frameSize(shown), frame)
            << shown.width() << 'x' << shown.height();
}

TEST(ClaimExcerpt, StackFramesTheReportedLineInRed)
{
    // Starts at an impossible value, so the check for 30 also proves that stackExcerpt wrote it.
    // 30 is the first picture's height of 20 plus the gap of 10.
    double y = -1;
    const QImage out = UserModeration::stackExcerpt(
        {solid(100, 20, Qt::green), solid(140, 30, Qt::blue), solid(80, 20, Qt::green)}, 1, &y);
    EXPECT_EQ(out.size(), QSize(140, 20 + 10 + 30 + 10 + 20));
    // The blue line covers rows 30 to 59, so row 29 lies in the gap just above it and row 45 well
    // inside it.
    EXPECT_DOUBLE_EQ(y, 30);
    // The frame shows as a border just outside the reported line; the line itself is intact.
    const QColor border = out.pixelColor(70, 29);
    EXPECT_GT(border.red(), 200);
    EXPECT_LT(border.green(), 60);
    EXPECT_EQ(out.pixelColor(70, 45), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(120, 5), QColor(Qt::white)) << "opaque white behind short lines";
    // With no pictures the result is still a real image of 200 by 200, and no place for the y
    // value is needed.
    EXPECT_EQ(UserModeration::stackExcerpt({}, -1, nullptr).size(), QSize(200, 200));
}

TEST(ClaimRecords, FieldsByKind)
{
    auto bob = User::make(uid(u"bob"_s));
    bob->setName(u"Bob"_s);
    bob->setAvatar(u"https://img.test/a/1.jpg?v=7&x=1"_s);
    const zb::amf::Value video = UserModeration::videoRecord(FineType::DRUGS, u"me1"_s);
    EXPECT_EQ(keys(video), (QStringList{u"userFineType"_s, u"aboutMeIid"_s}));
    EXPECT_EQ(video[u"userFineType"].toString(), u"drugs"_s);
    EXPECT_EQ(video[u"aboutMeIid"].toString(), u"me1"_s);

    // A photo is preferred over the avatar, and an avatar loses its query string before it is
    // sent. The last row passes an empty photo to clear the one set by the row before, which would
    // otherwise win again.
    const struct {
        QString photo, avatar, sent;
    } avatars[] = {
        {{}, u"https://img.test/a/1.jpg?v=7&x=1"_s, u"https://img.test/a/1.jpg"_s},
        {u"https://img.test/p/9.jpg"_s, u"https://img.test/a/1.jpg"_s,
         u"https://img.test/p/9.jpg"_s},
        {{}, u"https://img.test/a/2.jpg"_s, u"https://img.test/a/2.jpg"_s},
    };
    for (const auto& a : avatars) {
        bob->setPhoto(a.photo);
        bob->setAvatar(a.avatar);
        const zb::amf::Value r = UserModeration::avatarRecord(*bob, FineType::PORN, true, u"me1"_s);
        EXPECT_EQ(keys(r),
                  (QStringList{u"avatar"_s, u"userFineType"_s, u"private"_s, u"aboutMeIid"_s}));
        EXPECT_EQ(r[u"avatar"].toString(), a.sent);
        EXPECT_TRUE(r[u"private"].toBool());
    }
}

// The replies to a video or avatar claim, each to its line for the claimant.
TEST_F(Claims, ReplyLines)
{
    const auto record = [](double rating, double delta) {
        return zb::amf::Value::object({{u"claimRating"_s, rating}, {u"delta"_s, delta}});
    };
    // An empty key means the reply must give no line at all; an empty rating means there is a line
    // but no rating to check.
    struct Row {
        const char* name;
        zb::amf::Value reply;
        bool video;
        QString key;
        QString rating;
    };
    // A record counts only if it has both claimRating and delta as numbers: a missing delta or a
    // rating given as text yields nothing. The delta is shown as a loss, so a rating of 12 with a
    // delta of 1 reads "12(-1)".
    const Row rows[] = {
        {"video record", record(12, 1), true, u"claims_claim_on_video"_s, u"12(-1)"_s},
        {"avatar record", record(7, 3), false, u"claims_claim_on_avatar"_s, u"7(-3)"_s},
        {"claimed", zb::amf::Value("claimed"), true, u"claims_already_send_claim"_s, {}},
        {"banned", zb::amf::Value("banned"), false, u"claims_already_banned"_s, {}},
        {"invalid", zb::amf::Value("invalid_uid"), true, u"claims_invalid_uid"_s, {}},
        {"unknown text", zb::amf::Value("what"), true, {}, {}},
        {"number", zb::amf::Value(5.0), true, {}, {}},
        {"null", zb::amf::Value::null(), true, {}, {}},
        {"record without delta", zb::amf::Value::object({{u"claimRating"_s, 3.0}}), true, {}, {}},
        {"rating as text",
         zb::amf::Value::object({{u"claimRating"_s, u"3"_s}, {u"delta"_s, 1.0}}),
         true,
         {},
         {}},
    };
    for (const Row& r : rows) {
        // Set again for every row, because an accepted record overwrites the claimant's rating.
        // The value -100 occurs in no reply, so any unwanted change is visible.
        me->setClaimRating(-100);
        const auto got = UserModeration::replyLine(r.reply, bob->iid(), r.video);
        if (r.key.isEmpty()) {
            EXPECT_FALSE(got) << r.name;
            EXPECT_EQ(me->claimRating(), -100) << r.name << ": nothing changes";
            continue;
        }
        ASSERT_TRUE(got) << r.name;
        EXPECT_EQ(got->key, r.key) << r.name;
        if (r.rating.isEmpty())
            continue;
        EXPECT_EQ(got->values.value(u"rating"_s).toString(), r.rating) << r.name;
        EXPECT_TRUE(got->values.contains(r.video ? u"to"_s : u"user"_s)) << r.name;
        // Takes the part before the bracket, 12 from "12(-1)", and checks that the claimant's own
        // rating was updated too, not just the text.
        EXPECT_EQ(me->claimRating(), r.rating.section(u'(', 0, 0).toInt()) << r.name;
    }
}

TEST_F(Claims, VideoClaimHidesTheUserAndSendsTheFrame)
{
    UserModeration::videoScreenshoot = UserModeration::jpeg(solid(200, 112, Qt::red));
    UserModeration::claimOnVideo(bob, FineType::EXTREMISM);
    // No reply has been given yet: the user is hidden as soon as the claim is made.
    EXPECT_TRUE(UserModeration::checkClaims(bob->iid()));
    ASSERT_EQ(calls, QStringList{u"claimOnVideo "_s + bob->iid() + u" extremism"_s});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].uid, bob->iid());
    EXPECT_TRUE(sent[0].stream.endsWith(u'/' + bob->iid() + u"_flv"_s))
        << qPrintable(sent[0].stream);
    EXPECT_EQ(QImage::fromData(sent[0].jpeg, "JPG").size(), QSize(200, 112));
    EXPECT_EQ(sent[0].meta[u"aboutMeIid"].toString(), me->iid());

    // "claimed" still keeps the user hidden, and says so.
    replies[0](zb::amf::Value("claimed"));
    EXPECT_EQ(lines, QStringList{u"claims_already_send_claim"_s});
    EXPECT_TRUE(UserModeration::checkClaims(bob->iid()));
    UserModeration::cleanClaims();
    EXPECT_FALSE(UserModeration::checkClaims(bob->iid()));
}

TEST_F(Claims, AvatarClaimWithoutPictureSendsNothing)
{
    // bob has no picture at this point, so the claim ends in a local message. Nothing was called,
    // which is why the reply to the second claim is still replies[0].
    UserModeration::claimOnAvatar(bob, FineType::PORN);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(lines, QStringList{u"claims_invalid_avatar"_s});

    bob->setAvatar(u"https://img.test/a/b.jpg?s=1"_s);
    UserModeration::claimOnAvatar(bob, FineType::PORN);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].jpeg.isNull());
    EXPECT_EQ(sent[0].meta[u"avatar"].toString(), u"https://img.test/a/b.jpg"_s);
    EXPECT_EQ(calls, QStringList{u"claimOnAvatar "_s + bob->iid()}) << "the code is not sent";
    EXPECT_EQ(bob->avatar(), bob->name()) << "the picture leaves this device's views";
    replies[0](zb::amf::Value::object({{u"claimRating"_s, 4.0}, {u"delta"_s, 2.0}}));
    EXPECT_EQ(lines.last(), u"claims_claim_on_avatar"_s);
    EXPECT_EQ(me->claimRating(), 4);
}

TEST_F(Claims, TextClaimSendsTheExcerptOfItsCapture)
{
    const QString guest = u"guest42"_s;
    ChatCapture capture;
    for (int i = 0; i < 12; ++i) {
        const bool reported = i == 6;
        capture.lines.append(
            {line(u"p"_s + QString::number(i), u"line"_s, false, reported ? guest : bob->iid()),
             [i] { return solid(300, 24 + i, Qt::gray); }});
    }
    capture.reported = 6;
    capture.reportedRecord = capture.lines[6].record;
    UserModeration::takeChatScreenshot(capture);
    EXPECT_EQ(UserModeration::currentPositionMessage, 3u);
    EXPECT_EQ(UserModeration::fromId, guest);

    UserModeration::claimOnText(FineType::THREAT);
    ASSERT_EQ(sent.size(), 1) << "a guest's record comes at once";
    // s, and m below, refer into the sent list. The next claim appends to that list and may move
    // its elements, so neither may be used after it.
    const Sent& s = sent[0];
    EXPECT_EQ(s.uid, guest);
    EXPECT_TRUE(s.stream.isEmpty());
    const QImage picture = QImage::fromData(s.jpeg, "JPG");
    // Lines 9 down to 2: eight pictures of 24 + i high, seven gaps of 10.
    int height = 7 * 10;
    for (int i = 2; i <= 9; ++i)
        height += 24 + i;
    EXPECT_EQ(picture.size(), QSize(300, height));
    const zb::amf::Value& m = s.meta;
    EXPECT_EQ(keys(m), (QStringList{u"userFineType"_s, u"textCurrentPositionLine"_s,
                                    u"textCurrentPositionLineY"_s, u"messagesData"_s,
                                    u"aboutMeIid"_s, u"language"_s, u"messageId"_s}));
    EXPECT_EQ(m[u"textCurrentPositionLine"].toInteger(), 3);
    // Lines 2 to 5 stand above the reported one.
    EXPECT_DOUBLE_EQ(m[u"textCurrentPositionLineY"].toDouble(), 26 + 27 + 28 + 29 + 4 * 10);
    EXPECT_EQ(m[u"messageId"].toString(), u"p6"_s);
    const QJsonArray data = QJsonDocument::fromJson(m[u"messagesData"].toString().toUtf8()).array();
    ASSERT_EQ(data.size(), 8);
    EXPECT_EQ(data[0].toObject().value(u"id"_s).toString(), u"p9"_s) << "highest index first";
    EXPECT_EQ(data[3].toObject().value(u"fromId"_s).toString(), guest);
    EXPECT_FALSE(data[0].toObject().contains(u"extra"_s));
    EXPECT_EQ(calls, QStringList{u"claimOnMessage "_s + guest});

    up = false;
    // Uses the same capture a second time: a claim does not use it up, and the preview goes out
    // even though the server call is left out.
    UserModeration::claimOnText(FineType::SPAM);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(calls.size(), 1) << "no claimOnMessage while the connection is down";
}

TEST_F(Claims, UncapturedReportedLineCarriesNoEarlierPositions)
{
    ChatCapture first;
    for (int i = 0; i < 4; ++i)
        first.lines.append(
            {line(QString::number(i), u"x"_s), [] { return solid(50, 10, Qt::gray); }});
    first.reported = 2;
    first.reportedRecord = first.lines[2].record;
    UserModeration::takeChatScreenshot(first);
    ASSERT_EQ(UserModeration::currentPositionMessage, 1u);
    ASSERT_DOUBLE_EQ(UserModeration::currentYPositionMessage, 40);

    ChatCapture second = first;
    // In a public chat a private line is left out of the excerpt, so the reported line has no
    // position. Both values must then fall back to 0 instead of keeping the 1 and 40 of the first
    // capture.
    second.lines[2].record[u"isPrivate"_s] = true;
    second.reported = 2;
    // reportedRecord is a separate copy, so it has to be taken again after the change to the line.
    second.reportedRecord = second.lines[2].record;
    UserModeration::takeChatScreenshot(second);
    EXPECT_EQ(UserModeration::currentPositionMessage, 0u);
    EXPECT_DOUBLE_EQ(UserModeration::currentYPositionMessage, 0);
}

TEST_F(Claims, NicknameClaimWaitsForTheCard)
{
    // Leaves a chat capture in the statics first, so that the nickname claim has to replace its
    // message id, picture and positions.
    ChatCapture chat;
    chat.lines.append({line(u"x1"_s, u"hello"_s), [] { return solid(60, 20, Qt::gray); }});
    chat.reported = 0;
    chat.reportedRecord = chat.lines[0].record;
    UserModeration::takeChatScreenshot(chat);

    UserModeration::takeNickName(bob);
    EXPECT_TRUE(UserModeration::nickCardPending());
    UserModeration::claimOnText(FineType::STRONG);
    EXPECT_TRUE(sent.isEmpty()) << "a reason picked early waits for the card";
    frames(5);
    EXPECT_TRUE(sent.isEmpty()) << "the card is drawn 100 ms after its avatar";
    frames(2);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QImage::fromData(sent[0].jpeg, "JPG").size(), QSize(420, 74));
    EXPECT_EQ(sent[0].uid, bob->iid());
    const zb::amf::Value& m = sent[0].meta;
    EXPECT_EQ(m[u"userFineType"].toString(), u"strong"_s);
    // A nickname has no place in a chat, so position and offset are 0 and the message id is null,
    // though the chat capture had the id x1.
    EXPECT_EQ(m[u"textCurrentPositionLine"].toInteger(), 0);
    EXPECT_DOUBLE_EQ(m[u"textCurrentPositionLineY"].toDouble(), 0);
    EXPECT_TRUE(m[u"messageId"].isNull());
    EXPECT_EQ(QJsonDocument::fromJson(m[u"messagesData"].toString().toUtf8()).array(),
              QJsonArray{u"Bob"_s});
    EXPECT_TRUE(calls.isEmpty()) << "Bob is no guest";

    // A chat capture after the card started replaces it: the late card draws nothing.
    UserModeration::takeNickName(bob);
    UserModeration::takeChatScreenshot(chat);
    // Runs well past the seven frames that were enough for the first card, so a card that was
    // still pending would have overwritten the capture by now.
    frames(14);
    EXPECT_EQ(UserModeration::messageId, u"x1"_s);
    EXPECT_EQ(QImage::fromData(UserModeration::textScreenshot, "JPG").size(), QSize(60, 20));
}

} // namespace
