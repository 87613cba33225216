/*
 * Tests the store of received gifts together with the sheets, showcases and sell button that read
 * or change it. Lists enter the store directly through addPresentsToPool or from get_presents,
 * whose replies a loopback server gives and which are turned round to newest first. The signed-in
 * user's list is the one My holds, while the lists of others can be dropped and fetched again. The
 * store, My, Settings and the popup stack are shared static state, so the fixture resets the
 * modules around each test. A reply must be set on the server before the step that asks for it,
 * and page pauses pass only when the test moves the clock.
 */
#include "LocalHttpServer.h"
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/economy/gifts/UserMenuPresentsBlock.h"
#include "module/users/My.h"
#include "module/users/UserServices.h"
#include "module/utils/JSONAPI.h"
#include "platform/net/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using zb::test::LocalHttpServer;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kAnn = u"b00000000000000000000000000000b1"_s;
const QString kBob = u"c00000000000000000000000000000c1"_s;

// n records as the server sends them, oldest first: ids "g0".."g{n-1}", dates 1000 + i.
QJsonArray serverGifts(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{u"id"_s, u"g%1"_s.arg(i)},
                               {u"date"_s, 1000 + i},
                               {u"fromId"_s, kAnn},
                               {u"msg"_s, u"hi"_s}});
    return out;
}

QByteArray reply(const QJsonArray& presents)
{
    // Nests the list under result and presents, the two keys under which giftsFromReply looks for
    // it.
    return QJsonDocument(QJsonObject{{u"result"_s, QJsonObject{{u"presents"_s, presents}}}})
        .toJson(QJsonDocument::Compact);
}

// The same records newest first, as the cache holds them.
QVariantList cached(int n)
{
    // The records have no toId, so a toId seen on one later was put there by the store. For n = 3
    // the order is g2, g1, g0 with dates 1002, 1001, 1000.
    QVariantList out;
    for (int i = n - 1; i >= 0; --i)
        out.append(QVariantMap{{u"id"_s, u"g%1"_s.arg(i)}, {u"date"_s, 1000 + i}});
    return out;
}

QStringList idsOf(const QList<RenderPresentView*>& thumbs)
{
    // Reads the ids from the thumbnails themselves, so a test compares what is on show, in its
    // order, and not what the store holds.
    QStringList out;
    for (const RenderPresentView* t : thumbs)
        out << t->data().value(u"id"_s).toString();
    return out;
}

// What the sheet scrolls: the flickable's position and content height.
class FakeViewport : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double contentX MEMBER contentX NOTIFY contentXChanged)
    Q_PROPERTY(double contentY MEMBER contentY NOTIFY contentYChanged)
    Q_PROPERTY(double contentHeight MEMBER contentHeight)
public:
    double contentX = 0;
    double contentY = 0;
    // Has no change signal, so a test sets it before the scroll that should take it into account.
    double contentHeight = 0;
    // Writing the member directly sends no signal, so the change is announced by hand. Without it
    // the sheet would not look at the new position.
    void scrollTo(double y)
    {
        contentY = y;
        emit contentYChanged();
    }
signals:
    void contentXChanged();
    void contentYChanged();
};

} // namespace

// The cache and the sheets over the overlay layers, get_presents answered by a loopback server.
class ReceivedGifts : public OverlayFixture {
protected:
    // Leftovers of an earlier test go first, then the overlay is built, and only then are the
    // settings and the user put in place.
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        zb::net::setLimits({});
        Settings::protocol = u"http"_s;
        // The protocol is kept apart, so this part starts with a colon. The port is the one the
        // server got for this test, and requests arrive under /lumo/.
        Settings::INFO_URL = u"://127.0.0.1:"_s + QString::number(server.port()) + u"/lumo/"_s;
        Settings::IMG_URL = u"https://img.test"_s;
        Settings::RESOLUTION = u"s"_s;
        My::setInfo(User::make(kMe));
        UserServices users;
        // Users get their gift ids through this hook, here tied to the store under test, so a
        // showcase can be filled from it.
        users.userGifts = &SwipeAllGifts::userGiftIds;
        installUserServices(std::move(users));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the hook goes first, the overlay next and the module state
        // last.
        installUserServices({});
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // For the signed-in user the sheet gets the very object My holds, so a change to its count or
    // showcase concerns the same user the sheet shows. Others get a user made from the id.
    SwipeAllGifts* openSheet(const QString& uid)
    {
        auto* sheet = new SwipeAllGifts;
        sheet->setUser(uid == kMe ? My::info() : User::make(uid));
        showSheet(sheet);
        return sheet;
    }
    template <class T> T* onStack() const
    {
        const QList<IPopUp*>& all = PopUper::popups();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto* found = qobject_cast<T*>((*it)->popupItem()))
                return found;
        return nullptr;
    }
    // Gives the owner asked for in each request, in order of arrival, so one comparison checks
    // both whose gifts were fetched and how often.
    QStringList askedUids() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out << QUrlQuery(QString::fromUtf8(r.body)).queryItemValue(u"uid"_s);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so the port and the list of requests start
    // afresh, and the server exists before SetUp reads its port.
    LocalHttpServer server;
};

