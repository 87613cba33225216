// The profile save: the form it sends, and what each kind of reply does to the signed-in user.
#include "AppFixture.h"
#include "LocalHttpServer.h"
#include "images/PhotoUpload.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/session/FMSRequest.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/Multipart.h"
#include "platform/net/Http.h"

#include <cmath>
#include <limits>

#include <QBuffer>
#include <QJsonDocument>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::test::LocalHttpServer;

namespace {

// The signed-in user's id in these tests. Replies key the user's record by it, and the picture
// parts of the form use it as their file name, which kFile below spells out.
const QString kUid = u"a00000000000000000000000000000a1"_s;

// One flat colour is enough, because newPicture() passes the face rectangle itself and no test
// looks at the image content.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// The parts of a body as names, file parts as "name file type".
QStringList partsOf(const Multipart& form)
{
    // A parse error is a non-fatal failure, so the parts read so far are still returned and show
    // up in the caller's comparison.
    QString error;
    // The parser takes the boundary from a content type header, so one is put together here from
    // the form's own boundary.
    const QByteArray type = "multipart/form-data; boundary=" + form.boundary();
    const QList<zb::standin::FormPart> parts =
        zb::standin::parseMultipart(type, form.body(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList out;
    // The order of the parts is kept, so comparing the list also checks their order. The bytes of
    // a file are left out; PartBytesAreJpegsOfTheNamedSize looks at those.
    for (const auto& p : parts)
        out << (p.isFile ? QString(p.name + u' ' + p.fileName + u' ' +
                                   QString::fromLatin1(p.contentType))
                         : QString(p.name + u'=' + QString::fromUtf8(p.content)));
    return out;
}

// Signs in a user against a local HTTP server, so that a test can queue a reply, call
// saveProfile(), wait with saveEnded() and then check the user, the sheets shown and the requests
// received. The hooks, the signed-in user and the CreatePhoto state are global rather than held by
// the fixture, which is why SetUp() sets what the tests rely on.
class ProfileSave : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        english({});
        startApp();
        // The host gets the port of this test's own server and the protocol becomes plain http, so
        // uploads arrive in `server`. Both must be in place before the first save.
        zb::config::setDeployment(QJsonObject{
            {u"hosts"_s, QJsonObject{{u"sideApi"_s, u"127.0.0.1:%1"_s.arg(server.port())}}}});
        Settings::protocol = u"http"_s;
        me = User::make(kUid);
        me->setName(u"Marta"_s);
        me->setSex(false);
        // Milliseconds: 631152000000 is sent as 631152000 seconds, the dob that the form tests
        // expect.
        me->setBirthday(631152000000.0);
        PoolUsers::addUser(me);
        My::setInfo(me);
        FMSRequest::setSession(u"sess-1"_s);
        UniversalActions::ProfileHooks hooks;
        // Joins the three texts with slashes, so a successful upload is recorded as
        // photo/upload/user.
        hooks.trackEvent = [this](const QString& c, const QString& a, const QString& l) {
            events << c + u'/' + a + u'/' + l;
        };
        UniversalActions::setProfileHooks(std::move(hooks));
    }
    void TearDown() override
    {
        // The limits are global and the Hang case cuts them to 300 ms. Without this reset the
        // tests that follow would run with that short timeout.
        zb::net::setLimits({});
        AppFixture::TearDown();
    }
    template <class T> QList<T*> shown() const { return app->findChildren<T*>(); }
    // An empty result means that no sheet is open, which lets rows with an empty sheet text
    // compare directly. Several sheets may exist at once; the last in child order is taken.
    QString changeAvatarState() const
    {
        const auto sheets = shown<SwipeChangeAvatar>();
        return sheets.isEmpty() ? QString() : sheets.last()->currentState();
    }
    // A new picture, as the photo builder leaves it after finding a face.
    void newPicture(int w = 1600, int h = 1200)
    {
        // For the default 1600 x 1200 the face is the 200 x 200 square at (700, 400). It stays
        // inside the picture only if the width is at least 200 and the height at least 300. A
        // failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(CreatePhoto::prepare(picture(w, h), QRect(w / 2 - 100, h / 3, 200, 200),
                                         me->storedAvatar(), me->photo()));
    }
    // form() is null once no save is under way. The result is false if that takes more than 10
    // seconds, so callers have to assert it.
    bool saveEnded()
    {
        return LocalHttpServer::waitFor([] { return UniversalActions::form() == nullptr; }, 10000);
    }

    // As a member it is constructed before SetUp() runs, which needs its port.
    LocalHttpServer server;
    UserPtr me;
    QStringList events;
};

