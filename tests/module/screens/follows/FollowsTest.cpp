/*
 * Checks following and unfollowing through PopupSubscription, the lists it shows and the star of a
 * SubscriptionRender row. The fixture replaces the module's services with lambdas that record what
 * goes out, and a fake transport holds the profile requests. A test taps or opens a list, then
 * moves the clock with run() or hands out replies itself, through answerProfiles() or the stored
 * callback of a fetch. Local state in My is checked right after a tap, the outgoing calls once the
 * commit delay has passed. The module keeps its state in statics, so it is reset before and after
 * each test.
 */
#include "FakeTransport.h"
#include "OverlayFixture.h"
#include "TempDir.h"
#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/screens/follows/SubscriptionRender.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/UserLoader.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// The x ends the tag before the zeros start. Without it "f1" and "f10" would both be padded to the
// same id; with it they become "f1x00..." and "f10x0...".
QString uid(const QString& tag)
{
    return QString(tag + u'x').leftJustified(User::ID_LENGTH, u'0');
}

// One recorded request. Posts leave `done` empty, as nobody waits for their answer; for a fetch it
// is the module's callback, which the test calls with the reply of its choice.
struct Fetch {
    QString method;
    QVariantMap form;
    std::function<void(const QVariant&)> done;
};

// Statics fresh, a profile service and a side API the test answers, what goes out recorded.
class Follows : public OverlayFixture {
protected:
    void SetUp() override
    {
        // Must come first: the services, the loader and the signed-in user set below are module
        // state and would be wiped by a later reset.
        resetModuleState();
        OverlayFixture::SetUp();
        // Profile requests end in the fake transport, where they wait until a test answers them.
        UserLoader::start(&transport);
        Server::setTime(1e9);
        // A call is stored as command, space and user id, so a test can compare the whole of it as
        // one string, as in "friendAdd " plus the id.
        PopupSubscription::installServices({
            .call = [this](const QString& c, const QString& u) { calls << c + u' ' + u; },
            .post =
                [this](const QString& m, const QVariantMap& f) {
                    posts.append({m, f, {}});
                },
            .fetch =
                [this](const QString& m, const QVariantMap& f, auto done) {
                    fetches.append({m, f, std::move(done)});
                },
            .session = [] { return u"sess"_s; },
        });
        // The signed-in user of the tests. Cases change it through `me` afterwards, as the limit
        // rows do with setLvl().
        me = User::make(uid(u"me"_s));
        PoolUsers::addUser(me);
        My::setInfo(me);
        // The lambda fills both lists together, so lineValues[i] belongs to lines[i]. `owner` is
        // the context object: the connection ends when it is destroyed.
        QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                         [this](const QString& text, const QVariantMap& values) {
                             lines << text;
                             lineValues << values;
                         });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // The clock moves first and the update follows, so that delayed work which has fallen due
    // finds the new time.
    void run(qint64 ms)
    {
        clock.advance(ms);
        FunctionUtils::update();
    }
    // Answers every pending profile batch with the profiles of `known` (all when empty).
    void answerProfiles(const QStringList& missing = {})
    {
        // Pushes the ids collected so far out to the transport; without it there might be no batch
        // to answer. Ids listed in `missing` are left out of the reply, which is how a test plays
        // a profile that does not exist.
        UserLoader::sendBatch();
        // An index and a fresh size() on each turn, because a callback may lead to a further
        // batch, which would grow the list under a range loop.
        for (int i = 0; i < transport.batches.size(); ++i) {
            QVariantMap reply;
            for (const QString& id : transport.batches[i].ids)
                if (!missing.contains(id))
                    reply.insert(id, QVariantMap{{u"name"_s, id.left(4)}});
            // The callback is moved out of the batch before it runs, so it cannot run twice and
            // does not depend on the list staying where it is.
            auto done = std::exchange(transport.batches[i].done, {});
            if (done)
                done(reply);
        }
        transport.batches.clear();
    }
    // Keeps the three records of followed users in step: the map, the ordered array and the count.
    // follow(2) gives the ids of f0 and f1 in both containers and a count of 2.
    void follow(int count)
    {
        QVariantMap friends;
        QVariantList array;
        for (int i = 0; i < count; ++i) {
            friends.insert(uid(u"f"_s + QString::number(i)), u"0"_s);
            array << uid(u"f"_s + QString::number(i));
        }
        My::setFriends(friends);
        My::setFriendsArray(array);
        My::setFriendsCount(count);
    }
    static QStringList ids(const QList<UserPtr>& users)
    {
        QStringList out;
        for (const UserPtr& u : users)
            out << u->iid();
        return out;
    }

