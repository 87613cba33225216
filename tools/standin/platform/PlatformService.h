#pragma once

#include "http/HttpsServer.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace zb::standin {

class Signer;

// The maker's web platform as the client sees it: JSON-RPC at /api ("getAppParamsLocate"),
// the signed module file its reply names, and the static locale files. Tests steer it with
// script objects (see applyScript) and read what crossed the wire from the request log.
class PlatformService : public QObject {
    Q_OBJECT
public:
    struct Files {
        QString module;       // the module library served as every revision
        QString localeDir;    // <locale>.json string bundles, served at /10105/
        QString countriesDir; // <locale>.json country lists, served at /countries/
    };

    PlatformService(const Signer& signer, Files files, QObject* parent = nullptr);

    // The address the module is served under, "//host:port"; set once listening.
    void setAuthority(const QString& authority) { m_authority = authority; }

    // Merges script keys into the current script:
    //  "api": "ok" | "fail" (HTTP 503) | "drop" (connection closed) | "malformed" (not JSON)
    //         | "noResult" | "noInstid" | "error" (an `error` member instead of `result`);
    //  "apiTimes": how many /api requests get that mode before it returns to "ok";
    //  "apiDelayMs": the reply waits that long; "revision", "instid": the reply's values;
    //  "module": "ok" | "altered" | "truncated" | "fail" | "drop", with "moduleTimes";
    //  "signature": "ok" | "bad" | "missing".
    void applyScript(const QJsonObject& script);

    void handle(const HttpRequest& request, std::shared_ptr<HttpReply> reply);

signals:
    // One line of the request log: method, path and, for /api, the JSON body.
    void requestSeen(const QJsonObject& entry);

private:
    void answerApi(const HttpRequest& request, std::shared_ptr<HttpReply> reply);
    void answerModule(const QString& revision, std::shared_ptr<HttpReply> reply);
    void answerStatic(const QString& dir, const QString& name, std::shared_ptr<HttpReply> reply);
    QString takeMode(const char* key, const char* timesKey);
    QString revisionText() const;

    const Signer& m_signer;
    Files m_files;
    QString m_authority;
    QJsonObject m_script;
    // Signing a large module on every call would slow each reply down; one per revision and file.
    QHash<QString, QByteArray> m_signatures;
};

} // namespace zb::standin
