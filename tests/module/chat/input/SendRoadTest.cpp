/*
 * Presses the chat's send button against an in-process RTMP server and checks what was sent, what
 * was shown and what stayed in the input. The fixture signs a user in, loads a small card
 * catalogue, connects the session and replaces the input's services with lambdas that record into
 * its own lists. A test arranges state, sets the input text, calls sendMsg or addSmile, and then
 * flushes so that the recorded server calls are complete before they are counted. Module state is
 * global, so it is reset before and after a test, and the server clock is set only once the
 * connection has settled.
 */
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"
#include "platform/rtmp/Connection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kU7 = u"b00000000000000000000000000000b7"_s;
// Milliseconds, like the hour below. Card starts, VIP marks and private room ids are placed
// relative to this instant.
constexpr double kNow = 1'000'000'000'000;
constexpr double kHour = 3'600'000;

// Builds one catalogue entry. A negative energyCost leaves that member out of the map, so a card
// without a cost differs from one whose cost is 0.
QVariantMap card(std::initializer_list<int> actions, double energyCost = -1)
{
    QVariantList list;
    for (int a : actions)
        list << a;
    // Ten hours is far longer than the one second that has passed since the tests start a card at
    // kNow - 1000, so an added card is still in force.
    QVariantMap m{{u"duration"_s, 10 * kHour}, {u"actions"_s, list}};
    if (energyCost >= 0)
        m.insert(u"energyCost"_s, energyCost);
    return m;
}

// The signed-in user kMe and the addressee u7, the card catalogue, the server clock at kNow,
// the session connected to the in-process stand-in. System lines and routed lines are kept.
class SendRoad : public ::testing::Test {
protected:
    // The order matters: the reset comes first because it would wipe what follows, the users exist
    // before My points at one of them, and the FMS addresses are set before the session starts.
    void SetUp() override
    {
        resetModuleState();
        UserServices users;
        Buffs::fillUserServices(users);
        installUserServices(std::move(users));
        // The tests refer to these cards by number. Cards 6 and 7 both silence, but only 6 also
        // carries USER_BAN, which is what separates the two silence rules. Card 20 has no action
        // and only changes the energy cost.
        Cards::importCards({
            {u"6"_s, card({Cards::SILENCES, Cards::USER_BAN})},
            {u"7"_s, card({Cards::SILENCES})},
            {u"8"_s, card({Cards::DEATH})},
            {u"20"_s, card({}, 0.5)},
            {u"48"_s, card({Cards::VIP_ONLY})},
        });
        me = User::make(kMe);
        me->setName(u"me"_s);
        PoolUsers::addUser(me);
        My::setInfo(me);
        // Energy counts what is already spent: 0 lets a line through, while a value near the
        // maximum is refused in the energy cases.
        My::setEnergy(0);
        u7 = User::make(kU7);
        u7->setName(u"Ann"_s);
        PoolUsers::addUser(u7);
        // Pinned to 5 so that the 4 units left by lowEnergy are one too few.
        EnergyCosts::SEND_MESSAGE = 5;

        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        FMSRequest::connectFMS();
        ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));
        // Waits out the log-in exchange, so that a server time arriving with it cannot replace the
        // one set next.
        flush();
        // The log-in anchored the server clock; the cards and VIP marks are set against kNow.
        Server::setTime(kNow);

        ChatInputServices s;
        // Returning true means the sign-in was shown and the send must stop. The marker goes into
        // the same list as the system lines, so the cases can check both through lines.value(0).
        s.showLogInForGuest = [this] {
            if (signedIn)
                return false;
            lines << u"sign-in"_s;
            return true;
        };
        s.isSticker = [this](const QString& code) { return stickers.contains(code); };
        s.fanTalkingVIP = [this](const QString& uid) { return fansOf.contains(uid); };
        // Records the line together with its chat id, which tells main chat lines from room lines.
        s.addMessageToChat = [this](const MessageModelPtr& line, const QString& chat) {
            shown.emplace_back(line, chat);
        };
        ChatInput::installServices(std::move(s));
        // The notifier is reached statically and is not owned by the fixture, so the connection is
        // bound to context and ends with it. Otherwise a later test's system lines would call into
        // a destroyed fixture.
        QObject::connect(ChatInput::notifier(), &ChatInputState::systemMessageAdded, &context,
                         [this](const QString& text, const QVariantMap&) { lines << text; });
        input = std::make_unique<ChatInput>();
    }
    void TearDown() override
    {
        // The input goes first, while the module state it works with is still in place.
        input.reset();
        resetModuleState();
    }

