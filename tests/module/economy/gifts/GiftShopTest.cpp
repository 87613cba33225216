/*
 * Tests the gift shop, set, send, details, top list, sell and dismantle sheets plus the showcase
 * block, over fake pictures, a fake clock and an in-process server. The fixture routes picture
 * requests to a transport that answers at once or holds them, and notes the sheets' outgoing
 * openings as strings. Tests load sets from JSON, wait until the registry has an entry for both
 * pictures of a set, then show a sheet and read its state. Those that talk to the server sign in
 * first, then compare the recorded calls and the coin balance. Module state is global, so it is
 * reset before and after a test.
 */
#include "OverlayFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/economy/gifts/SetTop.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeDismantleGift.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/economy/gifts/SwipeGiftPurchase.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/SwipeMenuGiftSet.h"
#include "module/economy/gifts/UserMenuPresentsBlock.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/interim/Placeholders.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <limits>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// The shops open through the makers the start-up installs.
[[maybe_unused]] const bool kShops = (PopupShortStore::installMakers(), true);

const QString kUserSession = u"sess-user-1"_s;
const QString kUserId = u"a00000000000000000000000000000a1"_s;
const QString kFriendId = u"b00000000000000000000000000000b1"_s;

// Encodes a plain picture of the given size. RGB32 has no alpha, and the fill is needed because a
// new QImage holds uninitialised pixels.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Turns JSON text into the map loadSets() takes. Malformed text gives an empty map rather than an
// error, so a typo in a literal shows up as missing sets.
QVariantMap sets(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap();
}

// Five sets, of which loading keeps 301, 302 and 303: 304 ended at second 1000 and 305 is
// disabled. The priority of 301 is a string and that of 302 a number on purpose: read as numbers,
// 10 goes before 5, while as text "5" would go before "10". Set 301 costs 500 whole against 120 +
// 200 + 350 = 670 for its gifts one by one.
const char* kTwoSets = R"({
    "301": {"enabled": true, "priority": "5", "fullPrice": 500, "gifts": ["101", "102", "103"],
            "bonus": {"buffs": [18]}},
    "302": {"enabled": true, "priority": 10, "fullPrice": 120, "gifts": ["104", "105"],
            "bonus": {"cards": [14]}},
    "303": {"enabled": true, "priority": 0, "fullPrice": 50, "gifts": ["5"]},
    "304": {"enabled": true, "endDate": 1000, "fullPrice": 50, "gifts": ["5"]},
    "305": {"enabled": false, "fullPrice": 50, "gifts": ["5"]}})";

} // namespace

