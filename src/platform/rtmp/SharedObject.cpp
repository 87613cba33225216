/*
 * Mirrors a server-held shared object in m_data. connect sends a Use request, and the object
 * counts as joined once handle sees UseSuccess. From then on handle applies the events of a server
 * message in order, emits one sync for the collected changes and finally runs the client methods
 * it carried. Local writes change m_data at once and, when joined, also send a request to the
 * server.
 */
#include "platform/rtmp/SharedObject.h"

#include "platform/rtmp/Connection.h"

#include <QPointer>

namespace zb::rtmp {

using amf::Value;

SharedObject::SharedObject(Connection* connection, QString name, bool persistent)
    : QObject(connection), m_connection(connection), m_name(std::move(name)),
      m_persistent(persistent)
{
}

bool SharedObject::connect()
{
    if (!m_connection->isConnected())
        return false;
    // True means joined or already asked, so callers must check isConnected to know that the
    // server has answered. A repeated call sends no second Use.
    if (m_joined || m_joining)
        return true;
    m_joining = true;
    m_connection->sendSo(*this, {SoEvent{SoEventType::Use, {}, {}, {}, {}}});
    return true;
}

void SharedObject::close()
{
    // A pending join is released too. With both flags down, handle ignores whatever the server
    // still sends for this object.
    if (m_joined || m_joining)
        m_connection->sendSo(*this, {SoEvent{SoEventType::Release, {}, {}, {}, {}}});
    m_joined = m_joining = false;
    m_data.clear();
    m_version = 0;
}

// Same reset as close, but without sending a Release.
void SharedObject::connectionLost()
{
    m_joined = m_joining = false;
    m_data.clear();
    m_version = 0;
}

Value SharedObject::value(const QString& key) const
{
    auto it = m_data.find(key);
    return it == m_data.end() ? Value() : it->second;
}

QVariantMap SharedObject::toVariantMap() const
{
    QVariantMap map;
    for (const auto& [key, value] : m_data)
        map.insert(key, value.toVariant());
    return map;
}

void SharedObject::setProperty(const QString& key, const Value& value)
{
    const bool remove = value.isNull() || value.isUndefined();
    if (remove)
        m_data.erase(key);
    else
        m_data[key] = value;
    // Before the join is confirmed the change stays local and no request is sent. No sync is
    // emitted here either; that comes from the server's messages.
    if (!m_joined)
        return;
    SoEvent event;
    event.type = remove ? SoEventType::RequestRemove : SoEventType::RequestChange;
    event.key = key;
    event.value = value;
    m_connection->sendSo(*this, {std::move(event)});
}

void SharedObject::send(const QString& handler, const Args& args)
{
    if (!m_joined)
        return;
    SoEvent event;
    event.type = SoEventType::SendMessage;
    event.key = handler;
    event.args = args;
    m_connection->sendSo(*this, {std::move(event)});
}

void SharedObject::handle(SoMessage& message)
{
    if (!m_joined && !m_joining)
        return; // a late message for an object we left
    std::vector<SyncChange> changes;
    std::vector<SoEvent> sends;
    m_version = message.version;
    for (SoEvent& event : message.events) {
        switch (event.type) {
        case SoEventType::UseSuccess:
            m_joined = true;
            m_joining = false;
            break;
        case SoEventType::Clear:
            m_data.clear();
            changes.push_back({QStringLiteral("clear"), {}, {}});
            break;
        case SoEventType::Change: {
            auto it = m_data.find(event.key);
            // The old value is read before the slot is overwritten; a slot that did not exist
            // reports a default Value.
            Value old = it == m_data.end() ? Value() : it->second;
            m_data[event.key] = event.value;
            changes.push_back({QStringLiteral("change"), event.key, std::move(old)});
            break;
        }
        case SoEventType::Remove: {
            auto it = m_data.find(event.key);
            Value old = it == m_data.end() ? Value() : it->second;
            m_data.erase(event.key);
            changes.push_back({QStringLiteral("delete"), event.key, std::move(old)});
            break;
        }
        case SoEventType::Success:
            // Success carries the slot's present value in the oldValue field. After
            // setProperty("x", 2), a Success for x reports 2, since the local copy was already
            // changed.
            changes.push_back({QStringLiteral("success"), event.key, value(event.key)});
            break;
        case SoEventType::SendMessage:
            // Held back until all events are applied and sync is emitted, so client methods see
            // the finished state.
            sends.push_back(std::move(event));
            break;
        case SoEventType::Status:
            emit statusEvent(event.key, event.level);
            break;
        default:
            break;
        }
    }
    // A sync slot or a client method may delete this object or change its client, so both are
    // checked again before the next call.
    QPointer<SharedObject> alive(this);
    if (!changes.empty())
        emit sync(changes);
    for (const SoEvent& event : sends) {
        if (!alive || !m_client)
            break;
        if (const ClientObject::Method* method = m_client->find(event.key))
            (*method)(event.args);
    }
}

} // namespace zb::rtmp