// ---- The form ----

struct FormCase {
    const char* name;
    // Whether a picture is prepared before the form is composed.
    bool picture;
    bool deleted; // newAva without a picture
    // The parts expected after the four fields that every form starts with, in the order they are
    // sent.
    QStringList parts;
};
// GoogleTest finds this by the argument's type and prints the case name instead of raw bytes, so
// it has to stay in the same namespace as the struct.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProfileForm : public ProfileSave, public ::testing::WithParamInterface<FormCase> {};

// Composes the form directly, without a save or any traffic. The result of request() is dropped:
// it is called for its effect on the form and has to come before the body is read.
TEST_P(ProfileForm, SendsTheFieldsThenThePictures)
{
    const FormCase& c = GetParam();
    if (c.picture)
        newPicture();
    // The flag and the bitmaps together decide the outcome: the flag with a picture gives four
    // picture parts, the flag alone gives delete_avatar=True, and neither gives just the four
    // fields.
    CreatePhoto::newAva = c.picture || c.deleted;
    Multipart form(UniversalActions::uploadUrl());
    UniversalActions::composeProfileForm(form, *me, u"sess-1"_s);
    form.request();
    // Compared as text, so the case counts: sex is sent as a lower-case false, while delete_avatar
    // carries a capital True.
    QStringList wanted{u"sid=sess-1"_s, u"nick=Marta"_s, u"dob=631152000"_s, u"sex=false"_s};
    wanted += c.parts;
    EXPECT_EQ(partsOf(form), wanted);
}

