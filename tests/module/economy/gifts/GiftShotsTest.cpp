// The gift screens as they show in the app's frame, per size and language, with the stand-in's
// gift and set pictures, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SetTop.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeDismantleGift.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/economy/gifts/SwipeGiftPurchase.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/SwipeMenuGiftSet.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The last two values open the same popup, and Dismantled also clicks it and feeds it a result
// while the frames run. MyGift, OtherGift and NotForSale share the details popup and differ only
// in the record it gets.
enum class What { Shop, Set, Send, MyGift, OtherGift, NotForSale, AllGifts, Dismantle, Dismantled };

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

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kFriend = u"b00000000000000000000000000000b1"_s;

class GiftShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Puts the strings in the store under the language's own name and makes that language the
    // whole locale chain, so a key missing from the bundle has no second language to fall back on.
    void useLanguage(const QString& lang)
    {
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
    }
    // The stand-in's catalogue and sets, and their pictures read from the fixture folder.
    void useStandinGifts()
    {
        // Picture addresses are built from these settings, so they are set before any popup can
        // ask for a picture.
        lumo::Settings::IMG_URL = u"https://img.test/lumo/img"_s;
        lumo::Settings::RESOLUTION = u"s"_s;
        lumo::BitmapLoaderManager::setTransport(
            [](const QUrl& url, std::function<void(lumo::Fetched)> done) {
                // Only the path of the address is used, so a picture under /lumo/img is read from
                // the lumo/img folder inside ZB_IMAGES_DIR and no network is needed.
                QFile picture(QStringLiteral(ZB_IMAGES_DIR) + url.path());
                lumo::Fetched got;
                if (picture.open(QIODevice::ReadOnly))
                    got.body = picture.readAll();
                else
                    got.error = u"no picture"_s;
                // The answer comes on a later turn of the event loop, as from a real network,
                // which is why the frame loops below call processEvents. Both values are captured
                // by copy because the locals are gone by then.
                QTimer::singleShot(0, [done, got] { done(got); });
            });
        QFile file(QStringLiteral(ZB_SESSION_DIR "/basicData.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QVariantMap basic = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
        lumo::SwipeGiftShop::setPresentsData(
            basic.value(u"settings"_s).toMap().value(u"presentsInfo"_s).toMap());
        lumo::SwipeGiftShop::loadSets(basic.value(u"giftSets"_s).toMap());
    }
};

TEST_P(GiftShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    useStandinGifts();
    // The signed-in user, his coins and the pooled friend are set before a popup is made. Boris is
    // pooled under kFriend, the id the gift records carry as fromId.
    lumo::My::setInfo(lumo::User::make(kMe));
    lumo::My::setCoins(1000);
    const lumo::UserPtr boris = lumo::User::make(kFriend);
    boris->setName(lang == u"ar"_s ? u"بوريس"_s : u"Boris"_s);
    lumo::PoolUsers::addUser(boris);
    // Runs 40 frames of 16 ms, 640 ms of the test clock, so the frame beneath has started up
    // before a popup opens over it.
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
    }

    // Both stay null except in their own cases, and the frame loop after the switch relies on that
    // to know whether there is anything to answer.
    lumo::SwipeMenuGiftSet* set = nullptr;
    lumo::SwipeDismantleGift* dismantle = nullptr;
    switch (c.what) {
    case What::AllGifts: {
        const QStringList ids{u"101"_s, u"102"_s, u"103"_s, u"104"_s, u"105"_s,
                              u"12"_s,  u"21"_s,  u"37"_s,  u"5"_s,   u"7"_s};
        QVariantList gifts;
        // The ten ids repeat four times to make 40 gifts. Each date is one millisecond older than
        // the one before, so the list is newest first and twins of one id still differ by date.
        for (int i = 0; i < 40; ++i)
            gifts << QVariantMap{{u"id"_s, ids.at(i % ids.size())},
                                 {u"date"_s, 1714550400000.0 - i},
                                 {u"fromId"_s, kFriend}};
        // The list is stored before the sheet gets its user, so the sheet finds it in the cache
        // and has nothing to fetch.
        lumo::SwipeAllGifts::addPresentsToPool(gifts, kFriend);
        auto* all = new lumo::SwipeAllGifts;
        all->setUser(boris);
        lumo::PopUper::show(all);
        break;
    }
    case What::Dismantle:
    case What::Dismantled: {
        using zb::amf::Value;
        // Adds the chance to a copy of the reward under the key "chanse", spelled as the result
        // below spells it too. The four chances of the offer add up to 100.
        const auto option = [](double chanse, QVariantMap reward) {
            reward.insert(u"chanse"_s, chanse);
            return Value::fromVariant(reward);
        };
        dismantle = new lumo::SwipeDismantleGift;
        dismantle->setData(u"102"_s, kFriend, 1714550400000.0);
        lumo::PopUper::show(dismantle);
        // Hands the offer straight to the open popup in place of a server reply.
        dismantle->offerArrived(Value::array(
            {option(50, {{u"coins"_s, 50}}), option(30, {{u"exp"_s, 100}}),
             option(15, {{u"card"_s, 14}, {u"count"_s, 2}}), option(5, {{u"money"_s, 12}})}));
        break;
    }
    case What::Shop: {
        auto* shop = new lumo::SwipeGiftShop;
        shop->setUser(boris);
        lumo::PopUper::show(shop);
        break;
    }
    case What::Set:
        set = new lumo::SwipeMenuGiftSet;
        set->setUser(boris);
        set->setSetId(u"301"_s);
        lumo::PopUper::show(set);
        break;
    case What::MyGift:
    case What::OtherGift:
    case What::NotForSale: {
        // The coefficient and the zero balance are fixed so that the sell price and the money
        // shown do not depend on an earlier case.
        lumo::Settings::sellForMoneyGiftCoof = 0.25;
        lumo::My::setMoney(0);
        const QVariantMap own{{u"id"_s, u"102"_s},
                              {u"date"_s, 1714550400000.0},
                              {u"msg"_s, lang == u"ar"_s ? u"مع حبي"_s : u"With love, Boris"_s},
                              {u"fromId"_s, kFriend},
                              {u"toId"_s, kMe}};
        lumo::My::setPresents({own});
        // The user's own list keeps the own gift in all three cases and only the shown record
        // changes. OtherGift gets another receiver, and NotForSale gets that receiver and gift 12
        // instead of 102.
        QVariantMap record = own;
        if (c.what != What::MyGift)
            record.insert(u"toId"_s, kFriend);
        if (c.what == What::NotForSale)
            record.insert(u"id"_s, u"12"_s);
        auto* details = new lumo::SwipeGiftDetails;
        details->setRecord(record);
        lumo::PopUper::show(details);
        break;
    }
    case What::Send: {
        auto* form = new lumo::SwipeGiftPurchase;
        form->setGift(u"102"_s);
        form->setUser(boris);
        lumo::PopUper::show(form);
        break;
    }
    }
    // Another 80 frames, 1280 ms, let the popup finish opening and its pictures arrive. The
    // answers come in part way, so there are frames left to draw what they change.
    for (int i = 0; i < 80; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
        // The click at the eleventh frame comes before the result, as in real use. The result
        // repeats the third option of the offer, chance 15 for two of card 14, so it matches a
        // prize on show.
        if (i == 10 && dismantle && c.what == What::Dismantled) {
            dismantle->mainClicked();
            dismantle->resultArrived(zb::amf::Value::fromVariant(
                QVariantMap{{u"chanse"_s, 15}, {u"card"_s, 14}, {u"count"_s, 2}}));
        }
        if (i == 40 && set && set->topList()) {
            // The server's answer: Boris first, the user seventh.
            set->topList()->answered(
                QVariantMap{{u"topUsers"_s, QVariantList{QVariantMap{{u"iid"_s, kFriend}}}},
                            {u"myPlace"_s, 7},
                            {u"myResult"_s, 300},
                            {u"nextResult"_s, 350}});
        }
    }
    // Without this check a popup that failed to open would still give a valid picture, of the bare
    // frame.
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    // A case named shop_en_320x568 is saved as gifts_shop_en_320x568.png. Names must differ
    // between cases or one picture would overwrite another.
    EXPECT_TRUE(shot.save(dir + u"/gifts_"_s + QString::fromLatin1(c.name) + u".png"_s));
    // The popup list and the picture transport are static and would outlive this test, so both are
    // cleared for the next case.
    lumo::PopUper::closeAll();
    lumo::BitmapLoaderManager::setTransport({});
}

// The names are joined from neighbouring string literals, so tag and lang must be literals and not
// variables. The result holds only letters, digits and underscores, as GoogleTest demands of a
// case name.
#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ar")

// Nine screens in two languages and four sizes make 72 cases. A new screen needs a value in What,
// a branch in the switch and a line here.
INSTANTIATE_TEST_SUITE_P(Cases, GiftShots,
                         ::testing::Values(LANGUAGES(What::Shop, "shop"),
                                           LANGUAGES(What::Set, "set"),
                                           LANGUAGES(What::Send, "send"),
                                           LANGUAGES(What::MyGift, "myGift"),
                                           LANGUAGES(What::OtherGift, "otherGift"),
                                           LANGUAGES(What::NotForSale, "notForSale"),
                                           LANGUAGES(What::AllGifts, "allGifts"),
                                           LANGUAGES(What::Dismantle, "dismantle"),
                                           LANGUAGES(What::Dismantled, "dismantled")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
