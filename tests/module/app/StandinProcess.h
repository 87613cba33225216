#pragma once

#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <functional>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The real stand-in on a loopback ephemeral port, its configuration installed as the
// deployment's. `minGeneration`, when given, replaces the English minimum generation in a
// private copy of the fixture bundles.
class StandinProcess {
public:
    // Returns false with the reason in error() at the first step that fails. The process may
    // already be running by then; the destructor stops it in that case too.
    bool start(const QString& program, const QString& fixtures, const QString& minGeneration = {})
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temp dir"));
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--info"), m_dir.filePath(QStringLiteral("info"))};
        // The copy is made only when a value has to change, so the shared fixtures stay as they
        // are and the program otherwise uses its own default.
        if (!minGeneration.isEmpty()) {
            const QString copy = m_dir.filePath(QStringLiteral("fixtures"));
            if (!copyTree(fixtures, copy) ||
                !setEnglish(copy, QStringLiteral("lumo_settings_android_min_shower_gen"),
                            minGeneration))
                return fail(QStringLiteral("cannot prepare fixtures"));
            args << QStringLiteral("--fixtures") << copy;
        }
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return fail(QStringLiteral("stand-in did not start"));
        // Blocks until the server reports that it listens. On a timeout the object is empty, so
        // the path handed to readFile is an empty string.
        const QJsonObject listening = nextEvent(QStringLiteral("listening"));
        QJsonObject config;
        QString error;
        if (!zb::config::readFile(listening.value(QStringLiteral("config")).toString(), config,
                                  error))
            return fail(error);
        // The deployment goes in before the trust is reloaded, so the reload runs with the new
        // configuration in place.
        zb::config::setDeployment(config);
        zb::net::reloadTrust();
        return true;
    }

    // A main-connection command that does not fit the catalogue fails the test that drove it.
    ~StandinProcess()
    {
        // Asks the process to end first and kills it only after five seconds without an exit.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // Output buffered before the exit can still be read, so faults logged after the last
        // nextLine() call are counted as well.
        while (m_process.canReadLine())
            noteFault(QJsonDocument::fromJson(m_process.readLine()).object());
        for (const QString& fault : std::as_const(m_faults))
            ADD_FAILURE() << "the module sent a command outside the catalogue: "
                          << qPrintable(fault);
    }

    QString error() const { return m_error; }

    // One script line on the stand-in's input; true once it says the line was taken.
    bool script(const QJsonObject& line)
    {
        // The compact form has no line breaks of its own, so the appended newline marks the end of
        // the instruction.
        m_process.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        return m_process.waitForBytesWritten(5000) &&
               nextEvent(QStringLiteral("script")).value(QStringLiteral("ok")).toBool();
    }

    // The next log line that `match` takes (earlier ones are read past); empty after `ms`.
    QJsonObject nextLine(const std::function<bool(const QJsonObject&)>& match, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
                // The fault check comes before the match, so a fault is kept even on a line the
                // caller isn't looking for.
                noteFault(line);
                if (match(line))
                    return line;
            }
            // Waits no longer than what is left of the deadline, so a stream of unrelated lines
            // can't restart the ten seconds. The lower bound of 1 ms keeps the argument positive
            // when the time has just run out.
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return {};
    }

private:
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    // Works as nextLine() does, matching on the "event" field; an empty object means that the time
    // ran out.
    QJsonObject nextEvent(const QString& event, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
                noteFault(line);
                if (line.value(QStringLiteral("event")).toString() == event)
                    return line;
            }
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return {};
    }

    // Copies depth first and stops at the first failure, leaving what was copied so far.
    // QFile::copy doesn't overwrite, so the target must not already hold files of the same names.
    static bool copyTree(const QString& from, const QString& to)
    {
        QDir src(from);
        if (!QDir().mkpath(to))
            return false;
        for (const QFileInfo& fi :
             src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString target = QDir(to).filePath(fi.fileName());
            if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
                return false;
        }
        return true;
    }

    static bool setEnglish(const QString& fixtures, const QString& key, const QString& value)
    {
        QFile f(QDir(fixtures).filePath(QStringLiteral("locale/en.json")));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QJsonObject en = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        en.insert(key, value);
        // QFile::copy carries the source's permissions over, so a copy of a read-only fixture
        // could not be opened for writing without this.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(QJsonDocument(en).toJson()) > 0;
    }

    void noteFault(const QJsonObject& line)
    {
        if (line.value(QStringLiteral("event")).toString() == u"catalogueFault")
            m_faults << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }

    // Declared before the process and therefore destroyed after it, so the info file and the
    // fixture copy outlast the server that uses them.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QStringList m_faults;
};
