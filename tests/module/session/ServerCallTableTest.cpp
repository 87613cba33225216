// Every server call of the main connection's catalogue (read from the catalogue file at test
// time), sent to the real client object over the connection with too few, too many and
// wrong-typed arguments: the client answers each and stays connected, with the work the call
// left on timers run too. A method the client object lacks answers Call.Failed.
#include "Catalogue.h"
#include "FixedRandom.h"
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"

#include <string>

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::standin::Catalogue;

namespace {

const Catalogue& catalogue()
{
    static const Catalogue c = [] {
        Catalogue read;
        read.load(QStringLiteral(ZB_MAIN_CONNECTION_CATALOGUE));
        return read;
    }();
    return c;
}

struct CallRow {
    std::string name;
    QString call;
    zb::rtmp::Args args;
};
void PrintTo(const CallRow& r, std::ostream* os)
{
    *os << r.name;
}

std::string rowName(const QString& call, const std::string& what)
{
    std::string name = call.toStdString() + "_" + what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<CallRow> callRows()
{
    std::vector<CallRow> rows;
    for (const auto& call : catalogue().calls(Catalogue::FMS_RESPONSE)) {
        const QString& name = call.name;
        const zb::rtmp::Args full = catalogue().sampleArgs(call, true);
        rows.push_back({rowName(name, "WellTyped"), name, full});
        rows.push_back({rowName(name, "None"), name, {}});
        if (!full.empty()) {
            zb::rtmp::Args fewer = catalogue().sampleArgs(call, true);
            fewer.pop_back();
            rows.push_back({rowName(name, "TooFew"), name, fewer});
        }
        zb::rtmp::Args more = catalogue().sampleArgs(call, true);
        more.push_back(Value("extra"));
        more.push_back(Value::object({{QStringLiteral("k"), Value::array({Value::null()})}}));
        rows.push_back({rowName(name, "TooMany"), name, more});
        for (size_t i = 0; i < call.args.size(); ++i)
            for (const auto& [what, value] : catalogue().misfits(*call.args[i].type)) {
                zb::rtmp::Args args = catalogue().sampleArgs(call, true);
                args[i] = value;
                rows.push_back(
                    {rowName(name, call.args[i].name.toStdString() + "_" + what), name, args});
            }
    }
    // Each message type of `responseFMS`, well-typed and with each of its keys wrong or gone.
    for (const QString& type : catalogue().messageTypes()) {
        rows.push_back({rowName(Catalogue::RESPONSE_FMS, type.toStdString()),
                        Catalogue::RESPONSE_FMS,
                        {catalogue().sampleMessage(type, true)}});
        const zb::standin::CatalogueType& shape = *catalogue().message(type);
        for (const auto& [what, value] : catalogue().misfits(shape)) {
            if (!value.isObject())
                continue; // a message that is no object is a row of the call itself
            value.asObject()->properties.insert(value.asObject()->properties.begin(),
                                                {QStringLiteral("type"), Value(type)});
            rows.push_back({rowName(Catalogue::RESPONSE_FMS, type.toStdString() + "_" + what),
                            Catalogue::RESPONSE_FMS,
                            {value}});
        }
    }
    return rows;
}

class ServerCallTable : public ::testing::Test {
protected:
    ServerCallTable()
    {
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        My::setLangGroup(QStringLiteral("en"));
        FMSRequest::start();
    }
    ~ServerCallTable() override { resetModuleState(); }

    bool until(const std::function<bool()>& done)
    {
        return zb::test::waitUntil([&] {
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }
    // Connected, past `connectedToAms`.
    bool connectMain()
    {
        FMSRequest::connectFMS();
        return until(
            [&] { return FMSRequest::checkConnection() && standin.mainClients().size() == 1; });
    }
    // The client's answer to one call from the server: its result, or the error's code.
    struct Answer {
        bool result = false;
        QString error;
    };
    Answer send(const QString& name, const zb::rtmp::Args& args)
    {
        Answer answer;
        bool done = false;
        zb::rtmp::Responder responder;
        responder.result = [&](const Value&) { answer.result = done = true; };
        responder.status = [&](const Value& info) {
            answer.error = info[u"code"].toString();
            done = true;
        };
        if (standin.mainClients().empty()) {
            ADD_FAILURE() << "no main connection to send " << name.toStdString() << " on";
            return answer;
        }
        standin.mainClients()[0]->call(name, responder, args);
        EXPECT_TRUE(until([&] { return done; })) << "no answer to " << name.toStdString();
        return answer;
    }
    // Runs what the call left for later (banners, promo offers, restarts): ten minutes of
    // timers and deferred calls.
    void runLaterWork()
    {
        for (int i = 0; i < 600; ++i) {
            clock.advance(1000);
            FunctionUtils::update();
            QCoreApplication::processEvents();
        }
    }

    zb::test::ManualClock clock{1000};
    zb::test::FixedRandom random{{0.5}};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
};

class ServerCallRows : public ServerCallTable, public ::testing::WithParamInterface<CallRow> {};

TEST_P(ServerCallRows, IsAnsweredAndLeavesTheConnectionUp)
{
    const CallRow& row = GetParam();
    ASSERT_TRUE(connectMain());
    ASSERT_NE(FMSRequest::nsClient().client()->find(row.call), nullptr)
        << row.call.toStdString() << " is not on the client object";
    const Answer answer = send(row.call, row.args);
    EXPECT_TRUE(answer.result) << "error " << answer.error.toStdString();
    runLaterWork();
    // Only the log-in elsewhere ends the connection, whatever else the message holds.
    const bool endsConnection = row.call == Catalogue::RESPONSE_FMS && !row.args.empty() &&
                                row.args.at(0)[u"type"].toString() == u"newConnected";
    EXPECT_EQ(FMSRequest::checkConnection(), !endsConnection);
    // Still dispatching: the next call is answered too.
    if (!endsConnection) {
        EXPECT_EQ(send(QStringLiteral("noSuchMethod"), {}).error, zb::rtmp::kCallFailed);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ServerCallRows, ::testing::ValuesIn(callRows()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ServerCallTable, CatalogueIsRead)
{
    ASSERT_EQ(catalogue().error(), QString());
    EXPECT_FALSE(catalogue().calls(Catalogue::FMS_RESPONSE).empty());
}

TEST_F(ServerCallTable, UnknownMethodsGetCallFailed)
{
    ASSERT_TRUE(connectMain());
    // A client command and a name in the wrong case are no methods of the client object.
    for (const char* name : {"noSuchMethod", "justLogin", "ResponseFMS", ""}) {
        const Answer answer = send(QLatin1String(name), {Value(1.0)});
        EXPECT_FALSE(answer.result) << name;
        EXPECT_EQ(answer.error, zb::rtmp::kCallFailed) << name;
    }
    EXPECT_TRUE(FMSRequest::checkConnection());
}

} // namespace
