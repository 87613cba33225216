/*
 * Checks how incoming lines and histories are routed to the visible list, to the two stored
 * histories, to sounds and to private dialogs. The static ChatScreen functions get recording
 * callbacks in place of the real services and list, so each test reads the fixture's string lists
 * and counters. The panel supplies the state that decides what is on screen. Picture downloads
 * stay pending until a test completes them, and deferred work runs when advance() moves the clock.
 * Since the module's state is static, it is reset before and after each test.
 */
#include "module/chat/panel/ChatScreen.h"

#include "ManualClock.h"
#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"

#include <functional>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMe = u"me00000000000001"_s;
const QString kBob = u"bob0000000000001"_s;
const QString kAnn = u"ann0000000000001"_s;
const QString kRoom = u"room000000000001"_s;
const QString kLang = u"en"_s;

// Leaves out the addressee and the private flag when they are not set, so the parser also meets
// records without these keys.
QVariantMap record(const QString& id, const QString& from, const QString& text,
                   const QString& to = {}, bool isPrivate = false)
{
    QVariantMap r{{u"postId"_s, id}, {u"from"_s, from}, {u"text"_s, text}};
    if (!to.isEmpty())
        r.insert(u"to"_s, to);
    if (isPrivate)
        r.insert(u"private"_s, true);
    return r;
}

MessageModelPtr line(const QString& id, const QString& from = kBob, const QString& to = {},
                     bool isPrivate = false)
{
    return MessageModel::fromAMF(record(id, from, u"hi "_s + id, to, isPrivate));
}

// Gives an empty list both for a missing history and for an empty one; tests that need the
// difference ask has_value().
QStringList ids(const std::optional<History>& history)
{
    QStringList out;
    if (history)
        for (const MessageModelPtr& m : *history)
            out << m->id();
    return out;
}

class ChatScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because everything below writes into the static state it clears. Some tests
        // call SetUp() again to start afresh.
        resetModuleState();
        Settings::IMG_URL = u"https://img.test"_s;
        Settings::RESOLUTION = u"s"_s;
        My::setInfo(User::make(kMe));
        My::setLangGroup(kLang);
        // Puts the users that the lines refer to by id into the pool beforehand.
        for (const QString& id : {kMe, kBob, kAnn})
            PoolUsers::addUser(User::make(id));
        // Histories are held back until settings have arrived, so even this empty map is needed
        // for them to render.
        MySO::applyBasicData({{u"settings"_s, QVariantMap{}}});
        BitmapLoaderManager::setTransport(
            [this](const QUrl& url, std::function<void(Fetched)> done) {
                // Keeps the callback instead of answering, which lets a test look at the state
                // while a picture is still loading.
                fetches.push_back({url.toString(), std::move(done)});
            });
        ChatScreen::installServices({
            .roomLayout = [this] { return roomLayout; },
            .playEff = [this](bool priv) { sounds << (priv ? u"private"_s : u"addressed"_s); },
            .isSticker = [](const QString& t) { return t.startsWith(u"pack_"_s); },
            .addPrivate = [this](const MessageModelPtr& m,
                                 const QString& from) { dialogs << m->id() + u'/' + from; },
            .takePushNotices =
                [this] {
                    // Hands over the notices and empties the store, so a second call gets none.
                    QStringList taken = pushes;
                    pushes.clear();
                    return taken;
                },
            .addSystemMessage = [this](const QString& text) { shown << u"sys:"_s + text; },
        });
        ChatScreen::installList({
            .addMsg = [this](const MessageModelPtr& m) { shown << m->id(); },
            .showRoom =
                [this](const History& lines) {
                    // Replaces what was shown, as a newly rendered history does, and counts the
                    // renderings.
                    shown.clear();
                    ++rendered;
                    for (const MessageModelPtr& m : lines)
                        shown << m->id();
                },
            .clearWithoutPrivate = [this] { ++privateKeptClears; },
            .clearAll = [this] { shown.clear(); },
            .deletePost = [this](const QString& id) { deleted << id; },
            .goDown = [this](bool, bool) { ++scrolls; },
            .popup = [this] { return panel.state() == ChatScreen::ROOM_POP_UP; },
        });
    }
    void TearDown() override
    {
        // The transport captures this fixture, so it is removed before the fixture goes away.
        BitmapLoaderManager::setTransport({});
        resetModuleState();
    }
    void finishFetches()
    {
        // Takes the pending downloads out first: a callback may start a new one, which would
        // otherwise grow the vector during the loop.
        auto pending = std::move(fetches);
        fetches.clear();
        for (auto& f : pending)
            f.second(Fetched{{}, u"unreachable"_s});
    }
    // Deferred calls run on the next frame after their time.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        FunctionUtils::update();
    }
    // Both histories hold lines, as after the first rendered histories.
    void renderBoth()
    {
        // Showing an empty main history and clearing the user's own room leave both histories
        // present but empty, and from then on lines are stored.
        ChatScreen::showRoom(History{}, ChatScreen::MAIN_HISTORY);
        ChatScreen::clearRoom(kMe);
        // Clears the recorder last, so that nothing from the preparation counts in the test.
        shown.clear();
    }

    // Declared before the panel, so it is constructed earlier and destroyed later than the panel.
    zb::test::ManualClock clock{1000};
    ChatScreen panel;
    bool roomLayout = false;
    QStringList shown;
    QStringList sounds;
    QStringList dialogs;
    QStringList deleted;
    QStringList pushes;
    int rendered = 0;
    int privateKeptClears = 0;
    int scrolls = 0;
    std::vector<std::pair<QString, std::function<void(Fetched)>>> fetches;
};

