#pragma once

#include "Wait.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace zb::test {

// A real peer started by the test and stopped by its own PID when the test ends.
class PeerProcess {
public:
    PeerProcess() { m_process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~PeerProcess() { stop(); }

    // A missing program fails the test.
    bool start(const QString& program, const QStringList& args)
    {
        m_process.start(program, args);
        if (!m_process.waitForStarted(5000)) {
            ADD_FAILURE() << "cannot start " << program.toStdString() << ": "
                          << m_process.errorString().toStdString();
            return false;
        }
        return true;
    }
    // SIGTERM to the process, then SIGKILL if it lingers.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool waitFinished(int ms)
    {
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }
    QString output()
    {
        m_out += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_out);
    }
    QString errors()
    {
        m_err += m_process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }

private:
    QProcess m_process;
    QByteArray m_out, m_err;
};

// A port that was free a moment ago, for peers that cannot report the port they bound.
inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// True once something listens on 127.0.0.1:port, without connecting to it.
inline bool isListening(quint16 port)
{
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray want = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() > 3 && cols[1].endsWith(QByteArray(":" + want)) && cols[3] == "0A")
                return true;
        }
    }
    return false;
}

// Runs a short-lived tool to the end and returns its standard output.
inline QString runTool(const QString& program, const QStringList& args, int ms = 20000,
                       QString* err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace zb::test
