#include "RtmpStandin.h"

#include "RtmpScript.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

Value connectObject(std::initializer_list<zb::amf::Property> members)
{
    return Value::object(members);
}

// These four members are the smallest connect object the check accepts, in the order it demands.
// Tests that want a fault swap, drop or replace one of them, so changing a value here changes what
// nearly every row below proves.
const zb::amf::Property kGroup{QStringLiteral("langGroup"), Value("en")};
const zb::amf::Property kSession{QStringLiteral("session"), Value::null()};
const zb::amf::Property kGen{QStringLiteral("gen"), Value(49.0)};
const zb::amf::Property kPlatform{QStringLiteral("launcPlatform"), Value("and")};

// One list of connect arguments and whether the check should accept it. The wording of the fault
// is not part of the row, only whether there is one.
struct CheckRow {
    const char* name;
    zb::rtmp::Args args;
    bool ok;
};

class ConnectCheckTest : public ::testing::TestWithParam<CheckRow> {};

// The check is called as a static function, so no server listens here. An empty string means
// accepted, and on a mismatch the fault text is printed: a row expected to pass then shows why it
// was refused.
TEST_P(ConnectCheckTest, FieldByFieldAndInOrder)
{
    const QString fault = RtmpStandin::checkConnectObject(GetParam().args);
    EXPECT_EQ(fault.isEmpty(), GetParam().ok) << fault.toStdString();
}

// Each refused row departs from the plain object in one respect, so a failure points at a single
// rule. The rows pin these down: session is null or text, gen is the number 49 and not the text
// "49", and bandwidth may be left out but must otherwise be a positive whole number, so 300 passes
// while 0 and 1.5 fail. The right fields inside a typed object are refused too.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectCheckTest,
    ::testing::Values(
        CheckRow{"Plain", {connectObject({kGroup, kSession, kGen, kPlatform})}, true},
        CheckRow{"WithSessionAndBandwidth",
                 {connectObject({kGroup,
                                 {QStringLiteral("session"), Value("s")},
                                 kGen,
                                 {QStringLiteral("bandwidth"), Value::integer(300)},
                                 kPlatform})},
                 true},
        CheckRow{"NoObject", {}, false}, CheckRow{"NotAnObject", {Value("en")}, false},
        CheckRow{"OutOfOrder", {connectObject({kSession, kGroup, kGen, kPlatform})}, false},
        CheckRow{"MissingGen", {connectObject({kGroup, kSession, kPlatform})}, false},
        CheckRow{
            "ExtraField",
            {connectObject({kGroup, kSession, kGen, kPlatform, {QStringLiteral("x"), Value(1)}})},
            false},
        CheckRow{
            "OtherGen",
            {connectObject({kGroup, kSession, {QStringLiteral("gen"), Value(48.0)}, kPlatform})},
            false},
        CheckRow{
            "GenAsText",
            {connectObject({kGroup, kSession, {QStringLiteral("gen"), Value("49")}, kPlatform})},
            false},
        CheckRow{"ZeroBandwidth",
                 {connectObject(
                     {kGroup, kSession, kGen, {QStringLiteral("bandwidth"), Value(0)}, kPlatform})},
                 false},
        CheckRow{
            "FractionalBandwidth",
            {connectObject(
                {kGroup, kSession, kGen, {QStringLiteral("bandwidth"), Value(1.5)}, kPlatform})},
            false},
        CheckRow{"SessionAsNumber",
                 {connectObject({kGroup, {QStringLiteral("session"), Value(7)}, kGen, kPlatform})},
                 false},
        CheckRow{
            "EmptyGroup",
            {connectObject({{QStringLiteral("langGroup"), Value("")}, kSession, kGen, kPlatform})},
            false},
        CheckRow{"OtherPlatform",
                 {connectObject(
                     {kGroup, kSession, kGen, {QStringLiteral("launcPlatform"), Value("ios")}})},
                 false},
        CheckRow{"TypedObject",
                 {Value::typedObject(QStringLiteral("Conn"), {kGroup, kSession, kGen, kPlatform})},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A client of the stand-in with the recorded status codes.
class RtmpStandinTest : public ::testing::Test {
protected:
    // Handlers are registered before any test connects, because the server starts calling the
    // client as soon as it accepts the connection. EXPECT is used since the ASSERT macros return
    // from the function, which a constructor does not allow.
    RtmpStandinTest()
    {
        EXPECT_TRUE(standin.listen());
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        // Status codes pile up over the life of the fixture and are not reset between connects. A
        // test that connects twice has to clear them itself.
        QObject::connect(&main, &zb::rtmp::Connection::statusCode, &main,
                         [this](const QString& c) { codes.append(c); });
        client.add(QStringLiteral("connectedToAms"), [this](const zb::rtmp::Args& a) {
            serverCalls.append(QStringLiteral("connectedToAms"));
            // A call without arguments leaves a default Value here, so the type checks in the test
            // fail instead of the handler reading past the end.
            startData = a.empty() ? Value() : a[0];
            return Value();
        });
        client.add(QStringLiteral("loginned"), [this](const zb::rtmp::Args& a) {
            serverCalls.append(QStringLiteral("loginned"));
            loginData = a.empty() ? Value() : a[0];
            return Value();
        });
        client.add(QStringLiteral("authError"), [this](const zb::rtmp::Args&) {
            serverCalls.append(QStringLiteral("authError"));
            return Value();
        });
    }
    // Returns true only if the connection was accepted. The wait ends on either outcome, so a
    // refusal is reported at once and does not use up the whole timeout; the second isConnected
    // then tells the two apart. An old ConnectRejected left in codes would end the wait before the
    // new attempt is decided.
    bool connectWith(const Value& object)
    {
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        return waitUntil([&] {
                   return main.isConnected() || codes.contains(zb::rtmp::code::ConnectRejected);
               }) &&
               main.isConnected();
    }
    Value good(const Value& session = Value::null())
    {
        return connectObject({kGroup, {QStringLiteral("session"), session}, kGen, kPlatform});
    }

    RtmpStandin standin;
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList codes;
    QStringList serverCalls;
    Value startData;
    Value loginData;
};

// The start data is checked by type only, so the fixtures behind it can change their contents
// without breaking this test.
TEST_F(RtmpStandinTest, GoodConnectGetsStartUpDataFromFixtures)
{
    ASSERT_TRUE(connectWith(good()));
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("connectedToAms")); }));
    EXPECT_TRUE(startData[u"getTime"].isNumber());
    EXPECT_TRUE(startData[u"cards"].isObject());
    EXPECT_TRUE(startData[u"roomOnMain"].isArray());
    EXPECT_EQ(serverCalls, QStringList{QStringLiteral("connectedToAms")}); // no session, no log-in
}

