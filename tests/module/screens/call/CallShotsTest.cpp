// The call screen, the missed-call popup and the summary sheet as they show in the app's
// frame, per size and language, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/core/Settings.h"
#include "module/lang/StringStore.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/call/PopupCallBackScreen.h"
#include "module/screens/call/SwipeBroadcastEnd.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Renders the incoming and outgoing call, the call-back popup and the broadcast summary in the
// app's frame and saves a PNG of what the window shows. The macros at the end build the cases,
// four sizes by three languages for a screen, so 48 shots in all. A case starts the frame, loads
// its language, opens its screen, then runs the test clock and the frames before the window is
// grabbed. Pictures are not compared with stored ones: a case fails when no popup is open, the
// grab is empty or a file operation fails.
enum class What { Incoming, Outgoing, CallBack, Summary };

// The name serves twice, as the test's suffix and as part of the PNG's file name, so it must be
// unique among the cases.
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

class CallShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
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
};

TEST_P(CallShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    // English skips this call and stays with the module that startFrame left in place.
    if (lang != u"en"_s)
        app->setLangModule(lang);
    lumo::My::setInfo(lumo::User::make(u"a00000000000000000000000000000a1"_s));
    const lumo::UserPtr peer = lumo::User::make(u"b00000000000000000000000000000b1"_s);
    // The peer's name is written in the script of the shot's language, so Cyrillic and Arabic
    // letters appear in the picture.
    peer->setName(lang == u"ru"_s ? u"Борис"_s : lang == u"ar"_s ? u"بوريس"_s : u"Boris"_s);

    lumo::BattleCall screen;
    // The registered screen is a local of this test, so the registration is taken back with
    // nullptr before it goes out of scope.
    lumo::BattleCall::setCallScreen(&screen);
    switch (c.what) {
    case What::Incoming:
        screen.callIn(peer, 0, false, {});
        break;
    case What::Outgoing:
        screen.callOut(peer, true);
        clock.advance(lumo::BattleCall::SHOW_DELAY_MS);
        break;
    case What::CallBack: {
        auto* popup = new lumo::PopupCallBackScreen;
        popup->setToUser(peer);
        lumo::PopUper::show(popup);
        break;
    }
    case What::Summary:
        lumo::SwipeBroadcastEnd::reset();
        lumo::SwipeBroadcastEnd::setStartTime(1000);
        for (int i = 0; i < 12; ++i)
            lumo::SwipeBroadcastEnd::addLike();
        lumo::SwipeBroadcastEnd::addShare();
        lumo::SwipeBroadcastEnd::updateMyViewers(QStringList{u"v1"_s, u"v2"_s, u"v3"_s});
        // The end lies 17 * 60000 ms after the start of 1000, which makes a broadcast of 17
        // minutes.
        lumo::SwipeBroadcastEnd::broadcastReward(1, 1000 + 17 * 60000);
        break;
    }
    // Sixty steps of 16 ms move the test clock on by 960 ms, with a frame and a round of events at
    // each step.
    for (int i = 0; i < 60; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/call_"_s + QString::fromLatin1(c.name) + u".png"_s));
    lumo::PopUper::closeAll();
    lumo::BattleCall::setCallScreen(nullptr);
}

// Adjacent string literals join at compile time, so "incoming", "en" and the size become
// "incoming_en_320x568", a literal that outlives the case's pointer to it.
#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ru"), SIZES(what, tag, "ar")

INSTANTIATE_TEST_SUITE_P(Cases, CallShots,
                         ::testing::Values(LANGUAGES(What::Incoming, "incoming"),
                                           LANGUAGES(What::Outgoing, "outgoing"),
                                           LANGUAGES(What::CallBack, "callBack"),
                                           LANGUAGES(What::Summary, "summary")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