TEST_F(ReceivedGifts, TheCacheStoresStampsAndKeepsNotLoadedApartFromEmpty)
{
    // The order matters here: reading a list marks it as loaded, so the first check has to come
    // before getUserGifts.
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(kAnn));
    EXPECT_TRUE(SwipeAllGifts::getUserGifts(kAnn).isEmpty());
    EXPECT_TRUE(SwipeAllGifts::giftsLoaded(kAnn)) << "reading stores an empty list";
    EXPECT_EQ(SwipeAllGifts::storedSinceDrop(), 0) << "only addPresentsToPool counts";

    SwipeAllGifts::addPresentsToPool(cached(2), kBob);
    const QVariantList bob = SwipeAllGifts::getUserGifts(kBob);
    ASSERT_EQ(bob.size(), 2);
    for (const QVariant& g : bob)
        EXPECT_EQ(g.toMap().value(u"toId"_s), kBob);
    SwipeAllGifts::clearUserCash(kBob);
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(kBob));

    // The signed-in user's entry is the list My holds.
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(kMe));
    SwipeAllGifts::addPresentsToPool(cached(3), kMe);
    EXPECT_EQ(My::presents().size(), 3);
    EXPECT_EQ(My::presents().first().toMap().value(u"toId"_s), kMe);
    // An empty list that was stored counts as loaded, so a user without gifts is not taken for one
    // whose gifts were not fetched yet.
    SwipeAllGifts::addPresentsToPool({}, kMe);
    EXPECT_TRUE(SwipeAllGifts::giftsLoaded(kMe)) << "an empty stored own list is loaded";
}

TEST_F(ReceivedGifts, TheCleanerDropsOthersAfterMoreThanTwentyListsAndKeepsTheOwn)
{
    SwipeAllGifts::addPresentsToPool(cached(2), kMe);
    // The own list counts as a store too, so it and u1 to u19 make 20, the largest number the
    // cleaner leaves alone.
    for (int i = 1; i < 20; ++i)
        SwipeAllGifts::addPresentsToPool(cached(1), u"u%1"_s.arg(i));
    ASSERT_EQ(SwipeAllGifts::storedSinceDrop(), 20);
    SwipeAllGifts::cacheCleaner();
    EXPECT_TRUE(SwipeAllGifts::giftsLoaded(u"u1"_s)) << "20 stay";
    EXPECT_EQ(SwipeAllGifts::storedSinceDrop(), 20);

    // The 21st store passes the limit. The cleaner then drops the others' lists, the newest
    // included, and starts the count again.
    SwipeAllGifts::addPresentsToPool(cached(1), u"u20"_s);
    SwipeAllGifts::cacheCleaner();
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(u"u1"_s));
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(u"u20"_s));
    EXPECT_EQ(SwipeAllGifts::storedSinceDrop(), 0);
    EXPECT_TRUE(SwipeAllGifts::giftsLoaded(kMe));
    EXPECT_EQ(My::presents().size(), 2) << "gifts that arrived since the fetch live only there";
}