public:
    // Every command sent so far has reached the stand-in once this returns.
    void flush()
    {
        // Commands on one connection arrive in order, so an answer to this last call shows that
        // the earlier ones were received. A result and a status both count, because only the
        // arrival matters and not whether the room was entered.
        bool answered = false;
        zb::rtmp::Responder r;
        r.result = [&answered](const Value&) { answered = true; };
        r.status = [&answered](const Value&) { answered = true; };
        ASSERT_GE(FMSRequest::call(u"goInRoom"_s, r, {Value::null()}), 0);
        ASSERT_TRUE(zb::test::waitUntil([&answered] { return answered; }));
    }
    // Keeps only the two chat commands, so that log-in traffic and the goInRoom of flush do not
    // disturb the counts.
    std::vector<RtmpStandin::Call> chatCalls() const
    {
        std::vector<RtmpStandin::Call> out;
        for (const auto& c : standin.calls())
            if (c.name == u"sendMsgToLR" || c.name == u"msgToLivingroom")
                out.push_back(c);
        return out;
    }
    // The id is set before the screen opens, so the room is already known when navigation switches
    // to it.
    void enterRoom(const QString& id)
    {
        RoomScreen::setRoomId(id);
        NavigationLogic::openRoomScreen();
    }
    // Only sets the addressee and the private flag. The tests type the matching prefix themselves:
    // "@Ann " for a public line, "@@Ann " for a private one.
    void addressU7(bool isPrivate = false)
    {
        ChatInput::setDirectToUser(u7);
        ChatInput::setToPrivate(isPrivate);
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    // Holds no data; its lifetime limits the connection made in SetUp.
    QObject context;
    UserPtr me, u7;
    std::unique_ptr<ChatInput> input;
    bool signedIn = true;
    QStringList stickers;
    QStringList fansOf;
    QStringList lines;
    std::vector<std::pair<MessageModelPtr, QString>> shown;
};

// ---- the checks of the send button, in their order ----

struct CheckCase {
    const char* name;
    // Arranges the state before the text is typed; may be empty, and the test then skips it.
    std::function<void(SendRoad&)> given;
    const char16_t* typed;
    const char16_t* line;  // the first system line, "" for none
    bool sent;             // a command went out
    const char16_t* after; // the input text after the press
};

class SendChecks : public SendRoad, public ::testing::WithParamInterface<CheckCase> {};

