// The stand-in's photo upload: which forms it takes and why it refuses the others, and the
// record it answers with.
#include "images/PhotoUpload.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zb::standin;
using namespace Qt::StringLiterals;

namespace {

const QString kUid = u"u1"_s;
const QByteArray kBoundary = "b0undary";

// Encodes a plain gray picture of w x h pixels in memory, so a case can set the real size apart
// from the size in the part's name: sizeNotAsNamed sends 90 x 100 pixels as photo_100_100.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// One part of the form. The constructor's defaults let a text field be written as {"sid", "sess"};
// its type is then left out of the body, because body() writes a Content-Type only next to a file
// name.
struct Part {
    Part(QByteArray n, QByteArray v, QByteArray f = {}, QByteArray t = "image/jpeg")
        : name(std::move(n)), value(std::move(v)), file(std::move(f)), type(std::move(t))
    {
    }
    QByteArray name;
    QByteArray value;
    QByteArray file; // file name; empty for a field
    QByteArray type;
};

// Writes the parts as a multipart body with CRLF line ends: "--b0undary" opens each part, a blank
// line ends its headers, and "--b0undary--" closes the form. Values go in as they are, so a nick
// must be percent-encoded by the caller if the case wants it so.
QByteArray body(const QList<Part>& parts)
{
    QByteArray b;
    for (const Part& p : parts) {
        b += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + '"';
        if (!p.file.isEmpty())
            b += "; filename=\"" + p.file + "\"\r\nContent-Type: " + p.type;
        b += "\r\n\r\n" + p.value + "\r\n";
    }
    return b + "--" + kBoundary + "--\r\n";
}

// The four text fields in the order the service insists on; fieldsOutOfOrder swaps the first two
// and gets 400. Cases add picture parts behind them through with().
QList<Part> fields(const QByteArray& nick = "Marta%20Li")
{
    return {{"sid", "sess"}, {"nick", nick}, {"dob", "-86400"}, {"sex", "true"}};
}

// What the service reported for one upload. A status still at -1 means that no requestSeen signal
// arrived.
struct Seen {
    int status = -1;
    QString error;
    QJsonObject reply;
};

// Hands one request straight to the service, without a socket, and reads the outcome from
// requestSeen rather than from the HTTP reply. The signal has to fire before handle() returns,
// since seen is returned right after it.
Seen post(PhotoUploadService& service, const QByteArray& payload,
          const QByteArray& type = "multipart/form-data; boundary=" + kBoundary)
{
    Seen seen;
    // Ends the connection when post() returns. Without it, a second post() on the same service
    // would also call the first lambda, whose reference to seen is dead by then.
    QObject context;
    QObject::connect(&service, &PhotoUploadService::requestSeen, &context,
                     [&seen](const QJsonObject& entry) {
                         seen.status = entry.value(u"status"_s).toInt();
                         seen.error = entry.value(u"error"_s).toString();
                     });
    HttpRequest request{"POST", QUrl(PhotoUploadService::PATH), {{"content-type", type}}, payload};
    EXPECT_TRUE(service.handle(request, std::make_shared<HttpReply>(nullptr)));
    return seen;
}

struct Case {
    const char* name;
    QList<Part> parts;
    int status;
    const char* error; // a piece of the refusal
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

QList<Part> with(QList<Part> parts, const QList<Part>& more)
{
    return parts + more;
}

const QByteArray kFile = "u1.jpg";

class UploadChecks : public ::testing::TestWithParam<Case> {};

TEST_P(UploadChecks, TakesOnlyTheClientsForm)
{
    const Case& c = GetParam();
    // Knows the session "sess" as user u1 and gives a null string for others, which the service
    // answers with 403. The pictures must therefore be called u1.jpg; u2.jpg is refused.
    PhotoUploadService service([](const QString& s) { return s == u"sess" ? kUid : QString(); });
    const Seen seen = post(service, body(c.parts));
    EXPECT_EQ(seen.status, c.status) << seen.error.toStdString();
    EXPECT_TRUE(seen.error.contains(QString::fromLatin1(c.error))) << seen.error.toStdString();
}

// Each refused row breaks the form in one respect, and its text picks out the reason, so a 400 for
// some other cause still fails the case. jpegCutShort drops the last 40 bytes and with them the
// JPEG's end marker. An original and three photos pass in fourPictures, while four photo parts
// without an original do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadChecks,
    ::testing::Values(
        Case{"fieldsOnly", fields(), 200, ""},
        Case{"deleted", with(fields(), {{"delete_avatar", "True"}}), 200, ""},
        Case{"fourPictures",
             with(fields(), {{"original_1000_750", jpeg(1000, 750), kFile},
                             {"photo_100_100", jpeg(100, 100), kFile},
                             {"photo_400_300", jpeg(400, 300), kFile},
                             {"photo_200_150", jpeg(200, 150), kFile}}),
             200, ""},
        Case{"unknownSession",
             {{"sid", "other"}, {"nick", "Abc"}, {"dob", "0"}, {"sex", "true"}},
             403,
             "unknown session"},
        Case{"fieldsOutOfOrder",
             {{"nick", "Abc"}, {"sid", "sess"}, {"dob", "0"}, {"sex", "true"}},
             400,
             "unexpected"},
        Case{"fieldMissing", {{"sid", "sess"}, {"nick", "Abc"}, {"dob", "0"}}, 400, "missing"},
        Case{"nickNotEncoded", fields("Marta Li"), 400, "percent-encoded"},
        Case{"nickTooShort", fields("Ab"), 400, "three characters"},
        Case{"dobNotWhole",
             {{"sid", "sess"}, {"nick", "Abc"}, {"dob", "1.5"}, {"sex", "true"}},
             400,
             "dob"},
        Case{"sexCapitalised",
             {{"sid", "sess"}, {"nick", "Abc"}, {"dob", "0"}, {"sex", "True"}},
             400,
             "sex"},
        Case{"deleteWithPictures",
             with(fields(), {{"delete_avatar", "True"}, {"photo_100_100", jpeg(100, 100), kFile}}),
             400, "delete_avatar with pictures"},
        Case{"originalNotFirst",
             with(fields(), {{"photo_100_100", jpeg(100, 100), kFile},
                             {"original_1000_750", jpeg(1000, 750), kFile}}),
             400, "first"},
        Case{"sizeNotAsNamed", with(fields(), {{"photo_100_100", jpeg(90, 100), kFile}}), 400,
             "is 90 x 100"},
        Case{"fileOfAnotherUser", with(fields(), {{"photo_100_100", jpeg(100, 100), "u2.jpg"}}),
             400, "named after the user"},
        Case{"notJpegType", with(fields(), {{"photo_100_100", jpeg(100, 100), kFile, "image/png"}}),
             400, "image/jpeg"},
        Case{"jpegCutShort", with(fields(), {{"photo_100_100", jpeg(100, 100).chopped(40), kFile}}),
             400, "whole JPEG"},
        Case{"fourPhotoParts",
             with(fields(), {{"photo_100_100", jpeg(100, 100), kFile},
                             {"photo_100_100", jpeg(100, 100), kFile},
                             {"photo_100_100", jpeg(100, 100), kFile},
                             {"photo_100_100", jpeg(100, 100), kFile}}),
             400, "three"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UploadBody, BrokenMultipartIsRefused)
{
    // Accepts whatever session it is asked about, so a refusal below comes from the body or its
    // content type.
    PhotoUploadService service([](const QString&) { return kUid; });
    const QByteArray good = body(fields());
    // Chopping 4 bytes takes away the final "--" and CRLF, which leaves "--b0undary", an ordinary
    // delimiter with nothing after it. The line feed row copies good first, because replace()
    // changes the array it is called on.
    const struct {
        const char* name;
        QByteArray payload;
        QByteArray type;
    } rows[] = {
        {"noBoundaryParameter", good, "multipart/form-data"},
        {"formEncoded", "sid=sess", "application/x-www-form-urlencoded"},
        {"otherBoundary", good, "multipart/form-data; boundary=other"},
        {"noClosingDelimiter", good.chopped(4), "multipart/form-data; boundary=" + kBoundary},
        {"bareLineFeeds", QByteArray(good).replace("\r\n", "\n"),
         "multipart/form-data; boundary=" + kBoundary},
    };
    for (const auto& r : rows) {
        const Seen seen = post(service, r.payload, r.type);
        EXPECT_EQ(seen.status, 400) << r.name;
        EXPECT_FALSE(seen.error.isEmpty()) << r.name;
    }
}

TEST(UploadScript, ScriptedModesApplyToWellFormedUploads)
{
    PhotoUploadService service([](const QString&) { return kUid; });
    // checkScript() answers with a message when it objects: here to an unknown mode, a number for
    // errorFace and an unknown member.
    EXPECT_FALSE(service.checkScript(QJsonObject{{u"mode"_s, u"sometimes"_s}}).isEmpty());
    EXPECT_FALSE(service.checkScript(QJsonObject{{u"errorFace"_s, 1}}).isEmpty());
    EXPECT_FALSE(service.checkScript(QJsonObject{{u"other"_s, true}}).isEmpty());
    // With times at 1 only the first of the two equal uploads fails; the second is back to 200.
    service.applyScript(QJsonObject{{u"mode"_s, u"fail"_s}, {u"times"_s, 1}});
    const QByteArray payload = body(with(fields(), {{"photo_100_100", jpeg(100, 100), kFile}}));
    EXPECT_EQ(post(service, payload).status, 500);
    EXPECT_EQ(post(service, payload).status, 200) << "one failure, then ok again";
    // A refused form is refused whatever the mode.
    service.applyScript(QJsonObject{{u"mode"_s, u"fail"_s}});
    // The one-letter nick gets 400 and not the scripted 500, so the form is checked before the
    // mode takes effect.
    EXPECT_EQ(post(service, body(fields("A"))).status, 400);
}

} // namespace
