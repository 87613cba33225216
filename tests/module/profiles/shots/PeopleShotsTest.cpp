// The people screens as they show in the app's frame, per size and language, kept in the
// build's shots folder: the selfie over a synthetic camera with its face circles, and the
// change-avatar sheet and the birthday picker.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/profiles/birthday/PopupBuyPresent.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/users/My.h"
#include "module/video/publish/MyCameras.h"
#include "platform/media/Camera.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The two selfie kinds share one branch of the test and differ only in the opener called; the two
// birthday kinds share one popup and differ only in the field it is opened on.
enum class What {
    SelfieAvatar,
    SelfieBroadcast,
    ChangeAvatar,
    FailAvatar,
    BirthdayMonth,
    BirthdayYear
};

// The name serves twice: as the gtest parameter name, so it must be unique and hold only letters,
// digits and underscores, and as the end of the picture's file name.
struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
    What what;
};
// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// ShotCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeopleShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Returns void because gtest's ASSERT macros leave the function with a plain return.
    void useLanguage(const QString& lang)
    {
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({lang});
    }
    // Moves the test clock in steps of 16 ms, with a frame and the event queue after each, so that
    // animations and timers advance together. The default of 60 steps makes 960 ms of test time.
    void settle(int n = 60)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance(16);
            frames(1);
            QCoreApplication::processEvents();
        }
    }
};

TEST_P(PeopleShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    // English gets its bundle but no module switch; for Arabic the app is told the language as
    // well.
    if (lang != u"en"_s)
        app->setLangModule(lang);
    lumo::My::setInfo(lumo::User::make(u"a00000000000000000000000000000a1"_s));
    lumo::Lumo::setLogined(true);

    switch (c.what) {
    case What::SelfieAvatar:
    case What::SelfieBroadcast: {
        lumo::FaceDetector::init();
        // The camera list is put in place before the selfie opens, so the one synthetic front
        // camera is there from the start.
        lumo::MyCameras::setList(std::make_shared<zb::media::SyntheticCameras>(
            std::vector<zb::media::CameraInfo>{{u"f"_s, u"front"_s, 0}}));
        lumo::PopUpSelfie* selfie = c.what == What::SelfieAvatar
                                        ? lumo::PopUpSelfie::openForPhoto({})
                                        : lumo::PopUpSelfie::openForBroadcast(false, {});
        // Stops at the first detection, or after 12 rounds of 38 * 16 = 608 ms, about 7.3 s of
        // test time.
        for (int tick = 0; tick < 12 && !selfie->detected(); ++tick) {
            // The detector is waited for in real time, since advancing the test clock does not by
            // itself finish its work. Only this wait is fatal; the shorter one after the interval
            // may run out, as the next round waits again.
            ASSERT_TRUE(QTest::qWaitFor([] { return !lumo::FaceDetector::isBusy(); }, 10000));
            settle(38); // one detection interval
            (void)QTest::qWaitFor([] { return !lumo::FaceDetector::isBusy(); }, 3000);
        }
        // Not fatal, so a run without a detected face still goes on to save its picture.
        EXPECT_TRUE(selfie->detected());
        EXPECT_FALSE(selfie->circles().isEmpty());
        break;
    }
    case What::ChangeAvatar:
        lumo::SwipeChangeAvatar::open(lumo::SwipeChangeAvatar::CHANGE_AVATAR);
        break;
    case What::FailAvatar:
        lumo::SwipeChangeAvatar::open(lumo::SwipeChangeAvatar::FAIL_AVATAR_NO_PHOTO);
        break;
    case What::BirthdayMonth:
    case What::BirthdayYear:
        lumo::PopupBuyPresent::open({{u"day"_s, 14}, {u"month"_s, 6}, {u"year"_s, 1994}},
                                    c.what == What::BirthdayMonth ? u"month"_s : u"year"_s);
        break;
    }
    settle();
    // Without an open popup the picture would show only the bare frame, so the case ends before
    // anything is saved.
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    // QImage::save does not create folders; mkpath makes the missing parents and succeeds when the
    // folder is already there.
    QDir().mkpath(dir);
    // For example, the first case writes people_selfie_avatar_en_320x568.png; a later run
    // overwrites it.
    EXPECT_TRUE(shot.save(dir + u"/people_"_s + QString::fromLatin1(c.name) + u".png"_s));
    // The popup stack is static, so a popup left open would carry over into the next case of the
    // same process.
    lumo::PopUper::closeAll();
}

// The case names are built by joining adjacent string literals, so tag and lang must be literals,
// not variables. There is no comma after the last case, which lets the macro stand as an argument
// in a list.
#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
// Two languages by four sizes give 8 cases for each kind, and the six kinds below give 48
// pictures.
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ar")

INSTANTIATE_TEST_SUITE_P(Cases, PeopleShots,
                         ::testing::Values(LANGUAGES(What::SelfieAvatar, "selfie_avatar"),
                                           LANGUAGES(What::SelfieBroadcast, "selfie_broadcast"),
                                           LANGUAGES(What::ChangeAvatar, "change_avatar"),
                                           LANGUAGES(What::FailAvatar, "change_avatar_fail"),
                                           LANGUAGES(What::BirthdayMonth, "birthday_month"),
                                           LANGUAGES(What::BirthdayYear, "birthday_year")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
