#include "RtmpStandin.h"

#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/rtmp/Connection.h"
#include "module/utils/FunctionUtils.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace lumo;
using zb::standin::RtmpStandin;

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
    Settings::FMS_URL = standin().mainUrl();
    Settings::FMS_URL_LIVE = standin().liveUrl();
    My::setLangGroup(QStringLiteral("ru"));
}

// The module's road: connect, connectedToAms, the sign-in result, justLogin, loginned and
// its joins, up to "authApp".
void BM_ConnectToAuthApp(benchmark::State& state)
{
    const QString session = QStringLiteral("sess-user-1");
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetAll();
        bool started = false;
        bool authed = false;
        FMSRequest::installServices({.instId = {}, .authMode = {}, .showRejectionAlert = {}, .destroyOwnStream = {},
                                     .liveReconnected = {}, .dispatch = [&](const QString& e) {
                                         started |= e == FMSResponse::INIT_APP;
                                         authed |= e == FMSResponse::AUTH_APP;
                                     }});
        const size_t connectsBefore = standin().connects().size();
        const size_t callsBefore = standin().calls().size();
        state.ResumeTiming();

        FMSRequest::connectFMS();
        if (!pump([&] { return started; })) {
            state.SkipWithError("no connectedToAms");
            break;
        }
        FMSRequest::sessionArrived(session);
        if (!pump([&] { return authed; })) {
            state.SkipWithError("no authApp");
            break;
        }

        state.PauseTiming();
        // Requests the client made that the server answers: connects and calls.
        requests = double(standin().connects().size() - connectsBefore + standin().calls().size() - callsBefore);
        FMSRequest::reset();
        state.ResumeTiming();
    }
    state.counters["round_trips"] = requests;
}
BENCHMARK(BM_ConnectToAuthApp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Baseline: a bare RTMP connect and one answered call on the same server.
void BM_BareConnectAndCall(benchmark::State& state)
{
    for (auto _ : state) {
        zb::rtmp::Connection nc;
        nc.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        nc.connectTo(standin().mainUrl() + QStringLiteral("nolt"), {FMSRequest::connectObject()});
        if (!pump([&] { return nc.isConnected(); })) {
            state.SkipWithError("no connect");
            break;
        }
        bool answered = false;
        zb::rtmp::Responder r;
        r.result = [&](const zb::amf::Value&) { answered = true; };
        nc.call(QStringLiteral("goInRoom"), r, {zb::amf::Value::null()});
        if (!pump([&] { return answered; })) {
            state.SkipWithError("no answer");
            break;
        }
        nc.close();
    }
}
BENCHMARK(BM_BareConnectAndCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("ZEMBRIO_DATA_DIR", data.path().toUtf8());
    resetAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetAll();
    return 0;
}
