/*
 * Runs two child processes for end-to-end tests, a scripted service and the launcher, and turns
 * what they print into state a test can query. Output goes from the process's read signal to
 * readLines, which cuts it into whole lines for the lists that the counting and searching methods
 * read. Waits go through waitFor, which keeps the event loop turning so that those signals arrive
 * while a test blocks. Environment changes and the isolation choice are read by Launcher::start,
 * so they must come before it.
 */
#include "Harness.h"

#include "Signer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace zb::e2e {

namespace {
// 2 shifted left by 30 is 2147483648 bytes, or 2 GiB. The cast comes before the shift because that
// result does not fit a 32-bit int.
constexpr rlim_t kAddressSpaceBytes = rlim_t(2) << 30;
}

// The condition is tested before the deadline, so one that already holds gives true even with a
// timeout of 0.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 50 ms cap bounds one round of event handling, so a steady stream of events cannot
        // keep the loop from testing the condition and the deadline again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Returns once the "listening" event has delivered the configuration path, the process has ended
// or 15 seconds have passed. Failure is not reported here, so a test has to check started().
StandIn::StandIn(const QJsonObject& script, bool stubModule)
{
    // The launcher's tests mostly run the stub module, which raises events on request.
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--info"), m_dir.filePath(QStringLiteral("info"))};
    if (stubModule)
        args << QStringLiteral("--module") << QStringLiteral(ZB_LUMO_PATH);
    if (!script.isEmpty()) {
        // The file object lives only in this block, so the script is flushed and closed before the
        // process that reads it starts.
        QFile f(m_dir.filePath(QStringLiteral("script.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(script).toJson());
        args << QStringLiteral("--script") << f.fileName();
    }
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    // Standard error goes straight to the test's own, which keeps stray messages out of the event
    // lines that readLines parses.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZB_STANDIN), args);
    waitFor([this] { return started() || m_process.state() == QProcess::NotRunning; }, 15000);
}

StandIn::~StandIn()
{
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // After a kill this waits for the process to be gone; if it had already finished, the call
    // returns at once.
    m_process.waitForFinished(5000);
    // Picks up what was printed during shutdown, so that late faults are reported too.
    readLines();
    for (const QString& fault : m_faults)
        ADD_FAILURE() << "the client sent a command that does not fit the catalogue: "
                      << qPrintable(fault);
}

// Output arrives in arbitrary pieces, so an unfinished line stays in m_pending: "ab\ncd" yields
// the line "ab" and keeps "cd". Decoding whole lines only also keeps a multi-byte character from
// being cut in two.
void StandIn::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(nl));
        // A line that is not a JSON object gives an empty object here; its event matches no branch
        // and it is kept in m_lines alone.
        const QJsonObject o = QJsonDocument::fromJson(m_pending.left(nl)).object();
        m_pending.remove(0, nl + 1);
        const QString event = o.value(QStringLiteral("event")).toString();
        if (event == u"listening")
            m_config = o.value(QStringLiteral("config")).toString();
        else if (event == u"request")
            m_requests << o;
        else if (event == u"script")
            ++m_scriptAcks;
        else if (event == u"catalogueFault")
            m_faults << m_lines.back();
    }
}

void StandIn::script(const QJsonObject& changes)
{
    // Taken before the write, so an acknowledgement already counted for an earlier script cannot
    // end the wait.
    const int acks = m_scriptAcks;
    // The compact form holds no line breaks, so the added newline marks the end of the message.
    m_process.write(QJsonDocument(changes).toJson(QJsonDocument::Compact) + '\n');
    EXPECT_TRUE(waitFor([&] { return m_scriptAcks > acks; }, 5000))
        << "the stand-in took no script";
}

int StandIn::count(const QString& method, const QString& pathPrefix) const
{
    int n = 0;
    for (const QJsonObject& r : m_requests)
        if (r.value(QStringLiteral("method")).toString() == method &&
            r.value(QStringLiteral("path")).toString().startsWith(pathPrefix))
            ++n;
    return n;
}

bool StandIn::waitForCount(const QString& method, const QString& pathPrefix, int n, int timeoutMs)
{
    return waitFor([&] { return count(method, pathPrefix) >= n; }, timeoutMs);
}

