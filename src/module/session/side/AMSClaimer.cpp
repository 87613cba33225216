/*
 * Sends pictures and claim avatars to the claims service, each as one "sendPreview" command with
 * an empty responder. sendPreview() and avatar() differ in how they build the picture, meta and
 * instance values; both end in send(), which fixes the argument order and hands the command to
 * call() of the lazy connection. That base class opens the connection when a command needs it and
 * keeps early commands waiting. The shared instance is built on first use and destroyed by the
 * module reset, so a reference to it must not be kept across a reset.
 */
#include "module/session/side/AMSClaimer.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/utils/Hooks.h"
#include "platform/config/Deployment.h"

#include <memory>

#include <QBuffer>

namespace lumo {

namespace {

std::unique_ptr<AMSClaimer>& claimer()
{
    static std::unique_ptr<AMSClaimer> c;
    return c;
}

const ModuleReset resetClaimer(ResetOrder::SideServices, [] { claimer().reset(); });

// Handed to the base class as a function, not a value, so a connection attempt reads the session
// current at that moment. A null session goes out as AMF null.
zb::rtmp::Args sessionArgs()
{
    const QString& session = FMSRequest::session();
    return {session.isNull() ? zb::amf::Value::null() : zb::amf::Value(session)};
}

QByteArray jpeg(const QImage& picture, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A null picture or a failed encode gives a null array, not partial bytes; sendPreview() turns
    // that into AMF null, so the command still goes out.
    if (picture.isNull() || !picture.save(&buffer, "JPG", quality))
        return {};
    return out;
}

} // namespace

QString AMSClaimer::address()
{
    const QString host =
        zb::config::text(QStringLiteral("hosts.claimer"), QStringLiteral("localhost"));
    const qint64 port = zb::config::number(QStringLiteral("ports.claimer"), 1935);
    return QStringLiteral("rtmp://") + host + u':' + QString::number(port) +
           QStringLiteral("/claimer");
}

AMSClaimer& AMSClaimer::instance()
{
    if (!claimer())
        claimer() = std::make_unique<AMSClaimer>();
    return *claimer();
}

QString AMSClaimer::streamUrl(const QString& uid)
{
    return Settings::FMS_URL_LIVE + u'/' + uid + QStringLiteral("_flv");
}

AMSClaimer::AMSClaimer(const QString& url, QObject* parent)
    : NetConnectionLazy(url, &sessionArgs, parent)
{
}

void AMSClaimer::sendPreview(const QString& uid, const QImage& picture, const QString& streamUrl,
                             const zb::amf::Value& meta)
{
    const QByteArray bytes = jpeg(picture, JPEG_QUALITY);
    send(uid, bytes.isNull() ? zb::amf::Value::null() : zb::amf::Value(bytes), streamUrl, meta,
         runHook(FMSRequest::services().instId).value_or(QStringLiteral("nolt")));
}

void AMSClaimer::sendPreview(const QString& uid, const QByteArray& jpeg, const QString& streamUrl,
                             const zb::amf::Value& meta)
{
    send(uid, jpeg.isNull() ? zb::amf::Value::null() : zb::amf::Value(jpeg), streamUrl, meta,
         runHook(FMSRequest::services().instId).value_or(QStringLiteral("nolt")));
}

void AMSClaimer::avatar(const QString& uid, const QString& instance, const QString& avatarUrl,
                        const QString& claimCode, bool isPrivate, const QString& reporterId)
{
    // "a.jpg?v=2" has its "?" at 5 and is cut to "a.jpg"; without a query indexOf() gives -1 and
    // the address stays whole.
    const qsizetype query = avatarUrl.indexOf(u'?');
    zb::amf::Value meta = zb::amf::Value::object(
        {{QStringLiteral("avatar"), query < 0 ? avatarUrl : avatarUrl.left(query)},
         {QStringLiteral("userFineType"), claimCode},
         {QStringLiteral("private"), isPrivate}});
    // Without a reporter the key is left out, not sent as an empty text.
    if (!reporterId.isEmpty())
        meta.asObject()->append(QStringLiteral("aboutMeIid"), reporterId);
    send(uid, zb::amf::Value::null(), streamUrl(uid), meta, instance);
}

void AMSClaimer::send(const QString& uid, const zb::amf::Value& picture, const QString& streamUrl,
                      const zb::amf::Value& meta, const QString& instance)
{
    call(QStringLiteral("sendPreview"), {},
         {QStringLiteral("lumo"), instance, uid, picture, streamUrl, meta});
}

} // namespace lumo
