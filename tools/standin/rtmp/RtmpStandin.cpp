#include "RtmpStandin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace zb::standin {

namespace {

using amf::Value;

const QStringList kFixtures{QStringLiteral("connected"), QStringLiteral("logins"),
                            QStringLiteral("online"),    QStringLiteral("basicData"),
                            QStringLiteral("chats"),     QStringLiteral("profiles")};

QVariantMap readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
}

QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

} // namespace

RtmpStandin::RtmpStandin(const QString& fixtureDir, QObject* parent) : QObject(parent)
{
    const QDir dir(fixtureDir.isEmpty() ? QStringLiteral(ZB_STANDIN_SESSION_FIXTURES) : fixtureDir);
    for (const QString& name : kFixtures)
        m_fixtures.insert(name, readJson(dir.filePath(name + QStringLiteral(".json"))));
    m_logins = fixture(QStringLiteral("logins"));
    setUpMain();
    m_live = m_server.addApp(LIVE_APP);
    m_live->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(LIVE_APP, client);
        m_connects.push_back({LIVE_APP, client.instance(), client.connectArgs(), {}});
        emit connectSeen(LIVE_APP, client.instance(), {});
        return rtmp::ServerApp::Decision{};
    });
    setUpLoader();
}

RtmpStandin::~RtmpStandin() = default;

bool RtmpStandin::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

QString RtmpStandin::mainUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo/").arg(port());
}

QString RtmpStandin::liveUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo_live/_definst_").arg(port());
}

QString RtmpStandin::loaderUrl(const QString& instance) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo_userloader/%2").arg(port()).arg(instance);
}

QString RtmpStandin::checkConnectObject(const rtmp::Args& connectArgs)
{
    if (connectArgs.empty() || !connectArgs.front().isObject())
        return QStringLiteral("no connect object");
    const auto object = connectArgs.front().asObject();
    if (!object->className.isEmpty())
        return QStringLiteral("typed connect object");
    QStringList keys;
    for (const auto& [key, value] : object->properties)
        keys.append(key);
    const QStringList withBandwidth{QStringLiteral("langGroup"), QStringLiteral("session"),
                                    QStringLiteral("gen"), QStringLiteral("bandwidth"),
                                    QStringLiteral("launcPlatform")};
    QStringList without = withBandwidth;
    without.removeAt(3);
    if (keys != withBandwidth && keys != without)
        return QStringLiteral("fields out of order: ") + keys.join(QLatin1Char(','));
    const Value group = object->value(u"langGroup");
    if (!group.isString() || group.toString().isEmpty())
        return QStringLiteral("langGroup");
    const Value session = object->value(u"session");
    if (!session.isNull() && !(session.isString() && !session.toString().isEmpty()))
        return QStringLiteral("session");
    const Value gen = object->value(u"gen");
    if (!gen.isNumber() || gen.toDouble() != 49)
        return QStringLiteral("gen");
    if (object->contains(u"bandwidth")) {
        const Value bw = object->value(u"bandwidth");
        if (!bw.isNumber() || bw.toDouble() <= 0 || bw.toDouble() != double(bw.toInteger()))
            return QStringLiteral("bandwidth");
    }
    if (object->value(u"launcPlatform").toString() != QLatin1String("and"))
        return QStringLiteral("launcPlatform");
    return {};
}

void RtmpStandin::setUpMain()
{
    m_main = m_server.addApp(MAIN_APP);
    m_main->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(MAIN_APP, client);
        ConnectSeen seen{MAIN_APP, client.instance(), client.connectArgs(),
                         checkConnectObject(client.connectArgs())};
        m_connects.push_back(seen);
        emit connectSeen(MAIN_APP, seen.instance, seen.fault);
        if (m_rejects > 0) {
            --m_rejects;
            return rtmp::ServerApp::Decision{false, QStringLiteral("Rejected by the test.")};
        }
        if (!seen.fault.isEmpty() || client.instance().isEmpty())
            return rtmp::ServerApp::Decision{
                false, seen.fault.isEmpty() ? QStringLiteral("no instance") : seen.fault};
        return rtmp::ServerApp::Decision{};
    });
    connect(m_main, &rtmp::ServerApp::sharedObjectUsed, this,
            [this](rtmp::ServerClient*, const QString& name) { emit sharedObjectUsed(name); });
    connect(m_main, &rtmp::ServerApp::sharedObjectReleased, this,
            [this](rtmp::ServerClient*, const QString& name) { emit sharedObjectLeft(name); });
    connect(m_main, &rtmp::ServerApp::clientConnected, this, [this](rtmp::ServerClient* client) {
        Value data = Value::fromVariant(fixture(QStringLiteral("connected")));
        if (!data.isObject())
            data = Value::object();
        data.asObject()->insert(QStringLiteral("getTime"),
                                double(QDateTime::currentMSecsSinceEpoch()));
        client->call(QStringLiteral("connectedToAms"), {}, {data});
        const QString session = client->connectArgs().empty()
                                    ? QString()
                                    : client->connectArgs().front()[u"session"].toString();
        if (m_loginFromConnect && !session.isEmpty() && m_logins.contains(session))
            sendLogin(*client, session);
    });

    m_main->addMethod(
        QStringLiteral("justLogin"), [this](rtmp::ServerClient& client, const rtmp::Args& args) {
            record(client, QStringLiteral("justLogin"), args);
            // (session, false, mode); anything else is not a log-in.
            if (args.size() < 3 || !args[0].isString() || !args[1].isBool() || !args[2].isString())
                return Value::undefined();
            sendLogin(client, args[0].toString());
            return Value::undefined();
        });
    for (const QString& name :
         {QStringLiteral("goInRoom"), QStringLiteral("logOut"), QStringLiteral("uncacheUser"),
          QStringLiteral("usersBun"), QStringLiteral("buyVip"), QStringLiteral("updateLocale"),
          QStringLiteral("universalSendAdmin"), QStringLiteral("newSendPresent")})
        m_main->addMethod(name, recorder(name));

    const QVariantMap online = fixture(QStringLiteral("online"));
    for (auto it = online.begin(); it != online.end(); ++it)
        setSlot(QStringLiteral("online"), it.key(), Value::fromVariant(it.value()));
    const QVariantMap basic = fixture(QStringLiteral("basicData"));
    for (auto it = basic.begin(); it != basic.end(); ++it)
        setSlot(QStringLiteral("basicData"), it.key(), Value::fromVariant(it.value()));
    const QVariantMap chats = fixture(QStringLiteral("chats"));
    for (auto it = chats.begin(); it != chats.end(); ++it)
        setSlot(it.key(), QStringLiteral("history"), Value::fromVariant(it.value()));
}