TEST_F(ReceivedGifts, RemovingAnOwnGiftMatchesIdAndNumericDateOnceAndRefreshes)
{
    struct Case {
        const char* name;
        QString id;
        QVariant date;
        QStringList left; // ids with dates, "id@date"
    };
    // Gift 7 comes three times, twice with the same date, to show that one call takes one twin.
    // Gift 8 has its date as text, to be matched by text and by number.
    const QVariantList own{QVariantMap{{u"id"_s, u"7"_s}, {u"date"_s, 2000}},
                           QVariantMap{{u"id"_s, u"7"_s}, {u"date"_s, 2000}},
                           QVariantMap{{u"id"_s, u"7"_s}, {u"date"_s, 1500}},
                           QVariantMap{{u"id"_s, u"8"_s}, {u"date"_s, u"1000"_s}}};
    const Case cases[] = {
        {"TextDateMatchesTheNumber", u"8"_s, u"1000"_s, {u"7@2000"_s, u"7@2000"_s, u"7@1500"_s}},
        {"NumberMatchesATextDate", u"8"_s, 1000.0, {u"7@2000"_s, u"7@2000"_s, u"7@1500"_s}},
        {"OnlyTheFirstTwin", u"7"_s, 2000, {u"7@2000"_s, u"7@1500"_s, u"8@1000"_s}},
        {"OtherDateKeepsAll", u"7"_s, 1999, {u"7@2000"_s, u"7@2000"_s, u"7@1500"_s, u"8@1000"_s}},
        {"BadDateKeepsAll", u"7"_s, u"x"_s, {u"7@2000"_s, u"7@2000"_s, u"7@1500"_s, u"8@1000"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is stored again for each case because the removal changes it. The showcase is
        // emptied so that the count checked below has to come from this call.
        SwipeAllGifts::addPresentsToPool(own, kMe);
        My::info()->setShowcase({});
        SwipeAllGifts::removeMyGift(c.id, kBob, c.date);
        QStringList left;
        for (const QVariant& g : My::presents())
            left << g.toMap().value(u"id"_s).toString() + u'@' +
                        g.toMap().value(u"date"_s).toString();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(My::info()->totalPresents(), c.left.size()) << "the showcase runs every time";
    }

    // With no own list stored nothing happens, and nothing is fetched.
    SwipeAllGifts::reset();
    My::setPresents({});
    // Nine is a marker that fits no list here, and it would change if the removal refreshed the
    // showcase.
    My::info()->setTotalPresents(9);
    SwipeAllGifts::removeMyGift(u"7"_s, kBob, 2000);
    EXPECT_EQ(My::info()->totalPresents(), 9);
    // The condition is false on purpose: it lets 50 ms pass so that a stray request could reach
    // the server before the check.
    LocalHttpServer::waitFor([] { return false; }, 50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReceivedGifts, RepliesBecomeNewestFirstRecordsAndMalformedOnesAreDropped)
{
    struct Case {
        const char* name;
        QByteArray json;
        // No value means the reply is refused as a whole, while an empty list means a valid reply
        // without gifts. A reply without a result, even one with an error, is of the second kind.
        std::optional<QStringList> ids;
    };
    const Case cases[] = {
        {"Reversed", reply(serverGifts(3)), QStringList{u"g2"_s, u"g1"_s, u"g0"_s}},
        {"NoPresents", R"({"result":{}})", QStringList{}},
        {"NoResult", R"({"error":1})", QStringList{}},
        {"PresentsNotAList", R"({"result":{"presents":"x"}})", QStringList{}},
        {"RecordsWithoutIdsGo",
         R"({"result":{"presents":[{"date":1},{"id":""},5,{"id":17,"date":2},{"id":"9"}]}})",
         QStringList{u"9"_s, u"17"_s}},
        {"NotAnObject", "[1,2]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = JSONAPI::parseJson(c.json);
        // The array parses as JSON, so its refusal is the work of giftsFromReply and not of the
        // parser.
        ASSERT_TRUE(parsed);
        const auto gifts = SwipeAllGifts::giftsFromReply(*parsed);
        ASSERT_EQ(gifts.has_value(), c.ids.has_value());
        if (!gifts)
            continue;
        QStringList ids;
        for (const QVariant& g : *gifts)
            ids << g.toMap().value(u"id"_s).toString();
        EXPECT_EQ(ids, *c.ids);
    }
}

TEST_F(ReceivedGifts, TheShowcaseHoldsTheSixNewestIdsAndTheCount)
{
    struct Case {
        int gifts;
        QStringList showcase;
    };
    const Case cases[] = {
        {4, {u"g3"_s, u"g2"_s, u"g1"_s, u"g0"_s}},
        {30, {u"g29"_s, u"g28"_s, u"g27"_s, u"g26"_s, u"g25"_s, u"g24"_s}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gifts);
        // A user of its own for each case, so that no list is held yet and each case has to fetch.
        const QString uid = u"u%1"_s.arg(c.gifts);
        server.reply("/lumo/get_presents", reply(serverGifts(c.gifts)));
        const UserPtr user = User::make(uid);
        // Starts at -1 so that zero gifts also shows as a change. From a start of 0 the wait below
        // would end before the reply came.
        user->setTotalPresents(-1);
        user->validateShowcase();
        ASSERT_TRUE(LocalHttpServer::waitFor([&] { return user->totalPresents() == c.gifts; }));
        QStringList showcase;
        for (const QVariant& id : user->showcase())
            showcase << id.toString();
        EXPECT_EQ(showcase, c.showcase);
        EXPECT_TRUE(SwipeAllGifts::giftsLoaded(uid));
    }
    EXPECT_EQ(askedUids(), (QStringList{u"u4"_s, u"u30"_s, u"u0"_s}));

    // A held list is used without a request.
    const UserPtr again = User::make(u"u30"_s);
    again->validateShowcase();
    EXPECT_EQ(again->totalPresents(), 30);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(ReceivedGifts, PagesOfSixteenComeAsTheUserNearsTheEndAtMostOnePer150Ms)
{
    SwipeAllGifts::addPresentsToPool(cached(40), kAnn);
    auto* sheet = new SwipeAllGifts;
    sheet->setUser(User::make(kAnn));
    EXPECT_EQ(sheet->currentState(), SwipeAllGifts::LOAD_MORE) << "cached: no loading";
    showSheet(sheet);
    // The first page holds the 16 newest of the 40, g39 down to g24.
    EXPECT_EQ(sheet->shownCount(), 16);
    EXPECT_EQ(idsOf(sheet->thumbnails()).first(), u"g39"_s) << "newest first";
    EXPECT_EQ(idsOf(sheet->thumbnails()).last(), u"g24"_s);

    FakeViewport vp;
    // The next page is due when the position plus the height of 500 passes the content height less
    // 140, here 860.
    vp.setHeight(500);
    vp.contentHeight = 1000;
    sheet->setViewport(&vp);
    // The first page counts as a page too, and its pause must pass before the sheet accepts a
    // scroll.
    clock.advance(SwipeAllGifts::PAGE_PAUSE_MS);
    ASSERT_EQ(sheet->currentState(), SwipeAllGifts::NORMAL);

    vp.scrollTo(300); // 800 < 1000 - 140
    EXPECT_EQ(sheet->shownCount(), 16);
    vp.scrollTo(361); // 861 > 860
    EXPECT_EQ(sheet->shownCount(), 32);
    // Position 380 reaches 880 and so is near enough, but the pause after the last page has not
    // passed.
    vp.scrollTo(380);
    EXPECT_EQ(sheet->shownCount(), 32) << "no page while the last one settles";
    clock.advance(SwipeAllGifts::PAGE_PAUSE_MS);
    vp.scrollTo(390);
    // Only eight gifts are left after 32, so the last page is shorter than 16.
    EXPECT_EQ(sheet->shownCount(), 40);
    clock.advance(SwipeAllGifts::PAGE_PAUSE_MS);
    vp.scrollTo(400);
    EXPECT_EQ(sheet->shownCount(), 40) << "the end adds nothing";
    EXPECT_EQ(idsOf(sheet->thumbnails()).last(), u"g0"_s);
    EXPECT_TRUE(server.requests().isEmpty());
    // The viewport is a local and dies when the test returns, so the sheet must let go of it
    // first.
    sheet->setViewport(nullptr);
}

TEST_F(ReceivedGifts, AnUncachedOwnerLoadsOnceAndAFailedReplyLeavesTheSheetLoading)
{
    server.reply("/lumo/get_presents", "not json", 200, "text/plain");
    auto* sheet = openSheet(kAnn);
    EXPECT_EQ(sheet->currentState(), SwipeAllGifts::LOADING);
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    // The request has reached the server but its reply may still be on the way, so 100 ms pass
    // before the sheet is checked for staying as it was.
    LocalHttpServer::waitFor([] { return false; }, 100);
    EXPECT_EQ(sheet->currentState(), SwipeAllGifts::LOADING);
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(kAnn));

    // The failure leaves no request pending, so the next ask goes out; this one has no gifts.
    server.reply("/lumo/get_presents", R"({"result":{}})");
    // The second call comes while the first is in flight and joins it. The server sees two
    // requests in all, the failed one and this one.
    sheet->goLoad();
    sheet->goLoad();
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return SwipeAllGifts::giftsLoaded(kAnn); }));
    EXPECT_EQ(askedUids(), (QStringList{kAnn, kAnn})) << "two asks in flight make one request";
    EXPECT_EQ(sheet->currentState(), SwipeAllGifts::LOAD_MORE);
    EXPECT_EQ(sheet->shownCount(), 0);
    EXPECT_EQ(server.requests().last().path, "/lumo/get_presents");
    EXPECT_EQ(server.requests().last().method, "POST");
}

TEST_F(ReceivedGifts, TheRefreshShowsTheOwnListAgainAndReloadsAnothersSheet)
{
    SwipeAllGifts::addPresentsToPool(cached(20), kMe);
    auto* own = openSheet(kMe);
    ASSERT_EQ(own->shownCount(), 16);
    // A changed copy goes to My without telling the sheet. The sheet takes it up only when
    // validateShowcase runs, and then shows 16 of the 21 gifts.
    QVariantList more = My::presents();
    more.prepend(QVariantMap{{u"id"_s, u"new"_s}, {u"date"_s, 5000}, {u"fromId"_s, kAnn}});
    My::setPresents(more);
    GiftManager::validateShowcase(My::info());
    EXPECT_EQ(own->shownCount(), 16) << "the first page again";
    EXPECT_EQ(idsOf(own->thumbnails()).first(), u"new"_s);
    EXPECT_EQ(own->presentsNum(), 21);
    EXPECT_TRUE(SwipeAllGifts::giftsLoaded(kMe));
    PopUper::closeAll();
    // The closing slide needs its frames, and two more make sure that the old sheet is gone before
    // the next one opens.
    frames(SlideAnimation::kFrames + 2);

    // Another user's sheet and showcase block: the block gets his showcase, the sheet is
    // emptied and fetched again, and his list is forgotten.
    SwipeAllGifts::addPresentsToPool(cached(3), kAnn);
    auto* ann = openSheet(kAnn);
    ASSERT_EQ(ann->shownCount(), 3);
    auto* block = new UserMenuPresentsBlock(ann);
    const UserPtr annUser = ann->user();
    block->setUser(annUser);
    annUser->setShowcase({u"s1"_s, u"s2"_s});
    // The reply is set first because validateShowcase starts the fetch at once. The three stored
    // gifts are emptied within the call, and the five of the reply come later.
    server.reply("/lumo/get_presents", reply(serverGifts(5)));
    GiftManager::validateShowcase(annUser);
    EXPECT_EQ(idsOf(block->thumbnails()), (QStringList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(ann->shownCount(), 0);
    EXPECT_EQ(ann->currentState(), SwipeAllGifts::LOADING);
    EXPECT_FALSE(SwipeAllGifts::giftsLoaded(kAnn));
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return ann->shownCount() == 5; }));
    // One request in all, since the sheet first opened from the store.
    EXPECT_EQ(askedUids(), QStringList{kAnn});

    GiftManager::validateShowcase(nullptr); // nobody: nothing
    EXPECT_EQ(ann->shownCount(), 5);
}

