// Outside bytes into pictures: what decodes, what is refused before any allocation, and the
// cover crop.
#include "PictureFixture.h"
#include "module/ui/pictures/PictureDecoder.h"

#include <QtEndian>

using namespace lumo;
using namespace lumo::test;

using namespace Qt::StringLiterals;

namespace {

// CRC-32 as PNG chunks carry it, worked out bit by bit from the low end without a table. The
// register starts with all bits set and is inverted at the end; leaving out either step gives a
// checksum that PNG readers reject.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        // When the low bit is 1, 0u - 1u wraps to all ones and lets the polynomial through; when
        // it is 0 the mask is 0 and the step is a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header states another size than its data carry.
QByteArray pngClaiming(int w, int h, const QImage& real)
{
    // The encoded bytes are patched in place and the compressed pixel data stay as they were, so
    // only the header lies. Counted from the start of the file, the width sits at byte 16, the
    // height at 20 and the header's checksum at 29.
    QByteArray png = encoded(real, "PNG");
    // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width, height, ...
    char* ihdr = png.data() + 8 + 4;
    qToBigEndian<quint32>(quint32(w), ihdr + 4);
    qToBigEndian<quint32>(quint32(h), ihdr + 8);
    // The checksum covers the chunk type and its 13 data bytes, but not the length field. With the
    // old value a reader could refuse the file for the checksum alone, whatever size it states.
    qToBigEndian<quint32>(crc32(QByteArray(ihdr, 4 + 13)), ihdr + 4 + 13);
    return png;
}

// A 1 x 1 GIF89a.
QByteArray tinyGif()
{
    static const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                          0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                          0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The length is given because the array holds zero bytes; from a bare pointer QByteArray would
    // stop at the first of them.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The bytes come from a function so that each picture is encoded when its row runs, not while the
// suite is being registered.
struct DecodeCase {
    const char* name;
    std::function<QByteArray()> bytes;
    QSize size; // empty: refused
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesThePictureOrRefusesWithAReason)
{
    const DecodeCase& c = GetParam();
    const Decoded d = decodePicture(c.bytes());
    // A row that ends in {} gets a default QSize of -1 x -1, which counts as empty. Such a row
    // asks for some error text but does not check which.
    if (c.size.isEmpty()) {
        EXPECT_TRUE(d.picture.isNull());
        EXPECT_FALSE(d.error.isEmpty());
    } else {
        EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_EQ(d.picture.size(), c.size);
    }
}

QByteArray cut(const QByteArray& whole, double part)
{
    return whole.left(qsizetype(whole.size() * part));
}

// The refused rows differ in kind. Bmp is a complete picture, so it is turned away for its format
// and not for damage, while 300 x 300 is a modest size whose data run out. 9000 x 1 is only 9000
// pixels, fewer than a 100 x 100 picture has.
INSTANTIATE_TEST_SUITE_P(
    Rows, Decode,
    ::testing::Values(
        DecodeCase{"Png", [] { return encoded(bandedPhoto(64, 48), "PNG"); }, {64, 48}},
        DecodeCase{"Jpeg", [] { return encoded(bandedPhoto(64, 48), "JPEG", 85); }, {64, 48}},
        DecodeCase{"GifFirstFrame", [] { return tinyGif(); }, {1, 1}},
        DecodeCase{"JpegTruncatedAtTwoThirds",
                   [] { return cut(encoded(bandedPhoto(256, 192), "JPEG", 90), 2.0 / 3); },
                   {}},
        DecodeCase{"JpegWithoutItsEndMarker",
                   [] { return encoded(bandedPhoto(64, 48), "JPEG", 90).chopped(2); },
                   {}},
        DecodeCase{"PngTruncatedAtTwoThirds",
                   [] { return cut(encoded(bandedPhoto(256, 192), "PNG"), 2.0 / 3); },
                   {}},
        DecodeCase{"PngHeaderBiggerThanItsData",
                   [] { return pngClaiming(300, 300, bandedPhoto(10, 10)); },
                   {}},
        DecodeCase{
            "PngClaimingZeroByZero", [] { return pngClaiming(0, 0, bandedPhoto(10, 10)); }, {}},
        DecodeCase{"PngClaiming20000Square",
                   [] { return pngClaiming(20000, 20000, bandedPhoto(10, 10)); },
                   {}},
        DecodeCase{
            "PngClaimingOneLongSide", [] { return pngClaiming(9000, 1, bandedPhoto(10, 10)); }, {}},
        DecodeCase{"Svg",
                   [] {
                       return QByteArray("<?xml version='1.0'?><svg xmlns='http://www.w3.org/"
                                         "2000/svg' width='10' height='10'/>");
                   },
                   {}},
        DecodeCase{"HtmlPage",
                   [] { return QByteArray("<!DOCTYPE html><html><title>500</title></html>"); },
                   {}},
        DecodeCase{"Bmp", [] { return encoded(bandedPhoto(8, 8), "BMP"); }, {}},
        DecodeCase{"Empty", [] { return QByteArray(); }, {}},
        DecodeCase{
            "PngSignatureOnly", [] { return encoded(bandedPhoto(8, 8), "PNG").left(8); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeLimitsTest, PixelCountIsRefusedBeforeDecoding)
{
    const QByteArray png = encoded(bandedPhoto(100, 100), "PNG");
    // The pixel limit is inclusive: 100 x 100 is 10,000 pixels, which passes at 10,000 and is
    // refused at 9,999.
    EXPECT_FALSE(decodePicture(png, {8192, 100 * 100}).picture.isNull());
    const Decoded refused = decodePicture(png, {8192, 100 * 100 - 1});
    EXPECT_TRUE(refused.picture.isNull());
    EXPECT_EQ(refused.error, QStringLiteral("picture too large"));
}

struct CropCase {
    const char* name;
    QSize source;
    QSize target;
};

class CoverCrop : public ::testing::TestWithParam<CropCase> {};

// The colours rely on bandedPhoto painting green whatever a centred crop keeps. For 400 x 300 into
// 200 x 200 the scale is 2/3, the width becomes about 267, and some 33 pixels go from each end, or
// 50 in the source.
TEST_P(CoverCrop, KeepsTheCentreAndCutsTheOverflowEquallyOnBothEnds)
{
    const CropCase& c = GetParam();
    const QImage out = cropToRect(bandedPhoto(c.source.width(), c.source.height()),
                                  c.target.width(), c.target.height());
    ASSERT_EQ(out.size(), c.target);
    EXPECT_FALSE(out.hasAlphaChannel());
    const int w = c.target.width(), h = c.target.height();
    // Two pixels in from the edges: smoothing blends the last pixel with the cut-off band.
    for (const QPoint p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(w / 2, h / 2), QPoint(2, h - 3),
                           QPoint(w - 3, h - 3)})
        EXPECT_EQ(out.pixelColor(p), QColor(Qt::green)) << p.x() << "," << p.y();
}

INSTANTIATE_TEST_SUITE_P(Rows, CoverCrop,
                         ::testing::Values(CropCase{"LandscapeToSquare", {400, 300}, {200, 200}},
                                           CropCase{"UpscaledSmallPhoto", {40, 30}, {100, 100}},
                                           CropCase{"SquareToSquare", {300, 300}, {100, 100}},
                                           CropCase{
                                               "PortraitSourceIsAllGreen", {300, 400}, {100, 100}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoverCropEdges, EmptyTargetIsNullAndNullSourceIsWhite)
{
    EXPECT_TRUE(cropToRect(bandedPhoto(10, 10), 0, 10).isNull());
    const QImage white = cropToRect(QImage(), 4, 4);
    EXPECT_EQ(white.pixelColor(2, 2), QColor(Qt::white));
}

} // namespace
