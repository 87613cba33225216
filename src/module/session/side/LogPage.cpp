/*
 * Unpacks one compressed log page into its lines and names the reason when it cannot. decode()
 * inflates into a buffer of fixed size, then checks the length prefix and the UTF-8, stopping at
 * the first failure; describe() turns the error into text for a log line. A result holds lines
 * only when its error is None.
 */
#include "module/session/side/LogPage.h"

#include <QStringDecoder>

#include <zlib.h>

namespace lumo::logpage {

namespace {

Decoded failed(Error error)
{
    return {std::nullopt, error};
}

} // namespace

Decoded decode(QByteArrayView compressed)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return failed(Error::NotZlib);
    // One byte more than a page may hold, so an oversized one is told apart.
    QByteArray out(MAX_INFLATED + 1, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const qsizetype produced = out.size() - qsizetype(z.avail_out);
    const uInt left = z.avail_in;
    inflateEnd(&z);
    // Tested before rc: a full buffer also ends in Z_BUF_ERROR and would otherwise pass for a
    // truncated stream.
    if (produced > MAX_INFLATED)
        return failed(Error::TooLarge);
    if (rc == Z_BUF_ERROR || rc == Z_OK)
        return failed(Error::Truncated);
    if (rc != Z_STREAM_END || left != 0)
        return failed(Error::NotZlib);
    out.truncate(produced);

    if (out.size() < 2)
        return failed(Error::LengthMismatch);
    // Bytes 0x01 0x2C give 256 + 44 = 300, so out must hold 302 bytes. The quint8 casts keep bytes
    // from 0x80 up from turning negative where char is signed.
    const qsizetype declared = (qsizetype(quint8(out[0])) << 8) | quint8(out[1]);
    if (declared != out.size() - 2)
        return failed(Error::LengthMismatch);
    // Stateless makes a character cut off at the end an error instead of a remainder awaiting more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(out).sliced(2));
    if (utf8.hasError())
        return failed(Error::BadText);
    // A declared length of 0 is valid and gives one empty line, not an empty list.
    return {text.split(u'\n'), Error::None};
}

QString describe(Error error)
{
    switch (error) {
    case Error::None:
        return QStringLiteral("no error");
    case Error::NotZlib:
        return QStringLiteral("not zlib data");
    case Error::Truncated:
        return QStringLiteral("zlib data cut short");
    case Error::TooLarge:
        return QStringLiteral("inflates beyond a page's size");
    case Error::LengthMismatch:
        return QStringLiteral("declared length differs from the text");
    case Error::BadText:
        return QStringLiteral("text is not UTF-8");
    }
    return {};
}

} // namespace lumo::logpage
