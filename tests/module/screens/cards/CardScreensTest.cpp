// The card screens: the cells of the cards page, what a tap on a card plays and what it
// refuses, the shop's listing and the purchase, the details' lines and where they lead, the
// explainers and their card links, and the low-level notice.
#include "module/screens/cards/CardScreens.h"

#include "CardsFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/channels/ChatSO.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/lang/Str.h"
#include "module/screens/cards/CardDescriptionText.h"
#include "module/screens/cards/CardDetails.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/screens/cards/PopUpLowLvl.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/PoolUsers.h"

#include <cmath>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// ---- the cells ----

struct CellCase {
    const char* name;
    double width, height;
    // Counts below fourteen are laid out as if there were fourteen, so a nearly empty page does
    // not get giant cells.
    int tiles;
    // The expected w and h are the page's width and height less 32, for example 400 by 300 gives
    // 368 by 268.
    int w, h, side, columns, rows;
    double columnWidth, rowHeight;
};
void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << c.name;
}
class Cells : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cells, LaidOutForAtLeastFourteen)
{
    const CellCase& c = GetParam();
    const auto cells = PageCards::cellSize(c.width, c.height, c.tiles);
    // The result is optional, and the assertion stops the test before an empty one would be
    // dereferenced.
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(cells->w, c.w);
    EXPECT_EQ(cells->h, c.h);
    EXPECT_EQ(cells->side, c.side);
    EXPECT_EQ(cells->columns, c.columns);
    EXPECT_EQ(cells->rows, c.rows);
    EXPECT_DOUBLE_EQ(cells->columnWidth, c.columnWidth);
    EXPECT_DOUBLE_EQ(cells->rowHeight, c.rowHeight);
}

// The figures agree with this arithmetic: for twenty cards, sqrt(368 * 268 / 20) is about 70.2.
// Nine tenths of that, cut to a whole number, is the side of 63. 368 / 70.2 gives 5 columns, and
// 20 cards in 5 columns need 4 rows. With three cards the count becomes 14, so sqrt(408 * 298 /
// 14) is about 93.2, the side is 83, and 14 cards in 4 columns round up to 4 rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cells,
    ::testing::Values(
        CellCase{"TwentyCards", 400, 300, 20, 368, 268, 63, 5, 4, 73.6, 67},
        CellCase{"ThreeCardsSizedAsFourteen", 440, 330, 3, 408, 298, 83, 4, 4, 102, 74.5},
        CellCase{"FourteenExactly", 440, 330, 14, 408, 298, 83, 4, 4, 102, 74.5},
        CellCase{"TallPageOneColumn", 132, 1032, 1, 100, 1000, 76, 1, 14, 100, 1000.0 / 14}),
    [](const auto& info) { return std::string(info.param.name); });

// With 32 taken off, a width of 20 goes below zero and a height of 32 leaves exactly nothing. Both
// must give no cells at all.
TEST(CellsTooSmall, GiveNoneSoThePageKeepsItsCell)
{
    EXPECT_FALSE(PageCards::cellSize(20, 300, 3).has_value());
    EXPECT_FALSE(PageCards::cellSize(400, 32, 3).has_value());
}

// ---- a fixture with the catalogue of the game and a connection to the stand-in ----

const QString kStranger = u"100000000000000000009"_s;

// Turns an expected string key into the list of chat lines it should produce. An empty key gives
// an empty list, so one comparison with warnings covers both "this line and no other" and "no
// line".
QStringList lines(const QString& key)
{
    return key.isEmpty() ? QStringList() : QStringList{Str::getBase(key)};
}

