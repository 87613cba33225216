// Each permission banner as the user sees it on a phone, in English and in Arabic (mirrored),
// with its sticker from the stand-in's pictures; the PNGs land in the build's shots folder.
#include "BannerFixture.h"
#include "PermissionFakes.h"
#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"
#include "module/screens/permissions/PermissionsAccess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

// Raises a permission banner for each case through PermissionsAccess in a 360 by 640 window, saves
// a picture of it, then checks its texts and measures its parts. SetUp loads the case's locale
// file into StringStore and also keeps it in the fixture, so the expected texts come from the same
// file the banner reads. The fake device's status is set before the access call, because that
// status decides whether the explaining or the refused banner appears. Mirroring is proved by the
// side the sticker is on.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_BannerPlugin)

using namespace Qt::StringLiterals;
using zb::device::Capability;
using zb::device::PermissionStatus;

namespace {

enum class Prompt {
    CamExplain,
    CamAvaExplain,
    MicExplain,
    GalleryExplain,
    CamDenied,
    CamAvaDenied,
    GalleryDenied
};

// One prompt in one language. textKey and buttonKeys are bundle keys, not shown texts, so the same
// row serves both languages; buttonKeys follows the order in which buttonLabels() must return the
// labels.
struct LookCase {
    const char* name;
    Prompt prompt;
    const char* lang;
    const char* textKey;
    QStringList buttonKeys;
};
// GoogleTest finds this through argument-dependent lookup, so a failing case is printed as
// cameraDenied_ar and not as raw bytes.
void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name << '_' << c.lang;
}

// Maps the item's own rectangle into scene coordinates, so that items with different parents can
// be compared with each other and with the phone's edges.
QRectF onScreen(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class PermissionBannerLook : public BannerFixture, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override
    {
        // StringStore and Settings are shared by the whole process, so module state is reset on
        // both sides of a case: here ahead of the fixture's set-up, and in TearDown after the
        // fixture is taken down.
        resetModuleState();
        BannerFixture::SetUp();
        const LookCase& c = GetParam();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(c.lang)));
        // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        bundle = QJsonDocument::fromJson(file.readAll()).object();
        StringStore::instance().addBundle(QLatin1String(c.lang), StringStore::BASE, bundle);
        // Only the case's own language is in the chain and only its bundle is added here, so the
        // Arabic run does not lean on English texts.
        StringStore::instance().setLocaleChain({QLatin1String(c.lang)});
        Settings::IMG_URL = u"https://img.test/lumo/img"_s;
        Settings::RESOLUTION = u"s"_s;
        // The stand-in's pictures, by the address's path.
        UpMessager::setPictureLoader(
            [](const QString& url, std::function<void(std::optional<QImage>)> done) {
                // Only the path of the address is used, so /lumo/img/x.png is read from the
                // fixtures/images folder with that path appended, and no host is contacted.
                const QString path = QUrl(url).path();
                QImage image(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/images") + path);
                // A file that cannot be read gives a null QImage, which is handed on as no picture
                // instead of as an empty one.
                done(image.isNull() ? std::nullopt : std::optional(image));
            });
        makePhone(QLatin1String(c.lang) == QLatin1String("ar"));
    }
    void TearDown() override
    {
        BannerFixture::TearDown();
        resetModuleState();
    }
    void makePhone(bool rtl)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(360, 640);
        QQmlComponent component(&engine);
        component.setData(
            QByteArrayLiteral("import QtQuick\n"
                              "Rectangle { width: 360; height: 640; color: '#ffffff'\n"
                              "  LayoutMirroring.childrenInherit: true }\n"),
            QUrl(u"qrc:/test/Phone.qml"_s));
        layer = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(layer) << component.errorString().toStdString();
        // LayoutMirroring is an attached property, so its name can be resolved only with the QML
        // context of the item; childrenInherit then passes the value down to the banner placed in
        // this layer.
        QQmlProperty::write(layer, u"LayoutMirroring.enabled"_s, rtl, qmlContext(layer));
        layer->setParentItem(window->contentItem());
        chatWidth = 360;
        UpMessager::setHost({layer, [this] { return chatWidth; }});
        window->show();
        // An ASSERT leaves only makePhone, but the failure still counts for SetUp, so the test
        // body does not run without an exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QString text(const char* key) const { return bundle.value(QLatin1String(key)).toString(); }

    zb::device::test::FakePermissions device;
    QJsonObject bundle;
};