// The gift registry and sheets over the overlay layers, with pictures from a recording
// transport (held until released when asked) and commands to the in-process stand-in.
class GiftScreens : public OverlayFixture {
protected:
    void SetUp() override
    {
        // Clears what an earlier test left in the global state before the base fixture builds on
        // it. The clock, settings and bundle below come after, or this reset could undo them.
        resetModuleState();
        OverlayFixture::SetUp();
        clock.advance(1'700'000'000'000); // sets end in server seconds: now lies past 304's end
        Settings::IMG_URL = u"https://img.test"_s;
        Settings::RESOLUTION = u"s"_s;
        useBundle(u"en"_s);
        BitmapLoaderManager::setTransport(
            [this](const QUrl& url, std::function<void(Fetched)> done) {
                // Noted before the hold check, so a held request counts as asked too.
                requested << url.toString();
                if (hold) {
                    held.push_back({url.toString(), std::move(done)});
                    return;
                }
                answer(url.toString(), done);
            });
        // Costs for the gifts of sets 301 and 302. Gift 5, used by 303 to 305, is left out and so
        // has no price here.
        SwipeGiftShop::setPresentsData({{u"101"_s, QVariantMap{{u"cost"_s, 120}}},
                                        {u"102"_s, QVariantMap{{u"cost"_s, 200}}},
                                        {u"103"_s, QVariantMap{{u"cost"_s, 350}}},
                                        {u"104"_s, QVariantMap{{u"cost"_s, 90}}},
                                        {u"105"_s, QVariantMap{{u"cost"_s, 60}}}});
        // Replaces the sheets a set would open with notes in `opened`, such as "send:104:" plus
        // the recipient's id, so a test can check both the choice made and the order.
        SwipeMenuGiftSet::setOpeners({
            .detailsForSelf = [this](const QString& gift) { opened << u"details:"_s + gift; },
            .sendForm =
                [this](const QString& gift, const UserPtr& to) {
                    opened << u"send:"_s + gift + u':' + to->iid();
                },
            .cardDetails = [this](int card) { opened << u"card:"_s + QString::number(card); },
        });
    }
    void TearDown() override
    {
        // Overlays go first, while the pictures and texts they may use are still in place.
        PopUper::reset();
        // The installed transport captures this fixture, so it has to be dropped before the
        // fixture is destroyed.
        BitmapLoaderManager::setTransport({});
        StringStore::instance().reset();
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // Makes one language the sole source of texts, read from the real locale file. The store is
    // emptied first so that strings of a former language cannot fill gaps. An ASSERT in a helper
    // leaves just the helper, so after a failed open the test itself goes on.
    static void useBundle(const QString& lang)
    {
        auto& store = StringStore::instance();
        store.reset();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        store.addBundle(lang, StringStore::BASE, QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
        LumoPreloader::setDFLT_LANG(lang);
    }
    // Answers one picture request. A url whose last path part is in `failing` gets an error and no
    // bytes; otherwise the banner (_set.jpg) is 360x240 and other pictures are 360x120. The bytes
    // are PNG even though the url may end in .jpg.
    void answer(const QString& url, const std::function<void(Fetched)>& done)
    {
        if (failing.contains(url.section(u'/', -1)))
            done({{}, u"404"_s});
        else
            done({url.endsWith(u"_set.jpg"_s) ? png(360, 240) : png(360, 120), {}});
    }
    // Answers the held requests in the order they came. The list is moved out first because an
    // answer may trigger a new request, and adding to `held` during the loop would invalidate its
    // iterators. `hold` stays as it was, so such new requests are held again unless the test
    // clears it.
    void release()
    {
        auto pending = std::move(held);
        held.clear();
        for (auto& [url, done] : pending)
            answer(url, done);
    }
    // Every picture asked so far has settled in the registry.
    bool settled() const
    {
        // Null until the first load. A load that keeps no set gives an empty map instead, which
        // counts as settled at once because the loop has nothing to check.
        const auto& info = SwipeGiftShop::setInfo();
        if (!info)
            return false;
        // Tests for the key and not for a usable picture: a failed download must leave an entry as
        // well, or a wait would run into its timeout.
        for (const QString& id : info->keys())
            if (!SwipeGiftShop::setImages().contains(id) ||
                !SwipeGiftShop::setPreview().contains(id))
                return false;
        return true;
    }
    // Most sheets can be read directly after showing once this has returned, since their pictures
    // are already there. To see a sheet in its loading state, set `hold` and call loadSets()
    // instead.
    void loadAndSettle(const char* text)
    {
        SwipeGiftShop::loadSets(sets(text));
        ASSERT_TRUE(zb::test::waitUntil([this] { return settled(); }));
    }
    // Gives the current screen as a T, or null when there is no screen or it is of another class,
    // so callers should assert the result before using it.
    template <class T> T* top() const
    {
        return PopUper::currentScreen() ? qobject_cast<T*>(PopUper::currentScreen()->popupItem())
                                        : nullptr;
    }
    // The newest overlay of that class on the stack (sheets included).
    template <class T> T* onStack() const
    {
        // Walks from the end of the list, where the newest overlay is, so with two of the same
        // class the later one is found.
        const QList<IPopUp*>& all = PopUper::popups();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto* found = qobject_cast<T*>((*it)->popupItem()))
                return found;
        return nullptr;
    }
    void connectAndSignIn()
    {
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        // The prices the session asks for, as the start-up wires them.
        SessionServices session = FMSRequest::services();
        session.giftCost = &SwipeGiftShop::giftCost;
        FMSRequest::installServices(std::move(session));
        FeatureServices features = FeatureCalls::services();
        // Looks the set up at the time of the call, so sets loaded after sign-in are found too. An
        // unknown id gives nullopt rather than a price of 0.
        features.giftSet = [](const QString& id) -> std::optional<GiftSetInfo> {
            const auto set = SwipeGiftShop::set(id);
            return set ? std::optional<GiftSetInfo>(GiftSetInfo{set->fullPrice, set->gifts})
                       : std::nullopt;
        };
        FeatureCalls::installServices(std::move(features));
        FMSRequest::connectFMS();
        ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));
        FMSRequest::setSession(kUserSession);
        FMSRequest::sessionArrived();
        ASSERT_TRUE(zb::test::waitUntil(
            [] { return My::info() && My::info()->iid() == kUserId && My::coins() > 0; }));
    }
    // Copies the calls of one name in the order recorded. Calls arrive asynchronously, so a test
    // waits for the expected number before it takes front() or an index.
    std::vector<RtmpStandin::Call> sent(const QString& name) const
    {
        std::vector<RtmpStandin::Call> out;
        for (const auto& c : standin.calls())
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    // Recipient and set are given before the sheet is shown, because showing it already picks its
    // state. The buttons can be used right away just when the pictures have settled; otherwise the
    // sheet is still in "loading".
    SwipeMenuGiftSet* openSet(const QString& setId, const UserPtr& to)
    {
        auto* sheet = new SwipeMenuGiftSet;
        sheet->setUser(to);
        sheet->setSetId(setId);
        showSheet(sheet);
        return sheet;
    }

    // While true, requests collect in `held` until release() answers them.
    bool hold = false;
    // File names such as 303_cover.jpg, without the path, that are to fail.
    QSet<QString> failing;
    QStringList requested;
    std::vector<std::pair<QString, std::function<void(Fetched)>>> held;
    QStringList opened;
    RtmpStandin standin;
};

TEST_F(GiftScreens, CatalogueStampsIdsAndPricesOnlyWhatItHolds)
{
    SwipeGiftShop::setPresentsData(
        {{u"7"_s, QVariantMap{{u"cost"_s, 80}, {u"id"_s, u"forged"_s}}}, {u"8"_s, QVariantMap{}}});
    // The id comes from the key of the map and overwrites one carried in the record, so "forged"
    // is lost.
    EXPECT_EQ(SwipeGiftShop::presentsObj().value(u"7"_s).toMap().value(u"id"_s), u"7"_s);
    EXPECT_EQ(SwipeGiftShop::giftCost(u"7"_s), 80);
    EXPECT_FALSE(SwipeGiftShop::giftCost(u"8"_s));   // no cost: no price
    EXPECT_FALSE(SwipeGiftShop::giftCost(u"101"_s)); // replaced, not merged
}