// One routing case: the panel state, the route and the two flags, then the three places where the
// line is expected. justRenderGen stores without showing and noHist shows without storing, so with
// both set the line goes nowhere.
struct RouteRow {
    const char* name;
    QString state;
    QString toRoom;
    bool isPrivate;
    bool justRenderGen;
    bool noHist;
    bool shown;
    bool inMain;
    bool inOwnRoom;
};

TEST_F(ChatScreenTest, RoutesEachLineToTheListAndHistoriesByStateAndRoute)
{
    const QString main = MessageModel::MAIN_CHAT;
    const QString all = MessageModel::ALL_CHAT;
    const QString chatOnly = ChatScreen::CHAT_ONLY;
    const QString popUp = ChatScreen::ROOM_POP_UP;
    const QString split = ChatScreen::ROOM_SPLIT;
    const QString posters = ChatScreen::POSTERS_SPLIT;
    const std::vector<RouteRow> rows{
        {"main line in the main chat", chatOnly, main, false, false, false, true, true, false},
        {"main line beside the catalogue", posters, main, false, false, false, true, true, false},
        {"main line over a room is stored only", popUp, main, false, false, false, false, true,
         false},
        {"room line in the main chat: neither", chatOnly, kRoom, false, false, false, false, false,
         false},
        {"room line in its room", split, kRoom, false, false, false, true, false, false},
        {"own room line while in it", split, kMe, false, false, false, true, false, true},
        {"own room line from elsewhere is stored", chatOnly, kMe, false, true, false, false, false,
         true},
        {"private line in every state", popUp, all, true, false, false, true, true, false},
        {"private line in the main chat", chatOnly, all, true, false, false, true, true, false},
        {"own echo: neither", chatOnly, main, false, true, true, false, false, false},
        {"show only", chatOnly, main, false, false, true, true, false, false},
    };
    for (const RouteRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a clean module, as lines stored for one row would show up in the
        // next.
        resetModuleState();
        SetUp();
        // Needed separately, because neither SetUp() nor renderBoth() empties this list.
        dialogs.clear();
        renderBoth();
        // Set after the histories are prepared, so that only the line under test is routed by the
        // row's state.
        panel.setState(row.state);
        // The line names no addressee, so its route comes from toRoom alone.
        const MessageModelPtr m = line(u"L1"_s, kBob, {}, row.isPrivate);
        ChatScreen::addMessageToChat(m, row.toRoom, row.justRenderGen, row.noHist);
        EXPECT_EQ(shown, row.shown ? QStringList{u"L1"_s} : QStringList{});
        EXPECT_EQ(ids(ChatScreen::mainHistory()),
                  row.inMain ? QStringList{u"L1"_s} : QStringList{});
        EXPECT_EQ(ids(ChatScreen::myRoomHistory()),
                  row.inOwnRoom ? QStringList{u"L1"_s} : QStringList{});
        // A private line also goes to the dialog with its sender, whatever the state.
        EXPECT_EQ(dialogs, row.isPrivate ? QStringList{u"L1/"_s + kBob} : QStringList{});
    }
}

