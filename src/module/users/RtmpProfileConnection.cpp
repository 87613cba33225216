/*
 * Links an AMSUserLoader to the profile service over RTMP. Outgoing calls have their QVariant
 * arguments converted to AMF values; incoming client methods and status codes are handed to the
 * attached loader. The handlers test m_loader on each event, so with nothing attached the events
 * are dropped.
 */
#include "module/users/RtmpProfileConnection.h"

#include "platform/amf/Value.h"

namespace lumo {

namespace {

QVariant arg(const zb::rtmp::Args& args, std::size_t i)
{
    // A short argument list yields an invalid QVariant for the absent positions, so the loader
    // sees no value instead of an out-of-range read.
    return i < args.size() ? args[i].toVariant() : QVariant();
}

} // namespace

RtmpProfileConnection::RtmpProfileConnection()
    : m_connection(std::make_unique<zb::rtmp::Connection>())
{
    m_client.add(QStringLiteral("onLoadUsers"), [this](const zb::rtmp::Args& args) {
        if (m_loader)
            m_loader->onLoadUsers(arg(args, 0), arg(args, 1));
        return zb::amf::Value::undefined();
    });
    m_client.add(QStringLiteral("onErrorLoadUsers"), [this](const zb::rtmp::Args& args) {
        if (m_loader)
            m_loader->onErrorLoadUsers(arg(args, 0));
        return zb::amf::Value::undefined();
    });
    m_client.add(QStringLiteral("u"), [this](const zb::rtmp::Args& args) {
        if (m_loader)
            m_loader->u(arg(args, 0));
        return zb::amf::Value::undefined();
    });
    m_connection->setObjectEncoding(zb::rtmp::Encoding::Amf3);
    m_connection->setClient(&m_client);
    QObject::connect(m_connection.get(), &zb::rtmp::Connection::statusCode, m_connection.get(),
                     [this](const QString& code) {
                         if (m_loader)
                             m_loader->onStatus(code);
                     });
}

RtmpProfileConnection::~RtmpProfileConnection()
{
    // m_client is declared after m_connection and so is destroyed first; the connection has to let
    // go of its signals and its client pointer while both still exist.
    m_connection->disconnect();
    m_connection->setClient(nullptr);
}

bool RtmpProfileConnection::isConnected() const
{
    return m_connection->isConnected();
}

void RtmpProfileConnection::connect(const QString& url)
{
    m_connection->connectTo(url);
}

void RtmpProfileConnection::call(const QString& method, const QVariantList& args)
{
    zb::rtmp::Args out;
    out.reserve(std::size_t(args.size()));
    for (const QVariant& a : args)
        out.push_back(zb::amf::Value::fromVariant(a));
    m_connection->call(method, {}, out);
}

void RtmpProfileConnection::close()
{
    m_connection->close();
}

} // namespace lumo
