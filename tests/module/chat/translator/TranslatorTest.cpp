/*
 * Tests the address the translator opens and the dialog that shows it. The address tests call
 * translationUrl directly, with the host taken from the deployment. The dialog tests replace the
 * web view with a plain item, open the dialog at three screen sizes, and compare rectangles in
 * scene coordinates. The view maker and the deployment are static, so both are put back
 * afterwards.
 */
#include "QmlFixture.h"
#include "module/chat/translator/PopUpTranslator.h"
#include "module/lang/LumoPreloader.h"
#include "platform/config/Deployment.h"

#include <QtQml/qqmlextensionplugin.h>

// Pulls in the static QML plugin by name, as the linker may drop a plugin that nothing refers to.
// The macro refers to a global symbol, so it stays outside the namespaces.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

struct UrlCase {
    const char* name;
    const char16_t* text;
    const char* lang;
    const char* want; // after "https://translate.google.com/m/translate"
};

class TranslationUrl : public ::testing::TestWithParam<UrlCase> {};

// The fragment is "auto", the target language and the text, split by slashes. A slash in the text
// becomes %2F, since a bare one would start a fourth part.
TEST_P(TranslationUrl, KeepsTheFragmentsThreeParts)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(
        PopUpTranslator::translationUrl(QString::fromUtf16(c.text), QString::fromLatin1(c.lang)),
        u"https://translate.google.com/m/translate"_s + QString::fromLatin1(c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TranslationUrl,
    ::testing::Values(UrlCase{"TypedLineKeepsItsBlank", u" hello", "ru", "#auto/ru/%20hello"},
                      UrlCase{"SeparatorsEncoded", u" a&b#c/d?e=f%", "en",
                              "#auto/en/%20a%26b%23c%2Fd%3Fe%3Df%25"},
                      UrlCase{"UnreservedKept", u"-_.!~*'()", "ar", "#auto/ar/-_.!~*'()"},
                      UrlCase{"Utf8", u"Привет", "en",
                              "#auto/en/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
                      UrlCase{"PlusEncoded", u"1+1", "en", "#auto/en/1%2B1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslationHost, IsADeploymentSetting)
{
    // The host may carry a port, which goes into the address as written.
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"translator"_s, u"127.0.0.1:9"_s}}}});
    EXPECT_EQ(PopUpTranslator::translationUrl(u"x"_s, u"en"_s),
              u"https://127.0.0.1:9/m/translate#auto/en/x"_s);
    // The deployment is shared by the whole process, so an empty one is set for the tests that
    // follow.
    zb::config::setDeployment({});
}

// The page's view as a plain item that keeps what it was asked to load.
class TranslatorDialog : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        // The maker captures this fixture, which is why TearDown removes it. Counting the calls
        // shows that one opening makes one view.
        PopUpTranslator::setViewMaker([this](QQuickItem* area) {
            auto* view = new QQuickItem(area);
            // A plain item does not take its parent's size, so it is copied on each change, and
            // once at the start because no change signal comes for the size the area already has.
            const auto fill = [view, area] { view->setSize(area->size()); };
            QObject::connect(area, &QQuickItem::widthChanged, view, fill);
            QObject::connect(area, &QQuickItem::heightChanged, view, fill);
            fill();
            ++made;
            return view;
        });
    }
    void TearDown() override
    {
        PopUpTranslator::setViewMaker({});
        QmlFixture::TearDown();
    }
    // The stage size and language are set before the dialog opens, as its layout and address
    // depend on them. The frames and the short wait let the opening settle before anything is
    // measured.
    PopUpTranslator* openAt(int w, int h)
    {
        Settings::W = w;
        Settings::H = h;
        makeLayers();
        LumoPreloader::setDFLT_LANG(u"ru"_s);
        PopUpTranslator* dialog = PopUpTranslator::open(u" a&b"_s);
        frames(30);
        QTest::qWait(20);
        return dialog;
    }
    // Items with different parents have different local coordinates, so rectangles are compared in
    // the scene.
    static QRectF sceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(QPointF(), item->size()));
    }
    int made = 0;
};

TEST_F(TranslatorDialog, ThePageCoversTheContentAreaAndFollowsTheDialog)
{
    for (auto [w, h] : {std::pair{1280, 720}, {760, 650}, {320, 568}}) {
        SCOPED_TRACE(std::to_string(w));
        // Closing may delete the dialog and its view, so both are held by pointers that turn null.
        QPointer<PopUpTranslator> dialog = openAt(w, h);
        ASSERT_TRUE(dialog);
        QPointer<QQuickItem> view = dialog->webView();
        ASSERT_TRUE(view);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(view->property("url").toUrl(),
                  QUrl(u"https://translate.google.com/m/translate#auto/ru/%20a%26b"_s));
        // No padding: the content area is the whole dialog, and the page is all of it.
        EXPECT_EQ(sceneRect(view), sceneRect(dialog->contentGroup()));
        EXPECT_EQ(sceneRect(view), sceneRect(dialog));
        // Centred at its own size where the screen has room, fitted to it where not.
        EXPECT_EQ(dialog->width(), w >= 1280 ? PopUpTranslator::WIDTH : w);
        EXPECT_GT(view->width(), 0);

        // Moved and shrunk after opening, to show that the page follows its area and was not just
        // placed once.
        dialog->setX(dialog->x() + 13);
        dialog->setHeight(dialog->height() - 40);
        EXPECT_EQ(sceneRect(view), sceneRect(dialog->contentGroup()));

        dialog->close();
        frames(30);
        QTest::qWait(20);
        // Deleted, hidden or taken out of the window: each of these counts as gone.
        EXPECT_TRUE(!view || !view->isVisible() || !view->window()) << "a page is left on screen";
        // Clears the popups before their scene is deleted. Then root and the count start afresh,
        // so the next size builds its own layers and expects one view again.
        PopUper::reset();
        delete root;
        root = nullptr;
        made = 0;
    }
}

} // namespace
