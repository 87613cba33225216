/*
 * Checks how the client reacts to messages the server pushes through the RESPONSE_FMS call. The
 * first fixture builds a client object without a connection, turns its signals and service calls
 * into one ordered text log, and moves time with a manual clock; tables of rows feed it messages
 * and compare the log and the account state. Malformed input has its own table and has to leave
 * the state as it was. The last fixture runs both connections against a test server to check
 * closing and reconnecting. Module state outlives a single test, so both fixtures reset it before
 * and after use.
 */
#include "module/session/ServerMessages.h"

#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"
#include "platform/store/Store.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the same namespace as
// QString. With it a failed comparison of strings or string lists shows readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace lumo;
using zb::amf::Value;

namespace {

// Builds an id of the full length User expects by repeating one letter. The log shortens ids to
// their first letter, so users need different fill letters to be told apart.
QString idOf(char fill)
{
    return QString(User::ID_LENGTH, QChar::fromLatin1(fill));
}

// The signed-in user of the fixture; shows up as "a" in expected lines.
const QString kMe = idOf('a');
const QString kBob = idOf('b');   // male
const QString kAnn = idOf('c');   // female
const QString kGhost = idOf('d'); // never arrives from the profile service

// Answers no profile request, so a user outside the pool stays missing.
class SilentProfiles final : public ProfileTransport {
public:
    bool isConnected() const override { return true; }
    void loadUsers(const QStringList& ids,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        requested += ids;
        // Answers at once, inside the call, with a present but empty map. The request therefore
        // counts as answered with no records, which differs from the nullopt that the callback
        // type also allows.
        done(QVariantMap());
    }
    QStringList requested;
};

// The client object on its own, with every notice written into one ordered log.
class ServerMessagesTest : public ::testing::Test {
public:
    // Prepares the shared module state in dependency order: reset first, then settings and
    // services, then users, and the log connections last.
    ServerMessagesTest()
    {
        resetModuleState();
        Settings::IMG_URL = QStringLiteral("https://img.test");
        Settings::RESOLUTION = QStringLiteral("m");
        // Experience shown in purchase texts is the price times this factor: a ban for 40 coins
        // reads "#40,#120" and a 7300 coin purchase reads "#7300,#21900".
        Settings::expMultiplier = 3;
        // The lambdas capture the fixture and read its fields when they are called, so a test can
        // still change room or the picture flags after construction.
        FMSResponse::installServices({
            .roomId = [this] { return room; },
            .social = {},
            .getString =
                [](const QString& key, const QStringList& params) {
                    // Returns the key itself in angle brackets, with the parameters after it, for
                    // example "<successfully_banned #40,#120>". Rows thus check which text was
                    // chosen and what was passed in, without depending on a translation.
                    return params.isEmpty() ? QStringLiteral("<%1>").arg(key)
                                            : QStringLiteral("<%1 %2>").arg(key, params.join(u','));
                },
            .numFormat = [](double v) -> QString {
                // The "#" marks a number that went through the formatter; a raw number such as the
                // 12 in the sticker banner stays without it.
                return QStringLiteral("#") + QString::number(v);
            },
            .loadPicture =
                [this](const QString& url, std::function<void(std::optional<QImage>)> done) {
                    // The request is logged before the callback runs, and the callback runs inside
                    // the call, so the picture line comes ahead of whatever the loaded picture
                    // leads to.
                    log << QStringLiteral("picture ") + url;
                    QImage image(2, 2, QImage::Format_RGB32);
                    done(failPictures ? std::nullopt : std::optional<QImage>(image));
                },
        });
        ServerMessages::installServices({
            .fineOpened = [this] { return fineOpened; },
            .broadcastInRoom = [this](const QString& uid) { return inRoom.contains(uid); },
            .cachedPicture = [this](const QString& url) -> std::optional<QImage> {
                // Logged for hits and misses alike, so a row can prove that the cache was asked
                // before the banner went out.
                log << QStringLiteral("cache ") + url;
                if (!cached)
                    return std::nullopt;
                // Even a one pixel image is not null, which is what makes the banner recorder
                // print "[image]".
                return QImage(1, 1, QImage::Format_RGB32);
            },
            .chosenCoinPack = [this] { return coinPack; },
        });
        // Users outside the pool are requested through this silent transport, so no test reaches a
        // real profile service.
        UserLoader::start(&profiles);
        // The starting account has 150 experience and 10 coins. BadInput compares against exactly
        // these numbers, so changing them here means changing them there too.
        me = addUser(kMe, true, 150);
        My::setInfo(me);
        My::setCoins(10);
        addUser(kBob, true, 0);
        addUser(kAnn, false, 0);
        // Connected last, so signals caused by the set-up above do not end up in the log.
        record();
    }
    // A destructor body runs before the members are destroyed, so the shared state is reset while
    // the clock, the profiles and the response that it may refer to still exist.
    ~ServerMessagesTest() override { resetModuleState(); }

    // Puts a finished user straight into the pool, so messages that name this id can be handled
    // without loading a profile.
    static UserPtr addUser(const QString& id, bool male, int experience)
    {
        const QVariantMap object{
            {QStringLiteral("name"), QString(QStringLiteral("N") + id.left(1))},
            {QStringLiteral("sex"), male},
            {QStringLiteral("experience"), experience}};
        UserPtr u = User::createFromGAE(object, id);
        PoolUsers::addUser(u);
        return u;
    }

