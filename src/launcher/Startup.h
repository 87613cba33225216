#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QSize>
#include <QString>
#include <QUrl>

class QQuickWindow;

namespace zb::launcher {

// What the process sets before Qt starts: no QML disk cache (the only QML that runs is
// compiled into the signed module or into this program), and the handover of a restart.
void prepareProcess();

// The platform's JSON-RPC address from the deployment configuration; empty when it names
// no platform host (there is no built-in one).
QUrl platformApi();

// One life of the process: the window, the transport, the sign-in clients and the host,
// wired together. Built after the application object, destroyed before it.
class Startup {
public:
    struct Options {
        QString shotFile; // `--shot`: save the module's first frame there and quit
        // `--shot-after`: instead, the first frame `shotDelayMs` after a logged line holding it
        QString shotAfter;
        int shotDelayMs = 0;
        int shotAfterBoundMs = 90000; // how long the line is waited for
        QSize windowSize{480, 800};   // `--window`: the window's first size in pixels
    };
    explicit Startup(Options options);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Shows the splash and starts the host; false when the window cannot be built.
    bool start();
    // Whether the host asked for a fresh process when the event loop ended.
    bool restartRequested() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Saves to `path` the first frame of `window` that follows, by `delayMs`, a message logged in
// this process (the module's too) whose text holds `text`, and calls `done` with whether it
// was saved; `done(false)`, saving nothing, when no such message comes within `boundMs`. The
// messages still reach the handler that was installed before.
void shootAfterLine(QQuickWindow& window, const QString& path, const QString& text, int delayMs,
                    int boundMs, std::function<void(bool saved)> done);

// Starts this program afresh in place, carrying the failed-load count; returns only on failure.
void restartProcess(const std::vector<char*>& argv);

} // namespace zb::launcher