// Runs one row of the table: arrange, type, press, flush, compare. Flushing matters for the
// refusals too, since a command still on its way would make "nothing was sent" pass wrongly.
TEST_P(SendChecks, StopAtTheFirstFailingCheckAndKeepTheTextUnlessSent)
{
    const CheckCase& c = GetParam();
    if (c.given)
        c.given(*this);
    ChatInput::setInputText(QString::fromUtf16(c.typed));
    input->sendMsg();
    flush();
    // value(0) gives a null string when the list is empty, and that compares equal to the "" of
    // rows which expect no line.
    EXPECT_EQ(lines.value(0), QString::fromUtf16(c.line)) << lines.join(u" | "_s).toStdString();
    EXPECT_EQ(chatCalls().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(ChatInput::inputText(), QString::fromUtf16(c.after));
    EXPECT_TRUE(standin.catalogueFaults().empty()) << "the stand-in's catalogue refused a command";
}

// The last part of the id is the room's start time in base 36. This one is 999992800000, two hours
// before kNow, and is refused; the one below is 999999999000, one second before, and still accepts
// lines.
const QString kPrivateRoom = kU7 + u"_0_"_s + QString::number(qint64(kNow - 2 * kHour), 36);
const QString kFreshPrivateRoom = kU7 + u"_0_"_s + QString::number(qint64(kNow - 1000), 36);

void silence(SendRoad&)
{
    Buffs::addBuff(kMe, 6, kNow - 1000);
}
// Card 7 silences without the ban action, so the exception for the user's own room does not apply
// to it.
void plainSilence(SendRoad&)
{
    Buffs::addBuff(kMe, 7, kNow - 1000);
}
void death(SendRoad&)
{
    Buffs::addBuff(kMe, 8, kNow - 1000);
}
// Leaves 4 units below the maximum for level 0. A line costs 5, so it is refused; with card 20 the
// cost is 5 * 0.5 = 2.5 and it fits.
void lowEnergy(SendRoad&)
{
    My::setEnergy(User::getMaxEnergy(0) - 4);
}
// Both steps are needed in the main chat: the card makes Ann reachable for VIPs only, and
// addressing her makes that card matter to the line.
void u7VipOnly(SendRoad& t)
{
    Buffs::addBuff(kU7, 48, kNow - 1000);
    t.addressU7();
}

// Besides testing single checks, several rows break two at once and expect the line of the earlier
// one, which fixes the order: sign-in, room hour, VIP only, silence, death, energy. Moving a check
// in sendMsg shows up here as a different first line. A refused row keeps its text, and a sent one
// keeps at most the addressee prefix.
INSTANTIATE_TEST_SUITE_P(
    Order, SendChecks,
    ::testing::Values(
        CheckCase{"PlainLineGoesAndEmpties", {}, u"hello", u"", true, u""},
        CheckCase{"GuestGetsTheSignIn", [](SendRoad& t) { t.signedIn = false; }, u"hello",
                  u"sign-in", false, u"hello"},
        CheckCase{"SignInComesBeforeTheRoomsHour",
                  [](SendRoad& t) {
                      // Two checks fail here, and the sign-in must win over the room that is over.
                      t.signedIn = false;
                      t.enterRoom(kPrivateRoom);
                  },
                  u"hello", u"sign-in", false, u"hello"},
        CheckCase{"PrivateRoomOverIsRefused", [](SendRoad& t) { t.enterRoom(kPrivateRoom); },
                  u"hello", u"hours_elapsed_private_room", false, u"hello"},
        CheckCase{"PrivateRoomWithinItsHourSends",
                  [](SendRoad& t) { t.enterRoom(kFreshPrivateRoom); }, u"hello", u"", true, u""},
        CheckCase{"VipOnlyAddresseeRefusesAndKeepsTheText", u7VipOnly, u"@Ann hi", u"only_for_vip",
                  false, u"@Ann hi"},
        CheckCase{"VipOnlyLetsAFanThrough",
                  [](SendRoad& t) {
                      u7VipOnly(t);
                      // One of the ways past the VIP-only card; the rows below try a running VIP
                      // mark and the admin flag.
                      t.fansOf << kU7;
                  },
                  u"@Ann hi", u"", true, u"@Ann "},
        CheckCase{"VipMarkInTheFutureCounts",
                  [](SendRoad& t) {
                      u7VipOnly(t);
                      // The mark is an end time compared with the server clock: kNow + 1 h still
                      // counts, while kNow - 1 h in the next row does not.
                      t.me->setVip(kNow + kHour);
                  },
                  u"@Ann hi", u"", true, u"@Ann "},
        CheckCase{"VipMarkInThePastDoesNot",
                  [](SendRoad& t) {
                      u7VipOnly(t);
                      t.me->setVip(kNow - kHour);
                  },
                  u"@Ann hi", u"only_for_vip", false, u"@Ann hi"},
        CheckCase{"ModeratorWritesToVipOnly",
                  [](SendRoad& t) {
                      u7VipOnly(t);
                      My::setAdmin(true);
                  },
                  u"@Ann hi", u"", true, u"@Ann "},
        CheckCase{"RoomOwnersVipOnlyCardCounts",
                  [](SendRoad& t) {
                      // No addressee is set here. The room id begins with Ann's id, so her card is
                      // found through the room she owns.
                      Buffs::addBuff(kU7, 48, kNow - 1000);
                      t.enterRoom(kU7 + u"_1"_s);
                  },
                  u"hello", u"only_for_vip", false, u"hello"},
        CheckCase{"VipOnlyComesBeforeSilence",
                  [](SendRoad& t) {
                      u7VipOnly(t);
                      silence(t);
                  },
                  u"@Ann hi", u"only_for_vip", false, u"@Ann hi"},
        CheckCase{"BanSilenceElsewhere", silence, u"hello", u"ban_warning2\r\n %unban%", false,
                  u"hello"},
        CheckCase{"BanSilenceWritesInTheOwnRoom",
                  [](SendRoad& t) {
                      silence(t);
                      // A room whose id is the user's own id. The ban silence lifts there, and the
                      // same room in the next row shows that the plain silence does not.
                      t.enterRoom(kMe);
                  },
                  u"hello", u"", true, u""},
        CheckCase{"PlainSilenceEverywhere",
                  [](SendRoad& t) {
                      plainSilence(t);
                      t.enterRoom(kMe);
                  },
                  u"hello", u"sticker_silenes_warning", false, u"hello"},
        CheckCase{"SilenceComesBeforeDeath",
                  [](SendRoad& t) {
                      plainSilence(t);
                      death(t);
                  },
                  u"hello", u"sticker_silenes_warning", false, u"hello"},
        CheckCase{"DeathKeepsTheText", death, u"hello", u"sticker_death_warning_in_chat", false,
                  u"hello"},
        CheckCase{"DeathComesBeforeEnergy",
                  [](SendRoad& t) {
                      death(t);
                      lowEnergy(t);
                  },
                  u"hello", u"sticker_death_warning_in_chat", false, u"hello"},
        CheckCase{"EnergyShortKeepsTheText", lowEnergy, u"hello", u"lacks_energy_warning", false,
                  u"hello"},
        CheckCase{"EnergyFactorOfTheCardsInForce",
                  [](SendRoad& t) {
                      lowEnergy(t);
                      Buffs::addBuff(kMe, 20, kNow - 1000);
                  },
                  u"hello", u"", true, u""},
        CheckCase{"PrivateLineSkipsTheEnergyCheck",
                  [](SendRoad& t) {
                      // Under the same shortage a public line is refused, so passing here shows
                      // that the private flag skips the check.
                      lowEnergy(t);
                      t.addressU7(true);
                  },
                  u"@@Ann psst", u"", true, u"@@Ann "},
        CheckCase{"OnlyBlanksSendNothing", {}, u"   ", u"", false, u"   "},
        CheckCase{"PrefixAloneSendsNothing", [](SendRoad& t) { t.addressU7(); }, u"@Ann ", u"",
                  false, u"@Ann "},
        CheckCase{"HiddenInputSendsNothing", [](SendRoad&) { ChatInput::setInputVisible(false); },
                  u"hello", u"", false, u"hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the refusal without a session. There is no flush, because it needs an answer from the
// server.
TEST_F(SendRoad, OfflineRefusalKeepsTheTextAndSaysWhy)
{
    FMSRequest::nc().close();
    // Closing may take effect later, so the press waits until the session itself reports the loss.
    ASSERT_TRUE(zb::test::waitUntil([] { return !FMSRequest::checkConnection(); }));
    ChatInput::setInputText(u"hello"_s);
    input->sendMsg();
    EXPECT_EQ(ChatInput::inputText(), u"hello"_s);
    EXPECT_EQ(lines, QStringList{u"chat_offline_warning"_s});
    EXPECT_EQ(input->refusal(), u"chat_offline_warning"_s);
    EXPECT_FALSE(input->online());
    EXPECT_TRUE(shown.empty());
}

// ---- what goes out ----

TEST_F(SendRoad, PublicLineInTheMainChatGoesOutAndShowsOnce)
{
    // The blanks on both sides are trimmed and one space is put in front, so "  hello  " travels
    // and is shown as " hello".
    ChatInput::setInputText(u"  hello  "_s);
    input->sendMsg();
    flush();
    const auto calls = chatCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, u"msgToLivingroom"_s);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0][u"text"].toString(), u" hello"_s);
    EXPECT_EQ(calls[0].args[0][u"from"].toString(), kMe);
    // The second argument is the private addressee, null for a public line.
    EXPECT_TRUE(calls[0].args[1].isNull());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, MessageModel::MAIN_CHAT);
    EXPECT_EQ(shown[0].first->text(), u" hello"_s);
}