TEST_F(ReceivedGifts, TheTopPaddingIsAFifthOfTheHeightAndNoneAtTheSide)
{
    struct Case {
        int height;
        bool landscape;
        double padding;
    };
    // Landscape at this width docks the sheet at the side.
    const Case cases[] = {{800, false, 160}, {60, false, 16}, {650, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The sheet works with these settings, so they are set before it is opened.
        Settings::H = c.height;
        Settings::W = c.landscape ? 1280 : 360;
        Settings::landscape = c.landscape;
        auto* sheet = openSheet(kAnn);
        EXPECT_EQ(sheet->paddingTop(), c.padding);
        PopUper::closeAll();
        frames(SlideAnimation::kFrames + 2);
    }
}

TEST_F(ReceivedGifts, SellingAnOwnGiftTakesItThroughTheCache)
{
    SwipeAllGifts::addPresentsToPool(
        {QVariantMap{{u"id"_s, u"7"_s}, {u"date"_s, 1600000000000.0}, {u"fromId"_s, kAnn}}}, kMe);
    // The list stays open under the details, so the sale can be checked in three places: the list
    // in My, the user's count and the sheet.
    auto* own = openSheet(kMe);
    ASSERT_EQ(own->shownCount(), 1);
    My::setMoney(10);
    Settings::sellForMoneyGiftCoof = 0.5;
    auto* details = new SwipeGiftDetails;
    // The record is read back from My and not written out again, so it has the toId the store put
    // on it, which marks the gift as the user's own.
    details->setRecord(My::presents().first().toMap());
    showSheet(details);
    ASSERT_TRUE(details->sellVisible());
    details->sell();
    EXPECT_TRUE(My::presents().isEmpty());
    EXPECT_EQ(My::info()->totalPresents(), 0);
    EXPECT_EQ(own->shownCount(), 0) << "the open own list is refreshed";
}

#include "ReceivedGiftsTest.moc"