class Game : public CardsFixture {
protected:
    void SetUp() override
    {
        CardsFixture::SetUp();
        // 7 tidies, 8 kills, 10 revives, 14 protects, 45 confuses, 53 attacks, 60 is the
        // moderators', 61 is not for sale.
        catalogue(
            {{Cards::TIDY,
              {{u"actions"_s, QVariantList{Cards::TIDY}},
               {u"duration"_s, 0},
               {u"price"_s, 25},
               {u"amount"_s, 3}}},
             {Cards::DEATH,
              {{u"actions"_s, QVariantList{Cards::DEATH}},
               {u"deadly"_s, true},
               {u"protection"_s, 0.5}}},
             {Cards::REVIVE, {{u"duration"_s, 0}}},
             {Cards::PROTECTION, {{u"protection"_s, 0.5}, {u"attack"_s, 2}, {u"price"_s, 100}}},
             {Cards::CONFUSE, {{u"energy"_s, -30}, {u"duration"_s, 0}}},
             {Cards::BERSERK, {{u"attack"_s, 1.5}}},
             {60, {{u"adminCard"_s, true}}},
             {61, {{u"nosale"_s, true}}},
             {62, {{u"protection"_s, 2}}}});
        // No card has a picture here: every line and tile must do without one.
        BitmapLoaderManager::setTransport([](const QUrl&, std::function<void(Fetched)> done) {
            done({{}, u"no picture"_s});
        });
        // The "en:" prefix makes a text that came through this service recognisable beside one
        // from the string store.
        CardScreens::installServices(
            {.englishText = [](const QString& key) -> QString { return u"en:"_s + key; }});
        // The owner is the context object of these connections, so Qt drops them when it is
        // destroyed.
        QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                         [this](const QString& text, const QVariantMap&) { warnings << text; });
        QObject::connect(ChatSO::notifier(), &ChatNotifier::systemLine, &owner,
                         [this](const SystemLine& line) { notices.push_back(line); });
        QObject::connect(Cards::notifier(), &CardsNotifier::roomTidied, &owner,
                         [this](const QString& room) { tidied << room; });
        // The open chat is always kOther's room. That is why a card played on the user himself is
        // still sent with kOther as its last argument.
        NavigationLogic::installChatPanel({.currentRoomId = [] { return kOther; }});
    }
    void TearDown() override
    {
        // The services installed in SetUp are withdrawn before the base fixture is taken down.
        CardScreens::reset();
        CardsFixture::TearDown();
    }
    void connectToStandin()
    {
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        bool catalogued = false;
        // The signal is hooked up before connecting, so the catalogue cannot arrive unnoticed.
        QObject::connect(&FMSRequest::nsClient(), &FMSResponse::cardsArrived, &owner,
                         [&catalogued] { catalogued = true; });
        FMSRequest::connectFMS();
        ASSERT_TRUE(zb::test::waitUntil([&] { return catalogued; }));
        // The test's clock and catalogue, not the connection's.
        Server::setTime(kNow);
    }
    // The commands of the card game that reached the stand-in, as "name(arg, ...)".
    QStringList sent(const QString& which)
    {
        if (FMSRequest::checkConnection()) {
            bool back = false;
            zb::rtmp::Responder r;
            r.result = [&](const Value&) { back = true; };
            FMSRequest::call(u"getFriends"_s, std::move(r), {Value(kMe)});
            EXPECT_TRUE(zb::test::waitUntil([&] { return back; }));
        }
        QStringList out;
        for (const auto& c : standin.calls()) {
            // The filter also keeps the getFriends call made above out of the result when another
            // command is asked for.
            if (c.name != which)
                continue;
            QStringList args;
            // Numbers are printed as integers, so card 7 reads "7" in the expected text.
            for (const Value& a : c.args)
                args << (a.isNumber() ? QString::number(a.toInteger()) : a.toString());
            out << c.name + u'(' + args.join(u", "_s) + u')';
        }
        return out;
    }
    // Replaces the whole set of held cards rather than adding to it. The keys are card ids as
    // decimal strings, and a count of 0 is stored like any other.
    static void hold(std::initializer_list<std::pair<int, int>> counts)
    {
        QVariantMap cards;
        for (const auto& [card, n] : counts)
            cards.insert(QString::number(card), n);
        My::setCards(cards);
    }
    // A missing key gives an invalid variant, which converts to 0, so a card never held and one
    // used up read the same.
    static int held(int card) { return My::cards().value(QString::number(card)).toInt(); }
    // A page as the picker holds it: on the stack under the picker, with its tiles.
    PageCards* page(const QString& toUid = {})
    {
        auto* stickers = new PopUpStickers;
        stickers->setCurrentType(PageCards::PACK_TYPE);
        stickers->setToUid(toUid);
        stickers->setNeedAuth(false);
        PopUper::show(stickers);
        return stickers->cardsPage();
    }
    // Gives null when the page has no tile for the card, which tests use to tell that a card is or
    // is not listed.
    static CardItem* tileOf(PageCards* p, int card)
    {
        for (CardItem* t : p->tiles())
            if (t->cardType() == card)
                return t;
        return nullptr;
    }
    // Null means either an empty stack or a popup of another class on top. The cast goes through
    // popupItem because the stack hands out its entries as the popup interface.
    template <class T> T* top() const
    {
        return PopUper::currentScreen() ? qobject_cast<T*>(PopUper::currentScreen()->popupItem())
                                        : nullptr;
    }

    RtmpStandin standin;
    QStringList warnings;
    std::vector<SystemLine> notices;
    QStringList tidied;
};

