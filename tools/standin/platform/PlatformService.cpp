/*
 * Answers HTTP requests by path, with one JSON script object choosing between normal, failing and
 * damaged replies. handle() builds a log entry, offers the request to the sign-in service first,
 * then routes what that declines to the JSON-RPC, module or static file answer, or to a 404.
 * applyScript() merges into the script, and takeMode() reads a mode from it and counts it down,
 * for this class and, through a callback, for the sign-in service. The RPC reply signs the same
 * file that the module path serves. The authority must be set before the first RPC call, because
 * the module URL is built from it.
 */
#include "platform/PlatformService.h"

#include "Signer.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

namespace zb::standin {

namespace {
HttpResponse json(const QJsonObject& o)
{
    return {200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

bool safeName(const QString& name)
{
    // The name comes from the URL, so letting in neither dots nor slashes keeps the lookup inside
    // the served directory: "en" and "pt_BR" pass, ".." does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{1,8})?$"));
    return re.match(name).hasMatch();
}
} // namespace

// The signer is held by reference and must outlive this object. The callback hands mode lookups
// back to takeMode(), so sign-in countdowns change the same script.
PlatformService::PlatformService(const Signer& signer, Files files, QObject* parent)
    : QObject(parent), m_signer(signer), m_files(std::move(files)),
      m_signIn(m_script,
               [this](const char* key, const char* timesKey) { return takeMode(key, timesKey); })
{
    m_script = QJsonObject{{QStringLiteral("revision"), QStringLiteral("8")},
                           {QStringLiteral("instid"), QStringLiteral("lumo_1")}};
    connect(&m_signIn, &SignInService::sessionIssued, this, &PlatformService::sessionIssued);
}

void PlatformService::applyScript(const QJsonObject& script)
{
    // The merge is shallow: a nested object such as "tokens" replaces the earlier one whole, while
    // keys absent from the new script keep their values.
    for (auto it = script.begin(); it != script.end(); ++it)
        m_script.insert(it.key(), it.value());
}

// Returns the mode for this use and then counts it down. With "fail" and a count of 2, the first
// call stores 1, the second removes the counter and resets the mode to "ok", yet both return
// "fail" because the mode was read beforehand; the third returns "ok". Without a counter the mode
// stays until the script changes.
QString PlatformService::takeMode(const char* key, const char* timesKey)
{
    const QString k = QString::fromLatin1(key);
    const QString t = QString::fromLatin1(timesKey);
    const QString mode = m_script.value(k).toString(QStringLiteral("ok"));
    if (m_script.contains(t)) {
        const int left = m_script.value(t).toInt() - 1;
        if (left <= 0) {
            m_script.remove(t);
            m_script.insert(k, QStringLiteral("ok"));
        } else {
            m_script.insert(t, left);
        }
    }
    return mode;
}

QString PlatformService::revisionText() const
{
    const QJsonValue r = m_script.value(QStringLiteral("revision"));
    // JSON numbers are doubles, so a scripted 8 becomes "8" here, the same text as the string "8".
    if (r.isDouble() && std::trunc(r.toDouble()) == r.toDouble())
        return QString::number(qint64(r.toDouble()));
    return r.toString();
}

void PlatformService::handle(const HttpRequest& request, std::shared_ptr<HttpReply> reply)
{
    const QString path = request.url.path();
    QJsonObject entry{{QStringLiteral("event"), QStringLiteral("request")},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), path}};
    if (path == u"/api") {
        QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QJsonObject params = body.value(QStringLiteral("params")).toObject();
        for (auto it = params.begin(); it != params.end(); ++it)
            if (it.value().isString())
                it.value() = loggedValue(it.key(), it.value().toString());
        // Written back only if the request had params, so the log does not show a member the
        // client never sent.
        if (body.contains(QStringLiteral("params")))
            body.insert(QStringLiteral("params"), params);
        entry.insert(QStringLiteral("body"), body);
    }
    // The sign-in service adds the query or form to the entry while answering, so the entry can be
    // emitted only after it returns.
    if (m_signIn.handle(request, reply, entry)) {
        emit requestSeen(entry);
        return;
    }
    emit requestSeen(entry);