    zb::test::TempDataDir data;
    lumo::test::FakeTransport transport;
    UserPtr me;
    QStringList calls, lines;
    QList<QVariantMap> lineValues;
    QList<Fetch> posts, fetches;
    // Declared last and so destroyed first: the signal connection is gone before the lists its
    // lambda writes to.
    QObject owner;
};

// `following` is the number of users followed before the tap, `made` whether one more is accepted.
struct LimitCase {
    const char* name;
    int level;
    bool admin;
    int following;
    bool made;
};

class FollowLimit : public Follows, public ::testing::WithParamInterface<LimitCase> {};

// An accepted follow must change map, array and count at once and reach the servers after the
// delay; a refused one must change none of them and send nothing.
TEST_P(FollowLimit, GrowsWithTheLevelAndBindsOnlyNonModerators)
{
    const LimitCase& c = GetParam();
    me->setLvl(c.level);
    My::setAdmin(c.admin);
    follow(c.following);
    // follow() builds its ids from f-tags, so this one cannot be among them.
    const QString target = uid(u"new"_s);
    EXPECT_EQ(PopupSubscription::addFriend(target), c.made);
    EXPECT_EQ(My::friendsCount(), c.following + (c.made ? 1 : 0));
    EXPECT_EQ(My::friends().contains(target), c.made);
    EXPECT_EQ(My::friendsArray().size(), c.following + (c.made ? 1 : 0));
    // One millisecond past the delay, so a commit is due if one was queued; for a refused follow
    // the same wait shows that none was.
    run(PopupSubscription::COMMIT_DELAY_MS + 1);
    EXPECT_EQ(calls, c.made ? QStringList{u"friendAdd "_s + target} : QStringList{});
    ASSERT_EQ(posts.size(), c.made ? 1 : 0);
    if (c.made) {
        EXPECT_EQ(posts[0].method, u"lumo_add_friendship"_s);
        EXPECT_EQ(
            posts[0].form,
            (QVariantMap{{u"friend"_s, target}, {u"sid"_s, u"sess"_s}, {u"uid"_s, me->iid()}}));
    } else {
        // The refusal is said in the chat and in the alert, with the limit and the count.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(u"subscription_limit"_s)) << lines[0].toStdString();
        // Asserted because last() needs a list that is not empty. The cast below gives null if
        // another popup is on top.
        ASSERT_FALSE(PopUper::popups().isEmpty());
        EXPECT_NE(qobject_cast<PopupNewAlert*>(PopUper::popups().last()->popupItem()), nullptr);
    }
}

