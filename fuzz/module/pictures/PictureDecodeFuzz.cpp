// The bytes of a fetched picture become the cache's picture: decoded under the limits, then,
// in avatar mode, covered into the 100 x 100 square. The first byte picks the mode and how
// tight the limits are, the rest is the body.
#include "module/ui/pictures/PictureDecoder.h"

#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>

using namespace lumo;

namespace {
void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureApp();
    const bool avatar = data[0] & 1;
    DecodeLimits limits;
    limits.upright = data[0] & 4;
    if (data[0] & 2) {
        limits.maxSide = 512;
        limits.maxPixels = 512 * 512;
    }
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const Decoded d = decodePicture(body, limits);
    // A refusal always says why; a picture is never past the limits.
    if (d.picture.isNull() == d.error.isEmpty())
        std::abort();
    if (d.picture.isNull())
        return 0;
    if (d.picture.width() > limits.maxSide || d.picture.height() > limits.maxSide ||
        qint64(d.picture.width()) * d.picture.height() > limits.maxPixels)
        std::abort();
    if (avatar) {
        const QImage square = cropToRect(d.picture, AVATAR_SIDE, AVATAR_SIDE);
        if (square.size() != QSize(AVATAR_SIDE, AVATAR_SIDE) || square.hasAlphaChannel())
            std::abort();
    }
    return 0;
}
