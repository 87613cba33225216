/*
 * Writes the parameters request, reads its reply and normalises the revision and address found
 * there. A reply from the network and the one from builtInReply() have the same shape, so both can
 * go through parseParamsReply(). The revision is kept as raw JSON for sameRevision(), while
 * revisionText() gives the exact text that goes into requests for a signature check.
 */
#include "launcher/ParamsReply.h"

#include <cmath>

#include <QJsonDocument>
#include <QUrl>

namespace zb::launcher {

namespace {
// A JSON value as a number when it is one or a text that spells one completely.
std::optional<double> asNumber(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

bool isTextOrNumber(const QJsonValue& v)
{
    return v.isString() || v.isDouble();
}
} // namespace

QByteArray paramsRequestBody(const QString& versionLabel, const QString& locale)
{
    const QJsonObject params{{QStringLiteral("app"), QStringLiteral("lumo")},
                             {QStringLiteral("mode"), QStringLiteral("gp")},
                             {QStringLiteral("v"), versionLabel},
                             {QStringLiteral("locale"), locale}};
    const QJsonObject body{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("method"), QStringLiteral("getAppParamsLocate")},
                           {QStringLiteral("params"), params},
                           {QStringLiteral("id"), QStringLiteral("1")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<AppParams> parseParamsReply(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    if (!result.isObject())
        return std::nullopt;
    const QJsonObject r = result.toObject();
    const QJsonValue url = r.value(QStringLiteral("swfUrl"));
    const QJsonValue revision = r.value(QStringLiteral("swfRevision"));
    const QJsonValue instid = r.value(QStringLiteral("instid"));
    // A missing member reads as undefined and fails these tests too.
    if (!url.isString() || !isTextOrNumber(revision) || !isTextOrNumber(instid))
        return std::nullopt;
    AppParams p;
    p.result = r;
    p.swfUrl = url.toString();
    p.swfRevision = revision;
    p.instid = revisionText(instid);
    // The signature is not required here: a missing or non-text one decodes to an empty array,
    // which verifySignedMessage() rejects by its length.
    p.signature =
        QByteArray::fromBase64(r.value(QStringLiteral("signature")).toString().toLatin1());
    return p;
}

QByteArray builtInReply(const QJsonValue& storedRevision)
{
    const QJsonObject result{
        {QStringLiteral("app"), QStringLiteral("lumo")},
        {QStringLiteral("swfUrl"), QStringLiteral("offline")},
        {QStringLiteral("swfRevision"), revisionText(storedRevision)},
        {QStringLiteral("rid"), QStringLiteral("5f0c3a9e1b7d4e2a8c6f0b1d3e5a7c9f")},
        {QStringLiteral("instid"), QStringLiteral("nolt")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}

// Text is returned unchanged, so "07" stays "07". Null, arrays, objects and undefined give an
// empty string.
QString revisionText(const QJsonValue& revision)
{
    if (revision.isString())
        return revision.toString();
    if (revision.isDouble()) {
        const double d = revision.toDouble();
        // Below 9.0e15, just under 2^53, whole doubles are exact and the cast cannot overflow, so
        // 7.0 becomes "7" with no exponent.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        // 17 significant digits identify a double exactly, at the price of long forms: 7.1 becomes
        // "7.0999999999999996".
        return QString::number(d, 'g', 17);
    }
    if (revision.isBool())
        return revision.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// 7 equals " 7 " and "07" equals "7", although their revisionText() differs. Two texts that are
// not both numbers must match exactly, and 7 against "abc" is unequal.
bool sameRevision(const QJsonValue& a, const QJsonValue& b)
{
    if (!isTextOrNumber(a) || !isTextOrNumber(b))
        return false;
    const auto na = asNumber(a);
    const auto nb = asNumber(b);
    if (na && nb)
        return *na == *nb;
    return a.isString() && b.isString() && a.toString() == b.toString();
}

QString moduleAddress(const QString& swfUrl)
{
    if (!swfUrl.startsWith(u"//") || swfUrl.size() < 3)
        return {};
    const QUrl url(QStringLiteral("https:") + swfUrl, QUrl::StrictMode);
    // "///path" gets past the prefix test but names no host.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString();
}

} // namespace zb::launcher
