// The card screens as they show in the app's frame, per size and language, with the stand-in's
// card pictures, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/screens/cards/PopUpLowLvl.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/interim/Placeholders.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Picks the branch of the switch in ShowsInTheFrame. Leds is the odd one: it opens the drawer and
// no dialog, so the frame loop and the closing checks ask for it by name.
enum class What {
    Page,
    Shop,
    Details,
    Leds,
    Energy,
    Level,
    Indelible,
    Protection,
    EnergyCost,
    MassCard,
    Attack,
    LowLevel
};

// One picture to take. The name serves both as the gtest case name and as part of the file name,
// so it must be unique and made of letters, digits and underscores.
struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
    What what;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ShotCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kOwner = u"b00000000000000000000000000000b1"_s;

// Both helpers write to static stores, not to members of the fixture, so their order against the
// rest of the test's setup matters and the test takes the picture transport back at its end.
class CardShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // ASSERT_TRUE returns from the function it stands in, which is why both helpers return void.
    void useLanguage(const QString& lang)
    {
        // The folder macro is a string literal that the compiler joins to the pattern, and arg()
        // then fills in the language: "ru" opens ru.json in that folder.
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        // The chain names this one language and no other to fall back on.
        store.setLocaleChain({lang});
    }
    // The stand-in's catalogue, and its pictures read from the fixture folder.
    void useStandinCards()
    {
        QFile file(QStringLiteral(ZB_SESSION_DIR "/connected.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A file without a "cards" object would give an empty map here, not a failed assertion,
        // since value() and toObject() return empty values.
        lumo::Cards::importCards(QJsonDocument::fromJson(file.readAll())
                                     .object()
                                     .value(u"cards"_s)
                                     .toObject()
                                     .toVariantMap());
        lumo::Settings::IMG_URL = u"https://img.test/lumo/img"_s;
        lumo::BitmapLoaderManager::setTransport(
            [](const QUrl& url, std::function<void(lumo::Fetched)> done) {
                QFile picture(QStringLiteral(ZB_IMAGES_DIR) + url.path());
                lumo::Fetched got;
                if (picture.open(QIODevice::ReadOnly))
                    got.body = picture.readAll();
                else
                    got.error = u"no picture"_s;
                // The answer comes from the event loop, after the transport call has returned, as
                // a network reply would. The lambda holds copies because the locals are gone by
                // then, and it runs only if the test processes events.
                QTimer::singleShot(0, [done, got] { done(got); });
            });
    }
};

// The fields go in before the dialog is shown: its description is drawn once, when it is made.
template <class T> T* shown(T* dialog, std::function<void(T*)> fill = {})
{
    dialog->setNeedAuth(false);
    // An empty std::function tests as false, so dialogs without fields to fill can leave the
    // argument out.
    if (fill)
        fill(dialog);
    lumo::PopUper::show(dialog);
    return dialog;
}

// Sets up strings, cards and users, opens the view of the case, runs about a second of frames so
// that it can settle, then checks that it is open and saves the picture. The picture is not
// compared with a stored one.
TEST_P(CardShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    // The bundle is in the store before the app is told of the language, so the strings are there
    // when it switches.
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    useStandinCards();
    // The user has to be set first, as the level on the next line is written to the object that
    // info() returns.
    lumo::My::setInfo(lumo::User::make(kMe));
    lumo::My::info()->setLvl(1);
    lumo::My::setEnergy(40);
    const lumo::UserPtr owner = lumo::User::make(kOwner);
    // The name is written in the script of the language, so the pictures show it in Cyrillic and
    // Arabic too.
    owner->setName(lang == u"ru"_s ? u"Борис"_s : lang == u"ar"_s ? u"بوريس"_s : u"Boris"_s);
    lumo::PoolUsers::addUser(owner);
    const double now = lumo::Server::time();

    switch (c.what) {
    case What::Page: {
        lumo::My::setCards({{u"7"_s, 3},
                            {u"8"_s, 1},
                            {u"10"_s, 2},
                            {u"14"_s, 5},
                            {u"17"_s, 1},
                            {u"21"_s, 4},
                            {u"45"_s, 12},
                            {u"53"_s, 1}});
        auto* stickers = new lumo::PopUpStickers;
        stickers->setCurrentType(u"cards"_s);
        shown(stickers);
        break;
    }
    case What::Shop:
        shown(new lumo::PopUpCardsShop);
        break;
    case What::Details: {
        // T is named here because a lambda cannot be matched against std::function<void(T*)> to
        // deduce it.
        auto* d = shown<lumo::PopUpCardInfo>(new lumo::PopUpCardInfo, [](auto* info) {
            info->setCard(lumo::Cards::getCard(lumo::Cards::PROTECTION));
            info->setToId(kMe);
        });
        // Unlike the fields set in the lambda, the owner is handed over after show(), so the open
        // dialog has to take it in.
        d->ownerArrived(kOwner);
        break;
    }
    case What::Leds:
        // A global buff that began ten minutes ago (600000 ms). The own list stays empty, as the
        // own buffs go straight to the drawer's row in the loop below.
        lumo::Buffs::setLists({}, {{u"17"_s, now - 600000}});
        app->slider();
        break;
    case What::Energy:
        shown(new lumo::PopUpEnergyInfo);
        break;
    case What::Level:
        shown(new lumo::PopUpCardLevelInfo);
        break;
    case What::Indelible:
        shown(new lumo::PopUpIndelibleInfo);
        break;
    case What::Protection:
        shown<lumo::PopUpProtectionInfo>(new lumo::PopUpProtectionInfo,
                                         [](auto* d) { d->setProtection(0.5); });
        break;
    case What::EnergyCost:
        shown<lumo::PopupEnergyCostInfo>(new lumo::PopupEnergyCostInfo,
                                         [](auto* d) { d->setEnergyCost(u"2"_s); });
        break;
    case What::MassCard:
        shown<lumo::PopupMassCardDescr>(new lumo::PopupMassCardDescr, [](auto* d) {
            d->setCard(lumo::Cards::getCard(lumo::Cards::TIDY));
        });
        break;
    case What::Attack:
        shown<lumo::PopUpAttackInfo>(new lumo::PopUpAttackInfo, [](auto* d) { d->setAttack(1.5); });
        break;
    case What::LowLevel:
        shown(new lumo::PopUpLowLvl);
        break;
    }
    // Sixty steps of 16 ms make 960 ms. Each step moves the clock, draws a frame and then delivers
    // events, which is where the queued picture replies arrive.
    for (int i = 0; i < 60; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
        // At i == 20 the clock has moved 21 times, 336 ms in all.
        if (i == 20 && c.what == What::Leds) {
            // The drawer is open by now: its row gets the own buffs.
            if (lumo::NavigationDrawer* drawer = lumo::NavigationDrawer::instance())
                drawer->buffsGroup()->setBuffs(lumo::BuffMap{{lumo::Cards::PROTECTION, now - 5000},
                                                             {lumo::Cards::DEATH, now - 300000},
                                                             {lumo::Cards::MIRROR_LAND, now},
                                                             {lumo::Cards::BERSERK, now - 1000},
                                                             {lumo::Cards::VIP, now - 1000}});
        }
    }
    if (c.what == What::Leds) {
        lumo::NavigationDrawer* drawer = lumo::NavigationDrawer::instance();
        ASSERT_NE(drawer, nullptr);
        // Six needs every buff to be running still, though DEATH began five minutes ago and the
        // global one ten. It also needs card 17 not to be among the own five, since a global LED
        // replaces an own one of the same card.
        EXPECT_EQ(drawer->buffsGroup()->leds().size(), 6) << "five own buffs and one global";
    } else {
        ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    }
    const QImage shot = window->grabWindow();
    // grabWindow() gives a null image when it fails, so this stops the test before it tries to
    // save one.
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    // The page case in English at the smallest size becomes cards_page_en_320x568.png; a later run
    // overwrites it.
    EXPECT_TRUE(shot.save(dir + u"/cards_"_s + QString::fromLatin1(c.name) + u".png"_s));
    // Open popups and the transport are static and would otherwise carry over into the next case
    // of the same process.
    lumo::PopUper::closeAll();
    lumo::BitmapLoaderManager::setTransport({});
}

// Neighbouring string literals are joined by the compiler, so "page" and "en" give
// "page_en_320x568". The tag and language must therefore be literals, not variables. The last
// entry has no comma after it, which lets the caller add one.
#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
// Three languages by four sizes: twelve cases for each view.
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ru"), SIZES(what, tag, "ar")

// Twelve views of twelve cases give 144 tests. A new view needs a value in What, a branch in the
// switch and a line here.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardShots,
    ::testing::Values(LANGUAGES(What::Page, "page"), LANGUAGES(What::Shop, "shop"),
                      LANGUAGES(What::Details, "details"), LANGUAGES(What::Leds, "leds"),
                      LANGUAGES(What::Energy, "energy"), LANGUAGES(What::Level, "level"),
                      LANGUAGES(What::Indelible, "indelible"),
                      LANGUAGES(What::Protection, "protection"),
                      LANGUAGES(What::EnergyCost, "energyCost"),
                      LANGUAGES(What::MassCard, "massCard"), LANGUAGES(What::Attack, "attack"),
                      LANGUAGES(What::LowLevel, "lowLevel")),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