// Pairs on both sides of the limit: at level 0 a user following 39 may add one and a user
// following 40 may not, at level 3 the same holds for 69 and 70. The moderator row repeats the
// refused count of 40 and passes.
INSTANTIATE_TEST_SUITE_P(Rows, FollowLimit,
                         ::testing::Values(LimitCase{"Level0Under", 0, false, 39, true},
                                           LimitCase{"Level0At40", 0, false, 40, false},
                                           LimitCase{"Level3Under", 3, false, 69, true},
                                           LimitCase{"Level3At70", 3, false, 70, false},
                                           LimitCase{"ModeratorPast40", 0, true, 40, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The removal at 2000 ms replaces the waiting add and starts the delay anew. One millisecond
// before the new deadline the add's own one is already past, yet nothing has gone out. The last
// long wait shows that the add does not follow later.
TEST_F(Follows, OnlyTheLastTapWithinTheDelayReachesTheServers)
{
    const QString target = uid(u"t"_s);
    EXPECT_TRUE(PopupSubscription::addFriend(target));
    EXPECT_TRUE(My::friends().contains(target));
    run(2000);
    EXPECT_TRUE(PopupSubscription::dellFriend(target));
    EXPECT_FALSE(My::friends().contains(target));
    EXPECT_TRUE(My::friendsArray().isEmpty());
    EXPECT_EQ(My::friendsCount(), 0);
    run(PopupSubscription::COMMIT_DELAY_MS - 1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(posts.isEmpty());
    run(2);
    EXPECT_EQ(calls, QStringList{u"friendDell "_s + target});
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, u"lumo_remove_friendship"_s);
    run(10000);
    EXPECT_EQ(calls.size(), 1);
}

// The refused second tap must not restart the delay: at 5001 ms after the first tap, and 2001 ms
// after the second, the commit has gone out. Removing somebody who is not followed is refused as
// well and leaves no call behind.
TEST_F(Follows, ASecondFollowOfTheSameUserLeavesThePendingCommit)
{
    const QString target = uid(u"t"_s);
    EXPECT_TRUE(PopupSubscription::addFriend(target));
    run(3000);
    EXPECT_FALSE(PopupSubscription::addFriend(target));
    EXPECT_FALSE(PopupSubscription::dellFriend(uid(u"nobody"_s)));
    EXPECT_EQ(My::friendsCount(), 1);
    run(2001);
    EXPECT_EQ(calls, QStringList{u"friendAdd "_s + target});
}

// The target is not in the pool, so its line is held back until the profile arrives. The line
// carries a text key, and the user is passed beside it as a link built from the id.
TEST_F(Follows, TheFollowLineNamesTheUserOnceTheRecordIsThere)
{
    const QString target = uid(u"t"_s);
    PopupSubscription::addFriend(target);
    EXPECT_TRUE(lines.isEmpty());
    answerProfiles();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains(u"added_subscription"_s)) << lines[0].toStdString();
    EXPECT_EQ(lineValues[0].value(u"user"_s), QVariant(lineValue::nameLink(target)));
}

// The first `pooled` of the `ids` followed users already have a profile. `firstShown` counts the
// user rows after the first answer, `more` tells whether the button row follows them.
struct PageCase {
    const char* name;
    int ids;
    int pooled;
    int firstShown;
    bool more;
};

class FollowPages : public Follows, public ::testing::WithParamInterface<PageCase> {};

TEST_P(FollowPages, ShowThePooledAndFiftyMore)
{
    const PageCase& c = GetParam();
    QVariantList array;
    for (int i = 0; i < c.ids; ++i) {
        const QString id = uid(u"p"_s + QString::number(i));
        array << id;
        if (i < c.pooled)
            PoolUsers::addUser(User::make(id));
    }
    My::setFriendsArray(array);
    // Shown through PopUper, unlike the stack lists of other tests: showMoreClick() below is
    // static and is not told which list to extend.
    auto* list = new PopupSubscription;
    list->setUser(me);
    PopUper::show(list);
    list->userAction(me);
    // Loading begins only when some profile is lacking; the empty list has none to wait for.
    EXPECT_EQ(list->loading(), c.ids > c.pooled);
    answerProfiles();
    EXPECT_FALSE(list->loading());
    EXPECT_EQ(list->users().size(), c.firstShown);
    // The button is an entry of items() but not of users(), so it is looked for there. The empty
    // check guards last().
    const bool more =
        !list->items().isEmpty() && list->items().last().toString() == PopupSubscription::BUTTON;
    EXPECT_EQ(more, c.more);
    if (!c.more)
        return;
    PopupSubscription::showMoreClick();
    answerProfiles();
    EXPECT_EQ(list->items().size(), c.ids);
    EXPECT_NE(list->items().last().toString(), PopupSubscription::BUTTON);
}

// A page loads 50 profiles, and pooled users do not count against it. With 51 ids and none pooled,
// 50 show and one waits behind the button; with one pooled, 1 + 50 covers all 51 and no button is
// needed.
INSTANTIATE_TEST_SUITE_P(Rows, FollowPages,
                         ::testing::Values(PageCase{"Fifty", 50, 0, 50, false},
                                           PageCase{"FiftyOneNonePooled", 51, 0, 50, true},
                                           PageCase{"FiftyOneOnePooled", 51, 1, 51, false},
                                           PageCase{"Empty", 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// c has the least experience but is online and comes first; b with 500 then precedes a with 10.
// All three are pooled, so the list is complete without an answer.
TEST_F(Follows, ListsOnlineUsersFirstThenByExperience)
{
    const QString a = uid(u"a"_s), b = uid(u"b"_s), c = uid(u"c"_s);
    for (auto [id, exp, on] : {std::tuple{a, 10, false}, {b, 500, false}, {c, 1, true}}) {
        UserPtr u = User::make(id);
        u->setExperience(exp);
        PoolUsers::addUser(u);
        u->setOnline(on);
    }
    My::setFriendsArray({a, b, c});
    PopupSubscription list;
    list.setUser(me);
    list.userAction(me);
    EXPECT_EQ(ids(list.users()), (QStringList{c, b, a}));
}

TEST_F(Follows, AProfileThatDoesNotExistGivesNoRow)
{
    const QString a = uid(u"a"_s), gone = uid(u"gone"_s);
    My::setFriendsArray({a, gone});
    PopupSubscription list;
    list.setUser(me);
    list.userAction(me);
    answerProfiles({gone});
    EXPECT_EQ(ids(list.users()), QStringList{a});
}

TEST_F(Follows, TheOwnFollowerListLosesRepeatsAndEmptiesAndTheSideApiHears)
{
    const QString a = uid(u"a"_s), b = uid(u"b"_s);
    PopupSubscription list;
    list.setUser(me);
    // Set before userAction(), since the state decides which list is requested.
    list.setListState(PopupSubscription::FANS);
    list.userAction(me);
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0].method, u"lumo_get_fans"_s);
    EXPECT_EQ(fetches[0].form, (QVariantMap{{u"uid"_s, me->iid()}}));
    // Reversed, the reply reads a, b, a, null.
    fetches[0].done(QVariantMap{
        {u"result"_s,
         QVariantMap{{u"fans"_s, QVariantList{QVariant::fromValue(nullptr), a, b, a}}}}});
    // Of a, b, a, null the first a and b are kept; the second a and the null are rejected, in that
    // order, and reported below.
    EXPECT_EQ(PopupSubscription::cashedFans().value(me->iid()), (QStringList{a, b}));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, u"delete_invalid_fans"_s);
    EXPECT_EQ(posts[0].form.value(u"sid"_s).toString(), u"sess"_s);
    // The rejected ids travel as a compact JSON string in one form field, so the texts are
    // compared, order included.
    EXPECT_EQ(
        posts[0].form.value(u"invalid_uids"_s).toString(),
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{a, QVariant::fromValue(nullptr)})
                              .toJson(QJsonDocument::Compact)));
    answerProfiles();
    EXPECT_EQ(list.users().size(), 2);

    // The server's notices keep the cached list; a second view reads the cache.
    PopupSubscription::subscribeManager(uid(u"c"_s));
    // The cache goes from a, b to a, b, c with the notice before; this one takes a out, and the
    // next names b, who is already there, and adds nothing.
    PopupSubscription::subscribeManager(a, false);
    PopupSubscription::subscribeManager(b);
    EXPECT_EQ(PopupSubscription::cashedFans().value(me->iid()), (QStringList{b, uid(u"c"_s)}));
    list.userAction(me);
    EXPECT_EQ(fetches.size(), 1);
}