TEST_F(ChatScreenTest, HistoriesKeepTheLast25AndARenderedHistoryItsLength)
{
    renderBoth();
    // One line more than is kept: 1 to 26 go in, 1 drops out and 2 to 26 remain.
    for (int i = 1; i <= 26; ++i)
        ChatScreen::addMessageToChat(line(QString::number(i)), MessageModel::MAIN_CHAT);
    const QStringList main = ids(ChatScreen::mainHistory());
    ASSERT_EQ(main.size(), ChatScreen::MAX_HISTORY);
    EXPECT_EQ(main.first(), u"2"_s) << "the 26th line removes the oldest";
    EXPECT_EQ(main.last(), u"26"_s);

    History forty;
    for (int i = 0; i < 40; ++i)
        forty << line(u"r"_s + QString::number(i));
    // A rendered history may be longer than the usual limit and then keeps its own length: x comes
    // in, r0 goes out, and 40 stay.
    ChatScreen::showRoom(forty, kMe);
    ChatScreen::addMessageInMyRoomHist(line(u"x"_s));
    // A null line is ignored; the size and the last id below would change otherwise.
    ChatScreen::addMessageInMyRoomHist(nullptr);
    const QStringList own = ids(ChatScreen::myRoomHistory());
    EXPECT_EQ(own.size(), 40);
    EXPECT_EQ(own.first(), u"r1"_s);
    EXPECT_EQ(own.last(), u"x"_s);
}

TEST_F(ChatScreenTest, LinesBeforeTheFirstHistoryAreShownButNotStored)
{
    ChatScreen::addMessageToChat(line(u"early"_s), MessageModel::MAIN_CHAT);
    // This call only stores, so without a history the line leaves no trace, while the one above
    // was at least shown.
    ChatScreen::addMessageInMainHist(line(u"early2"_s));
    EXPECT_EQ(shown, QStringList{u"early"_s});
    // Not merely empty: no history exists until the first one is rendered.
    EXPECT_FALSE(ChatScreen::mainHistory().has_value());

    // None of these lines needs a picture, so the history is rendered within the call.
    ChatScreen::renderHistory({record(u"h1"_s, kAnn, u"old"_s)}, ChatScreen::MAIN_HISTORY, false,
                              true);
    EXPECT_EQ(ids(ChatScreen::mainHistory()), QStringList{u"h1"_s});
    EXPECT_EQ(shown, QStringList{u"h1"_s}) << "a forced main history replaces the list";
    EXPECT_FALSE(ChatScreen::needReRender());
    ChatScreen::addMessageToChat(line(u"late"_s), MessageModel::MAIN_CHAT);
    EXPECT_EQ(ids(ChatScreen::mainHistory()), (QStringList{u"h1"_s, u"late"_s}));
}

