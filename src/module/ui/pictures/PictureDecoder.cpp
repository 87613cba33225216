#include "module/ui/pictures/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace lumo {

namespace {
bool acceptedFormat(const QByteArray& format)
{
    return format == "jpeg" || format == "jpg" || format == "png" || format == "gif";
}

// The JPEG reader fills what a cut-off file lacks with grey and reports success; a whole file
// ends with the end-of-image marker (trailing padding aside).
bool jpegComplete(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && (bytes.at(end - 1) == '\0' || bytes.at(end - 1) == '\n' ||
                       bytes.at(end - 1) == '\r' || bytes.at(end - 1) == ' '))
        --end;
    return end >= 2 && quint8(bytes.at(end - 2)) == 0xFF && quint8(bytes.at(end - 1)) == 0xD9;
}
} // namespace

Decoded decodePicture(const QByteArray& bytes, const DecodeLimits& limits)
{
    if (bytes.isEmpty())
        return {{}, QStringLiteral("empty content")};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is read from the bytes, never from the server's content type or the name.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(limits.upright);
    const QByteArray format = reader.format();
    if (!acceptedFormat(format))
        return {{}, QStringLiteral("not a picture")};
    if ((format == "jpeg" || format == "jpg") && !jpegComplete(bytes))
        return {{}, QStringLiteral("broken picture: the JPEG data end early")};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {{}, QStringLiteral("no picture size")};
    if (size.width() > limits.maxSide || size.height() > limits.maxSide ||
        qint64(size.width()) * size.height() > limits.maxPixels)
        return {{}, QStringLiteral("picture too large")};
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return {{}, QStringLiteral("broken picture: ") + reader.errorString()};
    // A header may state one size and the data carry another.
    const bool turned =
        limits.upright && (reader.transformation() & QImageIOHandler::TransformationRotate90);
    if (picture.size() != (turned ? size.transposed() : size))
        return {{}, QStringLiteral("picture size differs from its header")};
    return {picture, {}};
}

QImage cropToRect(const QImage& picture, int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return out;
    const double s = std::max(double(w) / picture.width(), double(h) / picture.height());
    const double dw = picture.width() * s;
    const double dh = picture.height() * s;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((w - dw) / 2, (h - dh) / 2, dw, dh), picture);
    return out;
}

} // namespace lumo
