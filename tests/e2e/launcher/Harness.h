#pragma once

#include <functional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zb::e2e {

// Waits on the event loop (real network events) until `done` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// The stand-in service, started on an ephemeral loopback port and stopped by its PID. A
// command that the client sent on the main connection and that does not fit the catalogue
// fails the test that drove it, when the stand-in stops.
class StandIn {
public:
    // Serves the launcher's stub module, or with `stubModule` false the module it
    // serves by itself (the real one, packaged as the platform serves it).
    explicit StandIn(const QJsonObject& script = {}, bool stubModule = true);
    ~StandIn();

    bool started() const { return !m_config.isEmpty(); }
    QString configPath() const { return m_config; }
    // Changes the script while running.
    void script(const QJsonObject& changes);

    QList<QJsonObject> requests() const { return m_requests; }
    // Everything it printed, one entry a line.
    QStringList lines() const { return m_lines; }
    int count(const QString& method, const QString& pathPrefix) const;
    // The "catalogueFault" lines so far.
    QStringList catalogueFaults() const { return m_faults; }
    bool waitForCount(const QString& method, const QString& pathPrefix, int n,
                      int timeoutMs = 15000);

private:
    void readLines();
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QString m_config;
    QList<QJsonObject> m_requests;
    QStringList m_lines;
    QStringList m_faults;
    int m_scriptAcks = 0;
};

// The real launcher, copied into its own installation folder, run offscreen against a
// private data folder.
class Launcher {
public:
    explicit Launcher(const QString& dataDir);
    ~Launcher();

    QString installDir() const { return m_install.path(); }
    // Ships a module signed for `revision` in the installation folder.
    bool shipModule(const QString& revision);
    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    // Runs it in a network namespace of its own, with no way off the machine (nor onto
    // loopback). False when this system cannot make one.
    bool isolateNetwork();

    // Without a configuration path the launcher gets none at all.
    bool start(const QString& configPath, const QStringList& moreArguments = {});
    bool waitForExit(int timeoutMs);
    void stop();
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    QStringList lines() const { return m_lines; }
    int countLines(const QString& needle) const;
    bool waitForLine(const QString& needle, int occurrences = 1, int timeoutMs = 15000);
    // The index of the first line holding `needle` after line `from`, or -1.
    int indexOf(const QString& needle, int from = 0) const;

private:
    void readLines();
    QTemporaryDir m_install;
    QTemporaryDir m_runtime;
    QString m_data;
    QProcess m_process;
    QProcessEnvironment m_env;
    bool m_isolated = false;
    QByteArray m_pending;
    QStringList m_lines;
};

// How the stand-in's request log names a token, an id or a session.
QString logFingerprint(const QString& value);

// Signs like the platform, with the stand-in's build-time key.
QByteArray signModule(const QString& revision, const QByteArray& bytes);
QByteArray moduleBytes();

} // namespace zb::e2e