// The object has all the right fields with the first two swapped. The refused attempt must still
// be listed in connects, together with the reason, so that a test can look up why a client was
// turned away.
TEST_F(RtmpStandinTest, BadConnectObjectIsRejectedWithItsFault)
{
    EXPECT_FALSE(connectWith(connectObject({kSession, kGroup, kGen, kPlatform})));
    ASSERT_EQ(standin.connects().size(), 1u);
    EXPECT_FALSE(standin.connects()[0].fault.isEmpty());
}

TEST_F(RtmpStandinTest, RejectNextThenAccepts)
{
    // The count covers one attempt, so the same good object is refused first and accepted second.
    standin.rejectNext(1);
    EXPECT_FALSE(connectWith(good()));
    // Without this the rejection code of the first attempt would satisfy the wait in connectWith
    // immediately, and the second attempt would be judged before it had finished.
    codes.clear();
    EXPECT_TRUE(connectWith(good()));
}

TEST_F(RtmpStandinTest, JustLoginAnsweredByLoginnedOrAuthError)
{
    ASSERT_TRUE(connectWith(good()));
    // The empty responder is deliberate: the outcome comes back as a loginned or authError call on
    // the client object.
    main.call(QStringLiteral("justLogin"), {}, {Value("sess-user-1"), Value(false), Value("and")});
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("loginned")); }));
    EXPECT_EQ(loginData[u"userInfo"][u"iid"].toString(),
              QStringLiteral("a00000000000000000000000000000a1"));
    main.call(QStringLiteral("justLogin"), {}, {Value("unknown"), Value(false), Value("and")});
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("authError")); }));
}

