/*
 * Runs a real nginx for tests and lets them learn what it has seen by reading its log. start()
 * writes a configuration, launches the process and returns true once the port is listening, so
 * url() and port() are of use only after it. The log queries work by searching the error log text,
 * which is how a test learns that a player has subscribed.
 */
#pragma once

#include "PeerProcess.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zb::test {

// nginx with its RTMP module serving one live application on a free loopback port, from a
// folder of its own, stopped by its PID with the object.
class NginxRtmp {
public:
    // A start that fails has failed the test already.
    bool start(const QString& application = QStringLiteral("live"))
    {
        m_application = application;
        if (!m_dir.isValid()) {
            ADD_FAILURE() << "no folder for nginx";
            return false;
        }
        m_port = freePort();
        QDir().mkpath(m_dir.filePath(QStringLiteral("logs")));
        QFile conf(m_dir.filePath(QStringLiteral("nginx.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write " << conf.fileName().toStdString();
            return false;
        }
        // With no daemon and no master, the process PeerProcess started is nginx itself, so its
        // PID is the right one to stop. The log level must stay at info, since logged() looks for
        // play and publish notices.
        conf.write(
            QStringLiteral(
                "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                "daemon off;\nmaster_process off;\n"
                "pid %1/nginx.pid;\nerror_log %1/logs/error.log info;\n"
                "events { worker_connections 64; }\n"
                "http { access_log off; client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi; "
                "}\n"
                "rtmp { server { listen 127.0.0.1:%2; chunk_size 4096;\n"
                "  application %3 { live on; record off; publish_notify on; } } }\n")
                .arg(m_dir.path())
                .arg(m_port)
                .arg(application)
                .toUtf8());
        conf.close();
        if (!m_nginx.start(
                QStringLiteral("/usr/sbin/nginx"),
                {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"), conf.fileName()}))
            return false;
        // An early exit ends the wait too, so a bad configuration does not cost 30 seconds; the
        // second check tells the two outcomes apart.
        if (!waitUntil([&] { return isListening(m_port) || !m_nginx.running(); }, 30000) ||
            !m_nginx.running()) {
            ADD_FAILURE() << "nginx did not come up: " << m_nginx.errors().toStdString();
            return false;
        }
        return true;
    }

    quint16 port() const { return m_port; }
    // rtmp://127.0.0.1:port/application, or a stream name under it.
    QString url(const QString& name = {}) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/%2%3")
            .arg(m_port)
            .arg(m_application, name.isEmpty() ? QString() : u'/' + name);
    }
    QString errorLog() const { return m_dir.filePath(QStringLiteral("logs/error.log")); }
    // The log names `text` at least `count` times.
    bool logged(const QString& text, int count = 1) const
    {
        // The whole log is read afresh on each call, and a log that cannot be opened counts as no
        // match, so polling may begin early.
        QFile f(errorLog());
        return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).count(text) >= count;
    }
    bool waitForPlayer(const QString& name, int count = 1) const
    {
        return waitUntil([&] { return logged(QStringLiteral("play: name='%1'").arg(name), count); },
                         30000);
    }

private:
    // Declared before m_nginx and so destroyed after it: nginx is stopped before its folder is
    // removed.
    QTemporaryDir m_dir;
    QString m_application;
    quint16 m_port = 0;
    PeerProcess m_nginx;
};

} // namespace zb::test
