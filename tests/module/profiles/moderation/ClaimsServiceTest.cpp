/*
 * Tests the claims service from two sides: hand-built argument lists go straight to
 * checkClaimEvidence, then the client code in UserModeration sends claims that have to reach the
 * service in process. In the table, a list is paired with either the kind the service should
 * recognise or a part of its refusal. The fixture opens a session for one user but makes another
 * the client's own user, so a reporter read from the record instead of the session fails the test.
 * Claims pile up in side() during a test, so the end-to-end test makes them one at a time and
 * waits for a growing count before reading the newest.
 */
#include "ClaimEvidence.h"
#include "SideFixture.h"
#include "module/profiles/moderation/FineType.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/ui/FrameTicker.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <QBuffer>
#include <QImage>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::checkClaimEvidence;
using zb::standin::ClaimEvidence;

namespace {

QByteArray jpegOf(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A QImage made from a size has uninitialised pixels, so the fill is what gives the picture a
    // defined content.
    img.fill(Qt::gray);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 70);
    return out;
}

// The defaults describe a reported chat line. A nickname record uses the same keys but passes
// position 0, a null messageId and y 0. The aboutMeIid is deliberately not the session's user: the
// "text" row is still accepted, and its reporter must be the session's user.
Value textRecord(const QString& data, double position = 1, const Value& messageId = Value("p1"),
                 double y = 20)
{
    return Value::object({{u"userFineType"_s, u"spam"_s},
                          {u"textCurrentPositionLine"_s, position},
                          {u"textCurrentPositionLineY"_s, y},
                          {u"messagesData"_s, data},
                          {u"aboutMeIid"_s, u"someone else"_s},
                          {u"language"_s, u"en"_s},
                          {u"messageId"_s, messageId}});
}

