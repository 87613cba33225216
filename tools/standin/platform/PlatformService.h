#pragma once

#include "http/HttpsServer.h"
#include "platform/SignInService.h"

#include <functional>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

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
    void setAuthority(const QString& authority)
    {
        m_authority = authority;
        m_signIn.setAuthority(authority);
    }

    // Merges script keys into the current script:
    //  "api": "ok" | "fail" (HTTP 503) | "drop" (connection closed) | "malformed" (not JSON)
    //         | "noResult" | "noInstid" | "error" (an `error` member instead of `result`);
    //  "apiTimes": how many /api requests get that mode before it returns to "ok";
    //  "apiDelayMs": the reply waits that long; "revision", "instid": the reply's values;
    //  "module": "ok" | "altered" | "truncated" | "fail" | "drop", with "moduleTimes";
    //  "signature": "ok" | "bad" | "missing";
    //  the sign-in keys "oauth", "oauthTimes", "tokens", "pushSave" (see SignInService).
    void applyScript(const QJsonObject& script);

    void handle(const HttpRequest& request, std::shared_ptr<HttpReply> reply);

signals:
    // One line of the request log: method, path and, for /api, the JSON body; for /oauth
    // the query as [name, value] pairs in order, for the push-id post its form.
    void requestSeen(const QJsonObject& entry);
    // A sign-in trade earned a session (see SignInService::sessionIssued).
    void sessionIssued(const QString& session, const QString& network, const QString& userId);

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
    SignInService m_signIn;
};

} // namespace zb::standin