    // Translates each connected signal into one short text line. Because both emitters write into
    // the same list, the order between their signals can be checked as well.
    void record()
    {
        // Two emitters feed the log: the response object and the messages object it owns access
        // to.
        auto* r = &response;
        auto* m = &response.messages();
        auto add = [this](const QString& s) { log << s; };
        QObject::connect(r, &FMSResponse::systemLine, &context, [add](const SystemLine& l) {
            // Fills the placeholders the way a chat view would, but in short form. A value whose
            // user is kBob with the heart set turns its %key% into "@b", without the heart into
            // "@b-", and a value without a user into "?".
            QString text = l.text;
            for (auto it = l.values.cbegin(); it != l.values.cend(); ++it) {
                const QVariantMap v = it.value().toMap();
                const QString user = v.value(QStringLiteral("user")).toString();
                text.replace(u'%' + it.key() + u'%',
                             user.isEmpty() ? QStringLiteral("?")
                                            : QStringLiteral("@") + user.left(1) +
                                                  (v.value(QStringLiteral("heart")).toBool()
                                                       ? QString()
                                                       : QStringLiteral("-")));
            }
            add(QStringLiteral("line ") + text);
        });
        QObject::connect(r, &FMSResponse::banner, &context, [add](const BannerRequest& b) {
            // Prints text, title and picture address, with "-" for a missing title and "[image]"
            // for a supplied picture. The strings go through one multi-argument arg() call, so
            // percent signs inside a banner text are not taken for placeholders.
            add(QStringLiteral("banner %1 | %2 | %3%4")
                    .arg(b.text, b.title.value_or(QStringLiteral("-")), b.pictureUrl,
                         b.picture.isNull() ? QString() : QStringLiteral("[image]")));
        });
        QObject::connect(r, &FMSResponse::analyticsEvent, &context,
                         [add](const QString& c, const QString& a, const QString& l, double v) {
                             // The number is formatted in its shortest form, so 7300.0 prints as
                             // 7300 while 499.5 keeps its fraction.
                             add(QStringLiteral("analytics %1/%2/%3/%4").arg(c, a, l).arg(v));
                         });
        QObject::connect(r, &FMSResponse::launcherEvent, &context,
                         [add](const QString& t) { add(QStringLiteral("launcher ") + t); });
        // The time is part of the line because this signal comes late; rows check the moment as
        // well as the fact.
        QObject::connect(r, &FMSResponse::promoOffersDue, &context,
                         [this, add] { add(QStringLiteral("promo at %1").arg(clock.now())); });
        QObject::connect(r, &FMSResponse::registerFullAccountDue, &context,
                         [add] { add(QStringLiteral("register")); });
        QObject::connect(r, &FMSResponse::signedOut, &context,
                         [add] { add(QStringLiteral("signedOut")); });
        QObject::connect(r, &FMSResponse::progressDone, &context,
                         [add] { add(QStringLiteral("busy hidden")); });
        // Writes the new value back into the fixture, where the fineOpened service reads it. A
        // later message in the same test then sees the page as open. The bool prints as 1 or 0.
        QObject::connect(r, &FMSResponse::fineOpenedChanged, &context, [this, add](bool o) {
            fineOpened = o;
            add(QStringLiteral("fineOpened %1").arg(o));
        });
        // A QVariantMap keeps its keys sorted, so the joined key list has a stable order whatever
        // order the message had.
        QObject::connect(r, &FMSResponse::stickersArrived, &context, [add](const QVariantMap& s) {
            add(QStringLiteral("stickers ") + s.keys().join(u','));
        });
        QObject::connect(
            r, &FMSResponse::actionsForExpChanged, &context,
            [add](const QVariantMap& a) { add(QStringLiteral("actions ") + a.keys().join(u',')); });

        QObject::connect(m, &ServerMessages::connectedElsewhere, &context,
                         [add] { add(QStringLiteral("alert anotherConnection")); });
        QObject::connect(m, &ServerMessages::roomExitDue, &context,
                         [add] { add(QStringLiteral("exit room")); });
        QObject::connect(m, &ServerMessages::penaltyPageDue, &context,
                         [add](const QString& g) { add(QStringLiteral("penalty page ") + g); });
        QObject::connect(m, &ServerMessages::signOutDue, &context,
                         [add] { add(QStringLiteral("sign out")); });
        QObject::connect(m, &ServerMessages::localBanned, &context,
                         [add] { add(QStringLiteral("alert localBan")); });
        QObject::connect(m, &ServerMessages::localBanEnded, &context,
                         [add] { add(QStringLiteral("dellLocalBan")); });
        QObject::connect(m, &ServerMessages::clientOutdated, &context,
                         [add](int v) { add(QStringLiteral("alert oldClient %1").arg(v)); });
        QObject::connect(m, &ServerMessages::broadcastFinished, &context,
                         [add](const QString& uid, const QString& reason) {
                             // Shows the first letter of the broadcaster's id and the reason, as
                             // in "end b child".
                             add(QStringLiteral("end %1 %2").arg(uid.left(1), reason));
                         });
        QObject::connect(m, &ServerMessages::chatLineArrived, &context,
                         [add](const QVariantMap& rec, const QString& route) {
                             // The route comes first and the message text second, as in "chat all
                             // hi".
                             add(QStringLiteral("chat %1 %2")
                                     .arg(route, rec.value(QStringLiteral("text")).toString()));
                         });
        QObject::connect(m, &ServerMessages::postDeleted, &context,
                         [add](const QString& id) { add(QStringLiteral("delete ") + id); });
        // Records just the number of history lines, not their contents.
        QObject::connect(
            m, &ServerMessages::mainHistoryDue, &context,
            [add](const QVariantList& l) { add(QStringLiteral("history %1").arg(l.size())); });
        // Keeps the complete record in gifts for tests that look at single fields, and logs a
        // short line for tests that look at order.
        QObject::connect(m, &ServerMessages::giftLine, &context, [this, add](const GiftLine& g) {
            gifts.append(g);
            QString text = g.line.text;
            for (auto it = g.line.values.cbegin(); it != g.line.values.cend(); ++it) {
                const QVariantMap v = it.value().toMap();
                // A gift value is told apart by its "present" key and printed as "[id]"; other
                // values are users and get the same "@b" or "@b-" form as in system lines.
                const QString shown =
                    v.contains(QStringLiteral("present"))
                        ? QStringLiteral("[") + v.value(QStringLiteral("present")).toString() +
                              QStringLiteral("]")
                        : QStringLiteral("@") + v.value(QStringLiteral("user")).toString().left(1) +
                              (v.value(QStringLiteral("heart")).toBool() ? QString()
                                                                         : QStringLiteral("-"));
                // The test getString returns gift texts without placeholders when it gets no
                // parameters, so in the expected gift lines nothing is replaced. The values
                // themselves are checked in a separate test.
                text.replace(u'%' + it.key() + u'%', shown);
            }
            add(QStringLiteral("gift line ") + text + QStringLiteral(" by ") +
                g.line.senderId.left(1));
        });
        QObject::connect(m, &ServerMessages::showcaseStale, &context,
                         [this, add](const UserPtr& u) {
                             // A null user prints as "?" instead of being dereferenced. The time
                             // lets a test tell an immediate refresh from a delayed one.
                             add(QStringLiteral("showcase %1 at %2")
                                     .arg(u ? u->iid().left(1) : QStringLiteral("?"))
                                     .arg(clock.now()));
                         });
        QObject::connect(m, &ServerMessages::followerArrived, &context, [add](const QString& id) {
            add(QStringLiteral("follower ") + id.left(1));
        });
        QObject::connect(m, &ServerMessages::fanMarked, &context,
                         [add](const QString& id) { add(QStringLiteral("fan ") + id.left(1)); });
        QObject::connect(m, &ServerMessages::overlaysCloseDue, &context,
                         [add] { add(QStringLiteral("close all")); });
        QObject::connect(m, &ServerMessages::coinsShopDue, &context,
                         [add](const QString& r) { add(QStringLiteral("coins shop ") + r); });
    }

    // The server's call through the client object, as the connection dispatches it.
    void call(const zb::rtmp::Args& args)
    {
        const auto* method = response.client()->find(ServerMessages::RESPONSE_FMS);
        // A fatal assertion leaves just this helper, not the calling test. The test is marked as
        // failed and goes on, but the null method is not called.
        ASSERT_NE(method, nullptr);
        (*method)(args);
    }
    // The usual form of the call: a single argument holding the message record. Tests for other
    // argument lists use call directly.
    void send(const Value& message) { call({message}); }

    // Moves the clock, running the deferred calls that fall due on the way, in order.
    void advance(qint64 ms)
    {
        // The end is fixed first and the clock then walks there one millisecond at a time. One big
        // jump would run the deferred calls at the end time, and the logged times would no longer
        // show when they fell due.
        const qint64 end = clock.now() + ms;
        while (clock.now() < end) {
            clock.advance(1);
            FunctionUtils::update();
        }
    }

    // Reads the counter through a newly opened store. A counter that was not written gives
    // nullopt, so callers can tell it from a stored 0.
    std::optional<double> storedTimeOnCam()
    {
        const auto store = zb::store::Store::open(ServerMessages::TIME_ON_CAM);
        if (!store || !store->contains(ServerMessages::TIME_ON_CAM))
            return std::nullopt;
        return store->value(ServerMessages::TIME_ON_CAM).toDouble();
    }

