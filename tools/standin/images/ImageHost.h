#pragma once

#include "http/HttpsServer.h"

#include <QDir>
#include <QJsonObject>
#include <QObject>

namespace zb::standin {

// The image host: static pictures from the fixtures' images folder under their own paths
// (/lumo/img/..., /photos/..., /hostile/...), plus the hostile answers that no file holds:
//   /hostile/redirect-http    302 to the same host over plain http
//   /hostile/redirect-https   302 to /photos/astronaut_400_400.jpg on the same host
//   /hostile/hang             never answered
//   /hostile/error-page.html  HTML with status 200
class ImageHost : public QObject {
    Q_OBJECT
public:
    explicit ImageHost(const QString& imagesDir, QObject* parent = nullptr);

    // True when the request was the image host's (answered or deliberately left open).
    bool handle(const HttpRequest& request, std::shared_ptr<HttpReply> reply);

signals:
    void requestSeen(const QJsonObject& line);

private:
    QDir m_dir;
    std::vector<std::shared_ptr<HttpReply>> m_hanging;
};

} // namespace zb::standin