// A notice must not start a list of its own: a later view would take the single entry from the
// cache for the complete list.
TEST_F(Follows, ANoticeWithoutTheCachedListChangesNothing)
{
    PopupSubscription::subscribeManager(uid(u"c"_s));
    EXPECT_TRUE(PopupSubscription::cashedFans().isEmpty());
}

// The reply is a string where a map is expected. It must not be cached as an empty list, or the
// next view would show nobody instead of asking again.
TEST_F(Follows, AFailedOrWrongReplyLeavesTheListLoading)
{
    PopupSubscription list;
    list.setUser(User::make(uid(u"other"_s)));
    list.userAction(list.user());
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0].method, u"lumo_get_friends"_s);
    fetches[0].done(QVariant(u"<html>"_s));
    EXPECT_TRUE(list.loading());
    EXPECT_TRUE(PopupSubscription::cashedFriends().isEmpty());
}

// Every turn uses a new user, so each view is a fetch and not a cache hit. Empty results are
// cached too: the cache survives the sweeps after fetches 1 to 50, and the sweep after the 51st
// clears it and the counter.
TEST_F(Follows, TheSweepEmptiesTheCachesAfterFiftyOneFetches)
{
    for (int i = 1; i <= 51; ++i) {
        PopupSubscription list;
        list.setUser(User::make(uid(u"o"_s + QString::number(i))));
        list.userAction(list.user());
        fetches.last().done(QVariantMap{{u"result"_s, QVariantMap{}}});
        PopupSubscription::cacheCleaner();
        EXPECT_EQ(PopupSubscription::cashedFriends().isEmpty(), i == 51) << i;
    }
    EXPECT_EQ(PopupSubscription::cashCount(), 0);
}