    // Starts at 1000, so expected times carry that offset: a call deferred by 30000 is seen at
    // 31001, the first step past 1000 + 30000. Declared first, which means it is built before the
    // response and destroyed after it.
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    SilentProfiles profiles;
    FMSResponse response;
    // The context object of the signal connections; Qt drops them when it is destroyed.
    QObject context;
    QStringList log;
    // The complete gift records, in the order their lines were logged.
    QList<GiftLine> gifts;
    UserPtr me;
    // The current room as reported to the client; unless a test sets it, the user is outside
    // rooms.
    QString room;
    // Answers the fineOpened service and is updated by the recorder in turn, so it holds the state
    // across messages.
    bool fineOpened = false;
    bool failPictures = false;
    bool cached = false;
    // Ids of the broadcasters the client should take as present in the current room.
    QSet<QString> inRoom;
    // The coin pack picked in the shop. While unset, a payment banner falls back to the c_4
    // picture.
    std::optional<QString> coinPack;
};

using Lines = std::vector<const char*>;
// Turns a row's plain literals into the list type the log has, so both sides of a comparison print
// alike.
QStringList qsl(const Lines& lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

Value obj(std::initializer_list<zb::amf::Property> members)
{
    return Value::object(members);
}
// Builds a message with the given members and its type. The type is inserted last, after the
// members have been copied in.
Value msg(const char* type, std::initializer_list<zb::amf::Property> members = {})
{
    Value v = Value::object(members);
    v.asObject()->insert(QStringLiteral("type"), Value(QString::fromLatin1(type)));
    return v;
}

// ---- each type's main path ----

struct Row {
    // Becomes the test's name suffix, so it has to be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    // A function rather than a finished value, so the message is built when the test runs.
    std::function<Value()> message;
    Lines log; // everything the message caused, in order, within 31 s
    // Runs after the fixture is set up and before the log is cleared, so its own side effects are
    // not counted.
    std::function<void(ServerMessagesTest&)> arrange = {};
    // Runs after the log comparison, for state that leaves no line, such as the balance.
    std::function<void(ServerMessagesTest&)> check = {};
};

class MessageRows : public ServerMessagesTest, public ::testing::WithParamInterface<Row> {};

// Runs one row: arrange, send, let time pass, then compare the entire log. Extra lines fail the
// test just as missing ones do, so an empty expected log means that the message has no visible
// effect.
TEST_P(MessageRows, NoticesInOrderAndState)
{
    const Row& row = GetParam();
    if (row.arrange)
        row.arrange(*this);
    log.clear();
    send(row.message());
    // Longer than the 30 seconds that promo offers wait, so late effects fall inside the checked
    // period.
    advance(31000);
    EXPECT_EQ(log, qsl(row.log));
    if (row.check)
        row.check(*this);
}

// Rows are filled in member order: name, message, log, arrange, check. Trailing members may be
// left out, and a bare {} in fourth place skips arrange for a row that has only a check.
std::vector<Row> rows()
{
    const Value bob(kBob);
    return {
        {"localBanRegisteredSignsOut",
         [] { return msg("localBan"); },
         {"sign out", "alert localBan"}},
        {"localBanGuestStaysSignedIn",
         [] { return msg("localBan"); },
         {"alert localBan"},
         [](ServerMessagesTest&) {
             // Replaces the registered account with the record "n", the same id the account has
             // after a sign-out. The expected log then loses its "sign out" line and keeps the
             // alert.
             My::setInfo(PoolUsers::getUserOrEmptyModel(QStringLiteral("n")));
         }},
        {"endLocalBan", [] { return msg("endLocalBan"); }, {"dellLocalBan"}},
        {"oldClientWithoutGenerationUpdatesApp",
         [] { return msg("oldClient"); },
         {"signedOut", "busy hidden", "launcher updateApp"},
         {},
         [](ServerMessagesTest&) { EXPECT_EQ(My::info()->iid(), QStringLiteral("n")); }},
        {"oldClientSameGenerationUpdatesApp",
         [] {
             // A generation of 47 behaves like a message without the field and asks the launcher
             // to update; the next row shows that 48 leads to the alert instead.
             return msg("oldClient", {{QStringLiteral("newGenShowerAndroid"), Value(47)}});
         },
         {"signedOut", "busy hidden", "launcher updateApp"}},
        {"oldClientNewerLauncherShowsAlert",
         [] {
             // The alert carries the generation from the message, and the launcher event is
             // absent. The sign-out happens in both cases.
             return msg("oldClient", {{QStringLiteral("newGenShowerAndroid"), Value(48)}});
         },
         {"signedOut", "busy hidden", "alert oldClient 48"}},
        {"exitFromCurrentRoom",
         [] {
             // The target equals the room set in arrange, so the exit is due. The following row
             // keeps the room and names another one, and nothing happens.
             return msg("exitFromRoom", {{QStringLiteral("toRoom"), Value("r1")}});
         },
         {"exit room"},
         [](ServerMessagesTest& t) { t.room = QStringLiteral("r1"); }},
        {"exitFromOtherRoomStays",
         [] {
             return msg("exitFromRoom", {{QStringLiteral("toRoom"), Value("r2")}});
         },
         {},
         [](ServerMessagesTest& t) { t.room = QStringLiteral("r1"); }},
        {"exitOutsideRoomsWithEmptyTarget",
         [] {
             return msg("exitFromRoom", {{QStringLiteral("toRoom"), Value("")}});
         },
         {}},
        {"adminUpdatePrvwChildInRoomAndBlockElsewhere",
         [] {
             // A "child" entry ends with reason child and a "block" entry with reason ban, in list
             // order. Just kAnn counts as present in the room, and a single moderator line is
             // expected, right before her end. The last id is unknown to the pool, yet its
             // broadcast is ended too.
             return msg("adminUpdatePrvw",
                        {{QStringLiteral("blocked"),
                          Value::array({obj({{QStringLiteral("child"), Value(kBob)}}),
                                        obj({{QStringLiteral("block"), Value(kAnn)}}),
                                        obj({{QStringLiteral("block"), Value(kGhost)}})})}});
         },
         {"end b child", "line <broadcast_closed_by_moderator>", "end c ban", "end d ban"},
         [](ServerMessagesTest& t) { t.inRoom = {kAnn}; }},
        {"cantMsg", [] { return msg("cantMsg"); }, {"line <banned_cant_send_msg>"}},
        {"privateMsgBanned",
         [] {
             // The result is compared by its exact spelling on the wire, so the odd form has to
             // stay.
             return msg("privateMsg", {{QStringLiteral("result"), Value("buned")}});
         },
         {"line <banned_cant_send_private_msg>"}},
        {"privateMsgSuccessSetsBalance",
         [] {
             // Success is silent: the balance and the experience are taken over from the message
             // without a line. The numbers are new totals, so 90 replaces the starting 10.
             return msg("privateMsg", {{QStringLiteral("result"), Value("scss")},
                                       {QStringLiteral("coins"), Value(90)},
                                       {QStringLiteral("experience"), Value(150)}});
         },
         {},
         {},
         [](ServerMessagesTest& t) {
             EXPECT_EQ(My::coins(), 90);
             EXPECT_EQ(t.me->experience(), 150);
         }},
        {"privateMsgLineGoesToAll",
         [] {
             // The nested record is passed on as a chat line with the route "all", whatever room
             // the user is in.
             return msg("privateMsg",
                        {{QStringLiteral("result"), Value("getPrivateMsg")},
                         {QStringLiteral("msg"), obj({{QStringLiteral("text"), Value("hi")},
                                                      {QStringLiteral("private"), Value(true)}})}});
         },
         {"chat all hi"}},
        {"privateMsgOtherResult",
         [] {
             // A result the client does not know is dropped without a line or a change.
             return msg("privateMsg", {{QStringLiteral("result"), Value("queued")}});
         },
         {}},
        {"deletePostId",
         [] {
             return msg("deletePostId", {{QStringLiteral("postId"), Value("p7")}});
         },
         {"delete p7"}},
        {"updateLocale",
         [] {
             return msg("updateLocale",
                        {{QStringLiteral("livingroomHistory"),
                          Value::array({obj({{QStringLiteral("text"), Value("a")}}),
                                        obj({{QStringLiteral("text"), Value("b")}})})}});
         },
         {"history 2"}},
        {"plainChatLineIsIgnoredHere",
         [] {
             // An ordinary text message in lastMsg causes no signal here; the same envelope with
             // the type presentAdd produces a gift line.
             return msg("msgToRoom", {{QStringLiteral("lastMsg"),
                                       obj({{QStringLiteral("typeOfMsg"), Value("text")},
                                            {QStringLiteral("msg"), Value("hello")}})}});
         },
         {}},
        {"wantBeFriendMale",
         [bob] {
             // Fixes the order follower, line, fan, and checks that the id is remembered as the
             // last subscriber. That memory is what suppresses a repeat.
             return msg("wantBeFriend", {{QStringLiteral("iid"), bob}});
         },
         {"follower b", "line <is_following_you @b>", "fan b"},
         {},
         [](ServerMessagesTest& t) { EXPECT_EQ(t.response.lastoneSubscribed(), kBob); }},
        {"wantBeFriendFemale",
         [] {
             // kAnn was added with male set to false, which selects the female form of the text.
             return msg("wantBeFriend", {{QStringLiteral("iid"), Value(kAnn)}});
         },
         {"follower c", "line <is_following_you_female @c>", "fan c"}},
        {"wantBeFriendSameAsSubscribeManagerGivesNothing",
         [] {
             // The same user was already remembered as the last subscriber in arrange, so the
             // message adds neither a line nor a fan mark.
             return msg("wantBeFriend", {{QStringLiteral("iid"), Value(kBob)}});
         },
         {},
         [](ServerMessagesTest& t) { t.response.setLastoneSubscribed(kBob); }},
        {"tryBunNowBunn",
         [] {
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("nowBunn")}});
         },
         {"line <aplredy_baned>"}},
        {"tryBunSuccessWithDiscount",
         [] {
             // The cost of 40 gives 40 * 3 = 120 experience in the text, and the discount appends
             // a second sentence to the same line. The experience of 160 is the new account total
             // and does not appear in the text.
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("scssBun")},
                                       {QStringLiteral("realCost"), Value(40)},
                                       {QStringLiteral("discount"), Value(true)},
                                       {QStringLiteral("coins"), Value(5)},
                                       {QStringLiteral("experience"), Value(160)}});
         },
         {"line <successfully_banned #40,#120> <discount_for_ban_user_from_yours_translation>"},
         {},
         [](ServerMessagesTest& t) {
             EXPECT_EQ(My::coins(), 5);
             EXPECT_EQ(t.me->experience(), 160);
             EXPECT_TRUE(t.response.messages().msg().isEmpty()) << "emptied once shown";
         }},
        {"tryBunSuccessWithoutDiscount",
         [] {
             // Here the cost is written as a floating point value and in the row above as an
             // integer; both have to give "#40". Without the discount the second sentence is
             // missing.
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("scssBun")},
                                       {QStringLiteral("realCost"), Value(40.0)},
                                       {QStringLiteral("discount"), Value(false)},
                                       {QStringLiteral("coins"), Value(5)},
                                       {QStringLiteral("experience"), Value(150)}});
         },
         {"line <successfully_banned #40,#120>"}},
        {"tryBunItsAdmin",
         [] {
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("itsAdmin")}});
         },
         {"line <you_cant_ban_moderator>"}},
        {"tryBunNoMoney",
         [] {
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("noMoney")}});
         },
         {"line <not_enough_coins_for_ban>"}},
        {"tryBunCantBun",
         [] {
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("cantBun")}});
         },
         {"line <you_cant_ban_users_when_you_in_ban>"}},
        {"tryBunOtherAnswer",
         [] {
             // An unknown answer gives no line, just as with an unknown privateMsg result.
             return msg("tryBunResp", {{QStringLiteral("resp"), Value("maybe")}});
         },
         {}},
        {"scssLocalBanNamesTheUserByKey",
         [] {
             // The user is passed as a placeholder value and not as plain text, so the recorder
             // can show "@b".
             return msg("scssLocalBan", {{QStringLiteral("iid"), Value(kBob)}});
         },
         {"line <successfully_local_banned @b>"}},
        {"buyVipSuccess",
         [] {
             // A purchase closes the open overlays before its banner appears. The text shows 7300
             // coins and 7300 * 3 = 21900 experience. The reminder to register comes next, and the
             // promo offers follow 30 seconds later.
             return msg("buyVip", {{QStringLiteral("scss"), Value(true)},
                                   {QStringLiteral("vip"), Value(1.9e12)},
                                   {QStringLiteral("vip_cost"), Value(7300)},
                                   {QStringLiteral("coins"), Value(3)},
                                   {QStringLiteral("experience"), Value(150)}});
         },
         {"close all",
          "banner <successful_purchase_vip #7300,#21900> | <successful_purchase_vip_30> | "
          "https://img.test/shop/m/vip.png",
          "analytics vip/buy/month/7300", "register", "promo at 31001"},
         {},
         [](ServerMessagesTest& t) {
             EXPECT_EQ(t.me->vip(), 1.9e12);
             EXPECT_EQ(My::coins(), 3);
         }},
        {"buyVipFailureOpensCoinShop",
         [] {
             // A refusal needs no balance or expiry fields. It opens the coin shop with its own
             // reason, and the register reminder still comes, but no promo offers do.
             return msg("buyVip", {{QStringLiteral("scss"), Value(false)}});
         },
         {"coins shop buy-vip-no-success", "register"}},
        {"vipStatusChanged",
         [] {
             // A bare status change updates the expiry on the user and stays silent, unlike a
             // purchase.
             return msg("vipStatusChanged", {{QStringLiteral("vip"), Value(5.0)}});
         },
         {},
         {},
         [](ServerMessagesTest& t) { EXPECT_EQ(t.me->vip(), 5.0); }},
        {"buyStickersSuccess",
         [] {
             // The new sticker map is announced before the banner. The 150 in the banner is the
             // price times the multiplier, 50 * 3; that it equals the account's experience is a
             // coincidence of the numbers.
             return msg(
                 "buyStickers",
                 {{QStringLiteral("coins"), Value(4)},
                  {QStringLiteral("buyType"), Value("scss")},
                  {QStringLiteral("experience"), Value(150)},
                  {QStringLiteral("stickers"), obj({{QStringLiteral("cats"), Value(true)}})},
                  {QStringLiteral("psckInfo"), obj({{QStringLiteral("num"), Value(12)},
                                                    {QStringLiteral("packName"), Value("cats")},
                                                    {QStringLiteral("price"), Value(50)}})}});
         },
         {"stickers cats",
          "banner <buy_stickers_success 12,\"<cats>\",#50,#150> | <cats> | "
          "https://img.test/shop/m/cats.png",
          "analytics stickers/buy/cats/50", "register"},
         {},
         [](ServerMessagesTest&) { EXPECT_EQ(My::coins(), 4); }},
        {"buyStickersNoMoneyStillSetsCoins",
         [] {
             // The balance is taken over even though the purchase was refused, and neither
             // experience nor a pack is needed for that answer.
             return msg("buyStickers", {{QStringLiteral("coins"), Value(2)},
                                        {QStringLiteral("buyType"), Value("noMoney")}});
         },
         {"line <not_enough_coins_for_stickers>", "register"},
         {},
         [](ServerMessagesTest&) { EXPECT_EQ(My::coins(), 2); }},
        {"refreshStickers",
         [] {
             return msg("refreshStickers", {{QStringLiteral("stickers"),
                                             obj({{QStringLiteral("dogs"), Value(true)}})}});
         },
         {"stickers dogs"}},
        {"needToBuyStickersCachedPicture",
         [] {
             // On a cache hit the banner carries the image itself and its address part stays
             // empty. The "-" shows that it has no title.
             return msg("needToBuyStickers", {{QStringLiteral("stickersPack"), Value("dogs")}});
         },
         {"cache https://img.test/stuff/m/dogs.png",
          "banner <need_to_buy_stickers_body <dogs>> | - | [image]"},
         [](ServerMessagesTest& t) { t.cached = true; }},
        {"needToBuyStickersNotCached",
         [] {
             // On a miss the banner goes out at once without image or address. No "picture" line
             // is expected, so a miss must not start a download.
             return msg("needToBuyStickers", {{QStringLiteral("stickersPack"), Value("dogs")}});
         },
         {"cache https://img.test/stuff/m/dogs.png",
          "banner <need_to_buy_stickers_body <dogs>> | - | "}},
        {"transactionPaymentWithoutPackShowsC4",
         [] {
             // The coins field is the new balance, so the account ends at 510 and not at 10 + 510.
             // The payment also sets the newcomerBonus flag, and its change is announced before
             // the line. With no pack chosen, the banner shows c_4.
             return msg("transaction",
                        {{QStringLiteral("update"), obj({{QStringLiteral("type"), Value("payment")},
                                                         {QStringLiteral("coins"), Value(510)},
                                                         {QStringLiteral("price"), Value(500)}})}});
         },
         {"actions newcomerBonus", "line <successful_pay #500>",
          "banner <successful_pay #500> | #500 | https://img.test/shop/m/c_4.png", "register",
          "promo at 31001"},
         {},
         [](ServerMessagesTest&) {
             EXPECT_EQ(My::coins(), 510);
             EXPECT_TRUE(
                 Settings::actionsForExp.get().value(QStringLiteral("newcomerBonus")).toBool());
         }},
        {"transactionPaymentWithChosenPack",
         [] {
             // The same payment with a pack chosen beforehand; the picture name is the only
             // difference in the log.
             return msg("transaction",
                        {{QStringLiteral("update"), obj({{QStringLiteral("type"), Value("payment")},
                                                         {QStringLiteral("coins"), Value(510)},
                                                         {QStringLiteral("price"), Value(500)}})}});
         },
         {"actions newcomerBonus", "line <successful_pay #500>",
          "banner <successful_pay #500> | #500 | https://img.test/shop/m/c_2.png", "register",
          "promo at 31001"},
         [](ServerMessagesTest& t) { t.coinPack = QStringLiteral("c_2"); }},
        {"transactionSubscription",
         [] {
             // A subscription sets the expiry and closes the overlays, but expects no promo offers
             // within the 31 seconds, unlike a payment or a direct purchase.
             return msg("transaction", {{QStringLiteral("update"),
                                         obj({{QStringLiteral("type"), Value("subscriptions")},
                                              {QStringLiteral("vip"), Value(2.0e12)}})}});
         },
         {"line <success_vip_buy_head>", "close all",
          "banner <success_vip_buy_head> | VIP | https://img.test/shop/m/vip.png", "register"},
         {},
         [](ServerMessagesTest& t) { EXPECT_EQ(t.me->vip(), 2.0e12); }},
        {"transactionOtherType",
         [] {
             return msg("transaction", {{QStringLiteral("update"),
                                         obj({{QStringLiteral("type"), Value("refund")}})}});
         },
         {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Types, MessageRows, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // GoogleTest asks for a std::string here, and the row name makes a
                             // single case easy to select with a filter.
                             return std::string(info.param.name);
                         });

