/*
 * Sends requests to the information service or a given address and delivers the reply as text or
 * as a parsed JSON value. GET() and POST() build the address and go through load(), which puts the
 * variables into the query or the body by verb; send() then starts the transfer and handles its
 * end. A failed request is logged without its query and reported through the error callback, while
 * the normal callback runs only on success. When neither callback is given, the outcome is
 * ignored.
 */
#include "module/utils/JSONAPI.h"

#include "module/core/Settings.h"
#include "module/utils/FunctionUtils.h"
#include "platform/net/Http.h"

#include <cmath>
#include <stdexcept>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace lumo {

Q_LOGGING_CATEGORY(lcJsonApi, "lumo.jsonapi")

namespace {

// Where a failure happened, without the query: it may carry a session id.
QString where(const QUrl& url)
{
    // User name, password and fragment go as well, so the result can be put into logs and error
    // reports.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

// Why a transfer failed, without the address: Qt's own texts name it whole, query included.
QString failure(const QNetworkReply* reply)
{
    // An attribute that was never set reads as 0, so 0 means that no HTTP status arrived and the
    // transport's own text has to do.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0)
        return QStringLiteral("HTTP ") + QString::number(status);
    QString text = reply->errorString();
    const QUrl url = reply->url();
    // The error text may spell the address in any of these forms, so each is replaced by the
    // shortened one.
    for (const QString& form :
         {url.toString(), url.toDisplayString(), QString::fromLatin1(url.toEncoded())})
        text.replace(form, where(url));
    return text;
}

// Writes numbers the way JavaScript does for ordinary values: 3.0 gives "3", 2.5 gives "2.5". NaN
// and the infinities are handled first because Qt would spell them "nan" and "inf".
QString numberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == std::trunc(d) && std::fabs(d) < 1e21)
        return QString::number(qlonglong(d));
    // The shortest digits that read back as the same double, so 0.1 stays "0.1".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

bool bodyVerb(const QString& verb)
{
    // Case is ignored because load() upper-cases the verb only when it calls send(). Any verb
    // other than these two gets its variables in the query.
    return verb.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0 ||
           verb.compare(QLatin1String("PUT"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Follows JavaScript's string conversion, with an invalid variant as "undefined". Lists are joined
// recursively, so [1, [2, 3]] becomes "1,2,3" and the nesting is lost; a map has no useful text
// form.
QString JSONAPI::toText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("undefined");
    case QMetaType::Nullptr:
        return QStringLiteral("null");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << toText(item);
        return parts.join(QLatin1Char(','));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("[object Object]");
    default:
        return value.toString();
    }
}

QByteArray JSONAPI::formEncode(const QVariant& variables)
{
    // A ready query keeps its own order and repeated keys, neither of which a map could hold.
    if (variables.metaType() == QMetaType::fromType<QUrlQuery>())
        return variables.value<QUrlQuery>().toString(QUrl::FullyEncoded).toUtf8();
    QByteArray out;
    const auto add = [&out](const QString& key, const QVariant& value) {
        if (!out.isEmpty())
            out += '&';
        // Key and value are encoded apart, so an '&' or '=' inside them cannot split a pair: {a:
        // 1, b: [2, 3]} gives "a=1&b=2%2C3".
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(toText(value));
    };
    if (variables.typeId() == QMetaType::QVariantHash) {
        const QVariantHash h = variables.toHash();
        QStringList keys = h.keys();
        // A hash has no fixed order; sorting makes equal variables give equal bytes, as the
        // ordered map below does by itself.
        keys.sort();
        for (const QString& k : keys)
            add(k, h.value(k));
    } else {
        // A variant that does not convert to a map gives an empty one, and so an empty form.
        const QVariantMap m = variables.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            add(it.key(), it.value());
    }
    return out;
}

std::optional<QVariant> JSONAPI::parseJson(const QByteArray& bytes, QString* error)
{
    // Wrapped in a list so that a bare number or text parses as well.
    QJsonParseError parseError;
    // The size check catches what the brackets would let through: "1,2" parses as two elements and
    // an empty reply as none, and both are refused.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + bytes + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("not one JSON value");
        return std::nullopt;
    }
    // A JSON null comes back as a held null variant, which callers can tell from the nullopt of a
    // failed parse.
    return doc.array().at(0).toVariant();
}

QString JSONAPI::methodUrl(const QString& method)
{
    // The parts are joined as they are, with no separator added between them.
    return Settings::protocol.get() + Settings::INFO_URL + method;
}

void JSONAPI::GET(const QString& method, Callback callback, const QVariant& variables, bool json)
{
    load(methodUrl(method), std::move(callback), QStringLiteral("GET"), variables, json);
}

void JSONAPI::POST(const QString& method, Callback callback, const QVariant& variables, bool json)
{
    load(methodUrl(method), std::move(callback), QStringLiteral("POST"), variables, json);
}

void JSONAPI::load(const QString& url, Callback callback, const QString& httpMethod,
                   const QVariant& variables, bool json,
                   bool /*authorization: changes nothing in the request*/,
                   ErrorCallback errorCallback)
{
    QUrl target(url);
    QByteArray body;
    QNetworkRequest request;
    // An invalid variant means no variables: the address stays untouched and no content type is
    // set. An empty map with POST still sets the content type, with an empty body.
    if (variables.isValid()) {
        const QByteArray form = formEncode(variables);
        if (bodyVerb(httpMethod)) {
            body = form;
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
        } else if (!form.isEmpty()) {
            const QByteArray query = target.query(QUrl::FullyEncoded).toUtf8();
            // Variables are appended to a query the address already has: "a=1" with {b: 2} becomes
            // "a=1&b=2". Both halves are already percent-encoded, hence the strict mode.
            target.setQuery(QString::fromLatin1(query.isEmpty() ? form : query + '&' + form),
                            QUrl::StrictMode);
        }
    }
    request.setUrl(target);
    send(request, httpMethod.toUpper().toLatin1(), body, std::move(callback), json,
         std::move(errorCallback));
}

void JSONAPI::send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                   Callback callback, bool json, ErrorCallback errorCallback)
{
    QNetworkReply* reply = zb::net::send(request, verb, body);
    // With nobody to tell, the handler is not connected, so such a request is not logged on
    // failure either.
    if (!callback && !errorCallback)
        return;
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, callback = std::move(callback), json, errorCallback = std::move(errorCallback)] {
            // Shared end of the failure paths; each of them returns right after it, so at most one
            // of the two callbacks runs for a reply.
            const auto fail = [&](const QString& why) {
                qCWarning(lcJsonApi).noquote()
                    << "request to" << where(reply->url()) << "failed:" << why;
                if (errorCallback)
                    errorCallback();
            };
            // Tested before the general error, so that an oversized reply is named as such.
            if (zb::net::exceededLimit(reply))
                return fail(QStringLiteral("reply larger than the limit"));
            if (reply->error() != QNetworkReply::NoError)
                return fail(failure(reply));
            const QByteArray bytes = reply->readAll();
            // With only an error callback the body is not parsed, so a reply that is not JSON goes
            // unreported here.
            if (!callback)
                return;
            if (!json)
                return callback(QString::fromUtf8(bytes));
            QString error;
            const auto value = parseJson(bytes, &error);
            if (!value) {
                // A broken reply is a fault of the service: analytics hear of it.
                const QString why = QStringLiteral("reply is not JSON: ") + error;
                // Goes to the handler of uncaught errors in addition to the log entry and error
                // callback of fail(). The message uses where(), which keeps the query out of it.
                FunctionUtils::reportError(std::make_exception_ptr(std::runtime_error(
                    QString(QStringLiteral("request to ") + where(reply->url()) + u' ' + why)
                        .toStdString())));
                return fail(why);
            }
            callback(*value);
        });
}

} // namespace lumo