// ---- the page ----

TEST_F(Game, PageListsHeldCatalogueCardsAndShowsTheEmptyTextWithoutAny)
{
    hold({{Cards::REVIVE, 2}, {Cards::TIDY, 0}, {99, 4}, {Cards::DEATH, 1}});
    PageCards* p = page();
    ASSERT_NE(p, nullptr);
    QList<int> types;
    for (const CardItem* t : p->tiles())
        types << t->cardType();
    // Death, card 8, must come before revive, card 10, although the held map's string keys sort
    // "10" ahead of "8".
    EXPECT_EQ(types, (QList<int>{Cards::DEATH, Cards::REVIVE}))
        << "none held and a card the catalogue lacks give no tile";
    EXPECT_EQ(tileOf(p, Cards::REVIVE)->amount(), 2);
    EXPECT_FALSE(p->empty());

    hold({});
    // The held cards were changed behind the page's back, so it is rebuilt explicitly before its
    // tiles are looked at.
    p->reload();
    EXPECT_TRUE(p->tiles().isEmpty());
    EXPECT_TRUE(p->empty());
}

struct DeathCase {
    const char* name;
    bool meDead, targetDead;
    int card;
    bool onMyself;
    QString refusal; // empty: allowed
};
void PrintTo(const DeathCase& c, std::ostream* os)
{
    *os << c.name;
}
class DeathRules : public Game, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(DeathRules, OnlyTheReviveCardAndOnlyOnTheDead)
{
    const DeathCase& c = GetParam();
    // The death buff is dated one second before the test's present, so it is already in force.
    if (c.meDead)
        Buffs::addBuff(kMe, Cards::DEATH, kNow - 1000);
    if (c.targetDead)
        Buffs::addBuff(kOther, Cards::DEATH, kNow - 1000);
    const auto refused = PageCards::deathRule(c.card, kMe, c.onMyself ? kMe : kOther);
    // An allowed play has no refusal key. Mapping that to an empty string lets the table use one
    // field for both outcomes.
    EXPECT_EQ(refused.value_or(QString()), c.refusal);
}