// ---- the penalty page ----

struct RedirectRow {
    const char* name;
    // nullopt leaves the "fine" key out of the message altogether.
    std::optional<QString> fine;
    std::optional<double> stored; // timeOnCam before; none: no counter
    // Whether the penalty page is already showing when the message arrives.
    bool pageOpen;
    // nullopt would mean that no counter exists afterwards, which differs from a counter reset to
    // 0.
    std::optional<double> storedAfter;
    Lines log;
};

class RedirectRows : public ServerMessagesTest,
                     public ::testing::WithParamInterface<RedirectRow> {};

// Sets the counter and the page state, sends one redirect and compares at once. There is no time
// step, so the page, the analytics and the reset have to happen within the call.
TEST_P(RedirectRows, CounterAnalyticsAndPage)
{
    const RedirectRow& row = GetParam();
    // Without a stored value nothing is written, so the client meets a missing counter and not one
    // holding 0.
    if (row.stored) {
        const auto store = zb::store::Store::open(ServerMessages::TIME_ON_CAM);
        ASSERT_TRUE(store);
        store->setValue(ServerMessages::TIME_ON_CAM, *row.stored);
    }
    fineOpened = row.pageOpen;
    Value m = msg("redirect", {{QStringLiteral("iid"), Value("guest7")}});
    if (row.fine)
        m.asObject()->insert(QStringLiteral("fine"), Value(*row.fine));
    send(m);
    EXPECT_EQ(log, qsl(row.log));
    // Compares optionals, so the test fails both for a wrong number and for a counter that is
    // missing.
    EXPECT_EQ(storedTimeOnCam(), row.storedAfter);
    // Holds in both cases: either this message opened the page or it was open before.
    EXPECT_TRUE(fineOpened);
}

