// The user sheet as it shows in the app's frame in each state, narrow and wide, in English and
// Arabic, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

// Both ids have the 32 characters of a full user id. Bob is the other user, whose sheet the user_
// states show.
const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kBob = u"b00000000000000000000000000000b1"_s;

// The name ends up in the test's name and in the PNG's file name. The state is input and
// expectation at once: its prefix picks the user, its ending decides whether a broadcast is
// started, and the sheet must report the same string.
struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
    const char* state;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserMenuShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Loads the language's JSON file as the base bundle and puts that language alone in the locale
    // chain, so the chain names no second language to fall back to.
    void useLanguage(const QString& lang)
    {
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
    }
    // Sixty steps of 16 ms move the clock by 960 ms. Each step renders one frame and then runs the
    // event queue, so animations and queued work advance together.
    void settle()
    {
        for (int i = 0; i < 60; ++i) {
            clock.advance(16);
            frames(1);
            QCoreApplication::processEvents();
        }
    }
};

TEST_P(UserMenuShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    const bool ar = lang == u"ar"_s;
    const lumo::UserPtr me = lumo::User::make(kMe);
    me->setName(ar ? u"دانة"_s : u"Dana"_s);
    lumo::My::setInfo(me);
    // The users are pooled before the sheet opens, so their names are at hand when it is drawn.
    lumo::PoolUsers::addUser(me);
    const lumo::UserPtr bob = lumo::User::make(kBob);
    bob->setName(ar ? u"بوريس"_s : u"Boris"_s);
    lumo::PoolUsers::addUser(bob);

    const QString state = QString::fromLatin1(c.state);
    const QString who = state.startsWith(u"me"_s) ? kMe : kBob;
    // The broadcast has to start before the sheet is shown, because the state is decided at
    // opening. The room is the user's own: for Bob the id is his uid followed by _1.
    if (state.endsWith(u"broadcaster"_s))
        lumo::PostersScreen::broadcastStart(QVariantMap{
            {u"uid"_s, who}, {u"roomId"_s, QString(who + u"_1"_s)}, {u"bid"_s, u"b1"_s}});
    // The reserve sheet was built before the language came in: its
    // successor for the same user replaces it.
    lumo::PopUper::showUserMenu(who);
    settle();
    // Passing the reserve delay lets the container build its next sheet, now with the chosen
    // language in place; the second showUserMenu then shows that one.
    clock.advance(lumo::SwipeMenuContainer::kReserveDelayMs);
    settle();
    lumo::PopUper::showUserMenu(who);
    settle();
    lumo::SwipeMenuContainer* layer = lumo::SwipeMenuContainer::instance();
    ASSERT_NE(layer, nullptr);
    auto* sheet = qobject_cast<lumo::SwipeMenuUser*>(layer->currentMenu());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currentState(), state);
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/usermenu_"_s + QString::fromLatin1(c.name) + u".png"_s));
    lumo::PopUper::closeAll();
}

// The sheet's look is made by its host only: alone it is refused.
TEST(UserMenuSkin, IsRefusedWithoutItsHost)
{
    QQmlEngine engine;
    QQmlComponent bare(&engine, QUrl(u"qrc:/Lumo/Profiles/skins/SwipeMenuUserSkin.qml"_s));
    // The component must load without error first, so that the null below comes from the creation
    // step and not from a file that failed to compile.
    ASSERT_FALSE(bare.isError()) << bare.errorString().toStdString();
    std::unique_ptr<QObject> made(bare.create());
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(bare.errorString().contains(u"hostComponent"_s))
        << bare.errorString().toStdString();
}

// Adjacent string literals are joined, so both arguments must be literals: SIZES("me_viewer",
// "en") gives the cases me_viewer_en_360x640 and me_viewer_en_1280x720.
#define SIZES(state, lang)                                                                         \
    ShotCase{state "_" lang "_360x640", 360, 640, lang, state}, ShotCase                           \
    {                                                                                              \
        state "_" lang "_1280x720", 1280, 720, lang, state                                         \
    }
#define LANGUAGES(state) SIZES(state, "en"), SIZES(state, "ar")

// Four states in two languages and two sizes make 16 cases.
INSTANTIATE_TEST_SUITE_P(Cases, UserMenuShots,
                         ::testing::Values(LANGUAGES("me_viewer"), LANGUAGES("me_broadcaster"),
                                           LANGUAGES("user_viewer"), LANGUAGES("user_broadcaster")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
