// The main connection's catalogue: every row below is made from the catalogue file itself, so
// a command or call added there is checked here without a line of its own.
#include "Catalogue.h"

#include "RtmpScript.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <set>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::Catalogue;
using zb::standin::CatalogueType;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;
using Kind = CatalogueType::Kind;

namespace {

// The parameter generators below also read this, while tests are being registered and before a
// test body has run, so it has to work without any fixture or set-up.
const Catalogue& catalogue()
{
    return Catalogue::builtIn();
}

// googletest accepts only letters, digits and underscores in a parameter's name and wants each
// name once per suite. Every other character becomes an underscore, so "a-b" and "a.b" would both
// turn into "a_b" and clash.
std::string safeName(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber())
            c = u'_';
    return text.toStdString();
}

TEST(CatalogueFile, ReadsWithEveryCommandAndMessageType)
{
    // A catalogue that failed to load stops the test here, so its error text is shown instead of a
    // row of wrong counts.
    ASSERT_EQ(catalogue().error(), QString());
    // These two totals are written by hand: adding or removing a command or a message type means
    // changing them, though the generated rows follow by themselves.
    EXPECT_EQ(catalogue().commands().size(), 49u);
    EXPECT_EQ(catalogue().messageTypes().size(), 23);
    for (const char* receiver : {"FMSResponse", "LiveResp", "chat", "newcomer"})
        EXPECT_FALSE(catalogue().calls(QLatin1String(receiver)).empty()) << receiver;
}

// Each row breaks one rule: an unknown type name, a reference to an undefined type, a required
// argument after an optional one, a string among an int's values, an answer naming an undeclared
// call, and two types that refer to each other. A slip in the JSON syntax itself would yield an
// empty object, and the row would then no longer test its rule.
TEST(CatalogueFile, RefusesMalformedTypes)
{
    const char* bad[] = {
        R"({"commands":[{"name":"a","args":[{"name":"x","type":"float"}]}]})",
        R"({"commands":[{"name":"a","args":[{"name":"x","type":"@nowhere"}]}]})",
        R"({"commands":[{"name":"a","args":[{"name":"x","type":"int","optional":true},{"name":"y","type":"int"}]}]})",
        R"({"commands":[{"name":"a","args":[{"name":"x","type":{"type":"int","values":["one"]}}]}]})",
        R"({"commands":[{"name":"a","answer":{"call":"nothing"}}]})",
        R"({"types":{"a":"@b","b":"@a"}})",
    };
    for (const char* text : bad) {
        // A new catalogue for each row, so that nothing parsed from an earlier one can cause or
        // hide a fault.
        Catalogue c;
        EXPECT_FALSE(c.parse(QJsonDocument::fromJson(text).object()).isEmpty()) << text;
    }
}

// --- well-typed samples ---------------------------------------------------------------------

struct Named {
    QString receiver; // empty for a command
    QString name;
};
// Found by googletest through the parameter's namespace; without it a failing row would be printed
// as raw bytes.
void PrintTo(const Named& n, std::ostream* os)
{
    *os << n.receiver.toStdString() << ' ' << n.name.toStdString();
}

// Commands go in with an empty receiver. Samples takes that as the sign to look the name up among
// the commands instead of the calls.
std::vector<Named> everyCommandAndCall()
{
    std::vector<Named> all;
    for (const auto& c : catalogue().commands())
        all.push_back({{}, c.name});
    for (const QString& r : catalogue().receivers())
        for (const auto& c : catalogue().calls(r))
            all.push_back({r, c.name});
    return all;
}

class Samples : public ::testing::TestWithParam<Named> {};

