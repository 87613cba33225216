#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Messages.h"
#include "platform/rtmp/Peer.h"

#include <map>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zb::rtmp {

class Connection;

// One entry of a sync event: code "clear", "change", "delete", "success" or "reject".
struct SyncChange {
    QString code;
    QString name;
    amf::Value oldValue;
};

// A remote shared object mirrored over one connection. Its data is the server's copy as last
// synced; sync fires once per server message that changed it (the first one right after
// joining).
class SharedObject : public QObject {
    Q_OBJECT
public:
    QString name() const { return m_name; }
    bool persistent() const { return m_persistent; }
    bool isConnected() const { return m_joined; }
    quint32 version() const { return m_version; }
    Connection* connection() const { return m_connection; }

    // Joins the object; false when the connection is down.
    bool connect();
    // Leaves it and drops the local copy.
    void close();

    amf::Value value(const QString& key) const;
    const std::map<QString, amf::Value>& data() const { return m_data; }
    QVariantMap toVariantMap() const;

    // Sets the slot here and asks the server to change it; null or undefined deletes it.
    void setProperty(const QString& key, const amf::Value& value);
    // Calls a client method on every subscriber.
    void send(const QString& handler, const Args& args = {});
    // Not owned; receives the methods that send reaches.
    void setClient(ClientObject* client) { m_client = client; }

signals:
    void sync(const std::vector<zb::rtmp::SyncChange>& changes);
    void statusEvent(const QString& code, const QString& level);

private:
    friend class Connection;
    SharedObject(Connection* connection, QString name, bool persistent);
    void handle(SoMessage& message);
    void connectionLost();

    Connection* m_connection;
    QString m_name;
    bool m_persistent;
    bool m_joined = false;
    bool m_joining = false;
    quint32 m_version = 0;
    std::map<QString, amf::Value> m_data;
    ClientObject* m_client = nullptr;
};

} // namespace zb::rtmp
