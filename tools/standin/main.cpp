// zembrio-standin: a local stand-in of the Zembrio service for tests and `./dev run`.
//
//   zembrio-standin --listen 127.0.0.1:0 --info FILE [--script FILE]
//
// Once listening it writes the runtime configuration (hosts pointing at itself, the test
// CA, the module key) beside FILE and the configuration's path into FILE. Every request
// is logged to stdout as one JSON line; JSON objects written to stdin, one a line, change
// the script (see PlatformService::applyScript). The RTMP applications listen on one more
// port of the same address, named by "ports.media" and "ports.stream"; their connects and
// calls are logged by name too, and a script's "rtmp" member steers them (see applyRtmpScript).
// A command on the main connection that does not fit the catalogue (catalogue/
// main-connection.json) is logged as a "catalogueFault" line with a running count.
// The side API's /lumo/ methods share the platform's port; the partner and geo services each
// listen on a port of their own, and a script's "sideApi" member steers them (see
// SideApiService::checkScript).

#include "Signer.h"
#include "http/HttpsServer.h"
#include "images/ImageHost.h"
#include "images/PhotoUpload.h"
#include "platform/PlatformService.h"
#include "platform/WebHost.h"
#include "rtmp/RtmpScript.h"
#include "rtmp/RtmpStandin.h"
#include "sideapi/PushSettingsService.h"
#include "sideapi/SideApiService.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>

#include <unistd.h>