TEST_F(RtmpStandinTest, MalformedLogInIsRecordedAndAnsweredByNothing)
{
    ASSERT_TRUE(connectWith(good()));
    // Two kinds of malformed command: one with no arguments at all, and one with the right number
    // of arguments but the wrong types.
    main.call(QStringLiteral("justLogin"), {}, {});
    main.call(QStringLiteral("justLogin"), {}, {Value(1), Value("false"), Value(3)});
    // Silence cannot be waited for, so a goInRoom call with a responder marks the end. Commands on
    // one connection arrive in order, so once its result is back, both log-ins have been dealt
    // with and the checks for missing replies mean something.
    bool answered = false;
    zb::rtmp::Responder r;
    r.result = [&](const Value&) { answered = true; };
    main.call(QStringLiteral("goInRoom"), r, {Value::null()});
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // Both malformed commands are counted although neither is answered, and the connection stays
    // open afterwards.
    EXPECT_EQ(standin.callCount(QStringLiteral("justLogin")), 2);
    EXPECT_FALSE(serverCalls.contains(QStringLiteral("loginned")));
    EXPECT_FALSE(serverCalls.contains(QStringLiteral("authError")));
    EXPECT_TRUE(main.isConnected());
}

TEST_F(RtmpStandinTest, KnownSessionInConnectLogsIn)
{
    // No justLogin is sent here: the session in the connect object is enough. The exact list also
    // fixes the order, start data first and log-in second.
    ASSERT_TRUE(connectWith(good(Value("sess-user-1"))));
    ASSERT_TRUE(waitUntil([&] { return serverCalls.size() == 2; }));
    EXPECT_EQ(serverCalls,
              (QStringList{QStringLiteral("connectedToAms"), QStringLiteral("loginned")}));
}

TEST_F(RtmpStandinTest, DropAndPushAndSlotChanges)
{
    ASSERT_TRUE(connectWith(good()));
    zb::rtmp::SharedObject* online = main.sharedObject(QStringLiteral("online"));
    int syncs = 0;
    // The slot is attached before the shared object connects, so the first sync cannot be missed.
    // Sync 1 brings the initial contents with totalCount 12, and sync 2 brings the change to 13.
    QObject::connect(online, &zb::rtmp::SharedObject::sync, online, [&] { ++syncs; });
    ASSERT_TRUE(online->connect());
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    EXPECT_EQ(online->value(QStringLiteral("totalCount")).toInteger(), 12);
    standin.setSlot(QStringLiteral("online"), QStringLiteral("totalCount"), Value::integer(13));
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    EXPECT_EQ(online->value(QStringLiteral("totalCount")).toInteger(), 13);

    standin.pushCall(QStringLiteral("authError"));
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("authError")); }));
    standin.dropMain();
    ASSERT_TRUE(waitUntil([&] { return codes.contains(zb::rtmp::code::ConnectClosed); }));
}

TEST_F(RtmpStandinTest, StreamAppTakesNoConnectObject)
{
    zb::rtmp::Connection live;
    // Connects with no arguments, which the main application would refuse as a missing object. The
    // attempt is recorded in connects like those to the main application, told apart by its app.
    live.connectTo(standin.liveUrl());
    ASSERT_TRUE(waitUntil([&] { return live.isConnected(); }));
    EXPECT_EQ(standin.connects().back().app, RtmpStandin::LIVE_APP);
}