// The upper limit of a group is exclusive: 99 is under_100, 100 is under_200, 499.5 is under_500
// and 500 is more. A missing counter is reported as "more" with value 0 and is then written as 0.
// Spam keeps the counter at 42 and sends no analytics, while a message without a fine resets it
// silently. With the page already open, analytics and the reset still happen, but no second page
// is requested.
INSTANTIATE_TEST_SUITE_P(
    Rows, RedirectRows,
    ::testing::Values(
        RedirectRow{"SpamKeepsCounterAndSendsNothing",
                    QStringLiteral("spam"),
                    42,
                    false,
                    42,
                    {"penalty page guest7", "fineOpened 1"}},
        RedirectRow{"NoPenaltyResetsSilently",
                    std::nullopt,
                    42,
                    false,
                    0,
                    {"penalty page guest7", "fineOpened 1"}},
        RedirectRow{"Under100",
                    QStringLiteral("porno"),
                    99,
                    false,
                    0,
                    {"analytics fine/porno/under_100/99", "penalty page guest7", "fineOpened 1"}},
        RedirectRow{"Under200",
                    QStringLiteral("drugs"),
                    100,
                    false,
                    0,
                    {"analytics fine/drugs/under_200/100", "penalty page guest7", "fineOpened 1"}},
        RedirectRow{
            "Under500",
            QStringLiteral("suicide"),
            499.5,
            false,
            0,
            {"analytics fine/suicide/under_500/499.5", "penalty page guest7", "fineOpened 1"}},
        RedirectRow{"More",
                    QStringLiteral("extremism"),
                    500,
                    false,
                    0,
                    {"analytics fine/extremism/more/500", "penalty page guest7", "fineOpened 1"}},
        RedirectRow{"MissingCounterIsMoreWithZero",
                    QStringLiteral("porno"),
                    std::nullopt,
                    false,
                    0,
                    {"analytics fine/porno/more/0", "penalty page guest7", "fineOpened 1"}},
        RedirectRow{"PageOpenOnlyResetsCounter",
                    QStringLiteral("porno"),
                    10,
                    true,
                    0,
                    {"analytics fine/porno/under_100/10", "fineOpened 1"}}),
    [](const ::testing::TestParamInfo<RedirectRow>& info) { return std::string(info.param.name); });

TEST_F(ServerMessagesTest, RedirectWithoutIidOpensThePageForTheOwnRecord)
{
    // The iid is optional for this type: the page is requested with an empty id and the flag is
    // still set. As no fine is given, no analytics line comes first.
    send(msg("redirect"));
    EXPECT_EQ(log, qsl({"penalty page ", "fineOpened 1"}));
}

// ---- gift lines ----

struct GiftRow {
    // One case of who gives to whom, with the line and the refresh it should lead to.
    const char* name;
    QString from;
    QString to;
    const char* line;
    const char* showcase; // the record refreshed, empty for none
};

class GiftRows : public ServerMessagesTest, public ::testing::WithParamInterface<GiftRow> {};

// Checks in two time windows: first the picture and the line, then the delayed refresh of the
// recipient's showcase. The stored gift record is compared field by field at the end.
TEST_P(GiftRows, PictureUsersLineAndShowcase)
{
    const GiftRow& row = GetParam();
    // The id is a number here; it has to come out as the text "17" in both the picture address and
    // the gift record.
    send(msg("msgToLivingroom",
             {{QStringLiteral("lastMsg"),
               obj({{QStringLiteral("typeOfMsg"), Value("presentAdd")},
                    {QStringLiteral("msg"),
                     obj({{QStringLiteral("fromUid"), Value(row.from)},
                          {QStringLiteral("toUid"), Value(row.to)},
                          {QStringLiteral("newPresent"),
                           obj({{QStringLiteral("id"), Value(17)},
                                {QStringLiteral("date"), Value(1.7e12)}})}})}})}}));
    // Gives a batched profile request time to go out and be answered, which the case with the
    // unknown recipient needs. The window must end before the showcase refresh, or that line would
    // break the comparison below.
    advance(UserLoader::BATCH_INTERVAL_MS + 100);
    const QStringList expected = qsl({"picture https://img.test/presents/big/m/17.png", row.line});
    EXPECT_EQ(log, expected);
    log.clear();
    // Waiting the full delay from here covers a refresh that was scheduled at some point in the
    // first window.
    advance(ServerMessages::SHOWCASE_DELAY_MS);
    const QString showcase = QString::fromUtf8(row.showcase);
    if (showcase.isEmpty()) {
        EXPECT_TRUE(log.isEmpty()) << log.join(u';').toStdString();
    } else {
        ASSERT_EQ(log.size(), 1) << log.join(u';').toStdString();
        // Compares just the start of the line, because the exact time is not what this test fixes.
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("showcase ") + showcase))
            << log[0].toStdString();
    }
    ASSERT_EQ(gifts.size(), 1);
    EXPECT_EQ(gifts[0].giftId, QStringLiteral("17"));
    EXPECT_EQ(gifts[0].fromId, row.from);
    // The recipient id is kept as sent, even when that user could not be loaded and the text falls
    // back to the "himself" form.
    EXPECT_EQ(gifts[0].toId, row.to);
    EXPECT_EQ(gifts[0].date.toDouble(), 1.7e12);
    EXPECT_EQ(gifts[0].message, QString()) << "no message: empty";
    EXPECT_FALSE(gifts[0].picture.isNull());
}