// In a room the command changes to sendMsgToLR and gains a third argument, the room id. The prefix
// is cut from the text, the addressee travels in "to", and the prefix stays in the input for the
// next line.
TEST_F(SendRoad, AddressedLineInARoomNamesTheRoomAndKeepsThePrefix)
{
    const QString room = kU7 + u"_1"_s;
    enterRoom(room);
    addressU7();
    ChatInput::setInputText(u"@Ann hi"_s);
    input->sendMsg();
    flush();
    const auto calls = chatCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, u"sendMsgToLR"_s);
    ASSERT_EQ(calls[0].args.size(), 3u);
    EXPECT_EQ(calls[0].args[0][u"text"].toString(), u" hi"_s);
    EXPECT_EQ(calls[0].args[0][u"to"].toString(), kU7);
    EXPECT_TRUE(calls[0].args[1].isNull()) << "a public line names no private addressee";
    EXPECT_EQ(calls[0].args[2].toString(), room);
    EXPECT_EQ(ChatInput::inputText(), u"@Ann "_s);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, room);
}

TEST_F(SendRoad, PrivateLineNamesTheAddresseeAndIsNotShownHere)
{
    addressU7(true);
    ChatInput::setInputText(u"@@Ann psst"_s);
    input->sendMsg();
    flush();
    const auto calls = chatCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Unlike a public line, a private one names the addressee in the second argument.
    EXPECT_EQ(calls[0].args[1].toString(), kU7);
    EXPECT_TRUE(shown.empty());
}