TEST_F(ChatScreenTest, AddressedLinePlaysItsSoundAtOnceEvenWhenOnlyStored)
{
    // Stored only, because of the flag, yet the sound must play.
    ChatScreen::addMessageToChat(line(u"a"_s, kBob, kMe), kMe, true);
    ChatScreen::addMessageToChat(line(u"p"_s, kBob, kMe, true), MessageModel::ALL_CHAT);
    // Addressed to somebody else, so it adds no third sound.
    ChatScreen::addMessageToChat(line(u"o"_s, kBob, kAnn), MessageModel::MAIN_CHAT);
    EXPECT_EQ(sounds, (QStringList{u"addressed"_s, u"private"_s}));

    // The sound does not wait for the sticker picture the line itself waits for.
    sounds.clear();
    shown.clear();
    const MessageModelPtr sticker = line(u"s"_s, kBob, kMe);
    // The prefix makes the fixture's isSticker say yes, so the line needs a picture before it can
    // be shown.
    sticker->setText(u"pack_smile"_s);
    ChatScreen::addMessageToChat(sticker, MessageModel::MAIN_CHAT);
    EXPECT_EQ(sounds, QStringList{u"addressed"_s});
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(fetches.size(), 1u);
    // The address is built from the image host, the resolution "s" set in SetUp() and the
    // sticker's text.
    EXPECT_EQ(fetches[0].first, u"https://img.test/stickers/s/pack_smile.png"_s);
    finishFetches();
    EXPECT_EQ(shown, QStringList{u"s"_s}) << "a failed picture does not hold the line back";
    // The sender of a line ends up in the online list.
    EXPECT_TRUE(Online::onlineList().contains(kBob));
}

TEST_F(ChatScreenTest, HistoryRendersOnceAfterAllItsPicturesAndAddsPushesNewestFirst)
{
    pushes = {u"A"_s, u"B"_s};
    QVariantMap card = record(u"c"_s, kBob, {});
    card.insert(u"card"_s, 7);
    QVariantMap gone = record(u"d"_s, kAnn, u"bad"_s);
    gone.insert(u"dellByAdm"_s, true);
    // Seven entries of which four are shown: the one deleted by an administrator, the null and the
    // plain string drop out. The two pack_cat stickers share one picture address.
    const QVariantList hist{record(u"t"_s, kAnn, u"hello"_s, kBob),
                            card,
                            record(u"s"_s, kBob, u"pack_cat"_s),
                            record(u"s2"_s, kAnn, u"pack_cat"_s),
                            gone,
                            QVariant(),
                            u"junk"_s};
    ChatScreen::renderHistory(hist, ChatScreen::MAIN_HISTORY, true, true);
    EXPECT_EQ(fetches.size(), 2u) << "each picture address is fetched once";
    EXPECT_EQ(rendered, 0);
    // Completed one at a time, instead of through finishFetches(), to see that the first alone
    // renders nothing.
    fetches[0].second(Fetched{{}, u"unreachable"_s});
    EXPECT_EQ(rendered, 0) << "waits for the second picture";
    fetches[1].second(Fetched{{}, u"unreachable"_s});
    fetches.clear();
    EXPECT_EQ(rendered, 1);
    // The notices follow the history in reverse order of arrival: A and B come out as B, then A.
    EXPECT_EQ(shown, (QStringList{u"t"_s, u"c"_s, u"s"_s, u"s2"_s, u"sys:B"_s, u"sys:A"_s}));

    ChatScreen::renderHistory({}, ChatScreen::MAIN_HISTORY, true, true);
    EXPECT_EQ(shown, QStringList{}) << "the pushes are shown once";
}

TEST_F(ChatScreenTest, HistoryBeforeTheSettingsWaitsAndTheLatestReplacesIt)
{
    resetModuleState();
    SetUp();
    // Removes the settings that SetUp() has just applied, so that both histories below have to
    // wait.
    MySO::reset();
    ChatScreen::renderHistory({record(u"first"_s, kBob, u"x"_s)}, ChatScreen::MAIN_HISTORY, false,
                              true);
    ChatScreen::renderHistory({record(u"second"_s, kBob, u"x"_s)}, ChatScreen::MAIN_HISTORY, false,
                              true);
    // The extra millisecond takes the clock past the retry time. Settings are still missing, so
    // the retry only waits again.
    advance(ChatScreen::SETTINGS_RETRY_MS + 1);
    EXPECT_EQ(rendered, 0);
    MySO::applyBasicData({{u"settings"_s, QVariantMap{}}});
    advance(ChatScreen::SETTINGS_RETRY_MS + 1);
    // One rendering and not two: the second history took the place of the first while waiting.
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(shown, QStringList{u"second"_s});
}

