// Connect to "authApp" against the in-process stand-in on loopback, timed alternately with a
// bare RTMP connect and call.
#include "Paired.h"
#include "RtmpStandin.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace lumo;
using zb::standin::RtmpStandin;

// Runs the event loop and the FunctionUtils beat by hand until `done` holds; false means that `ms`
// passed first. The condition is tested before the clock, so one that already holds returns true
// without handling an event.
bool pump(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        FunctionUtils::update();
    }
    return true;
}

// The server is made and starts listening on the first call; the static flag keeps later calls
// from listening again. The first call must come after the QCoreApplication exists, which
// resetAll() in main() ensures.
RtmpStandin& standin()
{
    static RtmpStandin s;
    static bool listening = s.listen();
    (void)listening;
    return s;
}

void resetAll()
{
    FMSRequest::reset();
    ChatSO::reset();
    MySO::reset();
    My::reset();
    PoolUsers::reset();
    Online::reset();
    FunctionUtils::reset();
    Settings::reset();
    // The addresses and the language group are set after the resets above, which could otherwise
    // undo them.
    Settings::FMS_URL = standin().mainUrl();
    Settings::FMS_URL_LIVE = standin().liveUrl();
    My::setLangGroup(QStringLiteral("ru"));
}

// The module's road: connect, connectedToAms, the sign-in result, justLogin, loginned and
// its joins, up to "authApp". Baseline: a bare RTMP connect and one answered call on the same
// server.
void connectToAuthApp(benchmark::State& state)
{
    const QString session = QStringLiteral("sess-user-1");
    // Context of the signal connection below. It dies with this function, which cuts the
    // connection before the captured flags go out of scope.
    QObject context;
    bool started = false;
    bool authed = false;
    size_t connectsBefore = 0;
    size_t callsBefore = 0;
    double requests = 0;
    zb::bench::paired(
        state,
        zb::bench::Side{"a bare connect and one call",
                        [&] {
                            zb::rtmp::Connection nc;
                            nc.setObjectEncoding(zb::rtmp::Encoding::Amf3);
                            // The same server, main address and connect object as the module uses,
                            // so the ratio shows what the module's longer exchange costs over one
                            // connect and one call.
                            nc.connectTo(standin().mainUrl() + QStringLiteral("nolt"),
                                         {FMSRequest::connectObject()});
                            if (!pump([&] { return nc.isConnected(); })) {
                                state.SkipWithError("no connect");
                                return;
                            }
                            bool answered = false;
                            zb::rtmp::Responder r;
                            // Just the result handler is set; an answer that does not reach it
                            // ends in the pump's timeout and marks the run as failed.
                            r.result = [&](const zb::amf::Value&) { answered = true; };
                            nc.call(QStringLiteral("goInRoom"), r, {zb::amf::Value::null()});
                            if (!pump([&] { return answered; })) {
                                state.SkipWithError("no answer");
                                return;
                            }
                            nc.close();
                        }},
        zb::bench::Side{"connectFMS to authApp",
                        [&] {
                            FMSRequest::connectFMS();
                            // The sign-in has two waits: INIT_APP sets `started`, and the session
                            // is handed over after that; AUTH_APP then sets `authed` and ends the
                            // op.
                            if (!pump([&] { return started; })) {
                                state.SkipWithError("no connectedToAms");
                                return;
                            }
                            FMSRequest::setSession(session);
                            FMSRequest::sessionArrived();
                            if (!pump([&] { return authed; }))
                                state.SkipWithError("no authApp");
                        },
                        [&] {
                            // Untimed, before each op: the flags are shared by the rounds, so they
                            // are cleared here, or the waits would end at once on the previous
                            // round's events.
                            resetAll();
                            started = false;
                            authed = false;
                            FMSRequest::start();
                            QObject::connect(&FMSRequest::nsClient(), &FMSResponse::launcherEvent,
                                             &context, [&](const QString& e) {
                                                 // Or-ing keeps a flag set when other events follow
                                                 // the awaited one.
                                                 started |= e == FMSResponse::INIT_APP;
                                                 authed |= e == FMSResponse::AUTH_APP;
                                             });
                            connectsBefore = standin().connects().size();
                            callsBefore = standin().calls().size();
                        },
                        [&] {
                            // Requests the client made that the server answers: connects and calls.
                            requests = double(standin().connects().size() - connectsBefore +
                                              standin().calls().size() - callsBefore);
                            // Ends the session outside the timing, after the requests are counted.
                            // `requests` is overwritten each time, so the counter shows the last
                            // op.
                            FMSRequest::reset();
                        }});
    state.counters["round_trips"] = requests;
}
ZB_PAIRED(connectToAuthApp)->Name("session/connect to authApp");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("ZEMBRIO_DATA_DIR", data.path().toUtf8());
    // Comes after the application object, since this call also starts the server.
    resetAll();
    const int status = zb::bench::run(argc, argv);
    resetAll();
    return status;
}
