/*
 * Answers GET requests under three path roots from a folder on disk, with fixed redirects, or by
 * leaving a request open. handle() returns false for a path outside its pattern, so the caller can
 * offer the request elsewhere; past that point it logs the request and takes it, whatever the
 * outcome.
 */
#include "images/ImageHost.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zb::standin {

ImageHost::ImageHost(const QString& imagesDir, QObject* parent) : QObject(parent), m_dir(imagesDir)
{
}

namespace {
QByteArray typeOf(const QString& path)
{
    if (path.endsWith(u".png"))
        return "image/png";
    if (path.endsWith(u".jpg") || path.endsWith(u".jpeg"))
        return "image/jpeg";
    if (path.endsWith(u".gif"))
        return "image/gif";
    if (path.endsWith(u".svg"))
        return "image/svg+xml";
    if (path.endsWith(u".html"))
        return "text/html";
    return "application/octet-stream";
}
} // namespace

bool ImageHost::handle(const HttpRequest& request, std::shared_ptr<HttpReply> reply)
{
    const QString path = request.url.path();
    // Only plain names under the three roots: no "..", no escapes, nothing outside the folder.
    static const QRegularExpression served(
        QStringLiteral("^/(lumo/img|photos|hostile)(/[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}){1,4}$"));
    // The pattern lets dots follow a segment's first character, so "a..b" would match; the second
    // test refuses it.
    if (!served.match(path).hasMatch() || path.contains(QLatin1String("..")))
        return false;
    emit requestSeen({{QStringLiteral("event"), QStringLiteral("image")},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), path}});
    if (request.method != "GET") {
        reply->send({405, "text/plain", "GET only\n"});
        return true;
    }
    const QByteArray host = request.headers.value("host");
    if (path == u"/hostile/redirect-http") {
        reply->sendRedirect("http://" + host + "/photos/astronaut_400_400.jpg");
        return true;
    }
    if (path == u"/hostile/redirect-https") {
        reply->sendRedirect("https://" + host + "/photos/astronaut_400_400.jpg");
        return true;
    }
    if (path == u"/hostile/hang") {
        m_hanging.push_back(std::move(reply));
        return true;
    }
    // mid(1) drops the leading slash: QDir::filePath() returns an absolute path unchanged, which
    // would bypass m_dir.
    QFile file(m_dir.filePath(path.mid(1)));
    const QFileInfo info(file);
    // Canonical paths have links resolved, so a link leading out of the folder gives 404. The
    // added slash keeps a sibling such as "images2" from passing as "images".
    if (!info.isFile() || !info.canonicalFilePath().startsWith(m_dir.canonicalPath() + u'/') ||
        !file.open(QIODevice::ReadOnly)) {
        reply->send({404, "text/html", "<html><body>not found</body></html>\n"});
        return true;
    }
    reply->send({200, typeOf(path), file.readAll()});
    return true;
}

} // namespace zb::standin