// Ties the sample maker to the checker: what sampleArgs builds from a signature must pass the
// check of that same signature. Other tests here send or damage these samples, so a failure in
// this one explains failures there.
TEST_P(Samples, AreAcceptedWithAndWithoutTheOptionalParts)
{
    const Named& n = GetParam();
    const zb::standin::CatalogueSignature* signature =
        n.receiver.isEmpty() ? catalogue().command(n.name) : catalogue().call(n.receiver, n.name);
    // The signature is dereferenced in the loop, so a failed lookup has to end the test.
    ASSERT_NE(signature, nullptr);
    for (bool withOptional : {false, true}) {
        const zb::rtmp::Args args = catalogue().sampleArgs(*signature, withOptional);
        const QString fault = n.receiver.isEmpty()
                                  ? catalogue().checkCommand(n.name, args)
                                  : catalogue().checkCall(n.receiver, n.name, args);
        EXPECT_EQ(fault, QString()) << "with optional parts: " << withOptional;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Samples, ::testing::ValuesIn(everyCommandAndCall()),
                         [](const auto& info) {
                             // The receiver goes in front of the name, so that the same call on
                             // two receivers, or a command sharing a call's name, still gets a
                             // test name of its own.
                             return safeName(info.param.receiver.isEmpty()
                                                 ? info.param.name
                                                 : info.param.receiver + u'_' + info.param.name);
                         });

class MessageSamples : public ::testing::TestWithParam<QString> {};

// A message is checked as the single argument of the response call, the way it travels, and its
// "type" selects the keys it is checked against.
TEST_P(MessageSamples, AreAcceptedAsTheOneArgumentOfResponseFMS)
{
    for (bool withOptional : {false, true})
        EXPECT_EQ(catalogue().checkCall(Catalogue::FMS_RESPONSE, Catalogue::RESPONSE_FMS,
                                        {catalogue().sampleMessage(GetParam(), withOptional)}),
                  QString());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, MessageSamples,
                         ::testing::ValuesIn(catalogue().messageTypes().toVector()),
                         [](const auto& info) { return safeName(info.param); });

TEST(MessagesOfResponseFMS, AreRefusedWithoutAKnownTypeOrTheirKeys)
{
    // Wraps the message as the only argument, so that the argument count is right and a fault can
    // come only from the message itself.
    const auto check = [](const Value& message) {
        return catalogue().checkCall(Catalogue::FMS_RESPONSE, Catalogue::RESPONSE_FMS, {message});
    };
    // In turn: a type the catalogue lacks, no type at all, a known type without its keys, and a
    // known type with an additional key. Only the presence of a fault is asked for, not its
    // wording.
    EXPECT_NE(check(Value::object({{QStringLiteral("type"), Value("noSuchType")}})), QString());
    EXPECT_NE(check(Value::object({{QStringLiteral("resp"), Value("scssBun")}})), QString());
    EXPECT_NE(check(Value::object({{QStringLiteral("type"), Value("wantBeFriend")}})), QString());
    EXPECT_NE(check(Value::object({{QStringLiteral("type"), Value("cantMsg")},
                                   {QStringLiteral("extra"), Value(1)}})),
              QString());
}

// --- faults -----------------------------------------------------------------------------

struct FaultRow {
    std::string name;
    QString command;
    zb::rtmp::Args args;
    // Left empty for a wrong argument count. Such a fault starts with the number given, as in "2
    // arguments, wants 4", so Faults looks for "wants" in it instead of a fixed beginning.
    QString expect; // how the fault starts
};
void PrintTo(const FaultRow& r, std::ostream* os)
{
    *os << r.name;
}

// Filled by faultRows and read by the coverage test. A local static is built on first use, so it
// is ready even when rows are generated during test registration.
std::set<Kind>& kindsCovered()
{
    static std::set<Kind> kinds;
    return kinds;
}

// Derives the rows from each command's valid sample, damaging one thing at a time: one argument
// too few, one too many, or one value of the wrong type. The fault can then be blamed on that one
// change.
std::vector<FaultRow> faultRows()
{
    std::vector<FaultRow> rows;
    for (const auto& c : catalogue().commands()) {
        // Taken with the optional arguments, so that args[i] below exists for every declared
        // position and one more argument is surely too many.
        const zb::rtmp::Args good = catalogue().sampleArgs(c, true);
        // A command that needs no arguments cannot get too few, and pop_back on an empty list
        // would be undefined.
        if (c.minArgs() > 0) {
            // Relies on the optional arguments being left out: with them in, dropping the last
            // could still leave a valid call.
            zb::rtmp::Args fewer = catalogue().sampleArgs(c);
            fewer.pop_back();
            rows.push_back({c.name.toStdString() + "_TooFew", c.name, fewer, QString()});
        }
        // A negative maximum gets no such row, as there is no count that would be one too many.
        if (c.maxArgs() >= 0) {
            zb::rtmp::Args more = good;
            more.push_back(Value::integer(1));
            rows.push_back({c.name.toStdString() + "_TooMany", c.name, more, QString()});
        }
        // One row for each misfit of each argument. The fault must name the position counted from
        // 1, so a bad value at index 0 has to be reported as "argument 1 (".
        for (size_t i = 0; i < c.args.size(); ++i)
            for (const auto& [what, value] : catalogue().misfits(*c.args[i].type)) {
                // Copied anew for each misfit; reusing the list would leave earlier bad values in
                // it, and the fault might name the wrong argument.
                zb::rtmp::Args args = good;
                args[i] = value;
                // Recorded only when a misfit exists. A kind for which misfits returns nothing
                // makes no rows, and the coverage test then fails instead of the gap passing
                // unseen.
                kindsCovered().insert(c.args[i].type->kind);
                rows.push_back(
                    {c.name.toStdString() + "_" + c.args[i].name.toStdString() + "_" + what, c.name,
                     args, QStringLiteral("argument %1 (").arg(i + 1)});
            }
    }
    // This name is in no signature, so the fault must be about the name and not about the
    // arguments.
    rows.push_back(
        {"UnknownCommand", QStringLiteral("noSuchCommand"), {}, QStringLiteral("unknown command")});
    return rows;
}

class Faults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(Faults, AreFoundAndNamed)
{
    const FaultRow& row = GetParam();
    const QString fault = catalogue().checkCommand(row.command, row.args);
    // Ends the test when the damaged call was accepted, since the wording checks below need a text
    // to look at.
    ASSERT_FALSE(fault.isEmpty());
    if (row.expect.isEmpty())
        EXPECT_TRUE(fault.contains(QLatin1String("wants"))) << fault.toStdString();
    else
        EXPECT_TRUE(fault.startsWith(row.expect)) << fault.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Faults, ::testing::ValuesIn(faultRows()), [](const auto& info) {
    return safeName(QString::fromStdString(info.param.name));
});

// Guards the generated rows against thinning out: if no command used a kind any more, Faults would
// still pass while testing less. The list of kinds is written by hand, so a new kind has to be
// added to it.
TEST(FaultRowsOfTheCatalogue, CoverEveryArgumentType)
{
    (void)faultRows();
    for (Kind kind : {Kind::Id, Kind::String, Kind::Bool, Kind::Int, Kind::Number, Kind::Object,
                      Kind::Array, Kind::OneOf})
        EXPECT_TRUE(kindsCovered().count(kind)) << "no row for kind " << int(kind);
}

// AMF0 has a single number type, a double, so an int argument may arrive as 300.0. The check goes
// by the value and not by the encoding: 300.0 passes and 300.5 does not.
TEST(Integers, AreNumbersWithAnIntegralValue)
{
    const auto angle = [](const Value& v) {
        return catalogue().checkCommand(QStringLiteral("myBandwidth"), {v});
    };
    EXPECT_EQ(angle(Value::integer(300)), QString());
    EXPECT_EQ(angle(Value(300.0)), QString()); // an AMF0 number
    EXPECT_NE(angle(Value(300.5)), QString());
}

// --- answers of the in-process stand-in ------------------------------------------------------

class StandinAnswers : public ::testing::Test {
protected:
    // Registers a recorder for every call the catalogue lists for this receiver, before anything
    // connects, so that calls arriving during log-in are kept too.
    StandinAnswers()
    {
        // An ASSERT macro returns from its function and so cannot be used in a constructor; a
        // failed listen is recorded here and shows again when connect times out.
        EXPECT_TRUE(standin.listen());
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        // The name is copied into the handler, because the loop's reference is gone by the time a
        // call arrives.
        for (const auto& call : catalogue().calls(Catalogue::FMS_RESPONSE))
            client.add(call.name, [this, name = call.name](const zb::rtmp::Args& a) {
                arrived.push_back({name, a});
                return Value();
            });
    }
    // Returns true once two calls have come in, which is what log-in brings. Tests therefore find
    // the first answer to their own commands at arrived[2]. False means that the wait ran out.
    bool connect()
    {
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value("sess-user-1")},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        // The session in the connect object logs in: "$uid" then is the user's id.
        return waitUntil([&] { return arrived.size() >= 2; });
    }

    RtmpStandin standin;
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    // Calls in order of arrival, never cleared: a test either remembers the size before it acts or
    // counts on from the two entries of log-in.
    std::vector<std::pair<QString, zb::rtmp::Args>> arrived;
};