// Every kind of evidence and what the claims service makes of it, from the session's user.
TEST(ClaimsService, ChecksEachKindsRecordAndPicture)
{
    const QString me = u"a00000000000000000000000000000a1"_s;
    const QString bob = u"b00000000000000000000000000000b1"_s;
    const QString stream = u"rtmp://live.test/lumo/"_s + bob + u"_flv"_s;
    const QString lines = uR"([{"id":"p1","text":"a"},{"id":"p0","text":"b"}])"_s;
    // Builds a JSON array of nine lines, one more than the service takes. Each turn of the loop
    // leaves a trailing comma, and the last one has to be chopped off, or the row would be refused
    // as bad JSON instead of for its length.
    QString nine = u"["_s;
    for (int i = 0; i < 9; ++i)
        nine += uR"({"text":"x"},)"_s;
    nine.chop(1);
    nine += u']';
    const Value video = Value::object({{u"userFineType"_s, u"porno"_s}, {u"aboutMeIid"_s, me}});
    const Value avatar = Value::object({{u"avatar"_s, u"https://i.test/a.jpg"_s},
                                        {u"userFineType"_s, u"drugs"_s},
                                        {u"private"_s, false},
                                        {u"aboutMeIid"_s, me}});
    // One case: the arguments as the service gets them, the session's user, and the outcome. A row
    // that expects a refusal must fill in error, because every string contains the empty one and a
    // row with both kind and error empty would pass on any result.
    struct Row {
        const char* name;
        zb::rtmp::Args args;
        QString session;
        QString kind;  // empty: refused
        QString error; // a part of the refusal
    };
    // Puts the four varying arguments behind the two fixed ones, six in all. The rows "other app
    // code" and "five arguments" spell out their lists because they break this very shape.
    const auto call = [&](const QString& about, const Value& picture, const QString& url,
                          const Value& meta) {
        return zb::rtmp::Args{Value("lumo"), Value("nolt"), Value(about),
                              picture,       Value(url),    meta};
    };
    // Many rows differ from an accepted one in a single point, so the refusal can be traced to it.
    // The 200 by 112 frame passes where 320 by 180 is too big, and a nickname passes at position 0
    // but not at position 3. A record with an empty reason and no aboutMeIid counts as a profile
    // notice when it is about the session's own user, and is refused when it is about bob. The
    // "not a JPEG" bytes begin with the JPEG start marker, so that row depends on real decoding.
    const Row rows[] = {
        {"video", call(bob, Value(jpegOf(200, 112)), stream, video), me, u"video"_s, {}},
        {"video without a frame", call(bob, Value::null(), stream, video), me, u"video"_s, {}},
        {"video frame too big",
         call(bob, Value(jpegOf(320, 180)), stream, video),
         me,
         {},
         u"too big"_s},
        {"not a JPEG",
         call(bob, Value(QByteArray("\xff\xd8 junk", 7)), stream, video),
         me,
         {},
         u"decode"_s},
        {"no session", call(bob, Value(jpegOf(20, 20)), stream, video), {}, {}, u"session"_s},
        {"unknown reason",
         call(bob, Value::null(), stream,
              Value::object({{u"userFineType"_s, u"rude"_s}, {u"aboutMeIid"_s, me}})),
         me,
         {},
         u"unknown reason"_s},
        {"avatar", call(bob, Value::null(), stream, avatar), me, u"avatar"_s, {}},
        {"avatar with a picture",
         call(bob, Value(jpegOf(20, 20)), stream, avatar),
         me,
         {},
         u"no picture"_s},
        {"text", call(bob, Value(jpegOf(300, 90)), {}, textRecord(lines)), me, u"text"_s, {}},
        {"nine lines",
         call(bob, Value(jpegOf(300, 90)), {}, textRecord(nine)),
         me,
         {},
         u"1 to 8"_s},
        {"text not JSON",
         call(bob, Value(jpegOf(300, 90)), {}, textRecord(u"[oops"_s)),
         me,
         {},
         u"JSON"_s},
        {"nick",
         call(bob, Value(jpegOf(420, 74)), {}, textRecord(uR"(["Bob"])"_s, 0, Value::null(), 0)),
         me,
         u"nick"_s,
         {}},
        {"nick with an old position",
         call(bob, Value(jpegOf(420, 74)), {}, textRecord(uR"(["Bob"])"_s, 3, Value::null())),
         me,
         {},
         u"position"_s},
        {"text missing a key",
         call(bob, Value(jpegOf(30, 30)), {},
              Value::object({{u"userFineType"_s, u"spam"_s}, {u"messagesData"_s, lines}})),
         me,
         {},
         u"record keys"_s},
        {"profile notice",
         call(me, Value::null(), u"x/"_s + me + u"_flv"_s,
              Value::object({{u"avatar"_s, u"https://i.test/m.jpg"_s},
                             {u"userFineType"_s, u""_s},
                             {u"private"_s, false}})),
         me,
         u"profile"_s,
         {}},
        {"profile notice for another user",
         call(bob, Value::null(), stream,
              Value::object({{u"avatar"_s, u"https://i.test/m.jpg"_s},
                             {u"userFineType"_s, u""_s},
                             {u"private"_s, false}})),
         me,
         {},
         u"another user"_s},
        {"room picture", call(me, Value(jpegOf(64, 64)), {}, Value("public")), me, u"room"_s, {}},
        {"other app code",
         zb::rtmp::Args{Value("other"), Value("nolt"), Value(bob), Value::null(), Value(stream),
                        video},
         me,
         {},
         u"lumo"_s},
        {"five arguments",
         zb::rtmp::Args{Value("lumo"), Value("nolt"), Value(bob), Value::null(), Value(stream)},
         me,
         {},
         u"lumo"_s},
    };
    for (const Row& r : rows) {
        const auto check = checkClaimEvidence(r.args, r.session);
        // Refusal rows stop here, since their evidence is not part of what the table promises.
        if (r.kind.isEmpty()) {
            EXPECT_TRUE(check.error.contains(r.error)) << r.name << ": " << qPrintable(check.error);
            continue;
        }
        EXPECT_TRUE(check.error.isEmpty()) << r.name << ": " << qPrintable(check.error);
        EXPECT_EQ(check.evidence.kind, r.kind) << r.name;
        EXPECT_EQ(check.evidence.reporter, r.session) << r.name << ": the session's user reports";
    }
}

