/*
 * Checks how Multipart builds a multipart/form-data body, down to the exact bytes. Fields and
 * files are collected first; request() then picks a boundary and writes the body, so body() and
 * boundary() are read only after it. Tests that need a known boundary put a FixedRandom in place
 * before that call, while others read the boundary back from the form. The last test sends a form
 * through JSONAPI to a local server and compares what arrives.
 */
#include "module/utils/Multipart.h"

#include "FixedRandom.h"
#include "LocalHttpServer.h"
#include "module/utils/JSONAPI.h"

#include <gtest/gtest.h>

using namespace lumo;

using zb::test::LocalHttpServer;

namespace {

// FixedRandom's bytes are all 0x5a.
const QByteArray FIXED_BOUNDARY = QByteArray(Multipart::BOUNDARY_RANDOM_BYTES, '\x5a').toHex();

TEST(Multipart, WritesFieldsBeforeFilesWithTheExactBytes)
{
    // Has to exist before request() draws the boundary; it is what makes the bytes below
    // predictable.
    zb::test::FixedRandom random({0.5});
    Multipart form(QStringLiteral("https://api.test/images/upload/lumo"));
    // The file is added before the fields, yet the expected body has it last. The length 6 is
    // given because the content includes a zero byte, at which a plain literal would end.
    ASSERT_TRUE(form.addFile(QStringLiteral("photo_100_100"), QByteArray("\xff\xd8\r\n\x00j", 6),
                             QStringLiteral("image/jpeg"), QStringLiteral("u1.jpg")));
    ASSERT_TRUE(form.addField(QStringLiteral("a"), QStringLiteral("1")));
    // Line breaks are allowed in a value, unlike in a name, since a value sits in the part's body
    // and not in its header line.
    ASSERT_TRUE(form.addField(QStringLiteral("b"), QStringLiteral("Ünï\r\nline")));
    const QNetworkRequest request = form.request();

    const QByteArray b = FIXED_BOUNDARY;
    const QByteArray expected = QByteArray(
        "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + b +
        "\r\n" + "Content-Disposition: form-data; name=\"b\"\r\n\r\n" +
        QStringLiteral("Ünï\r\nline").toUtf8() + "\r\n" + "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"photo_100_100\"; filename=\"u1.jpg\"\r\n" +
        "Content-Type: image/jpeg\r\n\r\n" + QByteArray("\xff\xd8\r\n\x00j", 6) + "\r\n" + "--" +
        b + "--\r\n");
    EXPECT_EQ(expected, form.body());
    EXPECT_EQ(QByteArray("multipart/form-data; boundary=" + b), request.rawHeader("Content-Type"));
    EXPECT_EQ("no-cache", request.rawHeader("Cache-Control"));
    EXPECT_EQ(QUrl(QStringLiteral("https://api.test/images/upload/lumo")), request.url());
}

TEST(Multipart, AnEmptyFormWritesOnlyTheClosingLine)
{
    zb::test::FixedRandom random({0.5});
    Multipart form;
    form.request();
    EXPECT_EQ(QByteArray("--" + FIXED_BOUNDARY + "--\r\n"), form.body());
}

// The body is sized before it is written: one allocation, so a large picture is copied once.
TEST(Multipart, WritesTheBodyIntoOneAllocationOfItsSize)
{
    // Large enough that growing the buffer step by step would leave spare capacity behind.
    const QByteArray picture(300000, 'p');
    const struct {
        const char* name;
        int fields;
        int files;
    } rows[] = {{"empty", 0, 0}, {"fields", 4, 0}, {"files", 0, 4}, {"both", 5, 4}};
    for (const auto& r : rows) {
        Multipart form(QStringLiteral("https://api.test/up"));
        for (int i = 0; i < r.fields; ++i)
            form.addField(QStringLiteral("field%1").arg(i), QStringLiteral("Ünï value %1").arg(i));
        // The shift halves the picture each time: 300000, 150000, 75000 and 37500 bytes. Parts of
        // different sizes show that each one is measured.
        for (int i = 0; i < r.files; ++i)
            form.addFile(QStringLiteral("photo_%1").arg(i), picture.left(picture.size() >> i),
                         QStringLiteral("image/jpeg"), QStringLiteral("u1.jpg"));
        form.request();
        // Capacity equals size only if the computed size was exact. The field values help here: Ü
        // and ï take two bytes each in UTF-8, so counting characters would give too little.
        EXPECT_EQ(form.body().capacity(), form.body().size()) << r.name;
        EXPECT_TRUE(form.body().endsWith("--\r\n")) << r.name;
    }
}

TEST(Multipart, BoundariesAreLongRandomAndFreshPerRequest)
{
    Multipart form;
    form.addField(QStringLiteral("a"), QStringLiteral("1"));
    form.request();
    // Kept before the second request(), which replaces the boundary.
    const QByteArray first = form.boundary();
    form.request();
    // Each random byte is written as two hex digits.
    EXPECT_EQ(Multipart::BOUNDARY_RANDOM_BYTES * 2, first.size());
    EXPECT_NE(first, form.boundary());
    // Reading the request again rewrites the body; it never holds two.
    EXPECT_EQ(1, form.body().count("name=\"a\""));
}

TEST(Multipart, TheBoundaryNeverOccursInTheContent)
{
    // Makes the first boundary drawn predictable, so the content can be built to contain it and
    // force another choice.
    zb::test::FixedRandom random({0.5});
    struct Row {
        const char* name;
        bool inFile;
    };
    for (const Row r : {Row{"fieldValue", false}, Row{"fileContent", true}}) {
        Multipart form;
        if (r.inFile)
            form.addFile(QStringLiteral("f"), QByteArray("x" + FIXED_BOUNDARY + "y"),
                         QStringLiteral("image/jpeg"), QStringLiteral("f.jpg"));
        else
            form.addField(QStringLiteral("v"),
                          QString::fromLatin1(QByteArray("--" + FIXED_BOUNDARY + "--")));
        form.request();
        const QByteArray boundary = form.boundary();
        EXPECT_NE(FIXED_BOUNDARY, boundary) << r.name;
        // Exactly one opening delimiter per part plus the closing one.
        EXPECT_EQ(2, form.body().count(QByteArray("--" + boundary))) << r.name;
        EXPECT_TRUE(form.body().endsWith(QByteArray("--" + boundary + "--\r\n"))) << r.name;
    }
}

TEST(Multipart, RefusesNamesThatWouldBreakTheirHeaderLine)
{
    struct Row {
        const char* name;
        QString field, file, type;
    };
    // Marks the harmless values: in each row, whatever differs from "ok" is the part that must be
    // refused.
    const QString ok = QStringLiteral("ok");
    const Row rows[] = {
        {"fieldCR", QStringLiteral("a\rb"), ok, ok},
        {"fieldLF", QStringLiteral("a\nContent-Type: x"), ok, ok},
        {"fieldQuote", QStringLiteral("a\"; filename=\"x"), ok, ok},
        {"fieldNul", QString(QStringLiteral("a%1")).arg(QChar(0)), ok, ok},
        {"fileNameQuote", ok, QStringLiteral("x\".jpg"), ok},
        {"fileNameCRLF", ok, QStringLiteral("x\r\n.jpg"), ok},
        {"typeCRLF", ok, ok, QStringLiteral("image/jpeg\r\nX-Evil: 1")},
    };
    for (const Row& r : rows) {
        const bool badField = r.field != ok;
        Multipart form;
        // A bad field name is tried as a part name too.
        EXPECT_EQ(!badField, form.addField(r.field, QStringLiteral("v"))) << r.name;
        // When the field name is fine, the part is called "f", so a refusal can only come from the
        // file name or the type.
        EXPECT_FALSE(
            form.addFile(badField ? r.field : QStringLiteral("f"), "bytes", r.type, r.file))
            << r.name;
        form.request();
        // Whatever was refused is not in the body at all: only the accepted field and the end.
        for (const QString& bad : {r.field, r.file, r.type}) {
            if (bad != ok) {
                EXPECT_FALSE(form.body().contains(bad.toUtf8())) << r.name;
            }
        }
        // No row has its file accepted, so no part may carry a file name.
        EXPECT_FALSE(form.body().contains("filename=")) << r.name;
        // A refused field leaves just the closing line, one delimiter. An accepted field adds its
        // own, which makes two.
        EXPECT_EQ(badField ? 1 : 2, form.body().count(QByteArray("--" + form.boundary())))
            << r.name;
    }
    Multipart form;
    // In key order the bad name b"ad comes before good, so finding good in the body shows that
    // addFields() carries on after a refusal and still returns false.
    EXPECT_FALSE(form.addFields({{QStringLiteral("good"), 1}, {QStringLiteral("b\"ad"), 2}}));
    form.request();
    EXPECT_TRUE(form.body().contains("name=\"good\"\r\n\r\n1\r\n"));
    EXPECT_FALSE(form.body().contains("ad\""));
}

TEST(Multipart, AddFieldsWritesTheRecordInKeyOrderAsText)
{
    Multipart form;
    // Given as sex, dob, sid, but written as dob, sex, sid.
    EXPECT_TRUE(form.addFields({{QStringLiteral("sex"), true},
                                {QStringLiteral("dob"), 0},
                                {QStringLiteral("sid"), QStringLiteral("s")}}));
    form.request();
    const QByteArray body = form.body();
    const qsizetype dob = body.indexOf("name=\"dob\"\r\n\r\n0\r\n");
    const qsizetype sex = body.indexOf("name=\"sex\"\r\n\r\ntrue\r\n");
    const qsizetype sid = body.indexOf("name=\"sid\"\r\n\r\ns\r\n");
    // indexOf() gives -1 for a missing part. With dob found, the two comparisons after it prove
    // that the others are present as well as in order.
    EXPECT_GE(dob, 0);
    EXPECT_GT(sex, dob);
    EXPECT_GT(sid, sex);

    form.clear();
    form.request();
    // The boundary is read after the second request(), because that call drew a new one.
    EXPECT_EQ(QByteArray("--" + form.boundary() + "--\r\n"), form.body());
}

TEST(Multipart, GoesOverTheWireUnchanged)
{
    LocalHttpServer server;
    server.reply("/images/upload/lumo", R"({"u1":{"photo":"p","avatar":"a","error_face":false}})");
    Multipart form(server.base() + QStringLiteral("/images/upload/lumo"));
    form.addField(QStringLiteral("sid"), QStringLiteral("s1"));
    form.addFile(QStringLiteral("original_2_1"), QByteArray(5000, '\x01'),
                 QStringLiteral("image/jpeg"), QStringLiteral("u1.jpg"));
    QVariant reply;
    int errors = 0;
    // Both callbacks refer to locals of this test; the wait below lets one of them run before
    // those locals go away.
    JSONAPI::send(
        form.request(), "POST", form.body(), [&](const QVariant& v) { reply = v; }, true,
        [&] { ++errors; });
    // Ends on an error as well as on a reply, so a failed upload does not use up the whole wait.
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return reply.isValid() || errors > 0; }));
    ASSERT_EQ(1, server.requests().size());
    const auto& req = server.requests().at(0);
    EXPECT_EQ("POST", req.method);
    // Compares the bytes the server received with the form's own, including the 5000 control bytes
    // of the file.
    EXPECT_EQ(form.body(), req.body);
    // The header must name the boundary the body was written with, or the receiver could not split
    // it into parts.
    EXPECT_EQ(QByteArray("multipart/form-data; boundary=" + form.boundary()),
              req.headers.value("content-type"));
    EXPECT_EQ("no-cache", req.headers.value("cache-control"));
    EXPECT_EQ(QStringLiteral("p"), reply.toMap()
                                       .value(QStringLiteral("u1"))
                                       .toMap()
                                       .value(QStringLiteral("photo"))
                                       .toString());
}

} // namespace