class Answers : public StandinAnswers, public ::testing::WithParamInterface<QString> {};

// Commands without an answer are left out, since the test below would only wait for them until its
// time ran out.
std::vector<QString> answeredCommands()
{
    std::vector<QString> names;
    for (const auto& c : catalogue().commands())
        if (!c.answer.none())
            names.push_back(c.name);
    return names;
}

// Sends each command with its full sample and checks what comes back against the catalogue's own
// entry: a reply through the responder, or else a call pushed to the client.
TEST_P(Answers, AreWhatTheCatalogueSaysAndFitIt)
{
    // The moderators' commands are answered for a moderator only.
    if (GetParam() == u"universalSendAdmin") {
        const QString uid = QStringLiteral("a00000000000000000000000000000a1");
        // This is a copy, so the changed flag takes effect only through setAccount. It is set
        // before connecting, so that the user logs in as a moderator.
        RtmpStandin::Account moderator = standin.account(uid);
        moderator.admin = true;
        standin.setAccount(uid, moderator);
    }
    ASSERT_TRUE(connect());
    // Whom a user follows is answered from the follows the stand-in saw; with none, null.
    if (GetParam() == u"getFriends")
        standin.privateDesk().setFollows(QStringLiteral("b00000000000000000000000000000b1"), true,
                                         QStringLiteral("a00000000000000000000000000000a1"));
    const zb::standin::CatalogueCommand& command = *catalogue().command(GetParam());
    // Taken after log-in and just before the command, so that the calls of log-in cannot pass for
    // its answer.
    const size_t before = arrived.size();
    Value reply;
    bool replied = false;
    zb::rtmp::Responder responder;
    responder.result = [&](const Value& v) {
        reply = v;
        replied = true;
    };
    // A command answered by a push is sent with an empty responder, as no result is expected for
    // it.
    main.call(command.name, command.answer.reply ? responder : zb::rtmp::Responder{},
              catalogue().sampleArgs(command, true));
    if (command.answer.reply) {
        ASSERT_TRUE(waitUntil([&] { return replied; }));
        EXPECT_EQ(catalogue().checkValue(*command.answer.reply, reply), QString());
        EXPECT_FALSE(reply.isNull()) << "a fixture answer, not the null of a command without one";
    } else {
        ASSERT_TRUE(waitUntil([&] { return arrived.size() > before; }));
        const auto& [name, args] = arrived.back();
        // An answer may list several calls, and the latest arrival has to be one of them. The
        // message's "type" is read only where the entry names one, so a call without arguments
        // never reaches args.at(0).
        const bool named = std::any_of(
            command.answer.calls.begin(), command.answer.calls.end(), [&](const auto& call) {
                return call.name == name && (call.messageType.isEmpty() ||
                                             args.at(0)[u"type"].toString() == call.messageType);
            });
        EXPECT_TRUE(named) << name.toStdString();
        EXPECT_EQ(catalogue().checkCall(Catalogue::FMS_RESPONSE, name, args), QString());
    }
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Answers, ::testing::ValuesIn(answeredCommands()),
                         [](const auto& info) { return safeName(info.param); });