// The client's claims reach the in-process claims service over a connection with the session.
class ClaimsToService : public SideFixture {
protected:
    ClaimsToService()
    {
        FMSRequest::setSession(kSession);
        // The record's claimant is a forgery: the service takes the session's user.
        me = User::make(u"c00000000000000000000000000000c3"_s);
        My::setInfo(me);
        bob = User::make(kOther);
        bob->setName(u"Bob"_s);
        PoolUsers::addUser(bob);
        // The call hook drops what it gets and the connection reports itself as down, so nothing
        // here depends on replies. No sendPreview hook is given, yet the claims must still turn up
        // in side().
        UserModeration::installServices({
            .call = [](const QString&, const zb::rtmp::Args&, auto) {},
            .connected = [] { return false; },
            .sendPreview = {},
            .captureChat = {},
        });
    }
    // Waits until at least n claims have arrived since the fixture was set up, then returns a copy
    // of them all. A timeout only records a failure and still returns, possibly with fewer than n,
    // so callers must assert the size before they index.
    std::vector<ClaimEvidence> claims(size_t n)
    {
        EXPECT_TRUE(until([&] { return side().claims().size() >= n; }))
            << "refusals: " << side().refusals().size();
        return side().claims();
    }
    UserPtr me, bob;
};

// The three claims share the static capture state of UserModeration, so each one takes its own
// picture just before it is sent.
TEST_F(ClaimsToService, ChatLineVideoAndNicknameArriveDecodable)
{
    ChatCapture chat;
    for (int i = 0; i < 14; ++i) {
        QVariantMap line{{u"id"_s, QString(u"p"_s + QString::number(i))},
                         {u"fromId"_s, kOther},
                         {u"text"_s, u"line"_s},
                         {u"isPrivate"_s, false}};
        chat.lines.append({line, [] {
                               QImage img(280, 22, QImage::Format_RGB32);
                               img.fill(Qt::lightGray);
                               return img;
                           }});
    }
    chat.reported = 9;
    chat.reportedRecord = chat.lines[9].record;
    UserModeration::takeChatScreenshot(chat);
    UserModeration::claimOnText(FineType::THREAT);

    auto got = claims(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, u"text"_s);
    EXPECT_EQ(got[0].lines, 8);
    EXPECT_EQ(got[0].picture, QSize(280, 8 * 22 + 7 * 10));
    EXPECT_EQ(got[0].reporter, kUser);
    EXPECT_EQ(got[0].about, kOther);
    EXPECT_EQ(got[0].meta[u"messageId"].toString(), u"p9"_s);

    QImage frame(200, 112, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    // claimOnVideo takes no picture argument; it sends the JPEG left in this static, so it must be
    // set first.
    UserModeration::videoScreenshoot = UserModeration::jpeg(frame);
    UserModeration::claimOnVideo(bob, FineType::CHILDREN);
    got = claims(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, u"video"_s);
    EXPECT_EQ(got[1].picture, QSize(200, 112));
    EXPECT_EQ(got[1].fineType, u"children"_s);

    UserModeration::takeNickName(bob);
    UserModeration::claimOnText(FineType::SPAM);
    // The nickname claim is held until its card is drawn, which needs time to pass. Ten ticks of
    // 16 ms make 160 ms; without them claims(3) would have nothing to wait for.
    for (int i = 0; i < 10; ++i) {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    got = claims(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].kind, u"nick"_s);
    EXPECT_EQ(got[2].picture, QSize(420, 74));
    // Looked at last, so that it covers all three claims.
    EXPECT_TRUE(side().refusals().empty());
}

} // namespace