TEST_P(PermissionBannerLook, ShowsItsTextStickerAndButtonsOnThePhone)
{
    const LookCase& c = GetParam();
    // The test stops at the open banner and never answers it, so the work can be empty.
    auto work = [] {};
    switch (c.prompt) {
    case Prompt::CamExplain:
    case Prompt::CamAvaExplain:
        device.set(Capability::Camera, PermissionStatus::Unknown);
        PermissionsAccess::getAccessCam(work, c.prompt == Prompt::CamAvaExplain);
        break;
    case Prompt::MicExplain:
        device.set(Capability::Microphone, PermissionStatus::Unknown);
        PermissionsAccess::getAccessMedia(work);
        break;
    case Prompt::GalleryExplain:
        device.set(Capability::Gallery, PermissionStatus::Unknown);
        PermissionsAccess::getAccessGallery(work);
        break;
    case Prompt::CamDenied:
    case Prompt::CamAvaDenied:
        device.set(Capability::Camera, PermissionStatus::Denied);
        PermissionsAccess::getAccessCam(work, c.prompt == Prompt::CamAvaDenied);
        break;
    case Prompt::GalleryDenied:
        device.set(Capability::Gallery, PermissionStatus::Denied);
        PermissionsAccess::getAccessGallery(work);
        break;
    }
    UpMessage* banner = UpMessager::current();
    ASSERT_TRUE(banner);
    settle();
    window->update();
    // The shot is saved before texts and layout are checked, so a case that fails there still
    // leaves its picture to look at.
    const QImage shot = window->grabWindow();
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(shot.save(
        dir + u"/permission-%1-%2.png"_s.arg(QLatin1String(c.name), QLatin1String(c.lang))));

    // The bundle's texts, no title, the sticker, and every button inside the phone.
    ASSERT_FALSE(text(c.textKey).isEmpty()) << c.textKey;
    // text() returns an empty string for an absent key. The assertion above rules that out, so two
    // empty strings cannot pass as equal.
    EXPECT_EQ(banner->text(), text(c.textKey));
    EXPECT_FALSE(banner->hasTitle());
    QStringList labels;
    for (const QString& key : c.buttonKeys)
        labels << bundle.value(key).toString();
    EXPECT_EQ(banner->buttonLabels(), labels);
    EXPECT_TRUE(banner->hasBitmap());
    QQuickItem* image = findItem(banner, u"image"_s);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVisible());
    const QRectF phone(0, 0, 360, 640);
    const QRectF card = onScreen(banner);
    EXPECT_TRUE(phone.contains(onScreen(image))) << c.name;
    for (int i = 0; i < c.buttonKeys.size(); ++i) {
        // Buttons are found by number: two keys look for button0 and button1, one key for button0
        // alone.
        QQuickItem* button = findItem(banner, u"button"_s + QString::number(i));
        ASSERT_TRUE(button) << i;
        const QRectF r = onScreen(button);
        EXPECT_GT(r.width(), 0) << i;
        // Half a unit of slack on each side allows for fractional positions: a card from 10 to 350
        // accepts a button from 9.5 to 350.5.
        EXPECT_TRUE(card.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r)) << c.name << " button " << i;
        EXPECT_TRUE(phone.contains(r)) << c.name << " button " << i;
    }
    // The sticker sits at the start of the line, the left in English and the right in Arabic,
    // beside the text, never under it.
    const bool rtl = QLatin1String(c.lang) == QLatin1String("ar");
    // From here on this local name hides the fixture's text(key), so bundle lookups have to stay
    // above it.
    const QRectF text = onScreen(findItem(banner, u"mainText"_s));
    EXPECT_FALSE(onScreen(image).intersects(text)) << c.name;
    EXPECT_TRUE(card.contains(text)) << c.name;
    if (rtl)
        EXPECT_GT(onScreen(image).center().x(), text.center().x()) << c.name;
    else
        EXPECT_LT(onScreen(image).center().x(), text.center().x()) << c.name;
}

const QStringList kExplainButtons{u"button_allow"_s, u"button_deny"_s};
const QStringList kDeniedButtons{u"settings_button"_s};

// Seven prompts in two languages give 14 cases, the English ones first.
std::vector<LookCase> cases()
{
    std::vector<LookCase> all;
    for (const char* lang : {"en", "ar"}) {
        all.push_back(
            {"cameraExplain", Prompt::CamExplain, lang, "need_access_to_camera", kExplainButtons});
        all.push_back({"cameraAvatarExplain", Prompt::CamAvaExplain, lang,
                       "need_access_to_camera_for_ava", kExplainButtons});
        all.push_back({"microphoneExplain", Prompt::MicExplain, lang, "need_access_to_camera",
                       kExplainButtons});
        all.push_back({"galleryExplain", Prompt::GalleryExplain, lang, "need_access_to_galery",
                       kExplainButtons});
        all.push_back({"cameraDenied", Prompt::CamDenied, lang, "denied_access_to_the_camera",
                       kDeniedButtons});
        all.push_back({"cameraAvatarDenied", Prompt::CamAvaDenied, lang,
                       "denied_access_to_the_camera_for_ava", kDeniedButtons});
        all.push_back({"galleryDenied", Prompt::GalleryDenied, lang, "denied_access_to_the_galery",
                       kDeniedButtons});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Phone, PermissionBannerLook, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores; prompt plus language gives galleryDenied_en, for
                             // example.
                             return std::string(info.param.name) + '_' + info.param.lang;
                         });

} // namespace
