// The profile save end to end: the module in this process, signed in on the real stand-in
// process, uploads a new picture over HTTPS; the stand-in checks the form's fields and pictures
// and answers, and the module applies the answer. Then the same save against a failing
// stand-in keeps the edits and shows the failure sheet.
#include "StandinProcess.h"
#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"
#include "module/core/ModuleState.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/publish/MyCameras.h"
#include "platform/media/Camera.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMarta = u"a00000000000000000000000000000a1"_s;

// The stand-in's log names a session only by this.
QString fingerprint(const QString& session)
{
    return u"sha256:"_s + QString::fromLatin1(
                              QCryptographicHash::hash(session.toUtf8(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16));
}

QImage picture1600x1200()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(200, 180, 160));
    QPainter p(&image);
    p.setBrush(QColor(90, 60, 40));
    p.drawEllipse(QRect(700, 300, 240, 300));
    return image;
}

class ProfileSaveE2e : public ::testing::Test {
protected:
    void TearDown() override
    {
        resetModuleState();
        window.reset();
    }
    // The stand-in's next line about the photo upload.
    QJsonObject uploadLine()
    {
        return standin.nextLine([](const QJsonObject& line) {
            return line.value(u"service"_s).toString() == u"photoUpload"_s;
        });
    }
    QString changeAvatarState() const
    {
        const auto sheets = Lumo::app()->findChildren<SwipeChangeAvatar*>();
        return sheets.isEmpty() ? QString() : sheets.last()->currentState();
    }
    bool save()
    {
        const UserPtr me = My::info();
        if (!CreatePhoto::prepare(picture1600x1200(), QRect(700, 300, 240, 300), me->storedAvatar(),
                                  me->photo()))
            return false;
        UniversalActions::setEditedProfile(true);
        return UniversalActions::saveProfile() &&
               QTest::qWaitFor([] { return UniversalActions::form() == nullptr; }, 30000);
    }

    // The shipped module in a window, signed in as Marta on the stand-in process.
    void signIn()
    {
        ASSERT_TRUE(standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES)))
            << standin.error().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        int shown = 0;
        QQuickItem* container = window->contentItem();
        zb::events::addListener(container, u"showApp"_s, container,
                                [&shown](zb::events::Event&) { ++shown; });
        ASSERT_NE(lumo::startModule({{u"lang"_s, u"en"_s}, {u"mode"_s, u"gp"_s}}, container),
                  nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 15000)) << "no showApp";
        FMSRequest::connectFMS();
        ASSERT_TRUE(QTest::qWaitFor([] { return FMSRequest::checkConnection(); }, 15000));
        FMSRequest::setSession(u"sess-user-1"_s);
        FMSRequest::sessionArrived();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return My::info() && My::info()->iid() == kMarta; }, 15000));
    }
    PopUpSelfie* selfieShown() const
    {
        IPopUp* top = PopUper::currentScreen();
        return qobject_cast<PopUpSelfie*>(top ? top->popupItem() : nullptr);
    }

    StandinProcess standin;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(ProfileSaveE2e, NewPictureIsCheckedStoredAndApplied)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    const UserPtr me = My::info();
    QStringList analytics;
    QObject context;
    QObject::connect(&FMSRequest::nsClient(), &FMSResponse::analyticsEvent, &context,
                     [&analytics](const QString& c, const QString& a, const QString& l, double) {
                         analytics << c + u'/' + a + u'/' + l;
                     });

    // The user typed a new name with blanks around it and chose a picture.
    me->setName(u"  Marta Ли "_s);
    ASSERT_TRUE(save());
    const QJsonObject seen = uploadLine();
    ASSERT_EQ(seen.value(u"status"_s).toInt(), 200)
        << seen.value(u"error"_s).toString().toStdString();
    const QJsonObject fields = seen.value(u"fields"_s).toObject();
    EXPECT_EQ(fields.value(u"nick"_s).toString(), u"Marta%20%D0%9B%D0%B8"_s);
    EXPECT_EQ(fields.value(u"sex"_s).toString(), u"false"_s);
    EXPECT_EQ(fields.value(u"sid"_s).toString(), fingerprint(u"sess-user-1"_s));
    QStringList files;
    for (const QJsonValue& f : seen.value(u"files"_s).toArray())
        files << u"%1 %2 %3x%4"_s.arg(f[u"name"_s].toString(), f[u"fileName"_s].toString())
                     .arg(f[u"width"_s].toInt())
                     .arg(f[u"height"_s].toInt());
    const QString file = kMarta + u".jpg"_s;
    EXPECT_EQ(files, (QStringList{u"original_1000_750 "_s + file + u" 1000x750"_s,
                                  u"photo_100_100 "_s + file + u" 100x100"_s,
                                  u"photo_400_300 "_s + file + u" 400x300"_s,
                                  u"photo_200_150 "_s + file + u" 200x150"_s}));

    // The stored avatar is the module's now, and the edits are saved.
    EXPECT_TRUE(me->avatar().endsWith(kMarta + u"_1_100_100.jpg"_s)) << me->avatar().toStdString();
    EXPECT_EQ(me->name(), u"Marta Ли"_s);
    EXPECT_FALSE(UniversalActions::editedProfile());
    EXPECT_EQ(changeAvatarState(), QString());
    EXPECT_EQ(analytics, QStringList{u"photo/upload/user"_s});
    const QString saved = me->avatar();
    // The main server hears of the new name and avatar.
    QJsonObject update;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Short reads, so the module's connection gets the event loop in between.
            update = standin.nextLine(
                [](const QJsonObject& line) {
                    return line.value(u"event"_s).toString() == u"rtmpCall"_s &&
                           line.value(u"name"_s).toString() == u"updateUserInfo"_s;
                },
                10);
            return !update.isEmpty();
        },
        10000));
    const QJsonArray args = update.value(u"args"_s).toArray();
    ASSERT_EQ(args.size(), 5) << "no updateUserInfo";
    EXPECT_EQ(args.at(1).toString(), u"Marta Ли"_s);
    EXPECT_EQ(args.at(2).toString(), saved);

    // The stand-in fails the next upload: the edits stay, the failure sheet shows.
    ASSERT_TRUE(standin.script({{u"photoUpload"_s, QJsonObject{{u"mode"_s, u"fail"_s}}}}));
    me->setName(u"Marta Two"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(uploadLine().value(u"status"_s).toInt(), 500);
    EXPECT_EQ(me->name(), u"Marta Two"_s);
    EXPECT_TRUE(UniversalActions::editedProfile());
    EXPECT_EQ(changeAvatarState(), u"failServerLoad"_s);
    EXPECT_TRUE(me->avatar().startsWith(saved + u"?nocache=0."_s)) << me->avatar().toStdString();
}

