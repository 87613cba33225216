#include "ModuleHarness.h"

#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zb::e2e {

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last round of events. It is called repeatedly and must bear that.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Running events here lets child process output and exits arrive while the test waits. The
        // 50 ms limit applies to one round, after which the condition and the deadline are looked
        // at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Recurses into subfolders and stops at the first failure, leaving what was copied so far.
// QFile::copy does not overwrite, so the target must not already hold files of the same names.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(fi.fileName());
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

bool editJson(const QString& path, const std::function<void(QJsonObject&)>& change)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // Text that does not parse, a top level that is not an object and a plain {} all end up empty
    // here, so the file is left untouched and `change` is not called.
    if (o.isEmpty())
        return false;
    change(o);
    // The copies keep the source tree's read-only mode.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Truncation matters because the new text can be shorter than the old, and leftover bytes
    // would break the JSON.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(QJsonDocument(o).toJson()) > 0;
}

// `fixtures` is the root of a fixture tree. Pass a writable copy, as startStandin makes, because
// the file is rewritten in place. An existing key is replaced and a new one is added.
bool setEnglishKey(const QString& fixtures, const QString& key, const QString& value)
{
    return editJson(QDir(fixtures).filePath(QStringLiteral("locale/en.json")),
                    [&](QJsonObject& en) { en.insert(key, value); });
}

QString withoutShotPatience(const QString& config, const QString& dir)
{
    QFile in(config);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject launcher = o.value(QStringLiteral("launcher")).toObject();
    launcher.insert(QStringLiteral("shotPatienceMs"), 0);
    // toObject gave a copy, so the changed launcher object has to be put back. The other launcher
    // settings survive because they were read first.
    o.insert(QStringLiteral("launcher"), launcher);
    QFile out(QDir(dir).filePath(QStringLiteral("launcher-config.json")));
    if (o.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(o).toJson()) <= 0)
        return {};
    return out.fileName();
}

// Asks the process to end, and kills it if it is still there after 5 seconds. It blocks until
// then, so afterwards the same QProcess can be started again.
void Child::reset()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Clearing both buffers makes text counts for the next run start at zero and keeps half a line
    // of the old run from joining the first line of the new one.
    m_pending.clear();
    m_lines.clear();
}

// Returns all lines since the last reset, not just the new ones. Bytes after the last newline wait
// in m_pending: "ab\ncd" yields the line "ab" and keeps "cd" until its newline comes. Decoding
// whole lines also keeps a UTF-8 character split between two reads intact.
QStringList Child::lines()
{
    m_pending += process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
    return m_lines;
}

ModuleHarness::~ModuleHarness()
{
    // The stand-in stops first, so the lines it printed last are in.
    launcher.reset();
    // The X server goes after the launcher, which may still be drawing on it.
    xserver.reset();
    // Child::reset is not used here because it would drop the lines that the loop below has to
    // scan.
    if (standin.process.state() != QProcess::NotRunning) {
        standin.process.terminate();
        if (!standin.process.waitForFinished(5000))
            standin.process.kill();
        standin.process.waitForFinished(5000);
    }
    // ADD_FAILURE does not stop the loop, so one run reports all the catalogue faults in the log.
    for (const QString& line : standin.lines())
        if (QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("event")) ==
            QStringLiteral("catalogueFault"))
            ADD_FAILURE() << "the module sent a command that does not fit the catalogue: "
                          << qPrintable(line);
}

// Empty fields keep their separators, so the shape is fixed: event "rtmpCall", app "a" and name
// "n" with the rest empty give "rtmpCall a n  s= ", with two spaces before "s=".
QString ModuleHarness::Rtmp::text() const
{
    return event + u' ' + app + u' ' + name + u' ' + fault + u" s=" + session + u' ' + mode;
}

