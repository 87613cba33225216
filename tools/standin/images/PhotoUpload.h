#pragma once

#include "http/HttpsServer.h"

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

namespace zb::standin {

// One part of a multipart/form-data body.
struct FormPart {
    QString name;
    QString fileName; // empty for a text field
    bool isFile = false;
    QByteArray contentType;
    QByteArray content;
};

// Strict multipart/form-data: the boundary of `contentType`, CRLF line ends, one
// Content-Disposition of form-data per part, a closing delimiter. Empty `error` when it parsed.
QList<FormPart> parseMultipart(const QByteArray& contentType, const QByteArray& body,
                               QString* error);
// Width and height from a JPEG's frame header; false for bytes that are no whole JPEG (no
// start or end marker, no frame header).
bool jpegSize(const QByteArray& bytes, int* width, int* height);

// The profile photo upload (POST /images/upload/lumo on the platform's address): the fields
// "sid", "nick", "dob", "sex" in that order, then "delete_avatar" = "True" only without
// pictures, then the file parts "original_W_H" (at most one, first) and up to three
// "photo_W_H", each image/jpeg named "<uid>.jpg" for the session's user and a JPEG of that
// size. A wrong one is answered with 400 (403 for an unknown session) and
// {"error": {"code", "message"}}; a good one with {uid: {photo, avatar, error_face}}.
class PhotoUploadService : public QObject {
    Q_OBJECT
public:
    // `userOfSession`: the user id the media server logs that session in as, or empty.
    explicit PhotoUploadService(std::function<QString(const QString&)> userOfSession,
                                QObject* parent = nullptr);

    static inline const QString PATH = QStringLiteral("/images/upload/lumo");

    void setAuthority(const QString& authority) { m_authority = authority; }
    bool handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

    // A script member "photoUpload": {"mode": "ok" | "fail" (HTTP 500) | "malformed" (not
    // JSON) | "noRecord" (JSON without the user) | "drop" (closed) | "hang" (never answered),
    // "times": well-formed requests in that mode before "ok" again, "errorFace": the server
    // finds no face, "noAvatar" / "noPhoto": the record leaves that address empty}.
    QString checkScript(const QJsonValue& script) const;
    void applyScript(const QJsonValue& script);

signals:
    // "event" "request", "service" "photoUpload", "fields" (the sid as a fingerprint),
    // "files" [{name, fileName, type, width, height, bytes}], "status", "error".
    void requestSeen(const QJsonObject& entry);

private:
    struct Outcome {
        int status = 200;
        QByteArray body;
        QString error;
    };
    Outcome check(const HttpRequest& request, QJsonObject& entry, QString* uid, bool* pictures,
                  bool* deleted);
    QJsonObject record(const QString& uid, bool pictures, bool deleted);

    std::function<QString(const QString&)> m_userOfSession;
    QString m_authority;
    QString m_mode = QStringLiteral("ok");
    int m_times = 0;
    bool m_errorFace = false;
    bool m_noAvatar = false;
    bool m_noPhoto = false;
    int m_stored = 0;
    QHash<QString, QString> m_photos; // the user's stored photo address
    std::vector<std::shared_ptr<HttpReply>> m_hanging;
};

} // namespace zb::standin
