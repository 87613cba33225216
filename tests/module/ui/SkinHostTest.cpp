// Skins know their host's type and need it; the colours they paint come from C++; the texts of
// the list rows come from the string bundle.
#include "QmlFixture.h"
#include "module/lang/StringStore.h"
#include "module/ui/PopUp.h"
#include "module/ui/buttons/LabelButton.h"
#include "module/ui/menu/SwipeMenu.h"

#include <QJsonObject>
#include <QMetaProperty>

using namespace lumo;

namespace {

struct SkinCase {
    const char* name;
    const char* widget; // QML that makes the host; empty: only the bare skin is tried
    const char* skin;   // the skin's resource
    // As the meta-object spells it, with the namespace in front.
    const char* hostClass;
};
inline void PrintTo(const SkinCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkinHost : public QmlFixture, public ::testing::WithParamInterface<SkinCase> {};

// Tries each skin twice. Created alone it must fail and name the missing property; made through
// its widget it must hold that very widget, in a property typed as the widget's class.
TEST_P(SkinHost, IsRequiredAndOfTheHostsType)
{
    const SkinCase& c = GetParam();
    QQmlComponent bare(&engine, QUrl(QString::fromLatin1(c.skin)));
    // Loading must succeed, so that the failure below can come only from creating the skin without
    // its host.
    ASSERT_FALSE(bare.isError()) << bare.errorString().toStdString();
    std::unique_ptr<QObject> made(bare.create());
    EXPECT_EQ(made, nullptr) << "a skin without its host is refused";
    EXPECT_TRUE(bare.errorString().contains(QStringLiteral("hostComponent")))
        << bare.errorString().toStdString();

    if (*c.widget == 0)
        return;
    auto* host =
        create<SkinnableComponent>(QByteArray("import QtQuick\nimport Lumo.Ui\n") + c.widget);
    ASSERT_NE(host, nullptr);
    QQuickItem* skin = host->skinItem();
    ASSERT_NE(skin, nullptr);
    const QMetaObject* mo = skin->metaObject();
    // The property is declared in QML, so it is found by name through the meta-object and not
    // through a C++ accessor.
    const int index = mo->indexOfProperty("hostComponent");
    ASSERT_GE(index, 0);
    const QMetaType type = mo->property(index).metaType();
    // A property declared as var would hold the host just as well but fail here, since its type is
    // no QObject pointer.
    EXPECT_TRUE(type.flags() & QMetaType::PointerToQObject) << type.name();
    // A type without a meta-object gives an empty name, so the check fails with a readable message
    // instead of reading through null.
    EXPECT_EQ(type.metaObject() ? QByteArray(type.metaObject()->className()) : QByteArray(),
              QByteArray(c.hostClass));
    EXPECT_EQ(skin->property("hostComponent").value<QObject*>(), host);
}

// PopUpSkinnable has two entries, with and without a title, because two skins serve that one
// class.
INSTANTIATE_TEST_SUITE_P(
    Skins, SkinHost,
    ::testing::Values(
        SkinCase{"Button", "Button {}", "qrc:/Lumo/Ui/skins/ButtonSkin.qml", "lumo::Button"},
        SkinCase{"ButtonImageBlock", "ButtonImageBlock {}",
                 "qrc:/Lumo/Ui/skins/ButtonImageBlockSkin.qml", "lumo::ButtonImageBlock"},
        SkinCase{"ButtonWithIcon", "ButtonWithIcon {}", "qrc:/Lumo/Ui/skins/ButtonWithIconSkin.qml",
                 "lumo::ButtonWithIcon"},
        SkinCase{"FontelloButton", "FontelloButton {}", "qrc:/Lumo/Ui/skins/FontelloButtonSkin.qml",
                 "lumo::FontelloButton"},
        SkinCase{"HeadGroup", "HeadGroup {}", "qrc:/Lumo/Ui/skins/HeadGroupSkin.qml",
                 "lumo::HeadGroup"},
        SkinCase{"LabelButton", "LabelButton {}", "qrc:/Lumo/Ui/skins/LabelButtonSkin.qml",
                 "lumo::LabelButton"},
        SkinCase{"MoreButRenderer", "MoreButRenderer {}",
                 "qrc:/Lumo/Ui/skins/MoreButRendererSkin.qml", "lumo::MoreButRenderer"},
        SkinCase{"ShowMore", "ShowMore {}", "qrc:/Lumo/Ui/skins/ShowMoreSkin.qml",
                 "lumo::ShowMore"},
        SkinCase{"PopUpTitled", "PopUpSkinnable { title: 'T' }",
                 "qrc:/Lumo/Ui/skins/PopUpTitleSkin.qml", "lumo::PopUpSkinnable"},
        SkinCase{"PopUpCross", "PopUpSkinnable {}", "qrc:/Lumo/Ui/skins/PopUpSkin.qml",
                 "lumo::PopUpSkinnable"},
        SkinCase{"SwipeSkinContainer", "SwipeSkinContainer {}",
                 "qrc:/Lumo/Ui/skins/SwipeSkinContainerSkin.qml", "lumo::SwipeSkinContainer"}),
    [](const auto& info) { return std::string(info.param.name); });

using SkinColours = QmlFixture;

// The skins paint QColor values the hosts compute, so no skin takes colours apart.
TEST_F(SkinColours, HostsGiveTheColoursTheirSkinsPaint)
{
    makeLayers();
    auto* button = create<LabelButton>(
        QByteArrayLiteral("import Lumo.Ui\nLabelButton { color: 'green'; textColor: 0x112233; "
                          "strokeColor: 0x445566; strokeAlpha: 0.5 }"));
    ASSERT_NE(button, nullptr);
    // The name is mapped by the button: QColor's own "green" would be 0x008000.
    EXPECT_EQ(button->fillColor(), QColor(0x4CAF50));
    EXPECT_EQ(button->labelColor(), QColor(0x112233));
    // QColor::rgb() reports full alpha in the top byte whatever the colour's alpha is, so the mask
    // leaves 0x445566 and the alpha is checked apart.
    EXPECT_EQ(button->borderColor().rgb() & 0xFFFFFF, 0x445566u);
    // The tolerance allows for rounding to 8 bits: 128 / 255 is about 0.502.
    EXPECT_NEAR(button->borderColor().alphaF(), 0.5, 0.01);
    button->setCurrentState(QStringLiteral("over"));
    // Lighter in each channel than the resting colour: red 76 to 98, green 175 to 185, blue 80 to
    // 101.
    EXPECT_EQ(button->fillColor(), QColor(0x62B965));
    // Looked up by its objectName in the skin, so renaming the rectangle in QML breaks this test.
    auto* bg = button->skinItem()->findChild<QQuickItem*>(QStringLiteral("bgrRect"));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->property("color").value<QColor>(), QColor(0x62B965))
        << "the skin paints the host's colour";

    auto* dialog = create<PopUpSkinnable>(
        QByteArrayLiteral("import Lumo.Ui\nPopUpSkinnable { backgroundColor: 0x0A0B0C }"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->background(), QColor(0x0A0B0C));

    // Made as a SwipeSkinContainer but asked for as a SwipeMenu; the cast in create() works
    // because the one derives from the other.
    auto* sheet = create<SwipeMenu>(
        QByteArrayLiteral("import Lumo.Ui\nSwipeSkinContainer { backFillColor: 0x00FF80 }"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->backFill(), QColor(0x00FF80));
    auto* fill = sheet->findChild<QQuickItem*>(QStringLiteral("cardBackground"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(0x00FF80));
}

class RowTexts : public QmlFixture {
protected:
    void TearDown() override
    {
        // The store is shared by the whole process, so a bundle left in it would reach later
        // tests.
        StringStore::instance().reset();
        QmlFixture::TearDown();
    }
    // Makes one language the only one known. Listeners are told last, when bundle and locale chain
    // are both in place; told earlier, they would read texts from a half-filled store.
    static void useBundle(const QString& lang, const QJsonObject& texts)
    {
        StringStore& store = StringStore::instance();
        store.reset();
        store.addBundle(lang, StringStore::BASE, texts);
        store.setLocaleChain({lang});
        store.notifyChange();
    }
};

// "Show more" and "More" are the bundle's, and follow a change of language.
TEST_F(RowTexts, ListRowsTakeTheirTextsFromTheBundle)
{
    useBundle(QStringLiteral("ru"), {{QStringLiteral("show_more"), QStringLiteral("Показать ещё")},
                                     {QStringLiteral("more"), QStringLiteral("Ещё")}});
    auto* row = create<QQuickItem>(QByteArrayLiteral(
        "import QtQuick\nimport Lumo.Ui\nColumn { ShowMore { objectName: 'showMore'; width: 200 }\n"
        "  MoreButRenderer { objectName: 'more'; width: 200 } }"));
    ASSERT_NE(row, nullptr);
    auto* showMore = row->findChild<SkinnableComponent*>(QStringLiteral("showMore"));
    auto* more = row->findChild<SkinnableComponent*>(QStringLiteral("more"));
    // The pointers come first in the chain, so skinItem() is not called on a row that was not
    // found.
    ASSERT_TRUE(showMore && more && showMore->skinItem() && more->skinItem());
    // Reads the text from the item inside the skin, not from the host. A missing part yields a
    // marker text, so the comparison fails visibly and nothing is dereferenced. The two rows keep
    // their text under different property names, hence the parameter.
    auto shown = [](SkinnableComponent* c, const char* part, const char* property) {
        QQuickItem* p = c->part(QLatin1String(part));
        return p ? p->property(property).toString() : QStringLiteral("<no part>");
    };
    EXPECT_EQ(shown(showMore, "labelButton", "setLbl"), QStringLiteral("Показать ещё"));
    EXPECT_EQ(shown(more, "moreBut", "label"), QStringLiteral("Ещё"));

    // The same two rows are kept and no event loop runs before the checks, so the new texts must
    // arrive within the change notification itself.
    useBundle(QStringLiteral("ar"), {{QStringLiteral("show_more"), QStringLiteral("عرض المزيد")},
                                     {QStringLiteral("more"), QStringLiteral("المزيد")}});
    EXPECT_EQ(shown(showMore, "labelButton", "setLbl"), QStringLiteral("عرض المزيد"));
    EXPECT_EQ(shown(more, "moreBut", "label"), QStringLiteral("المزيد"));
}

} // namespace