bool ModuleHarness::prepare()
{
    if (!work.isValid())
        return false;
    runtime = work.filePath(QStringLiteral("runtime"));
    data = work.filePath(QStringLiteral("data"));
    // A folder used as XDG_RUNTIME_DIR must be accessible to its owner alone, hence the explicit
    // mode.
    return QDir().mkpath(runtime) &&
           QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gives an empty string if the fixtures cannot be prepared, the process ends early, or no
// "listening" line with a config path comes within 15 seconds. Port 0 lets the system choose a
// free port, so tests can run side by side.
QString ModuleHarness::startStandin(const std::function<bool(const QString&)>& editFixtures)
{
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--info"),   work.filePath(QStringLiteral("info")),
                     QStringLiteral("--module"), QStringLiteral(ZB_LUMO)};
    if (editFixtures) {
        const QString fixtures = work.filePath(QStringLiteral("fixtures"));
        if (!copyTree(QStringLiteral(ZB_STANDIN_FIXTURES), fixtures) || !editFixtures(fixtures))
            return {};
        args << QStringLiteral("--fixtures") << fixtures;
    }
    // Errors go to the test's own stderr, which leaves standard output to the JSON log lines.
    standin.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.process.start(QStringLiteral(ZB_STANDIN), args);
    QString started;
    // The result of the wait is not needed: `started` stays empty on a timeout or an early exit.
    // Checking the process state avoids waiting the full time for a process that has already died.
    waitFor(
        [&] {
            for (const QString& line : standin.lines()) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.value(QStringLiteral("event")).toString() == u"listening")
                    started = o.value(QStringLiteral("config")).toString();
            }
            return !started.isEmpty() || standin.process.state() == QProcess::NotRunning;
        },
        15000);
    return started;
}

// A null `minGeneration` means the fixtures are served as they are, without a copy.
QString ModuleHarness::startStandinWithMinGeneration(const char* minGeneration)
{
    if (!minGeneration)
        return startStandin();
    return startStandin([minGeneration](const QString& fixtures) {
        return setEnglishKey(fixtures, QStringLiteral("lumo_settings_android_min_shower_gen"),
                             QString::fromLatin1(minGeneration));
    });
}

// Matches by the start of the path, so an empty prefix returns the paths of all requests.
QStringList ModuleHarness::requested(const QString& prefix)
{
    QStringList paths;
    for (const QString& line : standin.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString path = o.value(QStringLiteral("path")).toString();
        if (o.value(QStringLiteral("event")).toString() == u"request" && path.startsWith(prefix))
            paths << path;
    }
    return paths;
}

std::vector<ModuleHarness::Rtmp> ModuleHarness::rtmp()
{
    std::vector<Rtmp> seen;
    for (const QString& line : standin.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString event = o.value(QStringLiteral("event")).toString();
        if (!event.startsWith(QLatin1String("rtmp")))
            continue;
        // A missing key reads as an empty string, so the fields a given event lacks are simply
        // empty in its Rtmp.
        const auto f = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
        // A connect joins app and instance, so app "lumo" with instance "x" becomes "lumo/x". The
        // slash is what mainConnects looks for; other events carry the bare app name.
        seen.push_back({event, event == u"rtmpConnect" ? f("app") + u'/' + f("instance") : f("app"),
                        f("name"), f("fault"), f("session"), f("mode"), o});
    }
    return seen;
}

QString ModuleHarness::rtmpText()
{
    QStringList all;
    for (const Rtmp& r : rtmp())
        all << r.text();
    return all.join(u'\n');
}

std::vector<size_t> ModuleHarness::mainConnects()
{
    std::vector<size_t> at;
    const auto all = rtmp();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].event == u"rtmpConnect" && all[i].app.startsWith(QLatin1String("lumo/")))
            at.push_back(i);
    return at;
}

std::vector<ModuleHarness::Rtmp> ModuleHarness::calls(const QString& name)
{
    std::vector<Rtmp> found;
    for (const Rtmp& r : rtmp())
        if (r.event == u"rtmpCall" && r.name == name)
            found.push_back(r);
    return found;
}