Launcher::Launcher(const QString& dataDir)
    : m_data(dataDir), m_env(QProcessEnvironment::systemEnvironment())
{
    const QString exe = m_install.filePath(QStringLiteral("zembrio"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(ZB_LAUNCHER), exe));
    QFile::setPermissions(exe,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The XDG specification wants the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(m_runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), m_data);
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    // Drops a value inherited from the machine running the tests, which could otherwise supply a
    // configuration the test never passed.
    m_env.remove(QStringLiteral("ZEMBRIO_CONFIG"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A launcher that reads without bound fails here instead of taking the machine's memory.
    m_process.setChildProcessModifier([] {
        // This runs in the child between fork and exec, so the test process keeps its own limit.
        // The limit survives exec and therefore also holds when unshare starts the launcher.
        const rlimit limit{kAddressSpaceBytes, kAddressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

Launcher::~Launcher()
{
    stop();
}

// Writes app.so and app.so.sig into the version folder beside the executable. The signature file
// has two lines, the revision and then the signature in base64. The conditions run left to right,
// so the folder exists before the files are opened and the first failing step gives false.
bool Launcher::shipModule(const QString& revision)
{
    const QString folder = m_install.filePath(QStringLiteral(ZB_VERSION_LABEL));
    const QByteArray bytes = moduleBytes();
    QFile module(folder + QStringLiteral("/app.so"));
    QFile signature(folder + QStringLiteral("/app.so.sig"));
    return QDir().mkpath(folder) && module.open(QIODevice::WriteOnly) &&
           module.write(bytes) == bytes.size() && signature.open(QIODevice::WriteOnly) &&
           signature.write(revision.toUtf8() + '\n' + signModule(revision, bytes).toBase64() +
                           '\n') > 0;
}

// Tries the same unshare options on the harmless command "true". Mapping to root creates a user
// namespace, which lets an ordinary user make the network one. The result is stored for start; if
// unshare is absent or refused, start runs the launcher directly.
bool Launcher::isolateNetwork()
{
    QProcess probe;
    probe.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("--map-root-user"), QStringLiteral("true")});
    m_isolated = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                 probe.exitCode() == 0;
    return m_isolated;
}

// Clears the lines of an earlier run, so counts and indexes refer to this one. True means only
// that the process began, not that the launcher is ready; use waitForLine for that.
bool Launcher::start(const QString& configPath, const QStringList& moreArguments)
{
    m_lines.clear();
    m_process.setProcessEnvironment(m_env);
    QStringList args = moreArguments;
    if (!configPath.isEmpty())
        args = QStringList{QStringLiteral("--config"), configPath} + args;
    const QString program = m_install.filePath(QStringLiteral("zembrio"));
    // unshare execs the launcher in place, so the process id stays the launcher's.
    if (m_isolated)
        m_process.start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("--net"), QStringLiteral("--map-root-user"),
                                    QStringLiteral("--"), program} +
                            args);
    else
        m_process.start(program, args);
    return m_process.waitForStarted(10000);
}

// Does not stop a process that outlasts the timeout. The extra readLines collects the last output,
// so lines printed just before the exit can be checked.
bool Launcher::waitForExit(int timeoutMs)
{
    const bool ended =
        waitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    readLines();
    return ended;
}

void Launcher::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
    readLines();
}

void Launcher::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
}

// Counts lines, not matches: a line holding the needle twice adds one.
int Launcher::countLines(const QString& needle) const
{
    int n = 0;
    for (const QString& l : m_lines)
        n += l.contains(needle) ? 1 : 0;
    return n;
}

// Line `from` itself is searched, so pass the last hit plus one to move on. A negative start
// counts as 0, and one past the end gives -1.
int Launcher::indexOf(const QString& needle, int from) const
{
    for (int i = qMax(0, from); i < m_lines.size(); ++i)
        if (m_lines.at(i).contains(needle))
            return i;
    return -1;
}

// Lines printed before the call count as well. On a timeout it records a non-fatal failure with
// the whole output, so the test goes on unless it checks the result.
bool Launcher::waitForLine(const QString& needle, int occurrences, int timeoutMs)
{
    const bool ok = waitFor([&] { return countLines(needle) >= occurrences; }, timeoutMs);
    if (!ok)
        ADD_FAILURE() << "launcher output never showed \"" << qPrintable(needle) << "\":\n"
                      << qPrintable(m_lines.join(u'\n'));
    return ok;
}

QByteArray moduleBytes()
{
    QFile f(QStringLiteral(ZB_LUMO_PATH));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray signModule(const QString& revision, const QByteArray& bytes)
{
    standin::Signer signer;
    EXPECT_TRUE(signer.loadKey(QStringLiteral(ZB_STANDIN_KEYS "/module.key")));
    return signer.sign(revision, bytes);
}

QString logFingerprint(const QString& value)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

} // namespace zb::e2e
