/*
 * Joins shared objects on the main connection and passes their full data to the caller's handler
 * on each sync, keeping one listener per name.
 */
#include "module/channels/RtmpSessionObjects.h"

#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"

namespace lumo {

RtmpSessionObjects::RtmpSessionObjects(zb::rtmp::Connection* main) : m_main(main) {}

RtmpSessionObjects::~RtmpSessionObjects()
{
    // The listeners are bound to the shared objects, not to this one, so they would go on calling
    // the handlers after it is gone.
    for (const auto& listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
}

bool RtmpSessionObjects::mainConnected() const
{
    return m_main && m_main->isConnected();
}

bool RtmpSessionObjects::join(const QString& name, std::function<void(const QVariantMap&)> onSync)
{
    if (!mainConnected())
        return false;
    zb::rtmp::SharedObject* so = m_main->sharedObject(name);
    if (!so)
        return false;
    // The new listener replaces the old one and is in place before connect(), so the first sync is
    // not missed.
    QObject::disconnect(m_listeners.value(name));
    m_listeners.insert(name, QObject::connect(so, &zb::rtmp::SharedObject::sync, so,
                                              [so, onSync = std::move(onSync)](
                                                  const std::vector<zb::rtmp::SyncChange>&) {
                                                  onSync(so->toVariantMap());
                                              }));
    if (so->isConnected())
        return true;
    if (!so->connect()) {
        // Removed again, so a failed join leaves no handler behind.
        QObject::disconnect(m_listeners.take(name));
        return false;
    }
    return true;
}

void RtmpSessionObjects::leave(const QString& name)
{
    QObject::disconnect(m_listeners.take(name));
    if (m_main) {
        if (zb::rtmp::SharedObject* so = m_main->sharedObject(name))
            so->close();
    }
}

} // namespace lumo
