// The coins shop, the effects shop and the VIP shop as the app's frame shows them, per size and
// language, with the stand-in's shop pictures, kept in the build's shots folder. They open
// through PopUper as every caller in the app opens them.
#include "FrameFixture.h"
#include "module/core/Settings.h"
#include "module/economy/payouts/PayoutMenus.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/economy/shop/CoinsPack.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/lang/StringStore.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

enum class What { Coins, Effects, Vip, Payout, PayoutForm };

struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
    What what;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShopShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    void useLanguage(const QString& lang)
    {
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
    }
    void usePictures()
    {
        lumo::Settings::IMG_URL = u"https://img.test/lumo/img"_s;
        lumo::BitmapLoaderManager::setTransport(
            [](const QUrl& url, std::function<void(lumo::Fetched)> done) {
                QFile picture(QStringLiteral(ZB_IMAGES_DIR) + url.path());
                lumo::Fetched got;
                if (picture.open(QIODevice::ReadOnly))
                    got.body = picture.readAll();
                else
                    got.error = u"no picture"_s;
                QTimer::singleShot(0, [done, got] { done(got); });
            });
    }
};

TEST_P(ShopShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    usePictures();
    // The frame's fixture runs no start-up: the shops' makers go in as the start-up puts them.
    lumo::PopupShortStore::installMakers();
    lumo::My::setInfo(lumo::User::make(u"a00000000000000000000000000000a1"_s));
    lumo::My::setCoins(120);
    lumo::Lumo::setLogined(true); // the VIP shop asks for a session
    lumo::ActionEffects::setEffectsCost(
        QVariantMap{{u"0"_s, QVariantMap{{u"name"_s, u"tomato"_s}, {u"price"_s, 10}}},
                    {u"1"_s, QVariantMap{{u"name"_s, u"kiss"_s}, {u"price"_s, 25}}},
                    {u"2"_s, QVariantMap{{u"name"_s, u"petals"_s}, {u"price"_s, 40}}},
                    {u"3"_s, QVariantMap{{u"name"_s, u"diamonds"_s}, {u"price"_s, 60}}}});

    switch (c.what) {
    case What::Coins:
        lumo::PopUper::showCoinsShop(u"click-coins"_s);
        break;
    case What::Effects: {
        auto target = lumo::User::make(u"b00000000000000000000000000000b1"_s);
        lumo::PopupShortStore::showEffectsShop(target);
        break;
    }
    case What::Vip:
        lumo::PopUper::showVipShop(u"click-call"_s);
        break;
    case What::Payout:
        lumo::My::setMoney(99.5);
        lumo::PopUper::show(new lumo::SwipeMenuPayout);
        break;
    case What::PayoutForm: {
        lumo::My::setMoney(1520.75);
        auto* form = new lumo::SwipeMenuPayourRequest;
        form->setCurrentState(u"yandexNormal"_s);
        form->setInputText(u"4100123456"_s);
        form->sendClicked(); // ten digits: the error state
        lumo::PopUper::show(form);
        break;
    }
    }
    // Pictures arrive on the loop; sheets slide in on the clock.
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::processEvents();
        clock.advance(16);
        lumo::FrameTicker::instance().tick();
    }
    QTest::qWait(50);
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    // Sheets stand on the stack without being the current dialog.
    QQuickItem* shown = lumo::PopUper::popups().last()->popupItem();
    if (c.what == What::Vip) {
        ASSERT_TRUE(qobject_cast<lumo::PopupBuyVIP*>(shown));
    } else if (c.what == What::Payout) {
        auto* menu = qobject_cast<lumo::SwipeMenuPayout*>(shown);
        ASSERT_TRUE(menu);
        menu->rowClicked(u"paypal"_s); // under 100: the note
        QTest::qWait(20);
        EXPECT_EQ(menu->currentState(), u"noMoney"_s);
    } else if (c.what == What::PayoutForm) {
        auto* form = qobject_cast<lumo::SwipeMenuPayourRequest*>(shown);
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->errorShown());
    } else {
        auto* shop = qobject_cast<lumo::PopupShortStore*>(shown);
        ASSERT_TRUE(shop) << "the app's wiring opens the real shop";
        const int tiles = c.what == What::Coins ? 1 + int(lumo::BuyCoins::offers().size()) : 5;
        ASSERT_EQ(shop->tiles().size(), tiles);
        for (lumo::CoinsPack* tile : shop->tiles())
            EXPECT_GT(tile->width(), 0) << "every tile is laid out";
    }
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/shop_"_s + QString::fromLatin1(c.name) + u".png"_s));
    lumo::PopUper::closeAll();
    lumo::BitmapLoaderManager::setTransport({});
}

#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ar")

INSTANTIATE_TEST_SUITE_P(Cases, ShopShots,
                         ::testing::Values(LANGUAGES(What::Coins, "coins"),
                                           LANGUAGES(What::Effects, "effects"),
                                           LANGUAGES(What::Vip, "vip"),
                                           LANGUAGES(What::Payout, "payout"),
                                           LANGUAGES(What::PayoutForm, "payoutForm")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