    static const QRegularExpression modulePath(
        QStringLiteral("^/modules/lumo-([A-Za-z0-9._-]{1,32})\\.so$"));
    static const QRegularExpression staticPath(
        QStringLiteral("^/(10105|countries)/([^/]+)\\.json$"));
    if (path == u"/api" && request.method == "POST")
        return answerApi(request, std::move(reply));
    if (request.method == "GET") {
        if (const auto m = modulePath.match(path); m.hasMatch())
            return answerModule(m.captured(1), std::move(reply));
        if (const auto m = staticPath.match(path); m.hasMatch())
            return answerStatic(m.captured(1) == u"10105" ? m_files.localeDir
                                                          : m_files.countriesDir,
                                m.captured(2), std::move(reply));
    }
    reply->send({404, "text/plain", "not found\n"});
}

void PlatformService::answerApi(const HttpRequest& request, std::shared_ptr<HttpReply> reply)
{
    const QJsonObject call = QJsonDocument::fromJson(request.body).object();
    const QJsonValue id = call.value(QStringLiteral("id"));
    if (call.value(QStringLiteral("method")).toString() != u"getAppParamsLocate") {
        reply->send(
            json({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("error"),
                   QJsonObject{{QStringLiteral("code"), -32601},
                               {QStringLiteral("message"), QStringLiteral("Method not found")}}}}));
        return;
    }
    // Taken after the method check, so calls to other methods do not use up "apiTimes".
    const QString mode = takeMode("api", "apiTimes");
    const QString revision = revisionText();
    const QFileInfo file(m_files.module);
    // Size and modification time are part of the key, so replacing the module file or changing the
    // revision leads to a new signature.
    const QString signatureKey = revision + u'|' + QString::number(file.size()) + u'|' +
                                 QString::number(file.lastModified().toMSecsSinceEpoch());
    // The slashes are added here, so m_authority holds only host and port: "localhost:8443" with
    // revision 8 gives "//localhost:8443/modules/lumo-8.so".
    const QString url = QStringLiteral("//") + m_authority + QStringLiteral("/modules/lumo-") +
                        revision + QStringLiteral(".so");
    QJsonObject result{{QStringLiteral("swfUrl"), url},
                       {QStringLiteral("swfRevision"), m_script.value(QStringLiteral("revision"))},
                       {QStringLiteral("instid"), m_script.value(QStringLiteral("instid"))}};
    const QString signature =
        m_script.value(QStringLiteral("signature")).toString(QStringLiteral("ok"));
    // A module that can't be opened is not cached, so the next call tries again.
    if (!m_signatures.contains(signatureKey)) {
        QFile module(m_files.module);
        if (module.open(QIODevice::ReadOnly))
            m_signatures.insert(signatureKey, m_signer.sign(revision, module.readAll()));
    }
    // This is a copy: flipping a bit for "bad" leaves the cached signature intact for later
    // replies.
    QByteArray sig = m_signatures.value(signatureKey);
    if (signature == u"bad" && !sig.isEmpty())
        sig[0] = char(sig[0] ^ 0x01);
    if (signature != u"missing")
        result.insert(QStringLiteral("signature"), QString::fromLatin1(sig.toBase64()));
    if (mode == u"noInstid")
        result.remove(QStringLiteral("instid"));

    QJsonObject body{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), id}};
    HttpResponse response;
    if (mode == u"fail") {
        response = {503, "text/plain", "unavailable\n"};
    } else if (mode == u"malformed") {
        response = {200, "application/json", "{\"result\": {\"swfUrl\": "};
    } else if (mode == u"error") {
        body.insert(QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("code"), -32000},
                                {QStringLiteral("message"), QStringLiteral("scripted error")}});
        response = json(body);
    } else {
        // "noResult" leaves just the version and id. "drop" also passes through here, but its
        // response is never sent.
        if (mode != u"noResult")
            body.insert(QStringLiteral("result"), result);
        response = json(body);
    }
    const int delay = m_script.value(QStringLiteral("apiDelayMs")).toInt();
    // May run after this function has returned, so it holds its own copies of the reply pointer
    // and response. The mode was fixed on arrival, and a drop waits out the delay too.
    auto answer = [reply, response, drop = mode == u"drop"] {
        if (drop)
            reply->abort();
        else
            reply->send(response);
    };
    if (delay > 0)
        QTimer::singleShot(delay, this, answer);
    else
        answer();
}

void PlatformService::answerModule(const QString& revision, std::shared_ptr<HttpReply> reply)
{
    const QString mode = takeMode("module", "moduleTimes");
    QFile module(m_files.module);
    if (mode == u"fail" || !module.open(QIODevice::ReadOnly)) {
        reply->send({503, "text/plain", "unavailable\n"});
        return;
    }
    if (mode == u"drop") {
        reply->abort();
        return;
    }
    Q_UNUSED(revision)
    HttpResponse response{200, "application/octet-stream", module.readAll()};
    // Flips one bit of the middle byte and keeps the length: in a 5-byte body, index 2 changes
    // from 0x41 to 0x61, so the content no longer fits its signature.
    if (mode == u"altered" && !response.body.isEmpty())
        response.body[response.body.size() / 2] =
            char(response.body[response.body.size() / 2] ^ 0x20);
    if (mode == u"truncated")
        reply->sendTruncated(response, response.body.size() / 2);
    else
        reply->send(response);
}

void PlatformService::answerStatic(const QString& dir, const QString& name,
                                   std::shared_ptr<HttpReply> reply)
{
    // An empty path would make QDir use the current directory, so an unset directory has to be
    // refused before the lookup.
    if (dir.isEmpty() || !safeName(name)) {
        reply->send({404, "text/plain", "not found\n"});
        return;
    }
    QFile f(QDir(dir).filePath(name + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly)) {
        reply->send({404, "text/plain", "not found\n"});
        return;
    }
    reply->send({200, "application/json", f.readAll()});
}

} // namespace zb::standin