// Built from kUid, so it must be defined after it: objects in one source file are initialised in
// the order of their definitions.
const QString kFile = kUid + u".jpg image/jpeg"_s;
// 1600 x 1200 is 4:3, so a longer side of 1000, 400 or 200 gives 1000 x 750, 400 x 300 and 200 x
// 150; only the 100 x 100 part is square. The lambda makes the case name part of the test name, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileForm,
    ::testing::Values(FormCase{"nameOnly", false, false, {}},
                      FormCase{"photoDeleted", false, true, {u"delete_avatar=True"_s}},
                      FormCase{"newPicture1600x1200",
                               true,
                               false,
                               {u"original_1000_750 "_s + kFile, u"photo_100_100 "_s + kFile,
                                u"photo_400_300 "_s + kFile, u"photo_200_150 "_s + kFile}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sizes the parts are named by are those of the bitmaps the bytes were encoded from.
TEST_F(ProfileSave, PartBytesAreJpegsOfTheNamedSize)
{
    // A tall picture whose longer side, 900, is already below the 1000 allowed for the original.
    // The test checks the upper limits and the match of name and bytes, not exact sizes.
    newPicture(300, 900);
    Multipart form(UniversalActions::uploadUrl());
    UniversalActions::composeProfileForm(form, *me, u"s"_s);
    form.request();
    QString error;
    const auto parts = zb::standin::parseMultipart(
        "multipart/form-data; boundary=" + form.boundary(), form.body(), &error);
    ASSERT_TRUE(error.isEmpty());
    int pictures = 0;
    for (const auto& p : parts) {
        if (!p.isFile)
            continue;
        ++pictures;
        int w = 0;
        int h = 0;
        ASSERT_TRUE(zb::standin::jpegSize(p.content, &w, &h)) << p.name.toStdString();
        EXPECT_TRUE(p.name.endsWith(u"_%1_%2"_s.arg(w).arg(h))) << p.name.toStdString();
        // Only the original may be up to 1000 pixels on its longer side; the other three parts
        // stay within 400.
        EXPECT_LE(std::max(w, h), p.name.startsWith(u"original_"_s) ? 1000 : 400);
    }
    // Without the count, a form with no picture parts would pass, since the loop would have
    // checked nothing.
    EXPECT_EQ(pictures, 4);
}

struct NickCase {
    const char* name;
    QString nick;
    QString sent;
};
void PrintTo(const NickCase& c, std::ostream* os)
{
    *os << c.name;
}
// Needs no application or server, because encodeNick() works on its argument alone.
class NickEncoding : public ::testing::TestWithParam<NickCase> {};
TEST_P(NickEncoding, AsAWholeUri)
{
    EXPECT_EQ(UniversalActions::encodeNick(GetParam().nick), GetParam().sent);
}
// A blank becomes %20 and not a plus. Letters outside ASCII are escaped byte by byte in UTF-8, so
// И gives %D0%98. The emoji takes two UTF-16 units in the QString but must come out as one
// four-byte sequence; escaping each unit by itself would break it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NickEncoding,
    ::testing::Values(
        NickCase{"plain", u"Marta"_s, u"Marta"_s},
        NickCase{"spaceAndCyrillic", u"Ива Ли"_s, u"%D0%98%D0%B2%D0%B0%20%D0%9B%D0%B8"_s},
        NickCase{"reservedAndMarksStay", u"a;/?:@&=+$,#-_.!~*'()z"_s, u"a;/?:@&=+$,#-_.!~*'()z"_s},
        NickCase{"percentAndQuotes", u"50% \"x\""_s, u"50%25%20%22x%22"_s},
        NickCase{"bracketsAreNotUriMarks", u"[a]<b>"_s, u"%5Ba%5D%3Cb%3E"_s},
        NickCase{"emojiAsFourBytes", u"ok😀"_s, u"ok%F0%9F%98%80"_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct DobCase {
    const char* name;
    // A double, so that it can also hold NaN or infinity.
    double birthdayMs;
    const char* dob;
};
void PrintTo(const DobCase& c, std::ostream* os)
{
    *os << c.name;
}
class DobRounding : public ::testing::TestWithParam<DobCase> {};
// Halves go towards positive infinity, not away from zero: 1500 ms is 1.5 s and gives 2, while
// -1500 ms is -1.5 s and gives -1. std::round() would turn the latter into -2. Just past the half,
// -1501 ms does give -2. Values that are not finite are sent as 0.
TEST_P(DobRounding, ToWholeSecondsHalvesUp)
{
    EXPECT_EQ(UniversalActions::dobText(GetParam().birthdayMs),
              QString::fromLatin1(GetParam().dob));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DobRounding,
    ::testing::Values(DobCase{"zero", 0, "0"}, DobCase{"whole", 631152000000.0, "631152000"},
                      DobCase{"halfUp", 1500, "2"}, DobCase{"belowHalf", 1499, "1"},
                      DobCase{"negativeHalfUp", -1500, "-1"},
                      DobCase{"negativeBelowHalf", -1501, "-2"},
                      DobCase{"beforeTheEpoch", -86400000.0, "-86400"},
                      DobCase{"unknown", std::numeric_limits<double>::quiet_NaN(), "0"},
                      DobCase{"infinite", std::numeric_limits<double>::infinity(), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The name rule ----

struct NameCase {
    const char* name;
    QString typed;
    // The expected result of saveProfile(), and with it whether a request goes out or an alert
    // appears.
    bool saves;
    // For a refused name this is the text exactly as typed, blanks included: the trimmed form is
    // stored only when the save goes ahead.
    QString kept; // the name after the trim
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}
class NameRule : public ProfileSave, public ::testing::WithParamInterface<NameCase> {};
TEST_P(NameRule, ShortNamesAreRefusedAfterTheTrim)
{
    const NameCase& c = GetParam();
    // An empty record is enough here, since the test looks at the request and not at what the
    // reply changes.
    server.reply("/images/upload/lumo", QJsonDocument(QJsonObject{{kUid, QJsonObject{}}}).toJson());
    me->setName(c.typed);
    // Alerts are counted before the save and compared by difference, so one that is already there
    // does no harm.
    const qsizetype alerts = shown<PopupNewAlert>().size();
    EXPECT_EQ(UniversalActions::saveProfile(), c.saves);
    EXPECT_EQ(me->name(), c.kept);
    EXPECT_EQ(shown<PopupNewAlert>().size(), alerts + (c.saves ? 0 : 1));
    // Checked before any waiting: the form exists as soon as saveProfile() returns true and goes
    // away when the save ends.
    EXPECT_EQ(UniversalActions::form() != nullptr, c.saves);
    if (c.saves) {
        ASSERT_TRUE(saveEnded());
        ASSERT_EQ(server.requests().size(), 1);
        // The blank line before and the line break after the value make this match a whole part,
        // not a piece of a longer one. QUrl::toPercentEncoding() agrees with encodeNick() for
        // these names, but it also escapes reserved marks such as & or /, so a row with those
        // would need its expected text written out.
        EXPECT_TRUE(server.requests().at(0).body.contains(
            QByteArray("\r\n\r\n" + QUrl::toPercentEncoding(c.kept) + "\r\n")));
    } else {
        // The condition never holds, so this just lets 100 ms pass, in which a request sent by
        // mistake could still arrive.
        LocalHttpServer::waitFor([] { return false; }, 100);
        EXPECT_TRUE(server.requests().isEmpty());
    }
}
// At least three characters must remain after the trim. Blanks inside the name count, so "a b"
// passes, while "  ab " comes down to two and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameRule,
    ::testing::Values(NameCase{"twoLettersInBlanks", u"  ab "_s, false, u"  ab "_s},
                      NameCase{"oneLetterInBlanks", u" a  "_s, false, u" a  "_s},
                      NameCase{"threeLetters", u" abc\n"_s, true, u"abc"_s},
                      NameCase{"innerBlanksCount", u"a b"_s, true, u"a b"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The record keeps only ordinary blanks, but the trim also takes the wider white space.
TEST(NickTrim, TakesBlanksAndTheWideWhiteSpaceAtBothEnds)
{
    // The trimmed set is a fixed one: it takes the ideographic space, the no-break space and the
    // line and paragraph separators, but not the em space. QString::trimmed() is no substitute, as
    // it would remove the em space too.
    EXPECT_EQ(UniversalActions::trimNick(u"\u3000 \tab c\u00A0\u2028\u2029\r\n\f"_s), u"ab c"_s);
    EXPECT_EQ(UniversalActions::trimNick(u"\u2003ab"_s), u"\u2003ab"_s)
        << "an em space is no blank here";
    EXPECT_EQ(UniversalActions::trimNick(u" \t "_s), QString());
}

// ---- Replies ----

struct ReplyCase {
    const char* name;
    // Json sends the body as it stands, so it also serves the rows whose body is not JSON or has
    // the wrong shape.
    enum Kind { Json, Status500, Hang, Drop } kind;
    const char* body;    // with UID for the user's id
    const char* applied; // avatar afterwards; empty: the failure path
    const char* sheet;   // the change-avatar state shown, if any
};
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}
class ProfileReply : public ProfileSave, public ::testing::WithParamInterface<ReplyCase> {};

// Each row runs a whole save with a new picture, an old avatar and marked edits. Dropping the
// builder's state is common to both outcomes; the avatar, the edit mark and the event tell them
// apart.
TEST_P(ProfileReply, IsAppliedOrTakesTheFailurePath)
{
    const ReplyCase& c = GetParam();
    const QByteArray path = "/images/upload/lumo";
    const QByteArray body = QByteArray(c.body).replace("UID", kUid.toLatin1());
    switch (c.kind) {
    case ReplyCase::Json:
        server.reply(path, body);
        break;
    case ReplyCase::Status500:
        server.reply(path, body, 500);
        break;
    case ReplyCase::Hang:
        // Has to be set before the save starts, and well below the 10 seconds that saveEnded()
        // waits, or the wait would give up before the request does. TearDown() restores the
        // defaults.
        zb::net::setLimits({.transferTimeoutMs = 300, .deadlineMs = 300});
        server.hang(path);
        break;
    case ReplyCase::Drop:
        server.closeWithoutReply(path);
        break;
    }
    // Set before newPicture(), which hands the stored avatar to prepare(). The failure rows expect
    // this address back.
    me->setAvatar(u"http://img/old_100_100.jpg"_s);
    newPicture();
    UniversalActions::setEditedProfile(true);
    ASSERT_TRUE(UniversalActions::saveProfile());
    ASSERT_TRUE(saveEnded());
    EXPECT_EQ(changeAvatarState(), QString::fromLatin1(c.sheet));
    // Cleared after success and failure alike, so that a later save does not send the same picture
    // again.
    EXPECT_FALSE(CreatePhoto::newAva);
    EXPECT_TRUE(CreatePhoto::photo.isNull()) << "the builder's bitmaps are dropped";
    if (*c.applied) {
        EXPECT_EQ(me->avatar(), QString::fromLatin1(c.applied));
        EXPECT_FALSE(UniversalActions::editedProfile());
        EXPECT_EQ(events, QStringList{u"photo/upload/user"_s});
        // The reply updates the existing user object; the pool still holds the same one and not a
        // replacement.
        EXPECT_EQ(PoolUsers::getUser(kUid), me);
    } else {
        // The old avatar comes back with a cache-busting query; the edits stay marked.
        EXPECT_TRUE(me->avatar().startsWith(u"http://img/old_100_100.jpg?nocache=0."_s))
            << me->avatar().toStdString();
        EXPECT_TRUE(UniversalActions::editedProfile());
        EXPECT_TRUE(events.isEmpty());
    }
}

// An avatar made from the photo swaps the trailing size only: u_7_640_480.jpg becomes
// u_7_100_100.jpg, and the 7 stays. With error_face the photo's address wins over the avatar sent
// along, and the avatar is used only if there is no photo. A reply without an object for this user
// counts as a failed upload, and so does status 500, even though its body holds a record.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReply,
    ::testing::Values(
        ReplyCase{
            "saved", ReplyCase::Json,
            R"({"UID": {"photo": "http://img/p_640_480.jpg", "avatar": "http://img/a_100_100.jpg", "error_face": false}})",
            "http://img/a_100_100.jpg", ""},
        ReplyCase{
            "avatarFromThePhoto", ReplyCase::Json,
            R"({"UID": {"photo": "http://img/u_7_640_480.jpg", "avatar": "", "error_face": false}})",
            "http://img/u_7_100_100.jpg", ""},
        ReplyCase{
            "noFaceWithBoth", ReplyCase::Json,
            R"({"UID": {"photo": "http://img/p_640_480.jpg", "avatar": "http://img/a_100_100.jpg", "error_face": true}})",
            "http://img/p_100_100.jpg", "failAvatar"},
        ReplyCase{
            "noFaceNoPhoto", ReplyCase::Json,
            R"({"UID": {"photo": "", "avatar": "http://img/a_100_100.jpg", "error_face": true}})",
            "http://img/a_100_100.jpg", "failAvatarNoPhoto"},
        ReplyCase{"notJson", ReplyCase::Json, "<html>oops</html>", "", "failServerLoad"},
        ReplyCase{"jsonArray", ReplyCase::Json, "[1]", "", "failServerLoad"},
        ReplyCase{"noRecordOfTheUser", ReplyCase::Json, R"({"someoneElse": {"photo": ""}})", "",
                  "failServerLoad"},
        ReplyCase{"recordNotAnObject", ReplyCase::Json, R"({"UID": "ok"})", "", "failServerLoad"},
        ReplyCase{"http500", ReplyCase::Status500, R"({"UID": {"photo": ""}})", "",
                  "failServerLoad"},
        ReplyCase{"timeout", ReplyCase::Hang, "", "", "failServerLoad"},
        ReplyCase{"dropped", ReplyCase::Drop, "", "", "failServerLoad"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture from the social network that fails to upload leaves everything as it was.
TEST_F(ProfileSave, FailedSocialPictureShowsNothing)
{
    server.reply("/images/upload/lumo", "", 500);
    me->setAvatar(u"http://img/old_100_100.jpg"_s);
    newPicture();
    // This flag alone separates the test from the http500 row above: with it, a failure opens no
    // sheet and adds no query to the avatar.
    CreatePhoto::loadPhotoSocNet = true;
    ASSERT_TRUE(UniversalActions::saveProfile());
    ASSERT_TRUE(saveEnded());
    EXPECT_EQ(changeAvatarState(), QString());
    EXPECT_EQ(me->avatar(), u"http://img/old_100_100.jpg"_s);
    // The flag covers one save only. Left on, it would also silence the failure of a later picture
    // of the user's own.
    EXPECT_FALSE(CreatePhoto::loadPhotoSocNet);
}

// A letter avatar (none stored) gets no suffix when the upload fails.
TEST_F(ProfileSave, FailureKeepsALetterAvatarClean)
{
    server.reply("/images/upload/lumo", "", 500);
    newPicture();
    ASSERT_TRUE(UniversalActions::saveProfile());
    ASSERT_TRUE(saveEnded());
    // With no avatar stored, avatar() returns the name. A query added to it would become part of
    // that text.
    EXPECT_EQ(me->avatar(), me->name());
    EXPECT_EQ(changeAvatarState(), u"failServerLoad"_s);
}

// Two saves in a row: one request at a time, each with its own form and every field once.
TEST_F(ProfileSave, SecondSaveWaitsForTheFirstAndSendsItsOwnForm)
{
    server.reply(
        "/images/upload/lumo",
        QJsonDocument(QJsonObject{{kUid, QJsonObject{{u"photo"_s, u""_s}, {u"avatar"_s, u""_s}}}})
            .toJson());
    // Only the first save has a picture. The name changes between the two calls, so each request
    // can be told apart by its content.
    newPicture();
    ASSERT_TRUE(UniversalActions::saveProfile());
    me->setName(u"Marta Li"_s);
    ASSERT_TRUE(UniversalActions::saveProfile());
    // Exactly one request must be seen while the second save is waiting. If both went out
    // together, the count could skip 1 and this wait would time out.
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(LocalHttpServer::waitFor(
        [&] { return server.requests().size() == 2 && UniversalActions::form() == nullptr; },
        10000));
    // Leaves time for a third request, which would make the next check fail.
    LocalHttpServer::waitFor([] { return false; }, 100);
    ASSERT_EQ(server.requests().size(), 2);
    const QByteArray first = server.requests().at(0).body;
    const QByteArray second = server.requests().at(1).body;
    EXPECT_EQ(first.count("name=\"sid\""), 1);
    EXPECT_TRUE(first.contains("original_1000_750"));
    EXPECT_EQ(second.count("name=\"sid\""), 1);
    EXPECT_EQ(second.count("name=\"nick\""), 1);
    EXPECT_TRUE(second.contains("Marta%20Li"));
    EXPECT_FALSE(second.contains("filename=")) << "the pictures went with the first save";
}

// ---- Picked pictures ----

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() writes only to a device that is open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The reflected CRC-32 that PNG uses: it starts with all bits set, takes each byte lowest bit
// first and inverts the result at the end.
quint32 crc32(const char* data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be widened
        // with ones and spoil the upper 24 bits.
        crc ^= uchar(data[i]);
        // 0u - (crc & 1u) is all ones if the lowest bit is set and zero if not, so the polynomial
        // is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims 20000 x 20000 pixels, its checksum right.
QByteArray hugePngHeader()
{
    // A PNG starts with an 8-byte signature, then the length and type of its first chunk, so the
    // type is at 12, the width at 16, the height at 20 and the checksum at 29.
    QByteArray png = encoded(picture(8, 8), "PNG");
    // PNG numbers have the highest byte first: 20000 is 0x4E20 and is written as 00 00 4E 20.
    const auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 20000);
    put32(20, 20000);
    // Must come after both sizes are written, as the checksum covers the 4 type bytes and the 13
    // data bytes from offset 12. With a stale one a decoder could refuse the file for its
    // checksum, and the size would go untested.
    put32(29, crc32(png.constData() + 12, 17));
    return png;
}

TEST_F(ProfileSave, PickedFilesThatAreNoUsablePictureAreRefused)
{
    const QByteArray jpeg = encoded(picture(64, 48), "JPEG");
    const QByteArray png = encoded(picture(64, 48), "PNG");
    // The halved files still begin with a valid header, so checking the first bytes is not enough
    // to refuse them. The last row is only a few bytes long, but at four bytes a pixel it would
    // decode to 1.6 GB.
    struct Row {
        const char* name;
        QByteArray file;
        bool decodes;
    } rows[] = {
        {"jpeg", jpeg, true},
        {"png", png, true},
        {"text", QByteArrayLiteral("hello, this is no picture"), false},
        {"empty", QByteArray(), false},
        {"jpegCutShort", jpeg.left(jpeg.size() / 2), false},
        {"pngCutShort", png.left(png.size() / 2), false},
        {"png20000x20000", hugePngHeader(), false},
    };
    for (const Row& r : rows) {
        QString error;
        const QImage decoded = UniversalActions::pickedPicture(r.file, &error);
        EXPECT_EQ(!decoded.isNull(), r.decodes) << r.name << " " << error.toStdString();
        // The error text is set exactly when the picture is refused.
        EXPECT_EQ(error.isEmpty(), r.decodes) << r.name;
    }
}

TEST_F(ProfileSave, GalleryHandsOverOnlyAGoodPicture)
{
    // What the next pick hands over. A null array stands for a cancelled pick, in which case the
    // picker never calls back.
    QByteArray picked;
    int pickers = 0;
    UniversalActions::ProfileHooks hooks;
    hooks.accessGallery = [](std::function<void(bool)> done) { done(true); };
    hooks.canBrowseGallery = [] { return true; };
    hooks.pickPicture = [&](std::function<void(const QByteArray&)> done) {
        ++pickers;
        if (!picked.isNull())
            done(picked);
    };
    // Passed without std::move, because the same hooks are changed and set again further down.
    UniversalActions::setProfileHooks(hooks);
    QList<QSize> received;
    const auto callback = [&received](const QImage& image) { received << image.size(); };

    picked = encoded(picture(30, 20), "PNG");
    UniversalActions::galery(callback);
    picked = QByteArrayLiteral("not a picture");
    UniversalActions::galery(callback);
    picked = QByteArray(); // cancelled
    UniversalActions::galery(callback);
    // All three calls open a picker, but only the valid PNG reaches the callback; bad bytes and a
    // cancelled pick end without a call.
    EXPECT_EQ(pickers, 3);
    EXPECT_EQ(received, QList<QSize>{QSize(30, 20)});

    // Refused access opens no picker.
    hooks.accessGallery = [](std::function<void(bool)> done) { done(false); };
    UniversalActions::setProfileHooks(hooks);
    UniversalActions::galery(callback);
    EXPECT_EQ(pickers, 3);
}

} // namespace

namespace {

// Runs once with access refused and once with it granted. The hooks are set anew each time, as
// they capture that round's counter.
TEST_F(ProfileSave, CameraPhotoNeedsCameraAccess)
{
    for (const bool granted : {false, true}) {
        int selfies = 0;
        UniversalActions::ProfileHooks hooks;
        hooks.accessCameraForPhoto = [granted](std::function<void(bool)> done) { done(granted); };
        hooks.showSelfie = [&selfies] { ++selfies; };
        UniversalActions::setProfileHooks(std::move(hooks));
        UniversalActions::realCam();
        EXPECT_EQ(selfies, granted ? 1 : 0) << "granted " << granted;
    }
}

} // namespace

namespace {

// A reply or failure that arrives after another account signed in changes nothing of it.
TEST_F(ProfileSave, EndOfASaveLeavesAnotherAccountAlone)
{
    for (const int status : {200, 500}) {
        server.reply(
            "/images/upload/lumo",
            QJsonDocument(
                QJsonObject{{kUid, QJsonObject{{u"photo"_s, u""_s},
                                               {u"avatar"_s, u"http://img/a_100_100.jpg"_s}}}})
                .toJson(),
            status);
        // The first round ends with the other account signed in, so the second has to switch back
        // before it saves.
        My::setInfo(me);
        me->setAvatar(u"http://img/old_100_100.jpg"_s);
        newPicture();
        ASSERT_TRUE(UniversalActions::saveProfile());
        UserPtr other = User::make(u"b00000000000000000000000000000b1"_s);
        other->setName(u"Other"_s);
        other->setAvatar(u"http://img/other_100_100.jpg"_s);
        // The switch happens after the save has started but before the wait for its end, so the
        // reply finds another account signed in.
        My::setInfo(other);
        ASSERT_TRUE(saveEnded());
        EXPECT_EQ(other->avatar(), u"http://img/other_100_100.jpg"_s) << status;
        // Without the switch, status 500 would have opened the failServerLoad sheet.
        EXPECT_EQ(changeAvatarState(), QString()) << status;
    }
}

} // namespace
