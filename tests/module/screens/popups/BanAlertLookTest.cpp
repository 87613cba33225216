// The ban alert as a user sees it, in each language (Arabic mirrored) on a narrow phone, a
// phone, a tablet and a desktop window; each is kept in the build's shots folder.
#include "QmlFixture.h"
#include "module/channels/UsersBun.h"
#include "module/core/ModuleState.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/lang/StringStore.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace lumo;
using namespace Qt::StringLiterals;

// Naming each plugin here makes the linker keep it when it is built as a static library; without
// that, an import such as Lumo.Ui in the QML below would not resolve.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)

namespace {

struct LookCase {
    const char* lang;
    int w, h;
    bool admin;
};
// GoogleTest finds this by argument-dependent lookup and prints, for example, "ar360x640admin" for
// a failing case instead of raw bytes.
void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.lang << c.w << "x" << c.h << (c.admin ? "admin" : "");
}

// Depth-first search of the visual tree, the item itself first, giving null when nothing matches.
// It walks childItems() rather than using findChild, because items made by delegates hang under a
// visual parent without having to be its QObject children.
QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    if (!in)
        return nullptr;
    if (in->objectName() == name)
        return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Maps the item's own rectangle through all its ancestors, so rectangles of items at different
// depths can be compared, and compared with the window.
QRectF onScreen(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class BanAlertLook : public QmlFixture, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override
    {
        // Settings, My and StringStore are shared by the whole process, so state left by an
        // earlier test is cleared before the fixture and this case's values go in.
        resetModuleState();
        QmlFixture::SetUp();
        const LookCase& c = GetParam();
        auto& store = StringStore::instance();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(c.lang)));
        // A fatal failure in SetUp keeps the test body from running, so a missing locale file is
        // reported by its path.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = bundle.begin(); it != bundle.end(); ++it)
            texts.insert(it.value().toString());
        store.addBundle(QLatin1String(c.lang), StringStore::BASE, bundle);
        // The chain holds just the language under test, so no second language in it can fill in
        // for a missing text.
        store.setLocaleChain({QLatin1String(c.lang)});
        Settings::W = c.w;
        Settings::H = c.h;
        // The cast avoids integer division: 1280/720 gives 1.78 and counts as landscape, while
        // 760/650 gives 1.17 and does not.
        Settings::landscape = double(c.w) / c.h > 1.3;
        Settings::IMG_URL = QString();
        Settings::usersBun =
            std::make_shared<UsersBun>(QVariantMap{{u"a"_s, QVariantMap{{u"cost"_s, 10}}},
                                                   {u"b"_s, QVariantMap{{u"cost"_s, 30}}},
                                                   {u"c"_s, QVariantMap{{u"cost"_s, 75}}},
                                                   {u"d"_s, QVariantMap{{u"cost"_s, 150}}},
                                                   {u"e"_s, QVariantMap{{u"cost"_s, 300}}}});
        My::setAdmin(c.admin);
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        resetModuleState();
    }
    // The two layers under a root that mirrors for a right-to-left language.
    void makeMirroredLayers(bool rtl)
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(0x33, 0x33, 0x33));
        window->resize(int(Settings::W), int(Settings::H));
        root = create<QQuickItem>(
            QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                              "Item { anchors.fill: parent\n"
                              "  LayoutMirroring.childrenInherit: true\n"
                              "  PopUper { objectName: 'popupManager'; anchors.fill: parent }\n"
                              "  SwipeMenuContainer { objectName: 'menu'; anchors.fill: parent }\n"
                              "}\n"));
        // The attached property is written with the root's QML context, whose imports are needed
        // to resolve the name LayoutMirroring; childrenInherit then passes the value down to both
        // layers.
        QQmlProperty::write(root, u"LayoutMirroring.enabled"_s, rtl, qmlContext(root));
        // The root fills its parent, so it has no size of the window's until it is placed under
        // the content item.
        root->setParentItem(window->contentItem());
        popup = root->findChild<PopUper*>(u"popupManager"_s);
        menu = root->findChild<SwipeMenuContainer*>(u"menu"_s);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Every value of the loaded bundle; the test checks displayed labels against it.
    QSet<QString> texts;
};