TEST_F(GiftScreens, LoadKeepsSetsOnSaleAndANewSetLaterReloadsTheBundles)
{
    EXPECT_FALSE(SwipeGiftShop::setInfo());
    loadAndSettle(kTwoSets);
    EXPECT_EQ(SwipeGiftShop::setInfo()->keys(), (QStringList{u"301"_s, u"302"_s, u"303"_s}));
    EXPECT_EQ(SwipeGiftShop::bundleReloads(), 0); // the first load never reloads
    EXPECT_TRUE(requested.contains(u"https://img.test/presents/set/en/s/301_set.jpg"_s));
    EXPECT_TRUE(requested.contains(u"https://img.test/presents/set/en/s/301_cover.jpg"_s));

    const qsizetype asked = requested.size();
    // The same sets again: nothing is new, so neither the bundles nor the pictures are fetched a
    // second time.
    loadAndSettle(kTwoSets);
    EXPECT_EQ(SwipeGiftShop::bundleReloads(), 0);
    EXPECT_EQ(requested.size(), asked); // settled pictures are not asked again

    // 305 was disabled before: now it is new.
    loadAndSettle(R"({"301": {"enabled": true}, "305": {"enabled": true}})");
    // One unknown id is enough for a reload. The new list replaces the old one, which is why 302
    // and 303 are gone as well.
    EXPECT_EQ(SwipeGiftShop::bundleReloads(), 1);
    EXPECT_EQ(SwipeGiftShop::setInfo()->keys(), (QStringList{u"301"_s, u"305"_s}));
}

TEST_F(GiftScreens, LanguageChangeLoadsEveryPictureAgainInTheNewLanguage)
{
    loadAndSettle(kTwoSets);
    requested.clear();
    // From a language to itself is no change and must not cost a download.
    SwipeGiftShop::languageChanged(u"en"_s, u"en"_s);
    EXPECT_TRUE(requested.isEmpty());
    LumoPreloader::setDFLT_LANG(u"de"_s);
    SwipeGiftShop::languageChanged(u"en"_s, u"de"_s);
    ASSERT_TRUE(zb::test::waitUntil([this] { return settled(); }));
    // Three sets with a banner and a cover each make six requests.
    EXPECT_EQ(requested.size(), 6);
    for (const QString& url : requested)
        EXPECT_TRUE(url.startsWith(u"https://img.test/presents/set/de/s/"_s)) << url.toStdString();
}

TEST_F(GiftScreens, ShopWaitsForEveryPictureThenShowsTilesByPriority)
{
    hold = true;
    // The banner of 303 still arrives. One missing picture is enough to keep a set out of the
    // shop, but it must not keep the shop waiting.
    failing = {u"303_cover.jpg"_s};
    SwipeGiftShop::loadSets(sets(kTwoSets));
    auto* shop = new SwipeGiftShop;
    shop->setUser(User::make(kFriendId));
    showSheet(shop);
    EXPECT_EQ(shop->currentState(), u"loading"_s);
    release();
    ASSERT_TRUE(zb::test::waitUntil([shop] { return shop->currentState() == u"normal"_s; }));
    QStringList order;
    for (SetPreview* tile : shop->tiles())
        order << tile->setId();
    EXPECT_EQ(order, (QStringList{u"302"_s, u"301"_s})); // 303's cover failed
    EXPECT_TRUE(SwipeGiftShop::setPreview().value(u"303"_s).isNull());

    // A set reaching the app later does not join an open shop.
    hold = false;
    // 306 is on sale with both pictures loaded, so the unchanged count of two below comes from the
    // open shop keeping its own choice of sets.
    loadAndSettle(
        R"({"301": {"enabled": true}, "302": {"enabled": true}, "306": {"enabled": true}})");
    shop->updateState();
    EXPECT_EQ(shop->tiles().size(), 2);
}

TEST_F(GiftScreens, ShopWithoutSetsStaysLoading)
{
    // No sets were loaded at all, which has to read as still loading and not as an empty shop.
    auto* shop = new SwipeGiftShop;
    showSheet(shop);
    shop->updateState();
    EXPECT_EQ(shop->currentState(), u"loading"_s);
    EXPECT_TRUE(shop->tiles().isEmpty());
}

TEST_F(GiftScreens, TileOfAnEndingSetHidesWhenTheEndPasses)
{
    // The end is in whole seconds while the clock counts milliseconds. Dropping the fraction
    // leaves between 1001 and 2000 ms to go, so the tile is visible at first and an advance of
    // 3000 ms is past the end in either case.
    const qint64 end = clock.now() / 1000 + 2;
    loadAndSettle(QStringLiteral(R"({"301": {"enabled": true, "endDate": %1}})")
                      .arg(end)
                      .toUtf8()
                      .constData());
    auto* shop = new SwipeGiftShop;
    showSheet(shop);
    ASSERT_EQ(shop->tiles().size(), 1);
    SetPreview* tile = shop->tiles().first();
    EXPECT_TRUE(tile->hasEnd());
    EXPECT_TRUE(tile->isVisible());
    EXPECT_FALSE(tile->timeLeft().isEmpty());
    clock.advance(3000);
    // The tile's visibility is checked after a frame has run with the new time.
    frame();
    EXPECT_FALSE(tile->isVisible());
}