namespace {
// The same fingerprint the sign-in log uses; empty for a null or missing session.
QString sessionFingerprint(const zb::amf::Value& session)
{
    if (!session.isString() || session.toString().isEmpty())
        return {};
    return QStringLiteral("sha256:") +
           QString::fromLatin1(
               QCryptographicHash::hash(session.toString().toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
}

void emitLine(const QJsonObject& o)
{
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int fail(const QString& why)
{
    std::fprintf(stderr, "zembrio-standin: %s\n", qPrintable(why));
    return 1;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A script object to every side. The side API's part and the RTMP operations are all checked
// before any runs, and the rest is applied only when they ran, so a bad line changes nothing.
QString applyScript(zb::standin::PlatformService& platform, zb::standin::RtmpStandin& rtmp,
                    zb::standin::SideApiService& sideApi, zb::standin::WebHost& web,
                    zb::standin::PhotoUploadService& upload, QJsonObject script)
{
    const QJsonValue uploadScript = script.take(QStringLiteral("photoUpload"));
    if (!uploadScript.isUndefined()) {
        const QString error = upload.checkScript(uploadScript);
        if (!error.isEmpty())
            return error;
    }
    if (const QString error = web.applyScript(script); !error.isEmpty())
        return error;
    const QJsonValue sideApiScript = script.take(QStringLiteral("sideApi"));
    if (!sideApiScript.isUndefined()) {
        const QString error = sideApi.checkScript(sideApiScript);
        if (!error.isEmpty())
            return error;
    }
    const QJsonValue operations = script.take(QStringLiteral("rtmp"));
    if (!operations.isUndefined()) {
        const QString error = zb::standin::applyRtmpScript(rtmp, operations);
        if (!error.isEmpty())
            return error;
    }
    if (!sideApiScript.isUndefined())
        sideApi.applyScript(sideApiScript);
    if (!uploadScript.isUndefined())
        upload.applyScript(uploadScript);
    platform.applyScript(script);
    return {};
}

// Every RTMP service, the preview and claims ones too, is on the one RTMP port. The side API
// service adds the hosts of its own ports.
QJsonObject runtimeConfig(const QString& authority, const QString& rtmpHost, quint16 rtmpPort,
                          const QString& caFile, const QByteArray& publicKey)
{
    QJsonObject hosts;
    for (const char* name :
         {"platform", "web", "webTest", "sideApi", "images", "imagesTest", "locale"})
        hosts.insert(QString::fromLatin1(name), authority);
    // The client rewrites the side API's dotted test host in every address that holds it
    // ("-dot-"); named without a dot, the one shared address stays out of that rule.
    hosts.insert(QStringLiteral("sideApiTest"),
                 QString(QStringLiteral("localhost") + authority.mid(authority.lastIndexOf(u':'))));
    for (const char* name : {"media", "stream", "previewer", "claimer"})
        hosts.insert(QString::fromLatin1(name), rtmpHost);
    // The local addresses are built without a port of their own.
    hosts.insert(QStringLiteral("localMedia"),
                 QString(rtmpHost + u':' + QString::number(rtmpPort)));
    const QJsonObject ports{{QStringLiteral("media"), int(rtmpPort)},
                            {QStringLiteral("stream"), int(rtmpPort)},
                            {QStringLiteral("previewer"), int(rtmpPort)},
                            {QStringLiteral("claimer"), int(rtmpPort)}};
    // Pushes come from the web host's queue; outside pages (store pages) never open.
    return {
        {QStringLiteral("hosts"), hosts},
        {QStringLiteral("ports"), ports},
        {QStringLiteral("tls"), QJsonObject{{QStringLiteral("caFile"), caFile}}},
        {QStringLiteral("push"),
         QJsonObject{{QStringLiteral("endpoint"), QString(QStringLiteral("https://") + authority +
                                                          QStringLiteral("/push/pending"))}}},
        {QStringLiteral("launcher"),
         QJsonObject{{QStringLiteral("modulePublicKey"), QString::fromLatin1(publicKey.toBase64())},
                     {QStringLiteral("openExternal"), false}}}};
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption listenOpt(QStringLiteral("listen"),
                                       QStringLiteral("HOST:PORT to listen on (port 0: any)."),
                                       QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption infoOpt(QStringLiteral("info"),
                                     QStringLiteral("File to write the configuration's path into."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"),
                                       QStringLiteral("Initial script (JSON object)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption keysOpt(QStringLiteral("keys"),
                                     QStringLiteral("Folder of the test CA and keys."),
                                     QStringLiteral("DIR"), QStringLiteral(ZB_STANDIN_KEYS));
    const QCommandLineOption moduleOpt(QStringLiteral("module"),
                                       QStringLiteral("Module file to serve."),
                                       QStringLiteral("FILE"), QStringLiteral(ZB_STANDIN_MODULE));
    const QCommandLineOption fixturesOpt(
        QStringLiteral("fixtures"), QStringLiteral("Folder of the static files."),
        QStringLiteral("DIR"), QStringLiteral(ZB_STANDIN_FIXTURES));
    // A scenario's own session files (fixtures/scenarios/*), in place of the fixtures' session/.
    const QCommandLineOption sessionOpt(QStringLiteral("session"),
                                        QStringLiteral("Folder of the session files."),
                                        QStringLiteral("DIR"));
    parser.addOptions({listenOpt, infoOpt, scriptOpt, keysOpt, moduleOpt, fixturesOpt, sessionOpt});
    parser.process(app);

    const QString listen = parser.value(listenOpt);
    const qsizetype colon = listen.lastIndexOf(u':');
    const QHostAddress address(listen.left(colon));
    bool portOk = false;
    const uint port = listen.mid(colon + 1).toUInt(&portOk);
    if (colon < 0 || address.isNull() || !portOk || port > 65535)
        return fail(QStringLiteral("--listen wants HOST:PORT"));
    if (!address.isLoopback())
        return fail(QStringLiteral("the stand-in listens on loopback only"));

    const QDir keys(parser.value(keysOpt));
    const auto chain = QSslCertificate::fromPath(keys.filePath(QStringLiteral("server.pem")));
    const QSslKey serverKey(readAll(keys.filePath(QStringLiteral("server.key"))), QSsl::Ec,
                            QSsl::Pem);
    if (chain.isEmpty() || serverKey.isNull())
        return fail(QStringLiteral("no server certificate or key in ") + keys.path());
    zb::standin::Signer signer;
    QString error;
    if (!signer.loadKey(keys.filePath(QStringLiteral("module.key")), &error))
        return fail(error);

    const QDir fixtures(parser.value(fixturesOpt));
    zb::standin::PlatformService platform(signer, {parser.value(moduleOpt),
                                                   fixtures.filePath(QStringLiteral("locale")),
                                                   fixtures.filePath(QStringLiteral("countries"))});
    if (!zb::standin::Catalogue::builtIn().error().isEmpty())
        return fail(QStringLiteral("the catalogue: ") + zb::standin::Catalogue::builtIn().error());
    zb::standin::RtmpStandin rtmp(parser.isSet(sessionOpt)
                                      ? parser.value(sessionOpt)
                                      : fixtures.filePath(QStringLiteral("session")));
    // The side API trusts the sessions its media server logs in.
    zb::standin::SideApiService sideApi(
        fixtures.path(), [&rtmp](const QString& session) { return rtmp.hasLogin(session); });
    sideApi.setPresentsSource([&rtmp](const QString& uid) -> std::optional<QJsonArray> {
        if (!rtmp.giftDesk().knows(uid))
            return std::nullopt;
        return QJsonArray::fromVariantList(rtmp.giftDesk().presentsOf(uid));
    });
    sideApi.setFansSource([&rtmp](const QString& uid) { return rtmp.privateDesk().fansOf(uid); });
    sideApi.setAccountLookup({
        .isModerator =
            [&rtmp](const QString& session) {
                const QString uid = rtmp.userOfSession(session);
                return !uid.isEmpty() && rtmp.account(uid).admin;
            },
        .account = [&rtmp](const QString& uid) { return rtmp.accountData(uid); },
    });
    zb::standin::WebHost web([&rtmp](const QString& session) { return rtmp.hasLogin(session); });
    zb::standin::PushSettingsService pushSettings(
        [&rtmp](const QString& session) { return rtmp.hasLogin(session); });
    // The photo upload names its pictures after the user the session logs in as.
    zb::standin::PhotoUploadService upload(
        [&rtmp](const QString& session) { return rtmp.userOfSession(session); });
    if (parser.isSet(scriptOpt)) {
        const QJsonDocument script = QJsonDocument::fromJson(readAll(parser.value(scriptOpt)));
        if (!script.isObject())
            return fail(QStringLiteral("the script is not a JSON object"));
        const QString error = applyScript(platform, rtmp, sideApi, web, upload, script.object());
        if (!error.isEmpty())
            return fail(QStringLiteral("the script: ") + error);
    }
    zb::standin::ImageHost images(fixtures.filePath(QStringLiteral("images")));
    QObject::connect(&platform, &zb::standin::PlatformService::requestSeen, &emitLine);
    QObject::connect(&images, &zb::standin::ImageHost::requestSeen, &emitLine);
    QObject::connect(&web, &zb::standin::WebHost::requestSeen, &emitLine);
    QObject::connect(&sideApi, &zb::standin::SideApiService::requestSeen, &emitLine);
    QObject::connect(&upload, &zb::standin::PhotoUploadService::requestSeen, &emitLine);
    QObject::connect(&pushSettings, &zb::standin::PushSettingsService::requestSeen, &emitLine);
    // Sessions the sign-in endpoint hands out log in on the media server, as on the real service.
    QString webHost; // the platform's address, known once it listens
    QObject::connect(
        &platform, &zb::standin::PlatformService::sessionIssued, &rtmp,
        [&rtmp, &webHost](const QString& session, const QString& network, const QString& userId) {
            rtmp.setLogin(session, zb::standin::signedInLogin(network, userId, webHost));
            emitLine({{QStringLiteral("event"), QStringLiteral("sessionIssued")},
                      {QStringLiteral("session"), sessionFingerprint(zb::amf::Value(session))},
                      {QStringLiteral("network"), network},
                      {QStringLiteral("uid"), userId}});
        });
    // Connect objects and log-in calls carry session ids: those reach the log as a fingerprint.
    QObject::connect(
        &rtmp, &zb::standin::RtmpStandin::connectSeen, &rtmp,
        [&rtmp](const QString& appName, const QString& instance, const QString& fault) {
            QJsonObject line{{QStringLiteral("event"), QStringLiteral("rtmpConnect")},
                             {QStringLiteral("app"), appName},
                             {QStringLiteral("instance"), instance},
                             {QStringLiteral("fault"), fault}};
            const auto& connects = rtmp.connects();
            line.insert(QStringLiteral("objectEncoding"), rtmp.objectEncoding(appName));
            if (!connects.empty() && connects.back().app == appName &&
                !connects.back().args.empty())
                line.insert(QStringLiteral("session"),
                            sessionFingerprint(connects.back().args.front()[u"session"]));
            emitLine(line);
        });
    QObject::connect(
        &rtmp, &zb::standin::RtmpStandin::callReceived, &rtmp, [&rtmp](const QString& name) {
            QJsonObject line{
                {QStringLiteral("event"), QStringLiteral("rtmpCall")},
                {QStringLiteral("app"), rtmp.calls().empty() ? QString() : rtmp.calls().back().app},
                {QStringLiteral("name"), name}};
            if (name == u"justLogin" && !rtmp.calls().empty()) {
                const auto& args = rtmp.calls().back().args;
                line.insert(QStringLiteral("session"),
                            sessionFingerprint(args.empty() ? zb::amf::Value() : args[0]));
                line.insert(QStringLiteral("mode"),
                            args.size() > 2 ? args[2].toString() : QString());
            } else if (!rtmp.calls().empty()) {
                // Other calls carry no session id: their arguments go to the log as they came.
                QVariantList args;
                for (const zb::amf::Value& a : rtmp.calls().back().args)
                    args.append(a.toVariant());
                line.insert(QStringLiteral("args"), QJsonArray::fromVariantList(args));
            }
            emitLine(line);
        });
    // A command that does not fit the catalogue: the tests that drove the client fail on it.
    QObject::connect(&rtmp, &zb::standin::RtmpStandin::catalogueFault, &rtmp,
                     [&rtmp](const QString& command, const QString& fault) {
                         emitLine({{QStringLiteral("event"), QStringLiteral("catalogueFault")},
                                   {QStringLiteral("app"), zb::standin::RtmpStandin::MAIN_APP},
                                   {QStringLiteral("command"), command},
                                   {QStringLiteral("fault"), fault},
                                   {QStringLiteral("count"), rtmp.catalogueFaultCount()}});
                     });
    QObject::connect(&rtmp, &zb::standin::RtmpStandin::sharedObjectUsed, &rtmp,
                     [](const QString& name) {
                         emitLine({{QStringLiteral("event"), QStringLiteral("rtmpUse")},
                                   {QStringLiteral("name"), name}});
                     });
    QObject::connect(&rtmp, &zb::standin::RtmpStandin::sharedObjectLeft, &rtmp,
                     [](const QString& name) {
                         emitLine({{QStringLiteral("event"), QStringLiteral("rtmpLeave")},
                                   {QStringLiteral("name"), name}});
                     });

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(serverKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    zb::standin::HttpsServer http(tls, [&platform, &sideApi, &images, &web, &upload,
                                        &pushSettings](const auto& request, auto reply) {
        if (!upload.handle(request, reply) && !pushSettings.handle(request, reply) &&
            !sideApi.handle(request, reply) && !images.handle(request, reply) &&
            !web.handle(request, reply))
            platform.handle(request, std::move(reply));
    });
    if (!http.listen(address, quint16(port)))
        return fail(QStringLiteral("cannot listen on ") + listen);
    const QString authority = address.toString() + u':' + QString::number(http.port());
    webHost = authority;
    platform.setAuthority(authority);
    web.setAuthority(authority);
    upload.setAuthority(authority);
    if (!rtmp.listen(address, 0))
        return fail(QStringLiteral("cannot listen for RTMP on ") + address.toString());
    if (!sideApi.listen(address, tls))
        return fail(QStringLiteral("cannot listen for the partner and geo services on ") +
                    address.toString());

    QString configPath;
    if (parser.isSet(infoOpt)) {
        const QString info = parser.value(infoOpt);
        configPath = info + QStringLiteral(".config.json");
        QSaveFile config(configPath);
        QJsonObject runtime =
            runtimeConfig(authority, address.toString(), rtmp.port(),
                          keys.absoluteFilePath(QStringLiteral("ca.pem")), signer.publicKey());
        sideApi.describe(runtime);
        const QByteArray body = QJsonDocument(runtime).toJson();
        QSaveFile infoFile(info);
        if (!config.open(QIODevice::WriteOnly) || config.write(body) != body.size() ||
            !config.commit() || !infoFile.open(QIODevice::WriteOnly) ||
            infoFile.write(configPath.toUtf8() + '\n') < 0 || !infoFile.commit())
            return fail(QStringLiteral("cannot write ") + info);
    }
    emitLine({{QStringLiteral("event"), QStringLiteral("listening")},
              {QStringLiteral("port"), int(http.port())},
              {QStringLiteral("rtmpPort"), int(rtmp.port())},
              {QStringLiteral("config"), configPath}});

    // Script changes from stdin, one JSON object a line; EOF leaves the script as it is.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            const QString error =
                doc.isObject() ? applyScript(platform, rtmp, sideApi, web, upload, doc.object())
                               : QStringLiteral("not a JSON object");
            QJsonObject ack{{QStringLiteral("event"), QStringLiteral("script")},
                            {QStringLiteral("ok"), error.isEmpty()}};
            if (!error.isEmpty())
                ack.insert(QStringLiteral("error"), error);
            emitLine(ack);
        }
    });
    return app.exec();
}