TEST_F(RtmpStandinTest, LoadUsersAnswersKnownIdsOrFails)
{
    zb::rtmp::Connection loader;
    zb::rtmp::ClientObject answers;
    Value users;
    QString errorFor;
    answers.add(QStringLiteral("onLoadUsers"), [&](const zb::rtmp::Args& a) {
        // The second argument echoes the tag sent with the request. Users are kept only when the
        // tag is "r1", so an answer to another request leaves a default Value and the wait below
        // goes on.
        users = a.size() > 1 && a[1].toString() == QLatin1String("r1") ? a[0] : Value();
        return Value();
    });
    answers.add(QStringLiteral("onErrorLoadUsers"), [&](const zb::rtmp::Args& a) {
        errorFor = a.empty() ? QString() : a[0].toString();
        return Value();
    });
    loader.setClient(&answers);
    loader.connectTo(standin.loaderUrl());
    ASSERT_TRUE(waitUntil([&] { return loader.isConnected(); }));
    // Asks for one known id and one unknown. The unknown id does not spoil the request: it is just
    // absent from the answer, while the known one is there under its id.
    loader.call(
        QStringLiteral("loadUsers"), {},
        {Value::array({Value("b00000000000000000000000000000b1"), Value("never")}), Value("r1")});
    ASSERT_TRUE(waitUntil([&] { return users.isObject(); }));
    EXPECT_EQ(users[u"b00000000000000000000000000000b1"][u"name"].toString(),
              QStringLiteral("Boris"));
    EXPECT_TRUE(users[u"never"].isUndefined());

    // Once failing is switched on, the answer is onErrorLoadUsers with the request's tag as its
    // first argument, so "r2" shows that it belongs to this second request.
    standin.setLoadUsersFails(true);
    loader.call(QStringLiteral("loadUsers"), {}, {Value::array({Value("x")}), Value("r2")});
    ASSERT_TRUE(waitUntil([&] { return !errorFor.isEmpty(); }));
    EXPECT_EQ(errorFor, QStringLiteral("r2"));
}

// --- script lines -----------------------------------------------------------------------

QJsonValue json(const char* text)
{
    // The brackets let a bare value be parsed as well as an object or array, since the parser
    // wants a container at the top: 5 becomes [5], and element 0 is the 5 again. Text that does
    // not parse yields an undefined value, not an error.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

struct BadScriptRow {
    const char* name;
    const char* operation; // after a good "reject", which must not run either
    const char* error;     // part of the error text
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class BadRtmpScript : public RtmpStandinTest, public ::testing::WithParamInterface<BadScriptRow> {};

TEST_P(BadRtmpScript, IsRefusedAndNothingRuns)
{
    // Puts a valid reject in front of the bad operation. For the row with 5 the script is
    // [{"op":"reject"},5].
    const QJsonValue line =
        json((std::string(R"([{"op":"reject"},)") + GetParam().operation + "]").c_str());
    // Catches a typo in a row's JSON. Otherwise the refusal could come from the broken text and
    // not from the rule under test.
    ASSERT_TRUE(line.isArray());
    const QString error = zb::standin::applyRtmpScript(standin, line);
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().error))) << error.toStdString();
    // Had the leading reject been carried out before the bad operation was found, this connect
    // would be refused. Its success shows that the script is checked as a whole before any of it
    // runs.
    EXPECT_TRUE(connectWith(good()));
}

