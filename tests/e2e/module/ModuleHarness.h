// What the module's end-to-end tests share: the stand-in process on an ephemeral loopback
// port (scripted through its stdin, read through its JSON log lines), the real launcher
// started against it with the module it serves, and readers of what both logged and stored.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// Failures show texts as texts (found through QString's namespace).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zb::e2e {

inline const QColor kSplash(0xf8, 0xa3, 0x0a); // the launcher's splash header, top left
constexpr int kLauncherMs = 60000;
// The dialogs' button presets: decline and accept.
inline const QColor kRed(0xF4, 0x43, 0x36);
inline const QColor kGreen(0x4C, 0xAF, 0x50);

// Runs the event loop until `done` holds; false when `timeoutMs` passed first.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

bool copyTree(const QString& from, const QString& to);

// Rewrites the JSON object in `path` through `change`; false when it cannot be read or written.
bool editJson(const QString& path, const std::function<void(QJsonObject&)>& change);

// The fixture bundles with one English key changed: the server settings travel there.
bool setEnglishKey(const QString& fixtures, const QString& key, const QString& value);

// A copy of the stand-in's configuration in `dir` whose launcher shoots only the module's
// own frame; empty when it cannot be written.
QString withoutShotPatience(const QString& config, const QString& dir);

// A process of the test, stopped by its PID when the test ends.
class Child {
public:
    ~Child() { reset(); }
    // Stops the process and forgets its output; the same object can start again.
    void reset();
    // Every whole line it printed so far.
    QStringList lines();
    QProcess process;

private:
    QByteArray m_pending;
    QStringList m_lines;
};

// The stand-in, the launcher and their work folder for one test. A command that the module
// sent on the main connection and that does not fit the catalogue fails the test, when the
// harness stops the stand-in at the test's end.
class ModuleHarness {
public:
    ~ModuleHarness();

    // One RTMP line of the stand-in: a connect (with the connect object's session as a
    // fingerprint), a call (justLogin with its session fingerprint and mode) or a join.
    struct Rtmp {
        QString event, app, name, fault, session, mode;
        QJsonObject line; // the whole log line (a call's arguments are in "args")
        QString text() const;
    };
    // The sessions the stand-in's sign-in service made, as fingerprints, with their user ids.
    struct Issued {
        QString session, uid;
    };
    // A request the side API or an outside service answered.
    struct Request {
        QString service, path;
        QJsonObject form;
        int status = 0;
    };

    // Makes the private runtime folder; false when it cannot.
    bool prepare();

    // The stand-in on an ephemeral loopback port; gives the path of its runtime configuration.
    // `editFixtures`, when given, changes a copy of the fixture folder the stand-in then serves.
    QString startStandin(const std::function<bool(const QString& fixtures)>& editFixtures = {});
    // The same with the server's minimum launcher generation set to `minGeneration`.
    QString startStandinWithMinGeneration(const char* minGeneration);

    // The paths the stand-in saw requested, in order.
    QStringList requested(const QString& prefix);
    std::vector<Rtmp> rtmp();
    QString rtmpText();
    // Positions of the main connects in rtmp().
    std::vector<size_t> mainConnects();
    // The calls of the client named `name` the stand-in received, in order.
    std::vector<Rtmp> calls(const QString& name);

    // Starts the launcher against `config` on the data folder, in English.
    void startLauncher(const QStringList& moreArguments = {});
    QString output() { return launcher.lines().join(u'\n'); }
    qsizetype count(const QString& text) { return output().count(text); }
    // Waits until the launcher has printed `text` `times` times (or ended).
    bool waitLauncher(const QString& text, qsizetype times, int ms = kLauncherMs);

    std::vector<Issued> issued();
    // Waits for the `n`th session the sign-in service makes.
    Issued waitIssued(size_t n);
    // What the launcher keeps in its store; read only once it has stopped.
    QString storedSession();
    // One line of RTMP operations to the stand-in; waits for its answer and fails the test
    // when it refused them.
    void script(const QJsonValue& rtmpOps);
    static QString fingerprint(const QString& session);
    // Signs a fresh install in as a guest up to "authApp"; gives the session's fingerprint and
    // user id.
    Issued freshGuest(const QStringList& moreArguments = {});
    // The side API's and the outside services' requests, in order.
    std::vector<Request> sideRequests();
    // What the module keeps in one of its stores; read only once the launcher has stopped.
    QVariantMap moduleStore(const QString& name);

    // Starts a private X server (Xvfb on a free display) that the next startLauncher runs on,
    // through xcb instead of offscreen; false when it did not come up. Stopped by its PID with
    // the harness.
    bool startXvfb(int width = 1280, int height = 800);
    // The launcher's visible top-level window on that display; empty until it is mapped.
    QString launcherWindow(int ms = 20000);
    // A real left click at (x, y) of the launcher's window, through xdotool on the private
    // display; false when xdotool failed.
    bool click(int x, int y);
    // What the launcher's window shows on the private display, read off the X server by
    // ffmpeg; null when it could not be read.
    QImage grab();
    // Keeps `shot` as `name` in the build's shots folder.
    static void keepShot(const QImage& shot, const QString& name);
    // The widest band of the preset's colour across the window's middle third, as its centre;
    // none when the window shows no such button.
    static std::optional<QPoint> button(const QImage& shot, QColor preset);
    // Waits for the screen to settle, keeps its shot and finds the button.
    std::optional<QPoint> buttonOnScreen(QColor preset, const QString& shotName);
    // Whether the launcher printed a line with `text` within `ms`.
    bool logged(const QString& text, int ms = 15000);

    static inline const QString kAuthApp = QStringLiteral("launcher: event authApp");

    QTemporaryDir work;
    QString runtime;
    QString data;
    QString config;
    bool stateLog = false;
    Child standin;
    Child launcher;
    Child xserver;
    QString display; // ":N" while startXvfb's server runs

private:
    // Runs xdotool on the private display; its output, none when it failed.
    std::optional<QString> xdotool(const QStringList& args, int ms = 10000);
    // Runs `program` on the private display; its standard output, none when it failed.
    std::optional<QByteArray> onDisplay(const QString& program, const QStringList& args, int ms);
    int m_scripts = 0;
};

} // namespace zb::e2e