// The "himself" text is used when the signed-in user gives to himself, or when the recipient stays
// unknown. Another user giving to himself gets the ordinary text with both sides named. The
// refresh goes to the recipient, and there is none when the recipient is missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, GiftRows,
    ::testing::Values(GiftRow{"ToAnother", kBob, kAnn, "gift line <user_send_present_to_user> by b",
                              "c"},
                      GiftRow{"ThirdUserToHimselfNamedBothSides", kBob, kBob,
                              "gift line <user_send_present_to_user> by b", "b"},
                      GiftRow{"SignedInUserToHimself", kMe, kMe,
                              "gift line <user_send_present_to_himself> by a", "a"},
                      GiftRow{"ToTheSignedInUserRefreshesOwnRecord", kBob, kMe,
                              "gift line <user_send_present_to_user> by b", "a"},
                      GiftRow{"RecipientMissingAfterLoading", kBob, kGhost,
                              "gift line <user_send_present_to_himself> by b", ""}),
    [](const ::testing::TestParamInfo<GiftRow>& info) { return std::string(info.param.name); });

TEST_F(ServerMessagesTest, GiftLineValuesNameSenderRecipientAndPicture)
{
    // Sent as msgToRoom, while the table above uses msgToLivingroom; both carry gift lines in the
    // same envelope. The id is text this time.
    send(msg("msgToRoom",
             {{QStringLiteral("lastMsg"),
               obj({{QStringLiteral("typeOfMsg"), Value("presentAdd")},
                    {QStringLiteral("msg"),
                     obj({{QStringLiteral("fromUid"), Value(kBob)},
                          {QStringLiteral("toUid"), Value(kBob)},
                          {QStringLiteral("newPresent"),
                           obj({{QStringLiteral("id"), Value("rose")},
                                {QStringLiteral("msg"), Value("<a href='x'>hi</a>")}})}})}})}}));
    // No time has to pass, as the sender and the recipient are already in the pool and the picture
    // is answered at once.
    ASSERT_EQ(gifts.size(), 1);
    const QVariantMap& values = gifts[0].line.values;
    EXPECT_EQ(values.value(QStringLiteral("from")).toMap().value(QStringLiteral("user")), kBob);
    EXPECT_EQ(values.value(QStringLiteral("to")).toMap().value(QStringLiteral("user")), kBob);
    // A false heart is what the recorder would print as a trailing "-".
    EXPECT_FALSE(values.value(QStringLiteral("to")).toMap().value(QStringLiteral("heart")).toBool())
        << "the recipient without the level heart";
    EXPECT_EQ(values.value(QStringLiteral("present")).toMap().value(QStringLiteral("present")),
              QStringLiteral("rose"));
    // The markup stays unchanged in the record, neither stripped nor escaped at this stage.
    EXPECT_EQ(gifts[0].message, QStringLiteral("<a href='x'>hi</a>"))
        << "kept for the details sheet as text";
    // A date missing from the message stays an invalid variant and does not turn into 0.
    EXPECT_FALSE(gifts[0].date.isValid());
}

// ---- received gifts ----

TEST_F(ServerMessagesTest, ReceivedGiftGoesFirstThenShowcasePromoAndReminder)
{
    // An older gift is needed to show that the new one is put in front and not appended.
    My::setPresents({QVariantMap{{QStringLiteral("id"), QStringLiteral("old")}}});
    send(msg("recivePresent",
             {{QStringLiteral("newPresent"), obj({{QStringLiteral("fromId"), Value(kBob)},
                                                  {QStringLiteral("id"), Value("rose")},
                                                  {QStringLiteral("date"), Value(1.5e12)},
                                                  {QStringLiteral("msg"), Value("for you")}})}}));
    advance(31000);
    // A gift to the signed-in user refreshes the showcase at once, at time 1000, while a gift line
    // in the chat waits for SHOWCASE_DELAY_MS. The promo offers come 30 seconds after the gift.
    EXPECT_EQ(log, qsl({"showcase a at 1000", "register", "promo at 31001"}));
    ASSERT_EQ(My::presents().size(), 2);
    const QVariantMap first = My::presents().front().toMap();
    EXPECT_EQ(first.value(QStringLiteral("id")), QStringLiteral("rose"));
    EXPECT_EQ(first.value(QStringLiteral("fromId")), kBob);
    // The message holds no recipient; the client fills in the signed-in user's id.
    EXPECT_EQ(first.value(QStringLiteral("toId")), kMe);
    EXPECT_EQ(first.value(QStringLiteral("msg")), QStringLiteral("for you"));
    EXPECT_EQ(first.value(QStringLiteral("date")).toDouble(), 1.5e12);
}

// ---- a follower once in a row ----

TEST_F(ServerMessagesTest, SameFollowerTwiceGivesOneLineAnotherBetweenGivesTwo)
{
    const Value bob = msg("wantBeFriend", {{QStringLiteral("iid"), Value(kBob)}});
    const Value ann = msg("wantBeFriend", {{QStringLiteral("iid"), Value(kAnn)}});
    send(bob);
    // The repeat finds kBob as the last remembered follower and is dropped, so the count stays at
    // 1.
    send(bob);
    EXPECT_EQ(log.count(QStringLiteral("line <is_following_you @b>")), 1);
    // kAnn takes the place of the last follower, so kBob is announced again afterwards. Just the
    // directly preceding follower is remembered, not a list.
    send(ann);
    send(bob);
    EXPECT_EQ(log.count(QStringLiteral("line <is_following_you @b>")), 2);
    EXPECT_EQ(log.count(QStringLiteral("line <is_following_you_female @c>")), 1);
}

// ---- promo offers ----

TEST_F(ServerMessagesTest, PromoOffersFollowThirtySecondsAfterTheLastCredit)
{
    const Value payment = msg(
        "transaction", {{QStringLiteral("update"), obj({{QStringLiteral("type"), Value("payment")},
                                                        {QStringLiteral("coins"), Value(1)},
                                                        {QStringLiteral("price"), Value(1)}})}});
    send(payment);
    // The clock is now at 16000, halfway through the wait that the first payment started.
    advance(15000);
    send(payment);
    // Ends at 45999. The first payment alone would have given the offers at 31001, so an empty
    // result shows that the second one restarted the wait.
    advance(29999);
    EXPECT_EQ(log.filter(QStringLiteral("promo")).size(), 0) << "the second credit moved it";
    // Ends at 46001, the first step past 16000 + 30000, and a single promo line is expected for
    // the two payments.
    advance(2);
    EXPECT_EQ(log.filter(QStringLiteral("promo")), qsl({"promo at 46001"}));
}

// ---- bad input ----

struct BadRow {
    const char* name;
    // Returns the argument list itself and not a message, so a row can also send no argument or
    // one of the wrong kind.
    std::function<zb::rtmp::Args()> args;
};

class BadInput : public ServerMessagesTest, public ::testing::WithParamInterface<BadRow> {};