// Sends three commands without waiting between them and relies on the answers coming back in that
// order. The first two are the same command: the second argument, "localBan" or "deletePostId",
// decides which answer is made, and values of the request must reappear in it, such as checkId as
// iid.
TEST_F(StandinAnswers, ArgumentsGoIntoTheAnswerAndEachChoiceHasItsCondition)
{
    // A local ban is answered for a moderator only.
    RtmpStandin::Account moderator =
        standin.account(QStringLiteral("a00000000000000000000000000000a1"));
    moderator.admin = true;
    standin.setAccount(QStringLiteral("a00000000000000000000000000000a1"), moderator);
    ASSERT_TRUE(connect());
    main.call(
        QStringLiteral("universalSendAdmin"), {},
        {Value::object({{QStringLiteral("checkId"), Value("b00000000000000000000000000000b1")}}),
         Value("localBan")});
    main.call(QStringLiteral("universalSendAdmin"), {},
              {Value::object({{QStringLiteral("postId"), Value("p7")}}), Value("deletePostId")});
    main.call(
        QStringLiteral("createBroadcast"), {},
        {Value("a00000000000000000000000000000a1"), Value(false),
         Value::object({{QStringLiteral("w"), Value(640)}, {QStringLiteral("h"), Value(480)}})});
    // Two calls from log-in and one for each of the three commands, so indexes 2 to 4 below exist.
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 5; }));
    EXPECT_EQ(arrived[2].second[0][u"type"].toString(), u"scssLocalBan");
    EXPECT_EQ(arrived[2].second[0][u"iid"].toString(), u"b00000000000000000000000000000b1");
    EXPECT_EQ(arrived[3].second[0][u"type"].toString(), u"deletePostId");
    EXPECT_EQ(arrived[3].second[0][u"postId"].toString(), u"p7");
    EXPECT_EQ(arrived[4].first, u"broadcastStarts");
    EXPECT_EQ(arrived[4].second[0][u"uid"].toString(), u"a00000000000000000000000000000a1");
    EXPECT_EQ(arrived[4].second[0][u"metadata"][u"w"].toInteger(), 640);
}

