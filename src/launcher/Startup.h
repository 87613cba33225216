#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QUrl>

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

// Starts this program afresh in place, carrying the failed-load count; returns only on failure.
void restartProcess(const std::vector<char*>& argv);

} // namespace zb::launcher