// Stops an earlier launcher and forgets its output, so counts and waits see this run alone, while
// the data folder is kept. A failed assertion returns from this method only, and the caller goes
// on unless it checks for it.
void ModuleHarness::startLauncher(const QStringList& moreArguments)
{
    launcher.reset();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The configuration comes through --config below, so a value from the tester's environment is
    // kept out.
    env.remove(QStringLiteral("ZEMBRIO_CONFIG"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // An empty `display` means no private X server is up, and the launcher then draws offscreen.
    // Window search, clicks and grabs need the other branch.
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        // These two belong to the tester's own desktop session and have no place on the private
        // display.
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    if (stateLog) // what the module would show on screens not built yet
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("lumo.state.info=true\nlumo.ban.info=true"));
    launcher.process.setProcessEnvironment(env);
    // Merging puts stderr into the same stream, so log messages written there also show up in
    // lines().
    launcher.process.setProcessChannelMode(QProcess::MergedChannels);
    launcher.process.start(QStringLiteral(ZB_LAUNCHER),
                           QStringList{QStringLiteral("--config"), config} + moreArguments);
    ASSERT_TRUE(launcher.process.waitForStarted(10000));
}

// The wait also ends when the launcher exits, so the count is checked again afterwards. With
// `times` 2 and an exit after one match, the wait succeeds but 1 >= 2 is false, and so is the
// result. Matches are counted over the whole output, so one line can hold several.
bool ModuleHarness::waitLauncher(const QString& text, qsizetype times, int ms)
{
    return waitFor(
               [&] {
                   return count(text) >= times || launcher.process.state() == QProcess::NotRunning;
               },
               ms) &&
           count(text) >= times;
}

std::vector<ModuleHarness::Issued> ModuleHarness::issued()
{
    std::vector<Issued> all;
    for (const QString& line : standin.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(QStringLiteral("event")).toString() == u"sessionIssued")
            all.push_back({o.value(QStringLiteral("session")).toString(),
                           o.value(QStringLiteral("uid")).toString()});
    }
    return all;
}

// `n` counts from 1 and must not be 0: 2 returns all[1]. If the launcher ends or time runs out
// first, the result is an Issued with empty strings.
ModuleHarness::Issued ModuleHarness::waitIssued(size_t n)
{
    waitFor(
        [&] { return issued().size() >= n || launcher.process.state() == QProcess::NotRunning; },
        kLauncherMs);
    const auto all = issued();
    return all.size() >= n ? all[n - 1] : Issued{};
}

QString ModuleHarness::storedSession()
{
    EXPECT_EQ(launcher.process.state(), QProcess::NotRunning);
    // The store is opened in the test's own process, so the data folder is passed through this
    // process's environment. It is removed straight after opening, so that later code does not
    // inherit it.
    qputenv("ZEMBRIO_DATA_DIR", data.toUtf8());
    const auto store = zb::store::Store::open(QStringLiteral("app"));
    qunsetenv("ZEMBRIO_DATA_DIR");
    return store ? store->value(QStringLiteral("session"))
                       .toMap()
                       .value(QStringLiteral("session_id"))
                       .toString()
                 : QString();
}

void ModuleHarness::script(const QJsonValue& rtmpOps)
{
    const QJsonObject o{{QStringLiteral("rtmp"), rtmpOps}};
    // Compact JSON has no line breaks of its own, so the appended newline marks the end of the one
    // command.
    standin.process.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    ASSERT_TRUE(standin.process.waitForBytesWritten(5000));
    const int n = ++m_scripts;
    QJsonObject ack;
    ASSERT_TRUE(waitFor(
        [&] {
            int seen = 0;
            for (const QString& line : standin.lines()) {
                const QJsonObject l = QJsonDocument::fromJson(line.toUtf8()).object();
                if (l.value(QStringLiteral("event")).toString() == u"script" && ++seen == n)
                    ack = l;
            }
            return !ack.isEmpty() || standin.process.state() == QProcess::NotRunning;
        },
        10000))
        << "the stand-in did not answer the script";
    ASSERT_TRUE(ack.value(QStringLiteral("ok")).toBool())
        << qPrintable(ack.value(QStringLiteral("error")).toString());
}

// Keeps the first 16 hex digits, which are 8 bytes of the hash, so the result has 23 characters
// with its prefix. Issued sessions are compared in this form.
QString ModuleHarness::fingerprint(const QString& session)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(
               QCryptographicHash::hash(session.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
}

ModuleHarness::Issued ModuleHarness::freshGuest(const QStringList& moreArguments)
{
    startLauncher(moreArguments);
    const Issued guest = waitIssued(1);
    EXPECT_FALSE(guest.session.isEmpty()) << "no guest sign-in:\n" << qPrintable(output());
    EXPECT_TRUE(waitLauncher(kAuthApp, 1)) << "no authApp from the module:\n"
                                           << qPrintable(output()) << "\n"
                                           << qPrintable(rtmpText());
    return guest;
}

// The "service" key sets these apart from other requests, though requested() lists the paths of
// both. A missing status reads as 0.
std::vector<ModuleHarness::Request> ModuleHarness::sideRequests()
{
    std::vector<Request> all;
    for (const QString& line : standin.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(QStringLiteral("event")).toString() == u"request" &&
            o.contains(QStringLiteral("service")))
            all.push_back({o.value(QStringLiteral("service")).toString(),
                           o.value(QStringLiteral("path")).toString(),
                           o.value(QStringLiteral("form")).toObject(),
                           o.value(QStringLiteral("status")).toInt()});
    }
    return all;
}