// The line is shown locally and the input empties as after a normal send, so the user gets no sign
// that nothing left.
TEST_F(SendRoad, QuietUserSeesTheLineButNothingIsSent)
{
    My::setCantTalk(true);
    ChatInput::setInputText(u"hello"_s);
    input->sendMsg();
    flush();
    EXPECT_TRUE(chatCalls().empty());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(ChatInput::inputText(), QString());
}

// Calls sendMessage directly with a ready record, so the limit is shown to hold below the input
// field as well.
TEST_F(SendRoad, LongLineIsCutTo200)
{
    const QString record = QString(250, u'x');
    auto line = MessageModel::make();
    line->setFromId(kMe);
    line->setText(record);
    EXPECT_TRUE(ChatInput::sendMessage(line));
    flush();
    ASSERT_EQ(chatCalls().size(), 1u);
    EXPECT_EQ(chatCalls()[0].args[0][u"text"].toString().size(), ChatInput::MAX_CHARS);
}

// ---- stickers ----

struct StickerCase {
    const char* name;
    const char16_t* typed;
    // Whether the sticker service recognises cats_3 in this case.
    bool known;
    const char16_t* sent; // the record's text, "" for nothing sent
};

class StickerLines : public SendRoad, public ::testing::WithParamInterface<StickerCase> {};

TEST_P(StickerLines, OnlyAWholeCodeOfAUsablePackIsASticker)
{
    const StickerCase& c = GetParam();
    // Must happen before the press, since the service lambda looks the code up in this list.
    if (c.known)
        stickers << u"cats_3"_s;
    ChatInput::setInputText(QString::fromUtf16(c.typed));
    input->sendMsg();
    flush();
    const auto calls = chatCalls();
    const QString want = QString::fromUtf16(c.sent);
    ASSERT_EQ(calls.size(), want.isEmpty() ? 0u : 1u);
    if (!want.isEmpty()) {
        EXPECT_EQ(calls[0].args[0][u"text"].toString(), want);
    }
}

// A sticker goes out as the bare code without the leading space; other text gets that space. "
// *cats_3* " is trimmed first and so still counts as a whole code, while two codes in a row or a
// code inside a sentence stay ordinary text with their asterisks.
INSTANTIATE_TEST_SUITE_P(
    Codes, StickerLines,
    ::testing::Values(StickerCase{"UsablePack", u" *cats_3* ", true, u"cats_3"},
                      StickerCase{"PackNotUsable", u"*cats_3*", false, u" *cats_3*"},
                      StickerCase{"CodeInsideText", u"look *cats_3* here", true,
                                  u" look *cats_3* here"},
                      StickerCase{"TwoCodes", u"*cats_3**cats_3*", true, u" *cats_3**cats_3*"},
                      StickerCase{"BareAsterisks", u"**", true, u" **"},
                      StickerCase{"LastPieceIsNotTakenAlone", u"a*b", true, u" a*b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first half sends as a guest, which typed text could not do. The second adds a silence and
// expects the same call to be refused.
TEST_F(SendRoad, PickerStickerSkipsSignInButNotSilence)
{
    stickers << u"cats_3"_s;
    signedIn = false;
    input->addSmile(u"cats_3"_s);
    flush();
    ASSERT_EQ(chatCalls().size(), 1u);
    EXPECT_EQ(chatCalls()[0].args[0][u"text"].toString(), u"cats_3"_s);

    plainSilence(*this);
    // Text left in the field must survive, as addSmile sends its own record and not what was
    // typed.
    ChatInput::setInputText(u"typed"_s);
    input->addSmile(u"cats_3"_s);
    flush();
    // Still 1, the sticker from the first half; the silenced one added no call.
    EXPECT_EQ(chatCalls().size(), 1u);
    EXPECT_EQ(lines, QStringList{u"sticker_silenes_warning"_s});
    EXPECT_EQ(ChatInput::inputText(), u"typed"_s);
}

} // namespace