TEST_F(GiftScreens, SetSheetPlacesTheBundlesButtonsWithPricesOnce)
{
    loadAndSettle(kTwoSets);
    SwipeMenuGiftSet* sheet = openSet(u"301"_s, User::make(kFriendId));
    EXPECT_EQ(sheet->currentState(), u"normal"_s);
    EXPECT_EQ(sheet->backFillColor(), 0xFCE4EC); // backColor of 301_set_top
    const QList<BuyGiftButton*> buttons = sheet->buttons();
    // Three buttons for the gifts and a last one for the whole set. The first shows the catalogue
    // cost of 101, the last the set's own fullPrice; other tests rely on this order through
    // first() and last().
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->priceText(), u"120"_s);
    EXPECT_EQ(buttons[3]->priceText(), u"500"_s);
    EXPECT_EQ(buttons[3]->position(), QPointF(120, 200));
    const QList<SetPrices*> blocks = sheet->priceBlocks();
    ASSERT_EQ(blocks.size(), 1);
    // The sum of the separate prices, 670, stands against the 500 of the whole set.
    EXPECT_DOUBLE_EQ(blocks[0]->block().sumPrice, 120 + 200 + 350);
    EXPECT_EQ(blocks[0]->position(), QPointF(120, 167));
    EXPECT_EQ(blocks[0]->textColorValue(), QColor(0xAD1457));
    // A second update of the same state must not lay the buttons out again, or there would be
    // eight.
    sheet->updateState();
    EXPECT_EQ(sheet->buttons().size(), 4);
}

TEST_F(GiftScreens, SetSheetWaitsForItsBannerAndIsReplacedOnlyForTheSameRecipientAndSet)
{
    hold = true;
    SwipeGiftShop::loadSets(sets(kTwoSets));
    SwipeMenuGiftSet* sheet = openSet(u"302"_s, User::make(kFriendId));
    EXPECT_EQ(sheet->currentState(), u"loading"_s);
    release();
    ASSERT_TRUE(zb::test::waitUntil([sheet] { return sheet->currentState() == u"normal"_s; }));

    // These two are compared but not shown, so the test deletes them itself. `other` differs from
    // the sheet in the recipient alone, which is enough to make it a different sheet.
    auto* other = new SwipeMenuGiftSet;
    other->setUser(User::make(kUserId));
    other->setSetId(u"302"_s);
    auto* same = new SwipeMenuGiftSet;
    same->setUser(User::make(kFriendId));
    same->setSetId(u"302"_s);
    EXPECT_FALSE(sheet->compare(other));
    EXPECT_TRUE(sheet->compare(same));
    delete other;
    delete same;
}

TEST_F(GiftScreens, SingleGiftGoesToTheSendFormOrToTheDetailsForOneself)
{
    // The choice between the two targets depends on whether the recipient is the own user, so that
    // user has to be known first.
    My::setInfo(User::make(kUserId));
    loadAndSettle(kTwoSets);
    openSet(u"302"_s, User::make(kFriendId))->buttons().first()->clicked();
    openSet(u"302"_s, My::info())->buttons().first()->clicked();
    EXPECT_EQ(opened, (QStringList{u"send:104:"_s + kFriendId, u"details:104"_s}));
}

TEST_F(GiftScreens, BonusOpensTheVipShopOrTheCardOnlyForOneList)
{
    loadAndSettle(R"({"301": {"enabled": true, "bonus": {"buffs": [18]}},
                      "302": {"enabled": true, "bonus": {"cards": [14]}},
                      "303": {"enabled": true, "bonus": {"buffs": [18], "cards": [14]}}})");
    // A set with both buffs and cards has no single target, so the tap opens nothing. It comes
    // first, while `opened` is still empty.
    openSet(u"303"_s, User::make(kFriendId))->bonusClicked();
    EXPECT_TRUE(opened.isEmpty());
    openSet(u"302"_s, User::make(kFriendId))->bonusClicked();
    EXPECT_EQ(opened, QStringList{u"card:14"_s});
    openSet(u"301"_s, User::make(kFriendId))->bonusClicked();
    auto* vip = top<PopupBuyVIP>();
    ASSERT_TRUE(vip);
    EXPECT_EQ(vip->reason(), u"click-vip-gift-set"_s);
}

TEST_F(GiftScreens, WholeSetShortOfCoinsOpensTheCoinShopAndSendsNothing)
{
    connectAndSignIn();
    const int coins = My::coins();
    // The case needs a balance below the 500 of set 301; with more coins the set would really be
    // bought.
    ASSERT_LT(coins, 500);
    loadAndSettle(kTwoSets);
    openSet(u"301"_s, User::make(kFriendId))->buttons().last()->clicked();
    auto* shop = top<PopupShortStore>();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->reason(), u"buy-gift-set"_s);
    // A command behind it shows the set did not go out.
    bool back = false;
    zb::rtmp::Responder r;
    r.result = [&](const Value&) { back = true; };
    FMSRequest::call(u"getFriends"_s, std::move(r), {Value(kUserId)});
    // Commands share one ordered connection, so an answer to this one means an earlier buyGiftSet
    // would have been recorded by now. Without the wait, the empty list below could just mean it
    // was still on its way.
    ASSERT_TRUE(zb::test::waitUntil([&] { return back; }));
    EXPECT_TRUE(sent(u"buyGiftSet"_s).empty());
    EXPECT_EQ(My::coins(), coins);
}