void RtmpStandin::setUpLoader()
{
    m_loader = m_server.addApp(LOADER_APP);
    m_loader->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(LOADER_APP, client);
        return rtmp::ServerApp::Decision{};
    });
    m_loader->addMethod(QStringLiteral("loadUsers"),
                        [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                            record(client, QStringLiteral("loadUsers"), args);
                            const QString requestId = text(args, 1);
                            if (args.empty() || !args[0].isArray() || requestId.isEmpty())
                                return Value::undefined();
                            if (m_loadUsersFails) {
                                client.call(QStringLiteral("onErrorLoadUsers"), {}, {requestId});
                                return Value::undefined();
                            }
                            const QVariantMap profiles = fixture(QStringLiteral("profiles"));
                            auto users = std::make_shared<amf::Object>();
                            for (const Value& id : args[0].asArray()->dense) {
                                const QString uid = id.toString();
                                if (profiles.contains(uid))
                                    users->insert(uid, Value::fromVariant(profiles.value(uid)));
                            }
                            client.call(QStringLiteral("onLoadUsers"), {},
                                        {Value(std::shared_ptr<amf::Node>(users)), requestId});
                            return Value::undefined();
                        });
}

rtmp::ServerApp::Method RtmpStandin::recorder(const QString& name)
{
    return [this, name](rtmp::ServerClient& client, const rtmp::Args& args) {
        record(client, name, args);
        return Value::null();
    };
}

void RtmpStandin::record(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args)
{
    m_calls.push_back({client.id(), client.app() ? client.app()->name() : QString(), name, args});
    emit callReceived(name);
}

void RtmpStandin::noteEncoding(const QString& app, const rtmp::ServerClient& client)
{
    const amf::Value encoding = client.connectObject()[u"objectEncoding"];
    m_encodings.insert(app, encoding.isNumber() ? int(encoding.toDouble()) : 0);
}

void RtmpStandin::sendLogin(rtmp::ServerClient& client, const QString& session)
{
    if (!m_logins.contains(session)) {
        client.call(QStringLiteral("authError"), {}, {});
        return;
    }
    client.call(QStringLiteral("loginned"), {}, {Value::fromVariant(m_logins.value(session))});
}

void RtmpStandin::rejectNext(int count)
{
    m_rejects = count;
}

void RtmpStandin::dropMain()
{
    for (rtmp::ServerClient* client : m_main->clients())
        client->close();
}

void RtmpStandin::dropLive()
{
    for (rtmp::ServerClient* client : m_live->clients())
        client->close();
}

void RtmpStandin::pushCall(const QString& name, const rtmp::Args& args)
{
    for (rtmp::ServerClient* client : m_main->clients())
        client->call(name, {}, args);
}

void RtmpStandin::setSlot(const QString& sharedObject, const QString& key, const amf::Value& value)
{
    m_main->sharedObject(sharedObject)->setProperty(key, value);
}

void RtmpStandin::sendOnObject(const QString& sharedObject, const QString& handler,
                               const rtmp::Args& args)
{
    m_main->sharedObject(sharedObject)->send(handler, args);
}

void RtmpStandin::setLogin(const QString& session, const QVariantMap& loginned)
{
    if (loginned.isEmpty())
        m_logins.remove(session);
    else
        m_logins.insert(session, loginned);
}

int RtmpStandin::callCount(const QString& name) const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(),
                             [&](const Call& c) { return c.name == name; }));
}

std::vector<rtmp::ServerClient*> RtmpStandin::mainClients() const
{
    return m_main->clients();
}

QVariantMap signedInLogin(const QString& network, const QString& userId, const QString& webHost)
{
    // A fresh guest account has no name yet and, from the web platform, its default picture.
    const bool guest = network == u"gu";
    QVariantMap user{{QStringLiteral("iid"), userId},
                     {QStringLiteral("name"), guest ? QString() : QStringLiteral("User ") + userId},
                     {QStringLiteral("sex"), true},
                     {QStringLiteral("coins"), 0},
                     {QStringLiteral("energy"), 0}};
    if (guest && !webHost.isEmpty())
        user.insert(QStringLiteral("avatar"),
                    QString(QStringLiteral("https://") + webHost +
                            QStringLiteral("/skin/images/avatar_male_100x100.png")));
    return {{QStringLiteral("userInfo"), user},
            {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}};
}

} // namespace zb::standin
