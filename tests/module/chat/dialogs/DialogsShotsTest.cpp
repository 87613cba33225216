// The dialogs list as it shows in the app's frame, per size and language, kept in the build's
// shots folder.
#include "FrameFixture.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/lang/StringStore.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// One shot: the frame size, the language that picks the locale file, and a name that serves as
// both test name and part of the image's file name.
struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kMe = u"a00000000000000000000000000000a1"_s;

class DialogsShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Makes the language's file the base bundle and the sole entry of the locale chain, so no
    // other language can fill a gap. A failed open returns from this helper alone and leaves the
    // store as it was.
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

TEST_P(DialogsShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    lumo::My::setInfo(lumo::User::make(kMe));
    const bool ar = lang == u"ar"_s;
    // The Korean peer and the long English line stay the same in the Arabic run, so its shots mix
    // scripts and directions. The sign opening each line gives the direction: '>' is written by
    // the peer, '<' by the user.
    const struct {
        const char* id;
        QString name;
        QString line; // the log line after the time
    } peers[] = {
        {"b00000000000000000000000000000b1", ar ? u"بوريس"_s : u"Boris"_s,
         ar ? u"> مرحبا، كيف حالك؟"_s : u"> Hi! Are you live tonight?"_s},
        {"c00000000000000000000000000000c1", ar ? u"سلمى"_s : u"Selma"_s,
         ar ? u"< شكرا على الهدية"_s : u"< Thanks for the gift, it was lovely"_s},
        {"d00000000000000000000000000000d1", u"김민지"_s, u"> 안녕하세요"_s},
        {"e00000000000000000000000000000e1", ar ? u"يوسف"_s : u"Joseph"_s,
         u"> A long line that goes on well past the width of the row to show how it ends"_s},
    };
    QStringList log;
    // Wall time of the fixture's clock minus a few hours, a day and a week.
    const qint64 now = zb::time::wallNow() / 1000;
    // Seconds back from now: ten minutes, two hours, 25 hours and about eight days. The order
    // matches peers, so Boris is the newest.
    const qint64 ago[] = {600, 7200, 90000, 700000};
    for (int i = 0; i < 4; ++i) {
        const QString id = QString::fromLatin1(peers[i].id);
        lumo::UserPtr u = lumo::User::make(id);
        u->setName(peers[i].name);
        lumo::PoolUsers::addUser(u);
        log << QString::number(now - ago[i]) + id + peers[i].line;
    }
    // Starting from the default services keeps the others in place while the log request alone is
    // replaced. The lambda holds its own copy of the log and answers before it returns, so the
    // page is in once loadPrivs() is done. It has to be installed before that call.
    lumo::SwipeMenuDialog::Services s = lumo::SwipeMenuDialog::defaultServices();
    s.getNewLogs = [log](lumo::SwipeMenuDialog::PageCallback done, const QString&, double) {
        done(log);
    };
    lumo::SwipeMenuDialog::installServices(std::move(s));
    lumo::SwipeMenuDialog::loadPrivs(true);
    // Joseph's line is days older than this mark, so he counts as read. Selma's newest line is the
    // user's own, which leaves Boris and Minji: the 2 expected below. The recount comes after the
    // mark so that it takes the mark in.
    lumo::SwipeMenuDialogsList::addLastReadTimes(QString::fromLatin1(peers[3].id));
    lumo::SwipeMenuDialogsList::calcUnreadMessages();
    lumo::PopUper::show(new lumo::SwipeMenuDialogsList);
    // 60 steps of 16 ms move the manual clock by 960 ms, drawing a frame and handling events at
    // each step, so the popup has time to open and settle before the window is grabbed.
    for (int i = 0; i < 60; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    auto* list =
        qobject_cast<lumo::SwipeMenuDialogsList*>(lumo::PopUper::popups().last()->popupItem());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listState(), u"normal"_s);
    EXPECT_EQ(int(lumo::Settings::unreadDialogs), 2) << "Boris and Minji wrote last, unread";
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    // mkpath() also succeeds when the folder exists, so repeated runs can share it.
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/dialogs_list_"_s + QString::fromLatin1(c.name) + u".png"_s));
    lumo::PopUper::closeAll();
}

// The language must be a string literal, because the name is made by joining adjacent literals:
// "ar" "_320x568" becomes ar_320x568 and ends up in dialogs_list_ar_320x568.png. There is no
// trailing comma, so two uses can stand side by side in Values() and give eight cases.
#define SIZES(lang)                                                                                \
    ShotCase{lang "_320x568", 320, 568, lang}, ShotCase{lang "_360x640", 360, 640, lang},          \
        ShotCase{lang "_760x650", 760, 650, lang}, ShotCase                                        \
    {                                                                                              \
        lang "_1280x720", 1280, 720, lang                                                          \
    }

INSTANTIATE_TEST_SUITE_P(Shots, DialogsShots, ::testing::Values(SIZES("en"), SIZES("ar")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
