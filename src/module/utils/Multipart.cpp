/*
 * Builds an upload form in memory: the add methods check names and store UTF-8 copies, and
 * request() turns what is stored into one body plus the network request that describes it. Nothing
 * is sent from here. The request's Content-Type names the boundary used in the body, so a request
 * must go out with the body() of the same request() call. Fields and files stay stored after a
 * request until clear().
 */
#include "module/utils/Multipart.h"

#include "module/utils/JSONAPI.h"
#include "platform/time/Random.h"

#include <initializer_list>

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QUrl>

namespace lumo {

Q_LOGGING_CATEGORY(lcMultipart, "lumo.multipart")

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// A quote is allowed for a type alone, because its header value stands unquoted, as in text/plain;
// charset="utf-8", whereas a name sits between quotes that a quote inside it would end.
bool headerSafe(const QString& text, bool allowQuote = false)
{
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0) || (!allowQuote && c == u'"'))
            return false;
    return true;
}

} // namespace

Multipart::Multipart(const QString& url) : m_url(url) {}

bool Multipart::addField(const QString& name, const QString& value)
{
    if (!headerSafe(name)) {
        qCWarning(lcMultipart) << "refused a form field whose name holds CR, LF or a quote";
        return false;
    }
    // The value is not checked: it follows the blank line, where CR and LF are plain data, and
    // request() picks a boundary that does not occur in it.
    m_fields.append({name.toUtf8(), value.toUtf8()});
    return true;
}

bool Multipart::addFields(const QVariantMap& record)
{
    bool all = true;
    // addField stands left of && so that it runs even after a refusal; the other way round, one
    // bad name would drop the fields after it.
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        all = addField(it.key(), JSONAPI::toText(it.value())) && all;
    return all;
}

bool Multipart::addFile(const QString& name, const QByteArray& content, const QString& mimeType,
                        const QString& fileName)
{
    if (!headerSafe(name) || !headerSafe(fileName) || !headerSafe(mimeType, true)) {
        qCWarning(lcMultipart)
            << "refused a file part whose name, file name or type holds CR, LF or a quote";
        return false;
    }
    m_files.append({name.toUtf8(), content, mimeType.toUtf8(), fileName.toUtf8()});
    return true;
}

// The address and the last boundary stay.
void Multipart::clear()
{
    m_fields.clear();
    m_files.clear();
    m_body.clear();
}

bool Multipart::occursInContent(const QByteArray& boundary) const
{
    for (const Field& f : m_fields)
        if (f.name.contains(boundary) || f.value.contains(boundary))
            return true;
    for (const File& f : m_files)
        if (f.name.contains(boundary) || f.fileName.contains(boundary) ||
            f.mimeType.contains(boundary) || f.content.contains(boundary))
            return true;
    return false;
}

namespace {
// The fixed text of one field part, 49 bytes without the closing NUL that sizeof counts. With a
// 48-character boundary, name "a" and value "b", the part takes 49 + 48 + 1 + 1 = 99 bytes. Keep
// it in step with what request() writes, or the reserved size is off.
constexpr qsizetype kFieldHead =
    sizeof("--\r\nContent-Disposition: form-data; name=\"\"\r\n\r\n\r\n") - 1;
constexpr qsizetype kFileHead =
    sizeof("--\r\nContent-Disposition: form-data; name=\"\"; filename=\"\"\r\nContent-Type: "
           "\r\n\r\n\r\n") -
    1;
} // namespace

qsizetype Multipart::bodySize(const QByteArray& boundary) const
{
    qsizetype size = boundary.size() + 6; // the closing delimiter with its CRLF
    for (const Field& f : m_fields)
        size += kFieldHead + boundary.size() + f.name.size() + f.value.size();
    for (const File& f : m_files)
        size += kFileHead + boundary.size() + f.name.size() + f.fileName.size() +
                f.mimeType.size() + f.content.size();
    return size;
}

QNetworkRequest Multipart::request()
{
    // 24 random bytes give 48 hex characters. After eight redraws the loop keeps those 48 and
    // appends -8, then -9 and so on; left() cuts the former suffix so that suffixes do not pile
    // up.
    QByteArray boundary = zb::time::random().bytes(BOUNDARY_RANDOM_BYTES).toHex();
    // Only a broken random source draws into the content twice; a counter then settles it.
    for (int attempt = 0; occursInContent(boundary); ++attempt) {
        if (attempt < 8)
            boundary = zb::time::random().bytes(BOUNDARY_RANDOM_BYTES).toHex();
        else
            boundary = boundary.left(BOUNDARY_RANDOM_BYTES * 2) + '-' + QByteArray::number(attempt);
    }
    m_boundary = boundary;

    // Each request writes the whole body afresh, so a form read twice never sends two bodies.
    // Its size is known first, so every picture's bytes are copied once, never regrown.
    m_body.clear();
    m_body.reserve(bodySize(boundary));
    // Piece by piece: appending a concatenation can regrow the reserved body and copy it.
    const auto put = [this](std::initializer_list<QByteArrayView> pieces) {
        for (const QByteArrayView piece : pieces)
            m_body.append(piece);
    };
    for (const Field& f : m_fields)
        put({"--", boundary, CRLF, "Content-Disposition: form-data; name=\"", f.name, "\"", CRLF,
             CRLF, f.value, CRLF});
    for (const File& f : m_files)
        put({"--", boundary, CRLF, "Content-Disposition: form-data; name=\"", f.name,
             "\"; filename=\"", f.fileName, "\"", CRLF, "Content-Type: ", f.mimeType, CRLF, CRLF,
             f.content, CRLF});
    put({"--", boundary, "--", CRLF});

    QNetworkRequest request{QUrl(m_url)};
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

} // namespace lumo
