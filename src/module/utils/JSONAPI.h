#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QVariant>

class QNetworkRequest;

namespace lumo {

// Requests to the side API (GET, POST) or to any address (load), with the reply handed to a
// callback parsed as JSON (maps, lists, numbers, texts) or as text. A failed transfer, or a
// reply that should be JSON and is not, reaches only the error callback; the second is also
// reported as an uncaught error (FunctionUtils::reportError).
class JSONAPI {
public:
    using Callback = std::function<void(const QVariant& reply)>;
    using ErrorCallback = std::function<void()>;

    static void GET(const QString& method, Callback callback = {}, const QVariant& variables = {},
                    bool json = true);
    static void POST(const QString& method, Callback callback = {}, const QVariant& variables = {},
                     bool json = true);

    // `variables`: a QUrlQuery is sent as it is; a map is sent key by key with each value as
    // text. They go into the query for GET and the like, into a form body for POST and PUT.
    static void load(const QString& url, Callback callback,
                     const QString& httpMethod = QStringLiteral("GET"),
                     const QVariant& variables = {}, bool json = true, bool authorization = true,
                     ErrorCallback errorCallback = {});

    // A request that is already built (a Multipart upload), with the same reply handling.
    static void send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                     Callback callback, bool json = true, ErrorCallback errorCallback = {});

    // The side API address of a method.
    static QString methodUrl(const QString& method);

    // The reply parsing on its own: any JSON value; nullopt with `error` set otherwise.
    static std::optional<QVariant> parseJson(const QByteArray& bytes, QString* error = nullptr);
    // application/x-www-form-urlencoded form of the variables.
    static QByteArray formEncode(const QVariant& variables);
    // A value as the form sends it: numbers as ECMAScript writes them, lists joined by ",".
    static QString toText(const QVariant& value);
};

} // namespace lumo
