// The shop: the box and grid by state and screen, the tiles' texts and markers, the hover
// colours, the replies to a sent effect, and the purchases (effects, sticker packs, VIP)
// against the stand-in.
#include "CardsFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/economy/shop/CoinsPack.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/economy/shop/PriceButtons.h"
#include "module/lang/Str.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/ServerMessages.h"
#include "module/utils/GASender.h"

#include <cmath>

#include <QColor>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// ---- the box and grid ----

struct LayoutCase {
    const char* name;
    const char* state;
    int tiles;
    int screenW;
    double popupW;
    int bgrW, bgrH, columns, columnWidth, rowHeight;
    bool mobile;
};
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}
class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, BoxColumnsAndRows)
{
    const LayoutCase& c = GetParam();
    const ShopLayout l =
        PopupShortStore::layoutFor(QString::fromLatin1(c.state), c.tiles, c.screenW, c.popupW);
    EXPECT_EQ(l.bgrW, c.bgrW);
    EXPECT_EQ(l.bgrH, c.bgrH);
    EXPECT_EQ(l.columns, c.columns);
    if (QString::fromLatin1(c.state) != u"stickers"_s) {
        EXPECT_EQ(l.req, c.columns);
    }
    EXPECT_EQ(l.columnWidth, c.columnWidth);
    EXPECT_EQ(l.rowHeight, c.rowHeight);
    EXPECT_EQ(l.mobile, c.mobile);
    EXPECT_EQ(l.num, QString::fromLatin1(c.state) == u"stickers"_s ? 0 : c.tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layouts,
    ::testing::Values(
        LayoutCase{"AllShopSix", "allShop", 6, 1280, 510, 510, 492, 3, 148, 0, false},
        LayoutCase{"AllShopSeven", "allShop", 7, 1280, 666, 666, 492, 4, 148, 0, false},
        LayoutCase{"AllShopEight", "allShop", 8, 1280, 666, 666, 492, 4, 148, 0, false},
        LayoutCase{"AllShopNineIsTaller", "allShop", 9, 1280, 666, 666, 702, 4, 148, 0, false},
        LayoutCase{"AllShopTen", "allShop", 10, 1280, 666, 666, 492, 4, 148, 0, false},
        LayoutCase{"VipTileAloneHasOneColumn", "allShop", 1, 1280, 510, 510, 492, 1, 148, 0, false},
        LayoutCase{"VipTileAloneNarrowKeepsTwo", "allShop", 1, 400, 400, 510, 492, 2, 180, 0, true},
        LayoutCase{"NarrowPopup400", "allShop", 7, 400, 400, 666, 492, 2, 180, 0, true},
        LayoutCase{"NarrowPopup1000Rounded", "allShop", 7, 965, 1000, 666, 492, 6, 155, 0, true},
        LayoutCase{"AllShopSevenAt966IsWide", "allShop", 7, 966, 666, 666, 492, 4, 148, 0, false},
        LayoutCase{"Effects809IsNarrowSquare", "effects", 6, 809, 809, 510, 410, 4, 188, 188, true},
        LayoutCase{"Effects810IsWideSquare", "effects", 6, 810, 510, 510, 410, 3, 148, 148, false},
        LayoutCase{"StickersNarrowOneColumn", "stickers", 0, 800, 800, 600, 340, 1, 148, 0, true},
        LayoutCase{"StickersWideKeepsItsBox", "stickers", 0, 1280, 600, 600, 340, 0, 148, 0,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the hover colours ----

struct OverCase {
    const char* name;
    double s, v;           // the fill's saturation and brightness
    double priceS, priceV; // PriceButtonSkin's "over"
    double coinS, coinV;   // CoinButtonSkin's "over"
};
void PrintTo(const OverCase& c, std::ostream* os)
{
    *os << c.name;
}
class OverColours : public ::testing::TestWithParam<OverCase> {};

TEST_P(OverColours, ShiftSaturationAndBrightnessKeepingTheHue)
{
    const OverCase& c = GetParam();
    // Brightness in whole channel steps, so the turns at 0.2 and 0.9 are met exactly.
    const int top = int(std::lround(c.v * 255));
    const int low = int(std::lround(top * (1 - c.s)));
    const QRgb base = qRgb(low, low + (top - low) * 2 / 5, top);
    const double step = 1.5 / 255; // channels are whole numbers
    // Saturation is coarse in dark colours: a channel step moves it by more.
    const double sStep = 0.04;
    const QColor price = QColor::fromRgb(PriceButtonSkin::overColour(base));
    if (c.priceV > 0) {
        EXPECT_NEAR(price.hsvSaturationF(), c.priceS, sStep);
    }
    EXPECT_NEAR(price.valueF(), c.priceV, step);
    const QColor coin = QColor::fromRgb(CoinButtonSkin::overColour(base));
    EXPECT_NEAR(coin.hsvSaturationF(), c.coinS, sStep);
    EXPECT_NEAR(coin.valueF(), c.coinV, step);
    if (c.coinS > 0) {
        EXPECT_NEAR(coin.hsvHueF(), QColor::fromRgb(base).hsvHueF(), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverColours,
                         ::testing::Values(OverCase{"Middle", 0.5, 0.6, 0.6, 0.45, 0.6, 0.45},
                                           OverCase{"SaturatedAndDark", 0.95, 0.1, 1.0, 0.0, 0.85,
                                                    0.25},
                                           OverCase{"AtTheTurns", 0.9, 0.2, 1.0, 0.05, 0.8, 0.35}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonSkins, FillDefaultsToGreyAndTheStrokeShiftsWithIt)
{
    Button host;
    PriceButtonSkin price;
    CoinButtonSkin coin;
    price.setHostComponent(&host);
    coin.setHostComponent(&host);
    EXPECT_EQ(price.fill().rgb() & 0xFFFFFF, 0xCCCCCCu);
    EXPECT_EQ(coin.fill().rgb() & 0xFFFFFF, 0xCCCCCCu);
    EXPECT_FALSE(coin.hasStroke());

    host.setBackgroundColor(0x3689DE);
    host.setCornerRadius(6);
    host.setProperty("stroke", 0x1A237E);
    emit host.stylesChanged();
    EXPECT_EQ(coin.fill().rgb() & 0xFFFFFF, 0x3689DEu);
    EXPECT_DOUBLE_EQ(coin.radius(), 6);
    EXPECT_TRUE(coin.hasStroke());
    EXPECT_EQ(coin.strokeColor().rgb() & 0xFFFFFF, 0x1A237Eu);
    EXPECT_EQ(coin.currentState(), u"normal"_s);
}

// ---- the tiles ----

struct TileCase {
    const char* name;
    QVariantMap record;
    int multiplier;
    bool newcomer;
    const char* state;
    const char* amount;
    const char* price;
    const char* picture;
    int costInt;
};
void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.name;
}
class Tiles : public CardsFixture, public ::testing::WithParamInterface<TileCase> {};

TEST_P(Tiles, TextsMarkersAndPicture)
{
    const TileCase& c = GetParam();
    const TileLook t = CoinsPack::describe(c.record, c.multiplier, c.newcomer);
    EXPECT_EQ(t.state, QString::fromUtf8(c.state));
    EXPECT_EQ(t.amountText, QString::fromUtf8(c.amount));
    EXPECT_EQ(t.priceText, QString::fromUtf8(c.price));
    EXPECT_EQ(t.pictureId, QString::fromUtf8(c.picture));
    EXPECT_EQ(t.costInt, c.costInt);
    EXPECT_EQ(t.amountVisible, t.state != u"effect"_s);
}

const QVariantMap kPack{{u"id"_s, u"c_2"_s}, {u"num"_s, u"550"_s}, {u"cost"_s, u"4.99 USD"_s}};
QVariantMap with(QVariantMap r, const QString& key, const QVariant& v)
{
    r.insert(key, v);
    return r;
}
const QVariantMap kVip = BuyCoins::packagesLocal().first().toMap();
const QVariantMap kCats{
    {u"id"_s, u"cats"_s}, {u"num"_s, 100}, {u"cost"_s, 150}, {u"stickers"_s, true}};
const QVariantMap kKiss{{u"name"_s, u"kiss"_s}, {u"price"_s, 25}, {u"type"_s, u"effect"_s}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Tiles,
    ::testing::Values(
        TileCase{"PlainPack", kPack, 1, false, "coins", "550", "4.99 USD", "c_2", 0},
        TileCase{"MultiplierThree", kPack, 3, false, "coins", "550 x 3", "4.99 USD", "c_2", 0},
        TileCase{"NewcomerDoubles", kPack, 1, true, "coins", "550 x 2", "4.99 USD", "c_2", 0},
        TileCase{"BoughtPackNoMarker", with(kPack, u"successfulPurchase"_s, true), 3, true, "coins",
                 "550", "4.99 USD", "c_2", 0},
        TileCase{"VipTileNeverMarked", kVip, 3, true, "coins", "VIP status", "Buy VIP", "vip", 0},
        TileCase{"VipConfirmed", with(kVip, u"confirmation"_s, true), 1, false, "confirmation", "0",
                 "Purchased", "vip", 0},
        TileCase{"StickerPack", kCats, 3, true, "cats", "100 stickers", "150", "cats", 150},
        TileCase{"StickerPackConfirmed", with(kCats, u"confirmation"_s, true), 1, false,
                 "confirmation", "100", "Purchased", "cats", 150},
        TileCase{"Effect", kKiss, 3, true, "effect", "", "25", "kiss", 25},
        TileCase{"EffectConfirmed", with(kKiss, u"confirmation"_s, true), 1, false, "effect", "",
                 "Purchased", "kiss", 25}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the shop against the stand-in ----

const QString kSession = u"sess-user-1"_s;
const QString kUser = u"a00000000000000000000000000000a1"_s;
constexpr int kStandinCoins = 250;

class RecordingTracker : public zb::analytics::Tracker {
public:
    void trackException(const QString&, bool) override {}
    void send(const zb::analytics::Hit& hit) override { hits.push_back(hit); }
    QStringList events() const
    {
        QStringList out;
        for (const auto& h : hits)
            if (h.type == u"event"_s)
                out << QStringList{h.fields.value(u"category"_s).toString(),
                                   h.fields.value(u"action"_s).toString(),
                                   h.fields.value(u"label"_s).toString(),
                                   h.fields.value(u"value"_s).toString()}
                           .join(u'|');
        return out;
    }
    std::vector<zb::analytics::Hit> hits;
};

class Shop : public CardsFixture {
protected:
    void SetUp() override
    {
        CardsFixture::SetUp();
        PopupShortStore::installMakers();
        model = new BuyCoins(&owner);
        GASender::setTracker(&tracker);
        QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                         [this](const QString& text, const QVariantMap&) { lines << text; });
        ActionEffects::setEffectsCost(
            QVariantMap{{u"0"_s, QVariantMap{{u"name"_s, u"tomato"_s}, {u"price"_s, 10}}},
                        {u"1"_s, QVariantMap{{u"name"_s, u"kiss"_s}, {u"price"_s, 25}}}});
    }
    void TearDown() override
    {
        GASender::setTracker(nullptr);
        CardsFixture::TearDown();
    }
    // Signs in as the stand-in's first user.
    void connectToStandin()
    {
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::setSession(kSession);
        FMSRequest::start();
        FMSRequest::connectFMS();
        ASSERT_TRUE(zb::test::waitUntil(
            [] { return My::info() && My::info()->iid() == kUser && My::coins() > 0; }));
        ASSERT_EQ(My::coins(), kStandinCoins);
    }
    // The commands of that name that reached the stand-in, after a round trip.
    QStringList sent(const QString& which)
    {
        if (FMSRequest::checkConnection()) {
            bool back = false;
            zb::rtmp::Responder r;
            r.result = [&](const Value&) { back = true; };
            FMSRequest::call(u"getFriends"_s, std::move(r), {Value(kUser)});
            EXPECT_TRUE(zb::test::waitUntil([&] { return back; }));
        }
        QStringList out;
        for (const auto& c : standin.calls()) {
            if (c.name != which)
                continue;
            QStringList args;
            for (const Value& a : c.args)
                args << a.toString();
            out << c.name + u'(' + args.join(u", "_s) + u')';
        }
        return out;
    }
    template <class T> T* top() const
    {
        return PopUper::currentScreen() ? qobject_cast<T*>(PopUper::currentScreen()->popupItem())
                                        : nullptr;
    }
    // The coins shop that is shown: its reason, or none.
    std::optional<QString> coinsShopReason() const
    {
        auto* shop = top<PopupShortStore>();
        if (!shop || shop->currentState() != u"allShop"_s)
            return std::nullopt;
        return shop->reason();
    }
    CoinsPack* effectTile(const UserPtr& target, const QString& effect)
    {
        PopupShortStore::showEffectsShop(target);
        auto* shop = top<PopupShortStore>();
        if (!shop)
            return nullptr;
        for (CoinsPack* t : shop->tiles())
            if (t->look().pictureId == effect)
                return t;
        return nullptr;
    }

    RtmpStandin standin;
    RecordingTracker tracker;
    BuyCoins* model = nullptr;
    QStringList lines;
};

TEST_F(Shop, CoinsShopOpensWithTheVipTileFirstAndLeavesTheVipAlone)
{
    My::info()->setVip(kNow + 86'400'000);
    PopUper::showCoinsShop(u"click-coins"_s, 0);
    auto* shop = top<PopupShortStore>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->currentState(), u"allShop"_s);
    EXPECT_EQ(shop->screenNameP(), u"coins"_s);
    EXPECT_EQ(shop->reason(), u"click-coins"_s);
    EXPECT_FALSE(shop->needAuth()) << "a guest may open it";
    ASSERT_EQ(shop->tiles().size(), 1 + BuyCoins::offers().size());
    EXPECT_EQ(shop->tiles().first()->look().pictureId, u"vip"_s);
    EXPECT_EQ(PopupShortStore::pricesArList().size(), shop->tiles().size());
    EXPECT_EQ(shop->bgrW(), 666);
    EXPECT_EQ(shop->columns(), 4);
    for (int w : {400, 1280, 760}) {
        Settings::W = w;
        shop->goResize();
    }
    EXPECT_EQ(My::info()->vip(), kNow + 86'400'000);
    EXPECT_TRUE(PopupShortStore::stickerArList().isEmpty());
    Settings::W = 1280;

    BuyCoins::setOffers({});
    shop->goResize();
    EXPECT_EQ(shop->tiles().size(), 1) << "no packs: the VIP tile alone";
    EXPECT_EQ(shop->bgrW(), 510);
    EXPECT_EQ(shop->columns(), 1);
}

TEST_F(Shop, ImpressionsComeFromTheCoinsShopOnly)
{
    PopUper::showCoinsShop(u"buy-gift"_s, 10);
    ASSERT_FALSE(tracker.hits.empty());
    EXPECT_EQ(tracker.hits.back().impressionList, u"buy-gift"_s);
    tracker.hits.clear();
    PopupShortStore::showEffectsShop(User::make(kOther));
    top<PopupShortStore>()->goResize();
    EXPECT_TRUE(tracker.hits.empty());
}

struct EffectReplyCase {
    const char* name;
    Value reply;
    const char* lineKey; // "" for no line
    int coinsAfter;      // -1: unchanged
};
void PrintTo(const EffectReplyCase& c, std::ostream* os)
{
    *os << c.name;
}
class EffectReplies : public Shop, public ::testing::WithParamInterface<EffectReplyCase> {};

TEST_P(EffectReplies, LineAndBookkeeping)
{
    const EffectReplyCase& c = GetParam();
    FMSRequest::start();
    My::setCoins(500);
    UserPtr target = User::make(kOther);
    target->setName(u"Lena"_s);
    const QString line = CoinsPack::effectReply(c.reply, u"kiss"_s, target);
    const QString key = QString::fromLatin1(c.lineKey);
    if (key == u"success_send_effect"_s) {
        EXPECT_EQ(line, Str::getBase(key, u"Lena"_s, u"25"_s, u"25"_s));
        EXPECT_EQ(tracker.events(), QStringList{u"effect|buy|kiss|25"_s});
    } else {
        EXPECT_EQ(line, key.isEmpty() ? QString() : Str::getBase(key));
        EXPECT_TRUE(tracker.events().isEmpty());
    }
    EXPECT_EQ(My::coins(), c.coinsAfter < 0 ? 500 : c.coinsAfter);
}

Value paid(Value price, Value coins, Value exp)
{
    return Value::object({{u"price"_s, price}, {u"coins"_s, coins}, {u"experience"_s, exp}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectReplies,
    ::testing::Values(
        EffectReplyCase{"MinusOneSaysNothing", Value(-1), "", -1},
        EffectReplyCase{"Banned", Value(-2), "banned_cant_effect", -1},
        EffectReplyCase{"CoinsShort", Value(-3), "not_enough_coins_for_effect", -1},
        EffectReplyCase{"Offline", Value(-4), "user_offline", -1},
        EffectReplyCase{"UnknownCode", Value(-7), "", -1},
        EffectReplyCase{"CodeAsDouble", Value(-2.0), "banned_cant_effect", -1},
        EffectReplyCase{"Paid", paid(Value(25), Value(475), Value(50)), "success_send_effect", 475},
        EffectReplyCase{"RecordWithoutCoins", Value::object({{u"price"_s, Value(25)}}), "", -1},
        EffectReplyCase{"RecordWithTextCoins", paid(Value(25), Value("475"), Value(50)), "", -1},
        EffectReplyCase{"RecordWithNegativeCoins", paid(Value(25), Value(-5), Value(50)), "", -1},
        EffectReplyCase{"Text", Value("ok"), "", -1},
        EffectReplyCase{"Null", Value(nullptr), "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shop, EffectCoinsShortOrDrawingShortOpenTheCoinsShopWithTheShortfall)
{
    My::setCoins(20);
    ActionEffects::setEffectsCost(
        QVariantMap{{u"0"_s, QVariantMap{{u"name"_s, u"kiss"_s}, {u"price"_s, 25}}}});
    CoinsPack* kiss = effectTile(User::make(kOther), u"kiss"_s);
    ASSERT_NE(kiss, nullptr);
    kiss->clicked();
    EXPECT_EQ(coinsShopReason(), u"buy-effect"_s);
    CoinsPack* draw = effectTile(User::make(kOther), ActionEffects::MAGIC_DRAW);
    ASSERT_NE(draw, nullptr);
    int drawBoxes = 0;
    BuyCoins::installServices({.openMagicDraw = [&] { ++drawBoxes; }});
    draw->clicked();
    EXPECT_EQ(coinsShopReason(), u"buy-effect"_s) << "30 is more than 20: shortfall, no box";
    EXPECT_EQ(drawBoxes, 0);

    My::setCoins(30);
    draw = effectTile(User::make(kOther), ActionEffects::MAGIC_DRAW);
    draw->clicked();
    EXPECT_EQ(drawBoxes, 1);
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "every overlay closed for the box";
}

TEST_F(Shop, EffectWithTheExactCoinsGoesToTheLastTargetAndPlays)
{
    connectToStandin();
    // Into the room of the broadcaster; the stand-in prices "tomato" at 10, as here.
    FMSRequest::call(u"goInRoom"_s, {}, {Value(kOther + u"_room"_s)});
    ActionEffects::setEffectsCost(
        QVariantMap{{u"0"_s, QVariantMap{{u"name"_s, u"tomato"_s}, {u"price"_s, 10}}}});
    My::setCoins(10);
    UserPtr first = User::make(u"c00000000000000000000000000000c1"_s);
    UserPtr second = User::make(kOther);
    second->setName(u"Lena"_s);
    effectTile(first, u"tomato"_s);
    CoinsPack* tile = effectTile(second, u"tomato"_s);
    ASSERT_NE(tile, nullptr);
    tile->clicked();
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the shop closes once the effect is sent";
    EXPECT_EQ(sent(u"addEffect"_s), QStringList{u"addEffect(%1, tomato)"_s.arg(kOther)});
    ASSERT_TRUE(zb::test::waitUntil([&] { return !lines.isEmpty(); }, 3000));
    EXPECT_TRUE(lines.last().contains(u"Lena"_s)) << qPrintable(lines.last());
    EXPECT_EQ(My::coins(), kStandinCoins - 10) << "the server's balance";
}

TEST_F(Shop, StickerPackBuysOnlyWhatTheCoinsCoverAndReportsOnlyWhatWasSent)
{
    My::setCoins(100);
    EXPECT_FALSE(model->buyClick(u"cats"_s, true, 150, u"100"_s));
    EXPECT_EQ(coinsShopReason(), u"buy-sticker"_s);
    PopUper::closeAll();
    My::setCoins(150);
    EXPECT_FALSE(model->buyClick(u"cats"_s, true, 150, u"100"_s))
        << "nothing could go out without a connection";
    EXPECT_FALSE(coinsShopReason());

    connectToStandin();
    bool stickers = false;
    QObject::connect(
        &FMSRequest::nsClient(), &FMSResponse::stickersArrived, &owner,
        [&](const QVariantMap& counts) { stickers = counts.value(u"cats"_s).toInt() == 100; });
    EXPECT_TRUE(model->buyClick(u"cats"_s, true, 150, u"100"_s)) << "exactly the price";
    EXPECT_EQ(sent(u"buyStickers"_s), QStringList{u"buyStickers(cats)"_s});
    ASSERT_TRUE(zb::test::waitUntil([&] { return stickers; }, 3000));
    EXPECT_EQ(My::coins(), kStandinCoins - 150);
    EXPECT_EQ(standin.shopDesk().stickersOf(kUser, u"cats"_s), 100);
}

TEST_F(Shop, CoinPackFromTheDesktopStoreIsCreditedByTheServer)
{
    connectToStandin();
    CoinsPack pack;
    pack.setData(BuyCoins::coinsPacks().at(1).toMap());
    ASSERT_EQ(pack.look().pictureId, u"c_2"_s);
    pack.clicked();
    EXPECT_EQ(sent(u"creditCoins"_s), QStringList{u"creditCoins(c_2)"_s});
    EXPECT_EQ(BuyCoins::chosenPack(), u"c_2"_s) << "the receipt's banner shows this pack";
    ASSERT_TRUE(zb::test::waitUntil([] { return My::coins() == kStandinCoins + 550; }, 3000))
        << "the server's balance after the credit";
}

TEST_F(Shop, TilesOfVipAndStickersAskAGuestToSignIn)
{
    host.logged = false;
    CoinsPack vip;
    vip.setData(BuyCoins::packagesLocal().first().toMap());
    vip.clicked();
    EXPECT_EQ(host.logins, 1);
    CoinsPack cats;
    cats.setData(kCats);
    cats.clicked();
    EXPECT_EQ(host.logins, 2);
    CoinsPack bought;
    bought.setData(with(kCats, u"confirmation"_s, true));
    EXPECT_FALSE(bought.takesTaps());
    bought.clicked();
    EXPECT_EQ(host.logins, 2) << "a bought item takes no taps";

    host.logged = true;
    vip.clicked();
    auto* shop = top<PopupBuyVIP>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->reason(), u"click-shop-vip"_s);
}

// ---- the VIP shop ----

struct VipBoxCase {
    const char* name;
    bool review;
    int w, h;
    int boxH;
    bool mobile;
};
void PrintTo(const VipBoxCase& c, std::ostream* os)
{
    *os << c.name;
}
class VipBoxes : public ::testing::TestWithParam<VipBoxCase> {};

TEST_P(VipBoxes, HeightAndNarrowLayout)
{
    const VipBoxCase& c = GetParam();
    const auto box = PopupBuyVIP::boxFor(c.review, c.w, c.h);
    EXPECT_EQ(box.w, 440);
    EXPECT_EQ(box.h, c.boxH);
    EXPECT_EQ(box.mobile, c.mobile);
}

INSTANTIATE_TEST_SUITE_P(Cases, VipBoxes,
                         ::testing::Values(VipBoxCase{"Wide", false, 520, 488, 408, false},
                                           VipBoxCase{"Narrow519", false, 519, 488, 408, true},
                                           VipBoxCase{"Low487", false, 520, 487, 408, true},
                                           VipBoxCase{"ReviewIsTaller", true, 520, 508, 428, false},
                                           VipBoxCase{"ReviewLow", true, 520, 507, 428, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VipDecision, TheCommandGoesWhenTheCoinsCoverThePrice)
{
    EXPECT_EQ(PopupBuyVIP::shortfall(7000, 7300), 300);
    EXPECT_EQ(PopupBuyVIP::shortfall(7300, 7300), std::nullopt);
    EXPECT_EQ(PopupBuyVIP::shortfall(9000, 7300), std::nullopt);
}

TEST_F(Shop, VipBoughtWithCoinsSetsTheExpiryAndClosesEverything)
{
    connectToStandin();
    QObject::connect(&FMSRequest::nsClient().messages(), &ServerMessages::overlaysCloseDue, &owner,
                     [] { PopUper::closeAll(); });
    // A user with VIP already may buy more.
    My::info()->setVip(kNow);
    Settings::vipCost = kStandinCoins + 1;
    PopUper::showVipShop(u"click-call"_s);
    auto* vip = top<PopupBuyVIP>();
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->reason(), u"click-call"_s);
    EXPECT_EQ(tracker.hits.empty() ? QString() : tracker.hits.back().impressionList,
              u"click-call"_s);
    vip->buyClicked();
    EXPECT_EQ(coinsShopReason(), u"buy-vip"_s);
    EXPECT_TRUE(sent(u"buyVip"_s).isEmpty());

    PopUper::closeAll();
    // The stand-in's price (500) is its own; its account covers it, and the local price is met.
    RtmpStandin::Account rich = standin.account(kUser);
    rich.coins = 600;
    standin.setAccount(kUser, rich);
    Settings::vipCost = kStandinCoins;
    PopUper::showVipShop(u"click-call"_s);
    vip = top<PopupBuyVIP>();
    ASSERT_NE(vip, nullptr);
    vip->buyClicked();
    EXPECT_EQ(My::coins(), kStandinCoins) << "the server's answer sets the balance";
    EXPECT_EQ(sent(u"buyVip"_s).size(), 1);
    ASSERT_TRUE(zb::test::waitUntil([] { return PopUper::currentScreen() == nullptr; }, 3000))
        << "the success answer closes every overlay";
    EXPECT_EQ(My::coins(), 100);
    EXPECT_EQ(My::info()->vip(), standin.shopDesk().vipOf(kUser));
    EXPECT_GT(My::info()->vip(), kNow);
}

} // namespace