// The camera photo: the selfie over the synthetic camera finds the face, the pipeline crops it
// and uploads, and the stored avatar comes back; a start before any face shows the failure sheet.
TEST_F(ProfileSaveE2e, SelfieWithAFaceUploadsAndOneWithoutShowsTheFailureSheet)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    // After the start-up, which installs the machine's own list.
    MyCameras::setList(std::make_shared<zb::media::SyntheticCameras>(
        std::vector<zb::media::CameraInfo>{{u"f"_s, u"front"_s, 0}}));
    const UserPtr me = My::info();
    const QString before = me->avatar();

    UniversalActions::realCam();
    ASSERT_TRUE(QTest::qWaitFor([this] { return selfieShown() != nullptr; }, 10000))
        << "no selfie after the camera access";
    PopUpSelfie* selfie = selfieShown();
    EXPECT_EQ(selfie->state(), PopUpSelfie::AVATAR);
    ASSERT_TRUE(QTest::qWaitFor([selfie] { return selfie->detected(); }, 15000))
        << "the synthetic face was not found: " << selfie->hint().toStdString();
    selfie->startClicked();
    // The face step, then the upload and its reply, on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([] { return UniversalActions::form() != nullptr; }, 15000))
        << "no upload after the selfie";
    ASSERT_TRUE(QTest::qWaitFor([] { return UniversalActions::form() == nullptr; }, 30000));
    const QJsonObject seen = uploadLine();
    ASSERT_EQ(seen.value(u"status"_s).toInt(), 200)
        << seen.value(u"error"_s).toString().toStdString();
    QStringList names;
    for (const QJsonValue& f : seen.value(u"files"_s).toArray())
        names << f[u"name"_s].toString();
    ASSERT_EQ(names.size(), 4) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.at(0).startsWith(u"original_"_s));
    EXPECT_EQ(names.at(1), u"photo_100_100"_s);
    EXPECT_NE(me->avatar(), before);
    EXPECT_TRUE(me->avatar().endsWith(u"_100_100.jpg"_s)) << me->avatar().toStdString();
    EXPECT_EQ(changeAvatarState(), QString());

    // Started at once, before the first check: no face, no upload, the failure sheet.
    UniversalActions::realCam();
    ASSERT_TRUE(QTest::qWaitFor([this] { return selfieShown() != nullptr; }, 10000));
    selfieShown()->startClicked();
    EXPECT_TRUE(QTest::qWaitFor([this] { return changeAvatarState() == u"failAvatar"_s; }, 5000))
        << changeAvatarState().toStdString();
    EXPECT_EQ(UniversalActions::form(), nullptr);
    EXPECT_TRUE(CreatePhoto::photo.isNull());
}

} // namespace
