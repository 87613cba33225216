#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zb::launcher {

// The accepted `result` of "getAppParamsLocate".
struct AppParams {
    QJsonObject result;
    QJsonValue swfRevision;
    QString swfUrl;
    QString instid;
    QByteArray signature; // raw Ed25519 signature over the revision and the module bytes
};

// The request body of "getAppParamsLocate".
QByteArray paramsRequestBody(const QString& versionLabel, const QString& locale);

// A reply counts only when it is a JSON object whose `result` holds `swfUrl`, `swfRevision`
// and `instid`; anything else (including an `error` member instead of `result`) is nothing.
std::optional<AppParams> parseParamsReply(const QByteArray& body);

// The reply used for an offline start: the stored revision written as text, instance "nolt".
QByteArray builtInReply(const QJsonValue& storedRevision);

// A revision as the text the module and the signature see: 7 and "7" both give "7".
QString revisionText(const QJsonValue& revision);

// Loose equality: a number and a text that denote the same number are equal.
bool sameRevision(const QJsonValue& a, const QJsonValue& b);

// "//host/path" -> "https://host/path"; an empty url when it is not of that form.
QString moduleAddress(const QString& swfUrl);

} // namespace zb::launcher