TEST_P(BanAlertLook, FitsTheScreenWithItsTextsAndTools)
{
    const LookCase& c = GetParam();
    makeMirroredLayers(QLatin1String(c.lang) == QLatin1String("ar"));
    auto* alert = new PopupNewAlert;
    alert->setState(
        u"bunSU"_s,
        {{u"user"_s, QVariant::fromValue(User::make(u"b00000000000000000000000000000b1"_s))}});
    PopUper::show(alert);
    ASSERT_NE(alert->look(), nullptr);
    QQuickItem* look = alert->look();
    // The button is looked up again on each poll, since it may not exist yet or may still have no
    // width when the alert is first shown.
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* b = findItem(look, u"buyBunBtn"_s);
        return alert->width() > 0 && b && b->width() > 0;
    }));
    QCoreApplication::processEvents();
    QTest::qWait(30);

    const QRectF card = onScreen(alert);
    EXPECT_LE(card.width(), c.w + 0.5);
    // The cheapest tier, "a", is checked as buyBunBtn, so the numbered names start at "b".
    QStringList names{u"buyBunBtn"_s, u"bunBtn_b"_s, u"bunBtn_c"_s,
                      u"bunBtn_d"_s,  u"bunBtn_e"_s, u"confuseLabel"_s};
    if (c.admin)
        names << u"inPult"_s << u"noPult"_s;
    for (const QString& name : names) {
        QQuickItem* item = findItem(look, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        EXPECT_TRUE(item->isVisible()) << name.toStdString();
        const QRectF r = onScreen(item);
        // The half pixel absorbs rounding from scaling. The edges are scene coordinates, so the
        // same checks serve the mirrored layout.
        EXPECT_GE(r.left(), card.left() - 0.5) << name.toStdString();
        EXPECT_LE(r.right(), card.right() + 0.5) << name.toStdString();
        EXPECT_GE(r.left(), -0.5) << name.toStdString();
        EXPECT_LE(r.right(), c.w + 0.5) << name.toStdString();
        const QString label = name == u"confuseLabel"_s ? item->property("text").toString()
                                                        : item->property("setLbl").toString();
        // A label that shows a raw key or another language's text fails here unless the bundle
        // also holds that very string.
        EXPECT_TRUE(texts.contains(label)) << name.toStdString() << ": " << label.toStdString();
    }
    for (const char* tool : {"inPult", "noPult"})
        if (!c.admin) {
            QQuickItem* item = findItem(look, QLatin1String(tool));
            // For a user the tool may be either absent or hidden.
            EXPECT_TRUE(!item || !item->isVisible()) << tool << " shows to a user";
        }
    // The user pays the lowest cost set in SetUp, 10; a moderator's button carries 0.
    EXPECT_EQ(findItem(look, u"buyBunBtn"_s)->property("money").toInt(), c.admin ? 0 : 10);
    EXPECT_TRUE(texts.contains(alert->title())) << alert->title().toStdString();

    // Grabbed before the click below, which would put the shop over the alert.
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
    QDir().mkpath(dir);
    // For example, ban-alert-ar-360x640-moderator.png.
    const QString file = dir + u"/ban-alert-%1-%2x%3%4.png"_s.arg(QLatin1String(c.lang))
                                   .arg(c.w)
                                   .arg(c.h)
                                   .arg(c.admin ? u"-moderator"_s : QString());
    EXPECT_TRUE(shot.save(file)) << file.toStdString();

    // A real click on the cheapest tier reaches the alert (the tiers are delegates, where the
    // button's own properties come before the skin's ids): with no coins, the shop opens.
    if (!c.admin) {
        QQuickItem* cheapest = findItem(look, u"buyBunBtn"_s);
        // The click goes to a point in the window, not to the item, so it passes through normal
        // hit testing and would miss a covered button.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, onScreen(cheapest).center().toPoint());
        IPopUp* top = PopUper::currentScreen();
        EXPECT_TRUE(top && qobject_cast<PopupShortStore*>(top->popupItem()))
            << "the click did not reach the tier button";
    }
}

// Three languages by four sizes make twelve cases; the 360 wide phone is the moderator's in each
// language, and the other sizes are a user's.
std::vector<LookCase> cases()
{
    std::vector<LookCase> out;
    for (const char* lang : {"en", "ru", "ar"})
        for (const auto& [w, h] : {std::pair{320, 568}, {360, 640}, {760, 650}, {1280, 720}})
            out.push_back({lang, w, h, w == 360});
    return out;
}

// Test names must be unique and use only letters, digits and underscores, hence
// "ar_360x640_moderator" without the dashes of the picture's name.
INSTANTIATE_TEST_SUITE_P(Screens, BanAlertLook, ::testing::ValuesIn(cases()), [](const auto& info) {
    const LookCase& c = info.param;
    return std::string(c.lang) + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) +
           (c.admin ? "_moderator" : "");
});

} // namespace