TEST_F(GiftScreens, WholeSetSendsAndLeavesTheCoinsToTheServer)
{
    connectAndSignIn();
    const int coins = My::coins();
    loadAndSettle(kTwoSets);
    // Both users known, so the confirmation needs no profile load.
    const UserPtr boris = User::make(kFriendId);
    // Both ends of the gift, the recipient and the sender, go into the pool.
    PoolUsers::addUser(boris);
    PoolUsers::addUser(My::info());
    SwipeMenuGiftSet* sheet = openSet(u"302"_s, boris);
    sheet->buttons().last()->clicked();
    // Differs from a single gift, which is taken off the balance at once. A local subtraction here
    // on top of the server's confirmation would charge 240 instead of 120.
    EXPECT_EQ(My::coins(), coins); // nothing subtracted before the server says so
    EXPECT_TRUE(sheet->showed());
    ASSERT_TRUE(zb::test::waitUntil([this] { return !sent(u"buyGiftSet"_s).empty(); }));
    const auto call = sent(u"buyGiftSet"_s).front();
    EXPECT_EQ(call.args[0].toString(), u"302"_s);
    EXPECT_EQ(call.args[1].toString(), kFriendId);
    // The price leaves on the server's confirmation, once.
    ASSERT_TRUE(zb::test::waitUntil([&] { return My::coins() == coins - 120; }));
    EXPECT_EQ(standin.account(kUserId).coins, coins - 120);
}

TEST_F(GiftScreens, SendFormSendsTheCommentOrNullAndTheServerBalanceWins)
{
    connectAndSignIn();
    const int coins = My::coins();
    auto* form = new SwipeGiftPurchase;
    form->setGift(u"7"_s);
    form->setUser(User::make(kFriendId));
    // Filled in after setGift() but before showing: the form has to find the price when it opens,
    // not when it gets the gift.
    SwipeGiftShop::setPresentsData({{u"7"_s, QVariantMap{{u"cost"_s, 80}}}});
    showSheet(form);
    EXPECT_EQ(form->priceText(), u"80"_s);
    form->buyThisPresent();
    EXPECT_EQ(My::coins(), coins - 80); // a single gift leaves the coins at once

    auto* second = new SwipeGiftPurchase;
    second->setGift(u"7"_s);
    second->setUser(User::make(kFriendId));
    // Two spaces are a comment like any other and go out untrimmed, while the first form, with no
    // comment set, sends null.
    second->setComment(u"  "_s);
    showSheet(second);
    second->buyThisPresent();
    // Waits for both calls, since calls[1] is read below.
    ASSERT_TRUE(zb::test::waitUntil([this] { return sent(u"newSendPresent"_s).size() == 2; }));
    const auto calls = sent(u"newSendPresent"_s);
    EXPECT_TRUE(calls[0].args[2].isNull());
    EXPECT_EQ(calls[1].args[2].toString(), u"  "_s);
    ASSERT_TRUE(zb::test::waitUntil([&] { return My::coins() == coins - 160; }));
}

// One answer of the server and what TopFill makes of it. The own user appears either inside the
// list (LaidOut) or in a separate row below it (Place or NotInTop), or not at all (Hidden), and
// the last five fields follow from that choice.
struct TopRow {
    // Becomes part of the test's name, so it has to be unique in the list and made of letters and
    // digits.
    const char* name;
    const char* answer;
    QString me;
    QStringList ids;
    // Position of `me` in `ids`, counted from 0, or -1 when the own user is not among them. Place
    // 3 therefore goes with index 2.
    int ownIndex;
    // Gap text for the own row inside the list: 1000 - 400 gives "600 more to reach place 2".
    // Empty for the first place, which has nobody ahead.
    QString ownIndexToNext;
    TopFill::Own own;
    // Set for Own::Place and -1 otherwise, also when the own user is laid out in the list.
    double ownPlace;
    // Text of the separate own row. The gap is at least 100: 350 - 300 = 50 is shown as 100.
    QString ownToNext;
};

class TopRows : public GiftScreens, public ::testing::WithParamInterface<TopRow> {};

TEST_P(TopRows, FillFromTheAnswer)
{
    const TopRow& row = GetParam();
    ResponseServices services;
    // Groups digits the English way on any machine, so place 12346 names 12,345 as the next one.
    // The expected gap of 4999 in that row has no separator: just the place goes through this
    // function.
    services.numFormat = [](double v) { return QLocale(QLocale::English).toString(qint64(v)); };
    FMSResponse::installServices(std::move(services));
    const TopFill fill =
        TopFill::fromAnswer(QJsonDocument::fromJson(row.answer).object().toVariantMap(), row.me);
    EXPECT_EQ(fill.ids, row.ids);
    EXPECT_EQ(fill.ownIndex, row.ownIndex);
    EXPECT_EQ(fill.ownIndexToNext, row.ownIndexToNext);
    EXPECT_EQ(fill.own, row.own);
    EXPECT_EQ(fill.ownPlace, row.ownPlace);
    EXPECT_EQ(fill.ownToNext, row.ownToNext);
}