// A store that cannot be opened and one without values both give an empty map. The check on the
// launcher does not stop the read.
QVariantMap ModuleHarness::moduleStore(const QString& name)
{
    EXPECT_EQ(launcher.process.state(), QProcess::NotRunning);
    qputenv("ZEMBRIO_DATA_DIR", data.toUtf8());
    const auto store = zb::store::Store::open(name);
    qunsetenv("ZEMBRIO_DATA_DIR");
    return store ? store->values() : QVariantMap();
}

bool ModuleHarness::startXvfb(int width, int height)
{
    xserver.reset();
    // Cleared first, so that after a failed start the next startLauncher falls back to offscreen
    // and does not use a dead display.
    display.clear();
    // -displayfd picks a free display and prints its number, so parallel tests never collide.
    xserver.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Descriptor 1 is standard output, where Child::lines picks the number up. With -noreset the
    // server keeps its state when its last client leaves, which happens as short-lived tools come
    // and go.
    xserver.process.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xserver.process.waitForStarted(10000))
        return false;
    waitFor(
        [&] {
            // lines() holds back an unfinished line, so a number that arrives in two pieces is not
            // read too early. "99" becomes ":99".
            const QStringList lines = xserver.lines();
            if (!lines.isEmpty()) {
                bool ok = false;
                const int n = lines.first().trimmed().toInt(&ok);
                if (ok && n >= 0)
                    display = u':' + QString::number(n);
            }
            return !display.isEmpty() || xserver.process.state() == QProcess::NotRunning;
        },
        15000);
    return !display.isEmpty();
}

// A tool that does not start, runs past `ms`, crashes or exits with a non-zero code gives no
// value. Success without output gives an empty array, so callers can tell the two apart. It blocks
// without running the test's event loop.
std::optional<QByteArray> ModuleHarness::onDisplay(const QString& program, const QStringList& args,
                                                   int ms)
{
    if (display.isEmpty())
        return std::nullopt;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("XAUTHORITY"));
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    if (!tool.waitForStarted(5000))
        return std::nullopt;
    if (!tool.waitForFinished(ms)) {
        tool.kill();
        tool.waitForFinished(5000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

std::optional<QString> ModuleHarness::xdotool(const QStringList& args, int ms)
{
    const std::optional<QByteArray> out = onDisplay(QStringLiteral("xdotool"), args, ms);
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out).trimmed();
}

// Polls because the window appears some time after the process starts. When several windows match,
// the last one listed is used, and an exited launcher ends the wait.
QString ModuleHarness::launcherWindow(int ms)
{
    const QString pid = QString::number(launcher.process.processId());
    QString window;
    waitFor(
        [&] {
            const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), pid});
            if (found && !found->isEmpty())
                window = found->split(u'\n').last().trimmed();
            return !window.isEmpty() || launcher.process.state() == QProcess::NotRunning;
        },
        ms);
    return window;
}

// The coordinates are relative to the window, as are the pixels of grab(), so a point found by
// button() can be passed straight in. True means that xdotool ran, not that the launcher reacted.
bool ModuleHarness::click(int x, int y)
{
    const QString window = launcherWindow();
    if (window.isEmpty())
        return false;
    // No --sync: it waits for a pointer motion that never comes when the pointer is already
    // there.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                    QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("1")})
        .has_value();
}