// Sends a known command with too few arguments, an unknown command, and a known one with an
// argument too many. Each must be counted and signalled in order, and none may get a regular
// answer.
TEST_F(StandinAnswers, MismatchesAreCountedAndAnsweredByNothing)
{
    ASSERT_TRUE(connect());
    QStringList signalled;
    QObject::connect(&standin, &RtmpStandin::catalogueFault, &standin,
                     [&](const QString& command, const QString&) { signalled.append(command); });
    bool replied = false;
    QString failed;
    // Takes both outcomes, to show that the unknown command ends in the status handler and not in
    // the result handler.
    zb::rtmp::Responder unknown;
    unknown.result = [&](const Value&) { replied = true; };
    unknown.status = [&](const Value& info) { failed = info[u"code"].toString(); };
    main.call(QStringLiteral("usersBun"), {}, {Value("b1"), Value(true)});
    main.call(QStringLiteral("noSuchCommand"), unknown, {Value(1)});
    // A marker that no reply uses: the expected reply is null, so a null start value could not be
    // told from a reply that has not come yet.
    Value reply = Value("unset");
    zb::rtmp::Responder claims;
    claims.result = [&](const Value& v) { reply = v; };
    main.call(QStringLiteral("getAllClaims"), claims, {Value(1)});
    // The malformed ban has no responder to wait for. It was sent first, so it has been dealt with
    // once the later two are answered.
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty() && !(reply == Value("unset")); }));
    EXPECT_FALSE(replied);
    EXPECT_EQ(failed, QStringLiteral("NetConnection.Call.Failed"));
    EXPECT_TRUE(reply.isNull());
    // Has to hold before the faults are read by index below.
    ASSERT_EQ(standin.catalogueFaultCount(), 3);
    EXPECT_EQ(signalled, (QStringList{QStringLiteral("usersBun"), QStringLiteral("noSuchCommand"),
                                      QStringLiteral("getAllClaims")}));
    EXPECT_EQ(standin.catalogueFaults()[0].fault, u"2 arguments, wants 4");
    EXPECT_EQ(standin.catalogueFaults()[1].fault, u"unknown command");
    EXPECT_EQ(standin.catalogueFaults()[2].fault, u"1 argument, wants 0");
    EXPECT_EQ(arrived.size(), 2u) << "no tryBunResp for a malformed ban";
    // A refused command still counts as a call received.
    EXPECT_EQ(standin.callCount(QStringLiteral("noSuchCommand")), 1);
}

// --- pushes of a test and of a scenario ---------------------------------------------------

QJsonValue toJson(const Value& v)
{
    // A scenario line is JSON, so the AMF sample passes through QVariant to become one.
    return QJsonValue::fromVariant(v.toVariant());
}

struct PushRow {
    QString name; // the call, or the message type for `responseFMS`
    bool message = false;
};
void PrintTo(const PushRow& r, std::ostream* os)
{
    *os << r.name.toStdString();
}