// The last row pins how the list is cleaned: the second u1 is a duplicate, "x" is no object and
// {"id": "u9"} has no iid, so all three are skipped, while the number 42 becomes the id "42". Five
// givers are the limit, so u5, the sixth left, is cut off. A registered user without a place reads
// "Not in the top yet"; the guest id g1d2e3 in the same position gets no own row.
INSTANTIATE_TEST_SUITE_P(
    Rows, TopRows,
    ::testing::Values(
        TopRow{"ThreeGiversFillThreeRows",
               R"({"topUsers": [{"iid": "u1"}, {"iid": "u2"}, {"iid": "u3"}]})",
               kUserId,
               {u"u1"_s, u"u2"_s, u"u3"_s},
               -1,
               {},
               TopFill::Own::NotInTop,
               -1,
               u"Not in the top yet"_s},
        TopRow{"SeventhPlaceIsAtLeast100FromTheNext",
               R"({"topUsers": [{"iid": "u1"}], "myPlace": 7, "myResult": 300, "nextResult": 350})",
               kUserId,
               {u"u1"_s},
               -1,
               {},
               TopFill::Own::Place,
               7,
               u"100 more to reach place 6"_s},
        TopRow{
            "ThirdPlaceShowsTheGapInItsRow",
            R"({"topUsers": [{"iid": "u1"}, {"iid": "u2"}, {"iid": "a00000000000000000000000000000a1"}],
                   "myPlace": 3, "myResult": 400, "nextResult": 1000})",
            kUserId,
            {u"u1"_s, u"u2"_s, kUserId},
            2,
            u"600 more to reach place 2"_s,
            TopFill::Own::LaidOut,
            -1,
            {}},
        TopRow{
            "FirstWithoutNextHasNoGap",
            R"({"topUsers": [{"iid": "a00000000000000000000000000000a1"}], "myPlace": 1, "myResult": 10})",
            kUserId,
            {kUserId},
            0,
            {},
            TopFill::Own::LaidOut,
            -1,
            {}},
        TopRow{"GuestWithoutPlaceHasNoOwnRow",
               R"({"topUsers": []})",
               u"g1d2e3"_s,
               {},
               -1,
               {},
               TopFill::Own::Hidden,
               -1,
               {}},
        TopRow{"LargePlaceGoesThroughTheFormatter",
               R"({"myPlace": 12346, "myResult": 1, "nextResult": 5000})",
               kUserId,
               {},
               -1,
               {},
               TopFill::Own::Place,
               12346,
               u"4999 more to reach place 12,345"_s},
        TopRow{"DuplicatesAndMalformedEntriesLeaveOnePerGiver",
               R"({"topUsers": [{"iid": "u1"}, {"iid": "u1"}, "x", {"id": "u9"}, {"iid": 42},
                                {"iid": "u2"}, {"iid": "u3"}, {"iid": "u4"}, {"iid": "u5"}]})",
               kUserId,
               {u"u1"_s, u"42"_s, u"u2"_s, u"u3"_s, u"u4"_s},
               -1,
               {},
               TopFill::Own::NotInTop,
               -1,
               u"Not in the top yet"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GiftScreens, TopListAsksOnce420msAfterItIsMadeAndFillsKnownUsers)
{
    connectAndSignIn();
    // Known users let the rows fill without a profile load.
    for (const QString& id : {u"u1"_s, u"u2"_s})
        PoolUsers::addUser(User::make(id));
    SetTop top(u"301"_s);
    // One millisecond short of the delay, then the last one: the request belongs to the timer and
    // not to the constructor.
    clock.advance(419);
    EXPECT_TRUE(sent(u"getGiftTopInfo"_s).empty());
    clock.advance(1);
    ASSERT_TRUE(zb::test::waitUntil([this] { return !sent(u"getGiftTopInfo"_s).empty(); }));
    EXPECT_EQ(sent(u"getGiftTopInfo"_s).front().args[0].toString(), u"301"_s);
    EXPECT_EQ(top.nickColor(), 0xAD1457);

    bool filled = false;
    // Connected before the answer is handed in, so the signal is caught even if it comes during
    // that call.
    QObject::connect(&top, &SetTop::filled, &top, [&] { filled = true; });
    top.answered(QJsonDocument::fromJson(R"({"topUsers": [{"iid": "u1"}, {"iid": "u2"}]})")
                     .object()
                     .toVariantMap());
    ASSERT_TRUE(zb::test::waitUntil([&] { return filled; }));
    const QList<TopResult*> rows = top.rows();
    // The list keeps five rows for two givers; those left over have no user.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0]->user()->iid(), u"u1"_s);
    EXPECT_EQ(rows[1]->user()->iid(), u"u2"_s);
    EXPECT_FALSE(rows[2]->user());
    rows[2]->clicked(); // a row without a user does nothing
    EXPECT_FALSE(PopUper::currentScreen());
    EXPECT_EQ(top.ownRow()->toNextPlace(), u"Not in the top yet"_s);
    EXPECT_TRUE(top.ownRowShown());
    // Long past a second delay of 420 ms, so a repeating timer would show here as more than one
    // call.
    clock.advance(5000);
    EXPECT_EQ(sent(u"getGiftTopInfo"_s).size(), 1u);
}

// Inputs of sellRule() and the expected outcome. NaN in `coof` or `money` stands for a value that
// has not arrived, which is different from a balance of 0.
struct SellRow {
    const char* name;
    double date;
    bool broken;
    double coof;
    double money;
    bool male;
    const char* country;
    bool visible;
};

class SellRule : public ::testing::TestWithParam<SellRow> {};