// Nothing is told, and the account, the follower, the store and the flags stay as they were.
TEST_P(BadInput, IgnoredWithoutAnyChange)
{
    const auto store = zb::store::Store::open(ServerMessages::TIME_ON_CAM);
    ASSERT_TRUE(store);
    // Recognisable values are stored up front, such as 42, 1.0 and "x", so that an unwanted reset
    // or overwrite would show in the comparisons below.
    store->setValue(ServerMessages::TIME_ON_CAM, 42);
    me->setVip(1.0);
    My::setPresents({});
    response.setLastoneSubscribed(QStringLiteral("x"));
    // Taken before the call, because a payment would add the newcomerBonus flag to this map.
    const QVariantMap actions = Settings::actionsForExp.get();
    call(GetParam().args());
    // A change could also come late, through a deferred call or a queued event, so both are given
    // the chance to run before the state is compared.
    advance(31000);
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList());
    EXPECT_EQ(My::coins(), 10);
    EXPECT_EQ(me->experience(), 150);
    EXPECT_EQ(me->vip(), 1.0);
    // Compares the user record itself, so a sign-out that swaps the account would be noticed.
    EXPECT_EQ(My::info(), me);
    EXPECT_TRUE(My::presents().isEmpty());
    EXPECT_EQ(response.lastoneSubscribed(), QStringLiteral("x"));
    EXPECT_EQ(storedTimeOnCam(), 42);
    // The permission to reconnect is taken away by a genuine newConnected message; a malformed one
    // must leave it in place.
    EXPECT_TRUE(FMSRequest::allowRec());
    EXPECT_EQ(Settings::actionsForExp.get(), actions);
    EXPECT_TRUE(gifts.isEmpty());
}

// Wraps a value as the single argument of the call.
zb::rtmp::Args one(const Value& v)
{
    return {v};
}

// Rows leave out or mistype one part of a message that is otherwise plausible. They hold the
// handlers to one rule: check the needed fields first and apply them afterwards, so that a message
// takes effect completely or not at all. Types match by exact spelling, so "REDIRECT" counts as
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadInput,
    ::testing::Values(
        BadRow{"NoArgument", [] { return zb::rtmp::Args{}; }},
        BadRow{"TextArgument", [] { return one(Value("newConnected")); }},
        BadRow{"NumberArgument", [] { return one(Value(3.0)); }},
        BadRow{"NullArgument", [] { return one(Value::null()); }},
        BadRow{"ListArgument", [] { return one(Value::array({Value("redirect")})); }},
        BadRow{"NoType",
               [] {
                   return one(obj({{QStringLiteral("iid"), Value(kBob)}}));
               }},
        BadRow{"TypeNotText",
               [] {
                   return one(obj({{QStringLiteral("type"), Value(1.0)}}));
               }},
        BadRow{"UnknownType", [] { return one(msg("newConnectedd")); }},
        BadRow{"TypeInOtherCase", [] { return one(msg("REDIRECT")); }},
        BadRow{"PrivateMsgSuccessWithoutExperience",
               [] {
                   // The valid coins value must not be applied on its own; the balance stays at 10
                   // because the experience is missing.
                   return one(msg("privateMsg", {{QStringLiteral("result"), Value("scss")},
                                                 {QStringLiteral("coins"), Value(1)}}));
               }},
        BadRow{"PrivateMsgLineNotARecord",
               [] {
                   return one(msg("privateMsg", {{QStringLiteral("result"), Value("getPrivateMsg")},
                                                 {QStringLiteral("msg"), Value("hi")}}));
               }},
        BadRow{"PrivateMsgResultNotText",
               [] {
                   return one(msg("privateMsg", {{QStringLiteral("result"), Value(true)}}));
               }},
        BadRow{"DeletePostIdMissing", [] { return one(msg("deletePostId")); }},
        BadRow{"UpdateLocaleHistoryNotAList",
               [] {
                   return one(msg("updateLocale",
                                  {{QStringLiteral("livingroomHistory"), Value("lines")}}));
               }},
        BadRow{"AdminUpdatePrvwOneBadEntryEndsNothing",
               [] {
                   // The first entry is valid, yet nobody's broadcast is ended. The list therefore
                   // has to be checked to its end before the first entry takes effect.
                   return one(msg("adminUpdatePrvw",
                                  {{QStringLiteral("blocked"),
                                    Value::array({obj({{QStringLiteral("child"), Value(kBob)}}),
                                                  Value("oops")})}}));
               }},
        BadRow{"AdminUpdatePrvwEntryWithoutId",
               [] {
                   // The value under "block" has to be an id in text form; true is not accepted as
                   // one.
                   return one(
                       msg("adminUpdatePrvw",
                           {{QStringLiteral("blocked"),
                             Value::array({obj({{QStringLiteral("block"), Value(true)}})})}}));
               }},
        BadRow{"ExitFromRoomWithoutTarget", [] { return one(msg("exitFromRoom")); }},
        BadRow{"GiftLineWithPathInId",
               [] {
                   // The gift id becomes part of the picture address, so an id with path parts is
                   // refused before a picture is requested. The empty log proves that no request
                   // was made.
                   return one(
                       msg("msgToRoom",
                           {{QStringLiteral("lastMsg"),
                             obj({{QStringLiteral("typeOfMsg"), Value("presentAdd")},
                                  {QStringLiteral("msg"),
                                   obj({{QStringLiteral("fromUid"), Value(kBob)},
                                        {QStringLiteral("toUid"), Value(kAnn)},
                                        {QStringLiteral("newPresent"),
                                         obj({{QStringLiteral("id"), Value("../../x")}})}})}})}}));
               }},
        BadRow{"GiftLineWithoutRecipient",
               [] {
                   // Sender and gift are valid, but no line is made without a recipient id. This
                   // differs from a recipient that is named but cannot be loaded.
                   return one(msg("msgToLivingroom",
                                  {{QStringLiteral("lastMsg"),
                                    obj({{QStringLiteral("typeOfMsg"), Value("presentAdd")},
                                         {QStringLiteral("msg"),
                                          obj({{QStringLiteral("fromUid"), Value(kBob)},
                                               {QStringLiteral("newPresent"),
                                                obj({{QStringLiteral("id"), Value(3)}})}})}})}}));
               }},
        BadRow{"GiftLineLastMsgNotARecord",
               [] {
                   return one(msg("msgToRoom", {{QStringLiteral("lastMsg"), Value("presentAdd")}}));
               }},
        BadRow{"WantBeFriendIidNumber",
               [] {
                   return one(msg("wantBeFriend", {{QStringLiteral("iid"), Value(5.0)}}));
               }},
        BadRow{"WantBeFriendEmptyIid",
               [] {
                   return one(msg("wantBeFriend", {{QStringLiteral("iid"), Value("")}}));
               }},
        BadRow{"TryBunSuccessCostNotNumber",
               [] {
                   // Text is not converted to a number: "40" is refused where 40 and 40.0 are
                   // accepted, and the coins and experience beside it are ignored too.
                   return one(msg("tryBunResp", {{QStringLiteral("resp"), Value("scssBun")},
                                                 {QStringLiteral("realCost"), Value("40")},
                                                 {QStringLiteral("coins"), Value(5)},
                                                 {QStringLiteral("experience"), Value(150)}}));
               }},
        BadRow{"TryBunSuccessWithoutCoins",
               [] {
                   return one(msg("tryBunResp", {{QStringLiteral("resp"), Value("scssBun")},
                                                 {QStringLiteral("realCost"), Value(40)},
                                                 {QStringLiteral("experience"), Value(150)}}));
               }},
        BadRow{"ScssLocalBanWithoutIid", [] { return one(msg("scssLocalBan")); }},
        BadRow{"RecivePresentWithoutSender",
               [] {
                   // The gift list has to stay empty, so the gift is not stored with a blank
                   // sender.
                   return one(
                       msg("recivePresent", {{QStringLiteral("newPresent"),
                                              obj({{QStringLiteral("id"), Value("rose")}})}}));
               }},
        BadRow{"RecivePresentNotARecord",
               [] {
                   return one(msg("recivePresent", {{QStringLiteral("newPresent"), Value(1.0)}}));
               }},
        BadRow{"BuyVipSuccessWithoutExpiry",
               [] {
                   // Without the expiry the purchase is ignored entirely: the 3 coins are not
                   // taken over, the overlays stay open and the coin shop does not appear.
                   return one(msg("buyVip", {{QStringLiteral("scss"), Value(true)},
                                             {QStringLiteral("vip_cost"), Value(7300)},
                                             {QStringLiteral("coins"), Value(3)},
                                             {QStringLiteral("experience"), Value(150)}}));
               }},
        BadRow{"VipStatusNotNumber",
               [] {
                   return one(msg("vipStatusChanged", {{QStringLiteral("vip"), Value("soon")}}));
               }},
        BadRow{"BuyStickersWithoutCoins",
               [] {
                   // The refusal line depends on the balance being present; compare the row in the
                   // first table where 2 coins come with the same answer.
                   return one(msg("buyStickers", {{QStringLiteral("buyType"), Value("noMoney")}}));
               }},
        BadRow{"BuyStickersSuccessWithPathInPackName",
               [] {
                   // The pack name also ends up in a picture address, so path parts in it are
                   // refused. The new balance and sticker map are dropped with it.
                   return one(
                       msg("buyStickers", {{QStringLiteral("coins"), Value(4)},
                                           {QStringLiteral("buyType"), Value("scss")},
                                           {QStringLiteral("experience"), Value(150)},
                                           {QStringLiteral("stickers"), obj({})},
                                           {QStringLiteral("psckInfo"),
                                            obj({{QStringLiteral("num"), Value(1)},
                                                 {QStringLiteral("packName"), Value("a/../b")},
                                                 {QStringLiteral("price"), Value(5)}})}}));
               }},
        BadRow{"BuyStickersSuccessWithoutPack",
               [] {
                   // The sticker map and the balance are usable, but without the pack record they
                   // are not applied either.
                   return one(msg("buyStickers", {{QStringLiteral("coins"), Value(4)},
                                                  {QStringLiteral("buyType"), Value("scss")},
                                                  {QStringLiteral("experience"), Value(150)},
                                                  {QStringLiteral("stickers"), obj({})}}));
               }},
        BadRow{"RefreshStickersNotAMap",
               [] {
                   return one(msg("refreshStickers", {{QStringLiteral("stickers"), Value("x")}}));
               }},
        BadRow{"NeedToBuyStickersMarkupPack",
               [] {
                   // The name is refused before the picture cache is asked, otherwise a "cache"
                   // line would be in the log.
                   return one(msg("needToBuyStickers",
                                  {{QStringLiteral("stickersPack"), Value("<b>cats</b>")}}));
               }},
        BadRow{"TransactionWithoutUpdate", [] { return one(msg("transaction")); }},
        BadRow{"TransactionPaymentWithoutPrice",
               [] {
                   // The price is needed for the texts; without it the balance stays at 10 and no
                   // bonus flag is set.
                   return one(msg("transaction", {{QStringLiteral("update"),
                                                   obj({{QStringLiteral("type"), Value("payment")},
                                                        {QStringLiteral("coins"), Value(9)}})}}));
               }},
        BadRow{"TransactionSubscriptionWithoutVip",
               [] {
                   return one(msg("transaction",
                                  {{QStringLiteral("update"),
                                    obj({{QStringLiteral("type"), Value("subscriptions")}})}}));
               }}),
    [](const ::testing::TestParamInfo<BadRow>& info) { return std::string(info.param.name); });