// Calls first, then message types. The response call appears among the calls as well, with a
// sample message of the catalogue's choosing.
std::vector<PushRow> everyPush()
{
    std::vector<PushRow> rows;
    for (const auto& call : catalogue().calls(Catalogue::FMS_RESPONSE))
        rows.push_back({call.name, false});
    for (const QString& type : catalogue().messageTypes())
        rows.push_back({type, true});
    return rows;
}

class Pushes : public StandinAnswers, public ::testing::WithParamInterface<PushRow> {};

// A scenario line made from the catalogue's sample reaches the client as that call.
TEST_P(Pushes, EveryCallAndMessageTypeGoesOutFromAScenarioLine)
{
    ASSERT_TRUE(connect());
    const PushRow& row = GetParam();
    QJsonObject op;
    if (row.message) {
        // A message line is flat: the message's own keys stand beside "op", as in
        // {"op":"message","type":"exitFromRoom","toRoom":"r1"}. The "op" is inserted after the
        // assignment, which replaces the whole object.
        op = toJson(catalogue().sampleMessage(row.name, true)).toObject();
        op.insert(QStringLiteral("op"), QStringLiteral("message"));
    } else {
        // A push line names the call and carries its arguments as an array, in the order of the
        // signature.
        QJsonArray args;
        for (const Value& a :
             catalogue().sampleArgs(*catalogue().call(Catalogue::FMS_RESPONSE, row.name), true))
            args.append(toJson(a));
        op = {{QStringLiteral("op"), QStringLiteral("push")},
              {QStringLiteral("name"), row.name},
              {QStringLiteral("args"), args}};
    }
    const size_t before = arrived.size();
    // An empty text means that the line was applied. Anything else ends the test, as no call would
    // come to wait for.
    ASSERT_EQ(zb::standin::applyRtmpScript(standin, op), QString());
    ASSERT_TRUE(waitUntil([&] { return arrived.size() > before; }));
    const auto& [name, args] = arrived.back();
    // Every message type goes out under the one response call, and its type shows only inside the
    // argument.
    EXPECT_EQ(name, row.message ? Catalogue::RESPONSE_FMS : row.name);
    if (row.message) {
        EXPECT_EQ(args.at(0)[u"type"].toString(), row.name);
    }
    EXPECT_EQ(catalogue().checkCall(Catalogue::FMS_RESPONSE, name, args), QString());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Pushes, ::testing::ValuesIn(everyPush()), [](const auto& info) {
    // The prefix keeps a message type apart from a call of the same name, which would otherwise
    // give two tests one name.
    return safeName((info.param.message ? QStringLiteral("message_") : QString()) +
                    info.param.name);
});

// A push returns the fault as text, or an empty text once it is sent. A faulty one is held back
// unless the test passes Check::None, which lets a client be tried with malformed data.
TEST_F(StandinAnswers, ATestPushesCheckedOrOnPurposeUnchecked)
{
    ASSERT_TRUE(connect());
    EXPECT_EQ(standin.push(RtmpStandin::Connection::Main, QStringLiteral("updateEnergy"),
                           {Value("lots")}),
              u"updateEnergy: argument 1 (spent): wants an int, got a string");
    EXPECT_EQ(standin.pushMessage(QStringLiteral("exitFromRoom")),
              u"responseFMS: argument 1 (message): key \"toRoom\" missing");
    EXPECT_EQ(standin.pushMessage(QStringLiteral("exitFromRoom"),
                                  {{QStringLiteral("toRoom"), QStringLiteral("r1")}}),
              QString());
    EXPECT_EQ(standin.push(RtmpStandin::Connection::Main, QStringLiteral("updateEnergy"),
                           {Value("lots")}, RtmpStandin::Check::None),
              QString());
    // Four pushes were tried and two may arrive. Had a refused one gone out, arrived[2] would be
    // updateEnergy and not the message with its room.
    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 4; }));
    EXPECT_EQ(arrived[2].first, u"responseFMS");
    EXPECT_EQ(arrived[2].second[0][u"toRoom"].toString(), u"r1");
    EXPECT_EQ(arrived[3].first, u"updateEnergy");
    EXPECT_EQ(arrived[3].second[0].toString(), u"lots");
}

} // namespace