TEST_P(SellRule, OffersTheSaleOnlyWhenEveryConditionHolds)
{
    const SellRow& r = GetParam();
    EXPECT_EQ(SwipeGiftDetails::sellRule(r.date, r.broken, r.coof, r.money, r.male,
                                         QString::fromLatin1(r.country)),
              r.visible);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The first date at which a gift can be sold: the limit itself is included, one millisecond
// earlier is not.
constexpr double kFrom = 1485948922000;

// Apart from the two rows at the date limit, the cases start from the sale that is allowed and
// spoil it. A missing coof or a broken gift blocks it outright. A missing balance blocks it for a
// man even in "RU" and for a woman in "DE", but not for a woman in "RU".
INSTANTIATE_TEST_SUITE_P(
    Rows, SellRule,
    ::testing::Values(
        SellRow{"OneMsBeforeTheStart", kFrom - 1, false, 0.05, 0, true, "US", false},
        SellRow{"ExactlyAtTheStart", kFrom, false, 0.05, 0, true, "US", true},
        SellRow{"BeforeTheSettings", kFrom, false, kNaN, 0, true, "US", false},
        SellRow{"Broken", kFrom, true, 0.05, 0, true, "US", false},
        SellRow{"MaleWithoutBalance", kFrom, false, 0.05, kNaN, true, "RU", false},
        SellRow{"FemaleInRussiaWithoutBalance", kFrom, false, 0.05, kNaN, false, "RU", true},
        SellRow{"FemaleElsewhereWithoutBalance", kFrom, false, 0.05, kNaN, false, "DE", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GiftScreens, DetailsChooseTheirStateOnceFromOwnerAndSale)
{
    My::setInfo(User::make(kUserId));
    // Gift 999 is in no set, so "my_gift" below can come from the owner alone. Gift 104 belongs to
    // set 302 and is somebody else's, so its state follows the sets on sale.
    const QVariantMap mine{{u"id"_s, u"999"_s}, {u"toId"_s, kUserId}, {u"date"_s, 5}};
    const QVariantMap other{{u"id"_s, u"104"_s}, {u"toId"_s, kFriendId}};
    EXPECT_EQ(SwipeGiftDetails::stateFor(other, kUserId), u"notForSale"_s); // no sets yet
    loadAndSettle(kTwoSets);
    EXPECT_EQ(SwipeGiftDetails::stateFor(mine, kUserId), u"my_gift"_s);
    EXPECT_EQ(SwipeGiftDetails::stateFor(other, kUserId), u"other_gift"_s);
    // A gift id alone (owner "n" or empty) is never one's own.
    EXPECT_EQ(SwipeGiftDetails::stateFor({{u"id"_s, u"104"_s}, {u"toId"_s, u"n"_s}}, kUserId),
              u"other_gift"_s);
    EXPECT_EQ(SwipeGiftDetails::stateFor({{u"id"_s, u"999"_s}, {u"toId"_s, u""_s}}, kUserId),
              u"notForSale"_s);
    // The sole set is disabled, so the load leaves none and 104 is no longer on offer.
    loadAndSettle(R"({"302": {"enabled": false, "gifts": ["104"]}})");
    EXPECT_EQ(SwipeGiftDetails::stateFor(other, kUserId), u"notForSale"_s);

    const QVariantList presents{QVariantMap{{u"id"_s, u"12"_s}, {u"date"_s, 1714550400000.0}}};
    // A gift counts as broken when the list has no entry with both its id and its date. The date
    // may come as text or as a number and still match, but a difference of one millisecond does
    // not.
    EXPECT_FALSE(SwipeGiftDetails::brokenIn(presents, u"12"_s, u"1714550400000"_s));
    EXPECT_TRUE(SwipeGiftDetails::brokenIn(presents, u"12"_s, 1714550400001.0));
    EXPECT_TRUE(SwipeGiftDetails::brokenIn({}, u"12"_s, 1714550400000.0));
}

TEST_F(GiftScreens, SellingSendsTakesTheGiftOffTheOwnListAndShowsTheMoney)
{
    connectAndSignIn();
    // With the cost of 100 below, the gift is worth 100 * 0.05 = 5, the text expected from
    // moneyForGift().
    Settings::sellForMoneyGiftCoof = 0.05;
    SwipeGiftShop::setPresentsData({{u"12"_s, QVariantMap{{u"cost"_s, 100}}}});
    const QVariantMap gift{{u"id"_s, u"12"_s},
                           {u"date"_s, 1714550400000.0},
                           {u"fromId"_s, kFriendId},
                           {u"toId"_s, kUserId}};
    // Two records equal in all fields, to show that a sale removes one entry and not every match.
    My::setPresents({gift, gift});
    // A balance of 0 is a known balance, so the sale does not hinge on sex or country as it does
    // with NaN.
    My::setMoney(0);
    auto* details = new SwipeGiftDetails;
    details->setRecord(gift);
    showSheet(details);
    EXPECT_EQ(details->currentState(), u"my_gift"_s);
    EXPECT_EQ(details->moneyForGift(), u"5"_s);
    ASSERT_TRUE(details->sellVisible());
    details->sell();
    // Checked before waiting for the server: the gift leaves the own list as soon as the sale is
    // asked for.
    EXPECT_EQ(My::presents().size(), 1); // of two alike, only the first goes
    ASSERT_TRUE(zb::test::waitUntil([this] { return !sent(u"getMoneyForGift"_s).empty(); }));
    const auto call = sent(u"getMoneyForGift"_s).front();
    EXPECT_EQ(call.args[0].toString(), kFriendId);
    EXPECT_EQ(call.args[1].toString(), u"12"_s);
}

TEST_F(GiftScreens, DismantlingSendsTheOfferBackAsReceivedAndShowsTheServersDraw)
{
    connectAndSignIn();
    SwipeGiftShop::setPresentsData({{u"12"_s, QVariantMap{{u"cost"_s, 100}}}});
    const QVariantMap gift{{u"id"_s, u"12"_s},
                           {u"date"_s, 1714550400000.0},
                           {u"fromId"_s, kFriendId},
                           {u"toId"_s, kUserId}};
    My::setPresents({gift});
    auto* sheet = new SwipeDismantleGift;
    // The date is passed as the record holds it, because together with the id it tells two gifts
    // of the same kind apart.
    sheet->setData(u"12"_s, kFriendId, gift.value(u"date"_s));
    showSheet(sheet);
    // The offer comes from the server, so the sheet is not ready straight after showing; clicking
    // earlier would leave no options to send back.
    ASSERT_TRUE(
        zb::test::waitUntil([&] { return sheet->currentState() == SwipeDismantleGift::NORMAL; }));
    ASSERT_EQ(sheet->dismantleData().size(), 4);
    const auto asked = sent(u"getDismantleData"_s);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().args[0].toString(), u"12"_s);

    sheet->mainClicked();
    EXPECT_TRUE(My::presents().isEmpty());
    ASSERT_TRUE(zb::test::waitUntil([&] { return sheet->dismantleResult().has_value(); }));
    const auto call = sent(u"dismantleGift"_s).front();
    EXPECT_EQ(call.args[0].toString(), kFriendId);
    EXPECT_EQ(call.args[1].toString(), u"12"_s);
    EXPECT_EQ(call.args[2].toDouble(), 1714550400000.0); // AMF0 carries it as a number
    // The offer has to survive the round trip unchanged, since the server gets back the very
    // options it handed out.
    EXPECT_EQ(call.args[3].toVariant().toList(), sheet->dismantleData());

    // Stepped one after the other, so that the break is over before the time of the fade is
    // counted.
    clock.advance(SwipeDismantleGift::BREAK_MS);
    clock.advance(SwipeDismantleGift::FADE_MS);
    EXPECT_FALSE(sheet->pic().isEmpty());
    // Stops the test here on a negative slot, which would be out of range for at() below.
    ASSERT_GE(sheet->wonSlot(), 0) << "the draw is one of the options offered";
    EXPECT_EQ(DismantleReward::read(sheet->dismantleData().at(sheet->wonSlot()).toMap()).picture(),
              sheet->pic());
}

TEST_F(GiftScreens, ShowcaseBlockRebuildsForANewListAndCountsInWords)
{
    UserMenuPresentsBlock block;
    block.setUser(User::make(kFriendId));
    EXPECT_EQ(block.currentState(), u"no_presents"_s);
    // The number of gifts is separate from the list of those displayed: the text says 30 while
    // there are three thumbnails.
    block.setPresentsNum(30);
    block.setPresentsAr(QVariantList{u"12"_s, u"37"_s, u"5"_s});
    EXPECT_EQ(block.currentState(), u"presents"_s);
    EXPECT_EQ(block.moreGiftsText(), u"30 gifts"_s);
    EXPECT_EQ(UserMenuPresentsBlock::getMoreGiftsText(1), u"1 gift"_s);
    const QList<RenderPresentView*> thumbs = block.thumbnails();
    ASSERT_EQ(thumbs.size(), 3);
    // A thumbnail gets the bare id from the list and the block's user as owner, which is what its
    // tap later decides on.
    EXPECT_EQ(thumbs[1]->data(), (QVariantMap{{u"id"_s, u"37"_s}, {u"toId"_s, kFriendId}}));
    EXPECT_EQ(thumbs[0]->pictureUrl(), u"https://img.test/presents/big/s/12.png"_s);

    // The same list again keeps the thumbnails; another replaces them; none clears them.
    block.setPresentsAr(QVariantList{u"12"_s, u"37"_s, u"5"_s});
    // Compares pointers, so it fails if equal thumbnails were built anew.
    EXPECT_EQ(block.thumbnails(), thumbs);
    block.setPresentsAr(QVariantList{u"21"_s});
    ASSERT_EQ(block.thumbnails().size(), 1);
    EXPECT_EQ(block.thumbnails().first()->data().value(u"id"_s), u"21"_s);
    // No list at all is accepted as well as an empty one would be, and leaves no thumbnails of the
    // former list behind.
    block.setPresentsAr(std::nullopt);
    EXPECT_TRUE(block.thumbnails().isEmpty());
}

TEST_F(GiftScreens, ShowcaseTapsOpenTheOwnGiftsTheDetailsOrTheShop)
{
    My::setInfo(User::make(kUserId));
    RenderPresentView own({{u"id"_s, u"12"_s}, {u"toId"_s, kUserId}});
    own.clicked();
    auto* all = onStack<SwipeAllGifts>();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->user(), My::info());
    PopUper::closeAll();
    // Lets the closing slide run to its end, with two frames to spare, so the next search of the
    // stack does not meet the old sheet.
    frames(SlideAnimation::kFrames + 2);

    RenderPresentView others({{u"id"_s, u"12"_s}, {u"toId"_s, kFriendId}});
    others.clicked();
    auto* details = onStack<SwipeGiftDetails>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->presId(), u"12"_s);
    // No sets are loaded in this test, so a gift of someone else cannot be on offer.
    EXPECT_EQ(details->currentState(), u"notForSale"_s);
    PopUper::closeAll();
    frames(SlideAnimation::kFrames + 2);

    // Only a super administrator's head label opens the shop.
    UserMenuPresentsBlock block;
    block.setUser(User::make(kFriendId));
    block.headClicked();
    EXPECT_FALSE(onStack<SwipeGiftShop>());
    // The send button has no such condition and hands the block's user to the shop as the
    // recipient.
    block.sendClicked();
    auto* shop = onStack<SwipeGiftShop>();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->user()->iid(), kFriendId);
}