QImage ModuleHarness::grab()
{
    const QString window = launcherWindow();
    if (window.isEmpty())
        return {};
    // X=, Y=, WIDTH=, HEIGHT= lines.
    const auto shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!shell)
        return {};
    QVariantMap geometry;
    // A line such as "WIDTH=1280" becomes the entry WIDTH with the number 1280. Lines without a
    // key before the equals sign are skipped.
    for (const QString& line : shell->split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            geometry.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed().toInt());
    }
    const int w = geometry.value(QStringLiteral("WIDTH")).toInt();
    const int h = geometry.value(QStringLiteral("HEIGHT")).toInt();
    // A missing entry reads as 0, so incomplete geometry ends here and ffmpeg is not started with
    // an impossible size.
    if (w <= 0 || h <= 0)
        return {};
    // The input names a screen area: display ":99" with X 10 and Y 20 gives ":99+10,20". One frame
    // comes back as PNG through standard output, so no temporary file is needed.
    const std::optional<QByteArray> png =
        onDisplay(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                   QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                   QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("-i"),
                   QStringLiteral("%1+%2,%3")
                       .arg(display)
                       .arg(geometry.value(QStringLiteral("X")).toInt())
                       .arg(geometry.value(QStringLiteral("Y")).toInt()),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                   QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"),
                   QStringLiteral("-")},
                  20000);
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

// The image format follows from the suffix of `name`, so it needs one such as ".png". A shot of
// the same name is overwritten.
void ModuleHarness::keepShot(const QImage& shot, const QString& name)
{
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u'/' + name)) << qPrintable(name);
}

// Scans rows from top to bottom for bands of the preset's colour and returns the centre of the
// tallest one. A row belongs to a band with at least 24 matching pixels in the middle third, and a
// band needs at least 16 rows, so small coloured details are ignored.
std::optional<QPoint> ModuleHarness::button(const QImage& shot, QColor preset)
{
    // Each channel may differ by up to 23, which absorbs small rendering differences. For a preset
    // green value of 67, values from 44 to 90 match.
    const auto matches = [&preset](const QColor& c) {
        return std::abs(c.red() - preset.red()) < 24 && std::abs(c.green() - preset.green()) < 24 &&
               std::abs(c.blue() - preset.blue()) < 24;
    };
    std::optional<QPoint> best;
    int bestRows = 0;
    int bandStart = -1;
    // Goes one row past the image on purpose: that row has no hits, so a band touching the bottom
    // edge is still closed and measured.
    for (int y = 0; y <= shot.height(); ++y) {
        int hits = 0;
        // For a width of 1280 this covers columns 426 to 852.
        for (int x = shot.width() / 3; y < shot.height() && x < 2 * shot.width() / 3; ++x)
            hits += matches(shot.pixelColor(x, y));
        const bool inBand = hits >= 24;
        if (inBand && bandStart < 0)
            bandStart = y;
        if (!inBand && bandStart >= 0) {
            // A band from row 300 to 339 closes at y = 340 with 40 rows and middle row 320. The
            // strict comparison keeps the upper of two equally tall bands.
            if (y - bandStart >= 16 && y - bandStart > bestRows) {
                bestRows = y - bandStart;
                // the middle of the band's coloured run on its middle row
                const int row = (bandStart + y) / 2;
                // The ends are searched across the full width because a button can reach beyond
                // the middle third. Gaps such as label text do not matter, as just the outermost
                // matches count: 500 and 779 give column 639. The row lies inside the band, so a
                // match is certain.
                int first = -1, last = -1;
                for (int x = 0; x < shot.width(); ++x)
                    if (matches(shot.pixelColor(x, row))) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                best = QPoint((first + last) / 2, row);
            }
            bandStart = -1;
        }
    }
    return best;
}

std::optional<QPoint> ModuleHarness::buttonOnScreen(QColor preset, const QString& shotName)
{
    // The condition never holds, so this keeps the event loop running for the full 1.5 seconds.
    waitFor([] { return false; }, 1500); // the dialog's fade
    const QImage shot = grab();
    if (shot.isNull())
        return std::nullopt;
    // Kept before the search, so the picture is there to look at when no button is found.
    keepShot(shot, shotName);
    return button(shot, preset);
}

// Lines printed before the call count too, back to the last reset. Unlike waitLauncher it does not
// stop when the launcher exits, so a text that never comes costs the full `ms`.
bool ModuleHarness::logged(const QString& text, int ms)
{
    return waitFor(
        [&] {
            for (const QString& line : launcher.lines())
                if (line.contains(text))
                    return true;
            return false;
        },
        ms);
}

} // namespace zb::e2e