// The error column is matched as a part of the text, so it need only name the operation or the
// complaint. The earlier rows break the shape of an operation; the later ones are well formed but
// name a call, message or handler that does not exist, or give it the wrong count or type of
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadRtmpScript,
    ::testing::Values(
        BadScriptRow{"NotAnObject", "5", "not an object"},
        BadScriptRow{"UnknownOperation", R"({"op":"explode"})", "unknown operation"},
        BadScriptRow{"NoOperation", R"({})", "unknown operation"},
        BadScriptRow{"NegativeRejects", R"({"op":"reject","count":-1})", "reject"},
        BadScriptRow{"FractionalRejects", R"({"op":"reject","count":1.5})", "reject"},
        BadScriptRow{"RejectsAsText", R"({"op":"reject","count":"2"})", "reject"},
        BadScriptRow{"DropOfNothingNamed", R"({"op":"drop"})", "drop"},
        BadScriptRow{"DropOfAnUnknownConnection", R"({"op":"drop","connection":"loader"})", "drop"},
        BadScriptRow{"PushWithoutName", R"({"op":"push","args":[]})", "push"},
        BadScriptRow{"PushArgsNotAnArray", R"({"op":"push","name":"x","args":{"a":1}})", "push"},
        BadScriptRow{"SlotWithoutValue", R"({"op":"slot","object":"online","key":"k"})", "slot"},
        BadScriptRow{"SendWithoutHandler", R"({"op":"send","object":"online"})", "send"},
        BadScriptRow{"LoginWithoutSession", R"({"op":"login","loginned":{}})", "login"},
        BadScriptRow{"LoginAnswerNotAnObject", R"({"op":"login","session":"s","loginned":"yes"})",
                     "login"},
        BadScriptRow{"LoadUsersFailsAsText", R"({"op":"loadUsers","fails":"true"})", "loadUsers"},
        BadScriptRow{"PushOfACallTheClientLacks", R"({"op":"push","name":"noSuchCall"})",
                     "FMSResponse has no call \"noSuchCall\""},
        BadScriptRow{"PushWithAWrongType", R"({"op":"push","name":"updateEnergy","args":[true]})",
                     "updateEnergy: argument 1 (spent): wants an int, got true"},
        BadScriptRow{"PushToTheStreamWithTooFew",
                     R"({"op":"push","name":"onBWDone","connection":"stream","args":[1]})",
                     "onBWDone: 1 argument, wants 4"},
        BadScriptRow{"PushToAnUnknownConnection",
                     R"({"op":"push","name":"tickGame","connection":"preview"})",
                     "connection must"},
        BadScriptRow{"UncheckedNotAFlag", R"({"op":"push","name":"tickGame","unchecked":"yes"})",
                     "unchecked must"},
        BadScriptRow{"MessageWithoutType", R"({"op":"message"})", "message: wants a type"},
        BadScriptRow{"MessageOfAnUnknownType", R"({"op":"message","type":"hello"})",
                     "unknown message type \"hello\""},
        BadScriptRow{"MessageWithAWrongField",
                     R"({"op":"message","type":"exitFromRoom","toRoom":5})",
                     "key \"toRoom\": wants an id"},
        BadScriptRow{"SendOfAShortLike",
                     R"({"op":"send","object":"en","handler":"like","args":["b1"]})",
                     "like: 1 argument, wants 2"},
        BadScriptRow{"SendToNoHandler", R"({"op":"send","object":"en","handler":"nothing"})",
                     "no shared object takes \"nothing\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtmpStandinTest, ScriptedOperationsReachTheApplications)
{
    // An empty string means the whole script was applied. The first login adds a session with its
    // own answer. The second has no loginned, which turns the normally accepted sess-user-1 into
    // one that gets authError.
    ASSERT_EQ(zb::standin::applyRtmpScript(
                  standin,
                  json(R"([{"op":"login","session":"sess-new","loginned":{"userInfo":{"iid":"c1"}}},
                                    {"op":"login","session":"sess-user-1"},
                                    {"op":"slot","object":"online","key":"totalCount","value":40}])")),
              QString());
    ASSERT_TRUE(connectWith(good()));
    main.call(QStringLiteral("justLogin"), {}, {Value("sess-new"), Value(false), Value("and")});
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("loginned")); }));
    EXPECT_EQ(loginData[u"userInfo"][u"iid"].toString(), QStringLiteral("c1"));
    main.call(QStringLiteral("justLogin"), {}, {Value("sess-user-1"), Value(false), Value("and")});
    ASSERT_TRUE(waitUntil([&] { return serverCalls.contains(QStringLiteral("authError")); }));

    zb::rtmp::SharedObject* online = main.sharedObject(QStringLiteral("online"));
    bool synced = false;
    QObject::connect(online, &zb::rtmp::SharedObject::sync, online, [&] { synced = true; });
    ASSERT_TRUE(online->connect());
    ASSERT_TRUE(waitUntil([&] { return synced; }));
    // The slot was set before any client connected, so the very first sync already carries 40 in
    // place of the usual 12.
    EXPECT_EQ(online->value(QStringLiteral("totalCount")).toInteger(), 40);

    zb::rtmp::Connection loader;
    zb::rtmp::ClientObject answers;
    bool failed = false;
    answers.add(QStringLiteral("onErrorLoadUsers"), [&](const zb::rtmp::Args&) {
        failed = true;
        return Value();
    });
    loader.setClient(&answers);
    // A single operation may stand without an array around it, and leaving out "fails" means that
    // loading fails. The id asked for below is one that is otherwise found, so the error can come
    // only from the script.
    ASSERT_EQ(zb::standin::applyRtmpScript(standin, json(R"({"op":"loadUsers"})")), QString());
    loader.connectTo(standin.loaderUrl());
    ASSERT_TRUE(waitUntil([&] { return loader.isConnected(); }));
    loader.call(QStringLiteral("loadUsers"), {},
                {Value::array({Value("b00000000000000000000000000000b1")}), Value("r")});
    ASSERT_TRUE(waitUntil([&] { return failed; }));
}

} // namespace