TEST_F(ChatScreenTest, ShowingAHistoryScrollsToTheNewestLineAfter50ms)
{
    ChatScreen::showRoom(History{line(u"a"_s)}, ChatScreen::MAIN_HISTORY);
    // At exactly the delay the call has not run yet; it takes one millisecond more.
    advance(ChatScreen::SCROLL_DELAY_MS);
    EXPECT_EQ(scrolls, 0);
    advance(1);
    EXPECT_EQ(scrolls, 1);

    // Only the see-through list over the video jumps when the drawer opens.
    ChatScreen::forceScrollBattleChat();
    EXPECT_EQ(scrolls, 1);
    panel.setState(ChatScreen::ROOM_POP_UP);
    EXPECT_TRUE(panel.isRoom());
    ChatScreen::forceScrollBattleChat();
    EXPECT_EQ(scrolls, 2);
}

TEST_F(ChatScreenTest, ClearRoomEmptiesTheHistoryAndOnlyTheChatOnScreen)
{
    renderBoth();
    // Stored without being shown, since the main chat is on screen.
    ChatScreen::addMessageToChat(line(u"own"_s), kMe, true);
    ChatScreen::addMessageToChat(line(u"m"_s), MessageModel::MAIN_CHAT);
    ChatScreen::clearRoom(kMe);
    // The cleared history still exists, so later lines to this room go on being stored.
    EXPECT_TRUE(ChatScreen::myRoomHistory().has_value());
    EXPECT_TRUE(ids(ChatScreen::myRoomHistory()).isEmpty());
    EXPECT_EQ(privateKeptClears, 0) << "the main chat on screen is left as it is";
    EXPECT_EQ(ids(ChatScreen::mainHistory()), QStringList{u"m"_s});

    // The language group stands for the main chat here. That chat is on screen, so the list is
    // cleared too, keeping its private lines.
    ChatScreen::clearRoom(kLang);
    EXPECT_EQ(privateKeptClears, 1);
    EXPECT_TRUE(ids(ChatScreen::mainHistory()).isEmpty());
}

TEST_F(ChatScreenTest, SignOutKeepsThePublicMainLinesInOrder)
{
    renderBoth();
    ChatScreen::addMessageToChat(line(u"a"_s), MessageModel::MAIN_CHAT);
    // The private line is stored between the two public ones, so removing it also tests that their
    // order holds.
    ChatScreen::addMessageToChat(line(u"p"_s, kBob, kMe, true), MessageModel::ALL_CHAT);
    ChatScreen::addMessageToChat(line(u"b"_s), MessageModel::MAIN_CHAT);
    ChatScreen::clearChat();
    EXPECT_EQ(ids(ChatScreen::mainHistory()), (QStringList{u"a"_s, u"b"_s}));
    // Signing out drops the own room's history altogether, whereas clearing the room leaves it
    // empty.
    EXPECT_FALSE(ChatScreen::myRoomHistory().has_value());
}

TEST_F(ChatScreenTest, DeletedPostStaysDeletedWhenItsHistoryIsShownAgain)
{
    renderBoth();
    ChatScreen::addMessageToChat(line(u"p1"_s), MessageModel::MAIN_CHAT);
    ChatScreen::addMessageToChat(line(u"p2"_s), MessageModel::MAIN_CHAT);
    ChatScreen::deletePostId(u"p1"_s);
    // An empty id is ignored and does not reach the list.
    ChatScreen::deletePostId({});
    EXPECT_EQ(deleted, QStringList{u"p1"_s});

    deleted.clear();
    // Asks for a new rendering, so that the stored history goes to the list again.
    ChatScreen::setNeedReRender(true);
    ChatScreen::showRoom(ChatScreen::mainHistory(), ChatScreen::MAIN_HISTORY);
    // The history still holds the deleted line, so it is shown again and the deletion has to be
    // repeated on the list.
    EXPECT_EQ(shown, (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(deleted, QStringList{u"p1"_s});
}

} // namespace