// The player's own death is judged first: a dead user reviving a living one gets DEATH_WARNING,
// not REVIVE_WARNING. The one card a dead user may play is revive on himself. After that the
// target counts: a dead one accepts revive alone, and a living one refuses just that card.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeathRules,
    ::testing::Values(DeathCase{"DeadPlaysReviveOnAnother", true, false, Cards::REVIVE, false,
                                PageCards::DEATH_WARNING},
                      DeathCase{"DeadPlaysReviveOnHimself", true, false, Cards::REVIVE, true, {}},
                      DeathCase{"DeadPlaysAnotherCard", true, false, Cards::TIDY, true,
                                PageCards::DEATH_WARNING},
                      DeathCase{"TargetDeadGetsOnlyRevive", false, true, Cards::TIDY, false,
                                PageCards::DEATH_TO_USER},
                      DeathCase{"TargetDeadIsRevived", false, true, Cards::REVIVE, false, {}},
                      DeathCase{"ReviveOnTheLiving", false, false, Cards::REVIVE, false,
                                PageCards::REVIVE_WARNING},
                      DeathCase{"AnyOtherCardOnTheLiving", false, false, Cards::TIDY, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game, PlayOnAnotherSendsSpendsRunsTheEffectAndLeavesTheNotice)
{
    connectToStandin();
    hold({{Cards::TIDY, 2}});
    PageCards* p = page(kOther);
    CardItem* tile = tileOf(p, Cards::TIDY);
    ASSERT_NE(tile, nullptr);
    p->play(tile);
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the picker goes first";
    // The arguments are the card, the target and the room. The target is also the chat's owner
    // here, so %2 fills both places.
    EXPECT_EQ(sent(u"sendCard"_s),
              QStringList{u"sendCard(%1, %2, %2)"_s.arg(Cards::TIDY).arg(kOther)});
    EXPECT_EQ(held(Cards::TIDY), 1);
    EXPECT_EQ(tidied, QStringList{kOther}) << "the tidy card clears the chat it was played in";
    // The notice does not come with the play itself, so the test waits up to three seconds for it.
    ASSERT_TRUE(zb::test::waitUntil([&] { return !notices.empty(); }, 3000));
    const SystemLine& line = notices.back();
    EXPECT_EQ(line.roomId, kOther);
    EXPECT_EQ(line.senderId, kMe);
    EXPECT_TRUE(line.text.startsWith(Str::getBase(PageCards::TO_USER)));
    EXPECT_EQ(line.record, lineValue::cardRecord(Cards::TIDY, kMe, kOther));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(Game, PlayWithoutATargetGoesOnTheUserAndTheLastCardTakesItsTile)
{
    connectToStandin();
    hold({{Cards::TIDY, 1}});
    PageCards* p = page();
    p->play(tileOf(p, Cards::TIDY));
    // The picker closes with its page at the next turn of the loop: look at the page first.
    EXPECT_TRUE(p->tiles().isEmpty());
    EXPECT_TRUE(p->empty()) << "the empty text shows";
    EXPECT_EQ(sent(u"sendCard"_s),
              QStringList{u"sendCard(%1, %2, %3)"_s.arg(Cards::TIDY).arg(kMe, kOther)});
    EXPECT_EQ(held(Cards::TIDY), 0);
    ASSERT_TRUE(zb::test::waitUntil([&] { return !notices.empty(); }, 3000));
    EXPECT_EQ(notices.back().record, lineValue::cardRecord(Cards::TIDY, kMe));
    // Carries out the picker's pending deletion now, after the last use of p, which goes away with
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct RefusedCase {
    const char* name;
    bool connected;
    bool meDead;
    int card;
    // The string key of the expected chat line, empty when the play is refused without a word.
    QString line;
};
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}
class RefusedPlays : public Game, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPlays, KeepTheCardAndSendNothing)
{
    const RefusedCase& c = GetParam();
    if (c.connected)
        connectToStandin();
    if (c.meDead)
        Buffs::addBuff(kMe, Cards::DEATH, kNow - 1000);
    hold({{c.card, 2}});
    PageCards* p = page(kOther);
    // The tile is fetched while the catalogue still has the card. For card 61 the catalogue is
    // then emptied, which leaves a tile whose card can no longer be looked up.
    CardItem* tile = tileOf(p, c.card);
    ASSERT_NE(tile, nullptr);
    if (c.card == 61)
        Cards::importCards({}); // the catalogue was replaced while the page stood
    p->play(tile);
    // Both the user's count and the number on the tile must stay at 2, since a refused play spends
    // nothing.
    EXPECT_EQ(held(c.card), 2);
    EXPECT_EQ(tile->amount(), 2);
    EXPECT_EQ(warnings, lines(c.line));
    // The server's record is asked for just when the case has a connection.
    if (c.connected) {
        EXPECT_TRUE(sent(u"sendCard"_s).isEmpty());
    }
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the picker is gone all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPlays,
    ::testing::Values(
        RefusedCase{"ConnectionDown", false, false, Cards::TIDY, PageCards::OFFLINE_WARNING},
        RefusedCase{"DeadUser", true, true, Cards::TIDY, PageCards::DEATH_WARNING},
        RefusedCase{"ReviveOnTheLiving", true, false, Cards::REVIVE, PageCards::REVIVE_WARNING},
        RefusedCase{"CardLeftTheCatalogue", true, false, 61, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// kStranger is not among the pooled users. The card must still be sent, and the notice must still
// have something to name the target by.
TEST_F(Game, PlayOnAUserWhoLeftStillSendsAndTheServersCountWins)
{
    connectToStandin();
    hold({{Cards::TIDY, 3}});
    PageCards* p = page(kStranger);
    p->play(tileOf(p, Cards::TIDY));
    EXPECT_EQ(sent(u"sendCard"_s).size(), 1);
    ASSERT_TRUE(zb::test::waitUntil([&] { return !notices.empty(); }, 3000));
    EXPECT_FALSE(notices.back().values.value(u"to"_s).toMap().isEmpty())
        << "a target that is not pooled is named by id";
}

// ---- the shop and the purchase ----

TEST_F(Game, ShopListsWhatTheUserMayBuy)
{
    for (const bool moderator : {false, true}) {
        SCOPED_TRACE(moderator ? "moderator" : "user");
        My::setAdmin(moderator);
        // A new shop is built after the moderator flag is set, so its listing reflects that kind
        // of user. Card 61 is marked as not for sale and stays out for both.
        PopUpCardsShop shop;
        QList<int> types;
        for (const CardInShopItem* t : shop.tiles())
            types << t->cardType();
        EXPECT_FALSE(types.contains(61)) << "a card not for sale";
        EXPECT_EQ(types.contains(60), moderator) << "the moderators' card";
        EXPECT_TRUE(types.contains(Cards::TIDY));
    }
}

struct BuyCase {
    const char* name;
    int coins;
    bool connected;
    int countAfter;  // of the tidy card (price 25, a pack of 3), from 1
    QString opened;  // the coins shop's reason, empty for none
    QString warning; // the chat line, empty for none
};
void PrintTo(const BuyCase& c, std::ostream* os)
{
    *os << c.name;
}
class Buying : public Game, public ::testing::WithParamInterface<BuyCase> {};

// Opens the details over the shop, as a user would, and buys the tidy card from there. A purchase
// raises the count from 1 to 4 at once and sends one buyCards. The coins must stay as they were,
// because the client does not debit them itself.
TEST_P(Buying, AddsThePackAndLeavesTheCoinsToTheServer)
{
    const BuyCase& c = GetParam();
    if (c.connected)
        connectToStandin();
    My::setCoins(c.coins);
    hold({{Cards::TIDY, 1}});
    auto* shop = new PopUpCardsShop;
    shop->setNeedAuth(false);
    PopUper::show(shop);
    auto* details = new PopUpCardInfo;
    details->setNeedAuth(false);
    details->setCard(Cards::getCard(Cards::TIDY));
    PopUper::show(details);
    details->buyClicked();
    EXPECT_EQ(held(Cards::TIDY), c.countAfter);
    EXPECT_EQ(My::coins(), c.coins) << "never debited here";
    auto* coinsShop = top<PopupShortStore>();
    // When the coins shop is not on top, its reason is read as an empty string, which matches the
    // cases that expect none.
    EXPECT_EQ(coinsShop ? coinsShop->reason() : QString(), c.opened);
    EXPECT_EQ(warnings, lines(c.warning));
    if (c.connected) {
        EXPECT_EQ(sent(u"buyCards"_s).size(), c.countAfter > 1 ? 1 : 0);
    }
    if (c.countAfter > 1) {
        EXPECT_TRUE(PopUper::popups().isEmpty()) << "the details and the shop close";
    }
}

// The price is 25, so 25 coins are just enough and 24 open the coins shop instead. With 70 coins
// but no connection, the offline line appears and the count stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Buying,
    ::testing::Values(BuyCase{"ExactlyThePrice", 25, true, 4, {}, {}},
                      BuyCase{"MoreThanThePrice", 70, true, 4, {}, {}},
                      BuyCase{"ShortOfCoins", 24, true, 1, u"buy-card"_s, {}},
                      BuyCase{"ConnectionDown", 70, false, 1, {}, PageCards::OFFLINE_WARNING}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Game, PurchaseFromThePickersShopRebuildsItsPage)
{
    connectToStandin();
    My::setCoins(100);
    hold({{Cards::REVIVE, 1}});
    PageCards* p = page();
    // Opens the card shop from the picker, so three popups are stacked once the details are shown.
    // Buying closes the upper two.
    p->buyClicked();
    auto* details = new PopUpCardInfo;
    details->setNeedAuth(false);
    details->setCard(Cards::getCard(Cards::TIDY));
    PopUper::show(details);
    details->buyClicked();
    ASSERT_EQ(top<PopUpStickers>(), p->parentItem()) << "back on the picker";
    ASSERT_NE(tileOf(p, Cards::TIDY), nullptr) << "the new pack is on the page";
    // No tidy card was held before, so the amount is the pack of 3 alone, and the tile exists only
    // if the page was rebuilt.
    EXPECT_EQ(tileOf(p, Cards::TIDY)->amount(), 3);
}

// ---- the details ----

struct DetailCase {
    const char* name;
    int card;
    unsigned color;
    // Comparing meta-object pointers checks the exact class of the popup that opened, where a cast
    // would also accept a subclass.
    const QMetaObject* profitOpens;
    int profitCard; // the details it opens, 0 for an explainer
};
void PrintTo(const DetailCase& c, std::ostream* os)
{
    *os << c.name;
}
class Details : public Game, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(Details, ProfitColourAndWhereItsLinkLeads)
{
    const DetailCase& c = GetParam();
    auto* details = new PopUpCardInfo;
    details->setNeedAuth(false);
    details->setCard(Cards::getCard(c.card));
    PopUper::show(details);
    // The colour constants are plain RGB numbers, and fromRgb makes them opaque, so no alpha has
    // to be given in the table.
    EXPECT_EQ(details->profitColor(), QColor::fromRgb(c.color));
    details->profitsClicked();
    QObject* shown = PopUper::currentScreen()->popupItem();
    EXPECT_EQ(shown->metaObject(), c.profitOpens);
    if (c.profitCard) {
        EXPECT_EQ(qobject_cast<PopUpCardInfo*>(shown)->cardType(), c.profitCard);
    }
}

// Death has a protection of 0.5 too, yet its deadly flag decides the colour and the link. Card 14
// has both protection and attack, and protection wins. A protection of 2 turns the colour to the
// deadly one but still leads to the protection explainer. With neither figure the link falls
// through to energy.
INSTANTIATE_TEST_SUITE_P(
    Cases, Details,
    ::testing::Values(DetailCase{"DeadlyWinsOverProtection", Cards::DEATH, Cards::PROFIT_DEADLY,
                                 &PopUpCardInfo::staticMetaObject, Cards::DEATH},
                      DetailCase{"ProtectionBeforeAttack", Cards::PROTECTION, Cards::PROFIT_GOOD,
                                 &PopUpProtectionInfo::staticMetaObject, 0},
                      DetailCase{"ProtectionOfTwoIsBad", 62, Cards::PROFIT_DEADLY,
                                 &PopUpProtectionInfo::staticMetaObject, 0},
                      DetailCase{"AttackAlone", Cards::BERSERK, Cards::PROFIT_PLAIN,
                                 &PopUpAttackInfo::staticMetaObject, 0},
                      DetailCase{"NeitherOpensEnergy", Cards::TIDY, Cards::PROFIT_PLAIN,
                                 &PopUpEnergyInfo::staticMetaObject, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening the same card again must not add a second popup, while a link to a different card stacks
// its details on top. Card 99 is not in the catalogue, so the stack stays at two.
TEST_F(Game, DetailsOfOneCardStandOnceAndOfAnotherStack)
{
    CardDetails::open(Cards::PROTECTION);
    CardDetails::open(Cards::PROTECTION);
    EXPECT_EQ(PopUper::popups().size(), 1);
    top<PopUpCardInfo>()->confuseClicked();
    ASSERT_EQ(PopUper::popups().size(), 2);
    EXPECT_EQ(top<PopUpCardInfo>()->cardType(), Cards::CONFUSE);
    CardDetails::open(99);
    EXPECT_EQ(PopUper::popups().size(), 2) << "a card missing from the catalogue opens nothing";
}

// The flag for not for sale outranks the moderator's rights: 61 cannot be bought even by one. Card
// 60 depends on the user, and the tidy card is open to an ordinary user.
TEST_F(Game, SaleRuleOffersTheBuyButtonAsTheShopLists)
{
    const struct {
        int card;
        bool moderator;
        bool saleable;
    } rows[] = {
        {Cards::TIDY, false, true}, {61, true, false}, {60, false, false}, {60, true, true}};
    for (const auto& r : rows) {
        My::setAdmin(r.moderator);
        PopUpCardInfo d;
        d.setCard(Cards::getCard(r.card));
        EXPECT_EQ(d.saleable(), r.saleable) << r.card << (r.moderator ? " moderator" : " user");
    }
}

TEST_F(Game, OwnerLineNamesWhoPutTheBuffOnTheUser)
{
    connectToStandin();
    auto* d = new PopUpCardInfo;
    d->setNeedAuth(false);
    d->setCard(Cards::getCard(Cards::PROTECTION));
    d->setToId(kOther);
    PopUper::show(d);
    // Showing the popup to its end triggers the question to the server about who put this buff on
    // kOther.
    d->complete();
    EXPECT_EQ(sent(u"getBuffOwner"_s),
              QStringList{u"getBuffOwner(%1, %2)"_s.arg(Cards::PROTECTION).arg(kOther)});
    EXPECT_FALSE(d->ownerShown()) << "hidden until the owner is known";
    // The owner is pooled under a name first, so that the id passed to ownerArrived can be turned
    // into the line's text. The test makes that call itself, in place of the server's answer.
    const UserPtr owner = User::make(u"100000000000000000007"_s);
    owner->setName(u"Boris"_s);
    PoolUsers::addUser(owner);
    d->ownerArrived(owner->iid());
    ASSERT_TRUE(zb::test::waitUntil([&] { return d->ownerShown(); }, 3000));
    EXPECT_EQ(d->ownerLine(), Str::getParsed(PopUpCardInfo::OWNER_KEY,
                                             QVariantMap{{u"user"_s, u"<b>Boris</b>"_s}}));

    auto* plain = new PopUpCardInfo;
    plain->setNeedAuth(false);
    plain->setCard(Cards::getCard(Cards::TIDY));
    PopUper::show(plain);
    plain->complete();
    // The count is still 1 from the first popup, so the second, which has no user id, sent no
    // question.
    EXPECT_EQ(sent(u"getBuffOwner"_s).size(), 1) << "without a user nothing is asked";
}

// ---- the explainers ----

TEST_F(Game, EnergyExplainerShowsEnergyLeftOfTheMaximum)
{
    My::info()->setLvl(2);
    My::setEnergy(50);
    PopUpEnergyInfo info;
    // At level 2 the maximum is 200. The first figure is 150, that is 200 less the 50 set above,
    // so the stored energy counts against the maximum.
    EXPECT_EQ(info.richText(), Str::getBase(u"energy_info_title"_s, u"150"_s, u"200"_s));
}

TEST_F(Game, ExplainerOfAClassStandsOnceAndItsButtonOpensMyCards)
{
    auto* first = new PopUpProtectionInfo;
    first->setProtection(0.5);
    first->setNeedAuth(false);
    PopUper::show(first);
    auto* second = new PopUpProtectionInfo;
    second->setProtection(0.25);
    second->setNeedAuth(false);
    PopUper::show(second);
    ASSERT_EQ(PopUper::popups().size(), 1);
    // The second popup takes the place of the first, so from here on the test works with second
    // alone.
    EXPECT_EQ(top<PopUpProtectionInfo>(), second) << "the newer one";
    // The button reaches the picker through this opener, so it is installed before the click.
    PopUpStickers::installOpener();
    second->myCardsClicked();
    auto* stickers = top<PopUpStickers>();
    ASSERT_NE(stickers, nullptr);
    EXPECT_EQ(stickers->currentType(), u"cards"_s);
    EXPECT_EQ(PopUper::popups().size(), 1) << "the explainer closed";
}

TEST_F(Game, DescriptionLinksAreOursAndNamesAreText)
{
    // The card's name is given tags on purpose, to show that it is escaped before it enters the
    // markup.
    StringStore::instance().addBundle(u"en"_s, StringStore::BASE,
                                      QJsonObject{{Cards::nameKey(Cards::TIDY), u"<b>Tidy</b>"_s}});
    CardDescriptionText text;
    // Mixes a known card, a lone percent sign, an unknown card number and a pair of percent signs
    // around something that is no number. Of these, %7% alone may become a link.
    text.setText(u"Use %7% at 50% of the cost, not %99% or %<a href='x'>%."_s);
    text.draw();
    const QString markup = text.markup();
    EXPECT_TRUE(markup.contains(u"href='event:7'"_s));
    EXPECT_TRUE(markup.contains(u"«&lt;b&gt;Tidy&lt;/b&gt;»"_s)) << markup.toStdString();
    EXPECT_TRUE(markup.contains(u"%99%"_s)) << "an unknown card stays text";
    EXPECT_TRUE(markup.contains(u"50%"_s));

    text.setText(u"later %10%"_s);
    EXPECT_EQ(text.markup(), markup) << "a text set after it was drawn is not drawn";

    // A link opens details when it is "event:" followed by nothing but the number of a catalogue
    // card. An unknown number, trailing letters and a web address are ignored.
    const struct {
        QString link;
        bool opens;
    } links[] = {{u"event:7"_s, true},
                 {u"event:99"_s, false},
                 {u"event:7x"_s, false},
                 {u"https://x.test/7"_s, false}};
    for (const auto& l : links) {
        // The stack is emptied for each link, so details left from the previous one are not taken
        // for this one's.
        PopUper::closeAll();
        text.linkActivated(l.link);
        auto* d = top<PopUpCardInfo>();
        EXPECT_EQ(d != nullptr, l.opens) << l.link.toStdString();
        if (d) {
            EXPECT_EQ(d->cardType(), Cards::TIDY);
        }
    }
}

// ---- the low-level notice ----

TEST(LowLevel, HoldsBackOnlyWithoutVipBelowLevelOne)
{
    const struct {
        double vip;
        int level;
        bool held;
    } rows[] = {{0, 0, true}, {CardModel::none, 0, true}, {1e12, 0, false}, {0, 1, false}};
    for (const auto& r : rows)
        EXPECT_EQ(PopUpLowLvl::holdsBack(r.vip, r.level), r.held) << r.vip << " " << r.level;
}

TEST_F(Game, LowLevelNoticeLeadsToVipOrTheNoteOfTheLanguageGroup)
{
    QList<QPair<QUrl, QString>> opened;
    // The sink catches addresses instead of opening a browser. It refers to the local list, so it
    // is removed at the end of the test.
    UrlOpener::setSink([&](const QUrl& url, const QString& window) {
        opened.append({url, window});
    });
    // Russian and Arabic have notes of their own. The group "as" has none and falls back to the
    // English one.
    const struct {
        QString group;
        QString url;
    } notes[] = {{u"ru"_s, PopUpLowLvl::HELP_NOTE_URL_RU},
                 {u"ar"_s, PopUpLowLvl::HELP_NOTE_URL_AR},
                 {u"en"_s, PopUpLowLvl::HELP_NOTE_URL_EN},
                 {u"as"_s, PopUpLowLvl::HELP_NOTE_URL_EN}};
    for (const auto& n : notes) {
        My::setLangGroup(n.group);
        auto* notice = new PopUpLowLvl;
        notice->setNeedAuth(false);
        PopUper::show(notice);
        notice->helpClicked();
        EXPECT_TRUE(PopUper::popups().isEmpty());
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.back().first, QUrl(n.url)) << n.group.toStdString();
        EXPECT_EQ(opened.back().second, u"_blank"_s);
    }
    auto* notice = new PopUpLowLvl;
    notice->setNeedAuth(false);
    PopUper::show(notice);
    // The second way out of the notice: it closes and leaves the VIP shop as the single popup,
    // with the reason that tells why it was opened.
    notice->buyClicked();
    auto* vip = top<PopupBuyVIP>();
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->reason(), u"buy-vip-level-up"_s);
    EXPECT_EQ(PopUper::popups().size(), 1) << "the notice is gone";
    UrlOpener::setSink({});
}

} // namespace
