/*
 * Downloads a chain of locale files, one string file at a time, and feeds the parsed bundles to
 * StringStore. load() queues the chain, fetchNext() takes one locale off the end and sends its two
 * requests, and stringFileDone() merges the string file and calls fetchNext() again until the
 * queue is empty and finish() runs. A failed or malformed file is skipped, so completion means
 * that the attempts are over, not that texts arrived. m_stringReply marks the one string request
 * that may advance the chain, while m_inFlight lets the destructor find open requests.
 */
#include "module/lang/JSONSimpleResourceLoader.h"

#include "module/core/Settings.h"
#include "module/lang/StringStore.h"
#include "platform/net/Http.h"
#include "platform/time/Random.h"
#include "platform/time/Timer.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lumo {

namespace {

QPointer<QNetworkAccessManager>& installedManager()
{
    // A QPointer reads as null once the installed manager is destroyed, so manager() then falls
    // back to the platform's client instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> m;
    return m;
}

QNetworkAccessManager& manager()
{
    return installedManager() ? *installedManager() : zb::net::manager();
}

// The cache-defeating query value: a random number in [0, 1) in plain decimal.
QString randomQueryValue()
{
    QString v = QString::number(zb::time::random().uniform(), 'f', 16);
    // Trims trailing zeros but keeps one digit after the point: "0.2500000000000000" becomes
    // "0.25", and a plain zero ends as "0.0".
    while (v.endsWith(u'0') && !v.endsWith(u".0"))
        v.chop(1);
    return v;
}

} // namespace

JSONSimpleResourceLoader::JSONSimpleResourceLoader(const QString& bundleSetId, QObject* parent)
    : QObject(parent), m_bundleSetId(bundleSetId)
{
}

// Nothing of ours may run after we are gone (the module can be unloaded): every open
// request is dropped without calling back.
JSONSimpleResourceLoader::~JSONSimpleResourceLoader()
{
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_inFlight)) {
        if (reply) {
            // abort() emits finished, so the signals have to be cut first or stringFileDone()
            // would start the next request during destruction.
            reply->disconnect();
            reply->abort();
            delete reply.data();
        }
    }
}

void JSONSimpleResourceLoader::setNetworkAccessManager(QNetworkAccessManager* m)
{
    installedManager() = m;
}

std::optional<QJsonObject> JSONSimpleResourceLoader::parseBundle(const QByteArray& bytes)
{
    // Exactly MaxFileBytes is still accepted; empty input or a top-level array yields nothing
    // further down.
    if (bytes.size() > MaxFileBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QUrl JSONSimpleResourceLoader::baseUrl() const
{
    return QUrl(Settings::protocol.get() + QStringLiteral("://") + m_host + u'/');
}

// Every request of the loader: with the client's TLS trust, size-bounded, and abandoned after
// the time limit, so a reply that trickles for ever still finishes (as an error).
QNetworkReply* JSONSimpleResourceLoader::get(const QUrl& url)
{
    QNetworkRequest request = zb::net::prepare(QNetworkRequest(url));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager().get(request);
    // Finished replies are deleted later and turn null here, so pruning on each request keeps the
    // list from growing.
    m_inFlight.removeIf([](const QPointer<QNetworkReply>& r) { return r.isNull(); });
    m_inFlight.append(reply);
    // Nothing reads before the reply finishes, so bytesAvailable() is the total received so far.
    // Aborting emits finished with an error, which sends an oversized file down the same path as a
    // failed one.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxFileBytes)
            reply->abort();
    });
    // The timer is a child of the reply and dies with it; stopping it on finished keeps it from
    // aborting a reply already done.
    auto* timer = new zb::time::Timer(reply);
    timer->setSingleShot(true);
    connect(timer, &zb::time::Timer::timeout, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, timer, &zb::time::Timer::stop);
    timer->start(m_timeoutMs);
    return reply;
}

void JSONSimpleResourceLoader::load(const QStringList& chain)
{
    emit resourceLoadStarted();
    if (chain.isEmpty()) {
        emit resourceLoadCompleted();
        return;
    }
    if (m_stringReply) {
        // Cutting the link to this object before abort() keeps the dropped reply's finished signal
        // from advancing the new chain. Country requests of the old load carry on and still merge.
        m_stringReply->disconnect(this);
        m_stringReply->abort();
        m_stringReply->deleteLater();
        m_stringReply.clear();
    }
    m_loading = true;
    m_chain = chain;
    m_pending = chain;
    fetchNext();
}

void JSONSimpleResourceLoader::fetchNext()
{
    if (m_pending.isEmpty()) {
        finish();
        return;
    }
    m_current = m_pending.takeLast();
    const QString locale = m_current;

    QUrl stringUrl = baseUrl().resolved(QUrl(m_bundleSetId + u'/' +
                                             QString::fromUtf8(QUrl::toPercentEncoding(locale)) +
                                             QStringLiteral(".json")));
    stringUrl.setQuery(QStringLiteral("v=") + randomQueryValue());
    const QUrl countryUrl = baseUrl().resolved(
        QUrl(QStringLiteral("countries/") + QString::fromUtf8(QUrl::toPercentEncoding(locale)) +
             QStringLiteral(".json")));

    QNetworkReply* stringReply = get(stringUrl);
    m_stringReply = stringReply;
    connect(stringReply, &QNetworkReply::finished, this,
            [this, stringReply, locale] { stringFileDone(stringReply, locale); });

    // Country files are merged whenever they come, also after completion.
    QNetworkReply* countryReply = get(countryUrl);
    connect(countryReply, &QNetworkReply::finished, this, [countryReply, locale] {
        countryReply->deleteLater();
        if (countryReply->error() != QNetworkReply::NoError)
            return;
        if (const auto bundle = parseBundle(countryReply->readAll()))
            StringStore::instance().merge(locale, StringStore::COUNTRIES, *bundle);
    });
}

void JSONSimpleResourceLoader::stringFileDone(QNetworkReply* reply, const QString& locale)
{
    reply->deleteLater();
    if (reply != m_stringReply)
        return;
    m_stringReply.clear();
    if (reply->error() == QNetworkReply::NoError) {
        if (const auto bundle = parseBundle(reply->readAll()))
            StringStore::instance().merge(locale, StringStore::BASE, *bundle);
    }
    fetchNext();
}

void JSONSimpleResourceLoader::finish()
{
    m_pending.clear();
    m_loading = false;
    // The chain is switched only after the last string file, so lookups without a locale use the
    // old order until then. m_loading is already false when the signal's slots run.
    StringStore::instance().setLocaleChain(m_chain);
    emit resourceLoadCompleted();
}

} // namespace lumo
