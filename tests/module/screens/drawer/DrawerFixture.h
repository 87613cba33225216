#pragma once

#include "QmlFixture.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/BuffLed.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/drawer/DrawerHeadBlock.h"
#include "module/screens/drawer/NavBarItem.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/users/User.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace drawer_test {

inline const QString kMe = QStringLiteral("m0000000000000000000000000000001");
inline const QString kOther = QStringLiteral("o0000000000000000000000000000002");
inline constexpr double kNow = 1'000'000'000;

// Loads a bundle the app ships into the string store, as the preloader would.
inline void loadBundle(const QString& lang)
{
    auto& store = StringStore::instance();
    store.reset();
    QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(bundle.isEmpty());
    store.setLocaleChain({lang});
    store.addBundle(lang, StringStore::BASE, bundle);
}

// The overlay layers and the drawer with its skins in an offscreen window; the drawer stands
// open along the leading edge, and the host counts what the drawer asks of the application.
class DrawerFixture : public QmlFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
        Server::setTime(kNow);
    }
    void TearDown() override
    {
        delete drawer;
        QmlFixture::TearDown();
        resetModuleState();
    }

    // The window of w x h with a page, its dimming, the layers and the drawer, mirrored for a
    // right-to-left language. The drawer lies on top so a test can tap it with an overlay up.
    void build(int w = 760, int h = 650, bool rtl = false)
    {
        Settings::W = w;
        Settings::H = h;
        window = std::make_unique<QQuickWindow>();
        window->resize(w, h);
        root = create<QQuickItem>(
            QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\nimport Lumo.Screens\n"
                              "Item { anchors.fill: parent\n"
                              "  property bool rtl: false\n"
                              "  LayoutMirroring.enabled: rtl\n"
                              "  LayoutMirroring.childrenInherit: true\n"
                              "  Rectangle { anchors.fill: parent; color: '#ECEDF0' }\n"
                              "  Rectangle { anchors.fill: parent; color: 'black'; opacity: 0.6 }\n"
                              "  PopUper { objectName: 'popupManager'; anchors.fill: parent }\n"
                              "  SwipeMenuContainer { objectName: 'menu'; anchors.fill: parent }\n"
                              "  NavigationDrawer { objectName: 'drawer'; width: 256\n"
                              "    anchors.left: parent.left; anchors.top: parent.top\n"
                              "    anchors.bottom: parent.bottom }\n"
                              "}\n"));
        ASSERT_NE(root, nullptr);
        root->setProperty("rtl", rtl);
        root->setParentItem(window->contentItem());
        popup = root->findChild<PopUper*>(QStringLiteral("popupManager"));
        menu = root->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
        drawer = root->findChild<NavigationDrawer*>(QStringLiteral("drawer"));
        ASSERT_NE(drawer, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitFor([this] {
            NavBarItem* last = drawer->row(QStringLiteral("findUsers"));
            return last && last->width() > 0 && last->y() > 0;
        }));
        QTest::qWait(20); // the layouts' polish
        host.slided = true;
    }

    // A signed-in user with a profile.
    void signIn(const QString& name = QStringLiteral("Alex"), int level = 2, int spent = 30)
    {
        host.logged = true;
        me = User::make(kMe);
        me->setName(name);
        me->setLvl(level);
        My::setEnergy(spent);
        My::setInfo(me);
        DrawerHeadBlock::signInChanged();
    }
    void signOut()
    {
        host.logged = false;
        My::setInfo(User::make(QStringLiteral("n")));
        DrawerHeadBlock::signInChanged();
    }

    // The ban cards in the catalogue.
    static void importBanCards()
    {
        Cards::importCards({
            {QStringLiteral("39"),
             QVariantMap{{QStringLiteral("duration"), 3600000.0},
                         {QStringLiteral("actions"), QVariantList{Cards::USER_BAN}}}},
            {QStringLiteral("44"), QVariantMap{{QStringLiteral("duration"), 0.0}}},
        });
    }

    QQuickItem* part(QQuickItem* in, const char* name)
    {
        QQuickItem* found = in->findChild<QQuickItem*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A real click in the middle of an item.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    }

    zb::test::TempDataDir dataDir;
    QPointer<NavigationDrawer> drawer;
    UserPtr me;
};

} // namespace drawer_test