// ---- session control on real connections ----

// Both connections up against the stand-in; the server's message arrives over the wire.
class ConnectionsTest : public ::testing::Test {
protected:
    // Prepares the real client: the test server has to listen before its addresses are put into
    // the settings, and the settings have to be in place before FMSRequest starts.
    ConnectionsTest()
    {
        resetModuleState();
        // EXPECT is used because a fatal assertion returns from the function, which C++ does not
        // allow in this form inside a constructor.
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        QObject::connect(&FMSRequest::nsClient().messages(), &ServerMessages::connectedElsewhere,
                         &context, [this] { log << QStringLiteral("alert"); });
        QObject::connect(&FMSRequest::nsClient().messages(), &ServerMessages::roomExitDue, &context,
                         [this] { log << QStringLiteral("exit room"); });
        // No text service is installed in this fixture, so expected lines show the bare key
        // without the angle brackets used above.
        QObject::connect(&FMSRequest::nsClient(), &FMSResponse::systemLine, &context,
                         [this](const SystemLine& l) { log << QStringLiteral("line ") + l.text; });
    }
    // Resets the module state while the test server and the clock are still alive, since members
    // are destroyed after this body.
    ~ConnectionsTest() override { resetModuleState(); }

    // Waits for a condition that depends on real network traffic while the client's own time is
    // manual. Returns whether the condition came true.
    bool until(const std::function<bool()>& done)
    {
        return zb::test::waitUntil([&] {
            // Time moves just while deferred calls are waiting. Otherwise the clock stands still
            // however long the wait lasts, so waiting alone does not bring a pending reconnect
            // closer.
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }
    // Opens the main and the live connection and reports whether both came up. Tests assert on the
    // result, as the later steps mean nothing without it.
    bool bothUp()
    {
        FMSRequest::connectFMS();
        FMSRequest::connectToLiveFMS();
        return until(
            [] { return FMSRequest::checkConnection() && FMSRequest::liveNc().isConnected(); });
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
    QObject context;
    QStringList log;
};

TEST_F(ConnectionsTest, NewConnectedClosesBothAndNothingReconnects)
{
    ASSERT_TRUE(bothUp());
    // A baseline of the connects the server has seen; a later reconnect would raise this number.
    const auto connectsBefore = standin.connects().size();
    standin.pushCall(ServerMessages::RESPONSE_FMS, {msg("newConnected")});
    // Both connections must go down, though the message arrives over just the main one.
    ASSERT_TRUE(until(
        [] { return !FMSRequest::checkConnection() && !FMSRequest::liveNc().isConnected(); }));
    // The user is told first, and leaving the room comes last.
    EXPECT_EQ(log, qsl({"line another_connection", "alert", "exit room"}));
    // Withdrawing this permission is what keeps the closed connections from being opened again.
    EXPECT_FALSE(FMSRequest::allowRec());
    // Goes beyond the longest possible delay, the minimum plus the entire random span, with one
    // second to spare. A reconnect that was still armed would fall due by then.
    clock.advance(FMSRequest::RECONNECT_MIN_MS + FMSRequest::RECONNECT_SPAN_MS + 1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(FMSRequest::mainReconnectPending());
    EXPECT_FALSE(FMSRequest::liveReconnectPending());
    EXPECT_EQ(standin.connects().size(), connectsBefore) << "nothing reconnected";
}

// A stream reconnect armed before the message is dropped with the permission.
TEST_F(ConnectionsTest, NewConnectedCancelsAnArmedReconnect)
{
    ASSERT_TRUE(bothUp());
    standin.dropLive();
    // The drop is noticed asynchronously, so the test waits until the reconnect is armed. Sending
    // the message earlier would not test the cancelling.
    ASSERT_TRUE(until([] { return FMSRequest::liveReconnectPending(); }));
    const auto connectsBefore = standin.connects().size();
    standin.pushCall(ServerMessages::RESPONSE_FMS, {msg("newConnected")});
    // The live connection is already down, so the main one closing is the sign that the message
    // has been handled.
    ASSERT_TRUE(until([] { return !FMSRequest::checkConnection(); }));
    EXPECT_FALSE(FMSRequest::liveReconnectPending());
    clock.advance(FMSRequest::RECONNECT_MIN_MS + FMSRequest::RECONNECT_SPAN_MS + 1000);
    zb::test::waitUntil([] { return false; }, 200); // a connect would reach the stand-in by now
    EXPECT_EQ(standin.connects().size(), connectsBefore) << "nothing reconnected";
}

TEST_F(ConnectionsTest, EndLocalBanConnectsTheMainConnection)
{
    int ended = 0;
    QObject::connect(&FMSRequest::nsClient().messages(), &ServerMessages::localBanEnded, &context,
                     [&] { ++ended; });
    // The main connection is not up yet, so the message cannot come over the wire; it is given
    // straight to the method the connection would call.
    const auto* method = FMSRequest::nsClient().client()->find(ServerMessages::RESPONSE_FMS);
    ASSERT_NE(method, nullptr);
    (*method)({msg("endLocalBan")});
    // The signal is given inside the call, before the connection is up.
    EXPECT_EQ(ended, 1);
    ASSERT_TRUE(until([] { return FMSRequest::checkConnection(); }));
    const auto connects = standin.connects().size();
    (*method)({msg("endLocalBan")});
    zb::test::waitUntil([] { return false; }, 200); // a connect would reach the stand-in by now
    // The second message is still announced, but it must not open a further connection. The
    // server's connect count shows that.
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(standin.connects().size(), connects) << "nothing while the connection is up";
}

} // namespace
