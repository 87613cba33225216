#pragma once

#include "module/session/side/NetConnectionLazy.h"
#include "platform/amf/Value.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumo {

// The claims service "claimer": evidence of moderation claims and the moderators' frames of
// the own camera, over a lazy connection. Nothing it sends awaits an answer.
class AMSClaimer final : public NetConnectionLazy {
    Q_OBJECT
public:
    static constexpr int JPEG_QUALITY = 80;

    // "rtmp://" + the claims host + its port + "/claimer".
    static QString address();
    // The app's one claims connection, made on first use.
    static AMSClaimer& instance();
    // FMS_URL_LIVE + "/" + uid + "_flv".
    static QString streamUrl(const QString& uid);

    explicit AMSClaimer(const QString& url = address(), QObject* parent = nullptr);

    // A picture as a bitmap goes out as JPEG at quality 80; meta is an object, the text
    // "private" or "public", or null.
    void sendPreview(const QString& uid, const QImage& picture, const QString& streamUrl,
                     const zb::amf::Value& meta = zb::amf::Value::null());
    // JPEG bytes, or a null array for no picture.
    void sendPreview(const QString& uid, const QByteArray& jpeg, const QString& streamUrl,
                     const zb::amf::Value& meta = zb::amf::Value::null());
    void avatar(const QString& uid, const QString& instance, const QString& avatarUrl,
                const QString& claimCode, bool isPrivate, const QString& reporterId = {});

private:
    void send(const QString& uid, const zb::amf::Value& picture, const QString& streamUrl,
              const zb::amf::Value& meta, const QString& instance);
};

} // namespace lumo
