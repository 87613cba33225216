#include "GalleryFake.h"
#include "PermissionFakes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace zb::device;

namespace {

const Capability kAll[] = {Capability::Camera, Capability::Microphone, Capability::Gallery};

// The desktop grants everything; its dialog answers on the next turn of the loop, never inside
// the request, as a device's dialog does.
TEST(DesktopPermissions, GrantEverythingAndAnswerAfterTheRequest)
{
    Permissions& p = permissions();
    for (Capability c : kAll) {
        EXPECT_EQ(p.status(c), PermissionStatus::Granted) << capabilityName(c).toStdString();
        QSignalSpy answers(&p, &Permissions::statusChanged);
        p.request(c);
        EXPECT_EQ(answers.count(), 0);
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.at(0).at(0).value<Capability>(), c);
        EXPECT_EQ(answers.at(0).at(1).value<PermissionStatus>(), PermissionStatus::Granted);
    }
}

TEST(PermissionFakes, InstallWhileTheyLiveAndRestoreTheDesktop)
{
    Permissions* desktop = &permissions();
    PictureLibrary* desktopLibrary = &pictureLibrary();
    {
        test::FakePermissions fake;
        test::FakePictureLibrary library;
        EXPECT_EQ(&permissions(), &fake);
        EXPECT_EQ(&pictureLibrary(), &library);
    }
    EXPECT_EQ(&permissions(), desktop);
    EXPECT_EQ(&pictureLibrary(), desktopLibrary);
}

// Without a widget application there is no file dialog: the desktop says it cannot browse, and
// a browse answers "nothing picked" instead of hanging.
TEST(DesktopPictureLibrary, WithoutWidgetsCannotBrowseAndAnswersNothingPicked)
{
    DesktopPictureLibrary library;
    EXPECT_FALSE(library.canBrowse());
    int answers = 0;
    std::optional<QString> got = QStringLiteral("unset");
    library.browse([&](const std::optional<QString>& path) {
        ++answers;
        got = path;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(got, std::nullopt);
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char be[4];
    qToBigEndian(quint32(data.size()), be);
    png.append(be, 4);
    const QByteArray body = QByteArray(type) + data;
    png.append(body);
    qToBigEndian(crc32(body), be);
    png.append(be, 4);
}

// A PNG whose header claims the size given; its pixels are never there.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray ihdr;
    char be[4];
    qToBigEndian(w, be);
    ihdr.append(be, 4);
    qToBigEndian(h, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", {});
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray encoded(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A picked file can be anything: only pictures within the limits decode, and everything else
// says why without a picture.
TEST(ReadPicture, DecodesPicturesWithinTheLimitsAndRefusesTheRest)
{
    const QByteArray png = encoded("png", {320, 200});
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;      // of the decoded picture; empty when refused
        const char* why; // the start of the error when refused
    } rows[] = {
        {"png", png, {320, 200}, ""},
        {"jpeg", encoded("jpeg", {1600, 1200}), {1600, 1200}, ""},
        {"text", QByteArray("this is not a picture\n"), {}, "not a picture"},
        {"empty", QByteArray(), {}, "not a picture"},
        {"huge", pngHeaderOnly(20000, 20000), {}, "picture too large: 20000x20000"},
        {"too many pixels", pngHeaderOnly(8000, 8000), {}, "picture too large: 8000x8000"},
        {"truncated png", png.left(png.size() / 2), {}, "picture unreadable"},
        {"header only", pngHeaderOnly(64, 64), {}, "picture unreadable"},
    };
    QTemporaryDir dir;
    for (const auto& r : rows) {
        const QString path = dir.filePath(QString::fromLatin1(r.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.bytes);
        f.close();
        const PictureRead read = readPicture(path);
        if (r.size.isEmpty()) {
            EXPECT_TRUE(read.image.isNull()) << r.name;
            EXPECT_TRUE(read.error.startsWith(QString::fromLatin1(r.why)))
                << r.name << ": " << read.error.toStdString();
        } else {
            EXPECT_EQ(read.image.size(), r.size) << r.name;
            EXPECT_TRUE(read.ok()) << r.name << ": " << read.error.toStdString();
        }
    }
    EXPECT_FALSE(readPicture(dir.filePath(QStringLiteral("missing"))).ok());
}

} // namespace