TEST_F(Follows, ViewersOfAPublicRoomAddTheSignedInUserButNotAGuest)
{
    const QString a = uid(u"a"_s);
    PopupSubscription list;
    list.setListState(PopupSubscription::IN_ROOM);
    EXPECT_TRUE(PopupSubscription::allOnline());
    list.inRoomUsers(QStringList{a});
    answerProfiles();
    // The signed-in user is appended after the users given. The guest below has a short numeric id
    // and is not added.
    EXPECT_EQ(ids(list.users()), (QStringList{a, me->iid()}));

    const UserPtr guest = User::make(u"12345"_s);
    My::setInfo(guest);
    list.inRoomUsers(QStringList{a});
    answerProfiles();
    EXPECT_EQ(ids(list.users()), QStringList{a});
    // allOnline() is static but follows the state of the list: true for IN_ROOM, false again for
    // SUBS.
    list.setListState(PopupSubscription::SUBS);
    EXPECT_FALSE(PopupSubscription::allOnline());
}

// Without a session the tap ends in a login request and must leave the star and the followed users
// untouched. With one, each tap toggles the star at once, with no wait for the servers.
TEST_F(Follows, TheStarWithoutASessionAsksToSignIn)
{
    SubscriptionRender row;
    const UserPtr other = User::make(uid(u"o"_s));
    row.setUser(other);
    EXPECT_EQ(row.starGlyph(), QString(QChar(SubscriptionRender::STAR_OFF)));
    host.logged = false;
    row.starTap();
    EXPECT_EQ(host.logins, 1);
    EXPECT_FALSE(row.isFriend());
    EXPECT_TRUE(My::friends().isEmpty());

    host.logged = true;
    row.starTap();
    EXPECT_TRUE(row.isFriend());
    EXPECT_EQ(row.starGlyph(), QString(QChar(SubscriptionRender::STAR_ON)));
    EXPECT_EQ(row.starColor(), QColor::fromRgb(SubscriptionRender::STAR_ON_COLOR));
    row.starTap();
    EXPECT_FALSE(row.isFriend());
}

} // namespace
