#pragma once

#include "QmlFixture.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace sheets_test {

inline const QString kMe = QStringLiteral("m0000000000000000000000000000001");

// The overlay layers over a plain page in an offscreen window of w x h points, mirrored for a
// right-to-left language; sheets are shown through the stack and tapped with real clicks.
class SheetsFixture : public QmlFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        resetModuleState();
    }

    void build(int w = 360, int h = 640, bool rtl = false)
    {
        Settings::W = w;
        Settings::H = h;
        Settings::landscape = w > h;
        window = std::make_unique<QQuickWindow>();
        window->resize(w, h);
        root = create<QQuickItem>(
            QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                              "Item { anchors.fill: parent\n"
                              "  property bool rtl: false\n"
                              "  LayoutMirroring.enabled: rtl\n"
                              "  LayoutMirroring.childrenInherit: true\n"
                              "  Rectangle { anchors.fill: parent; color: '#ECEDF0' }\n"
                              "  PopUper { objectName: 'popupManager'; anchors.fill: parent }\n"
                              "  SwipeMenuContainer { objectName: 'menu'; anchors.fill: parent }\n"
                              "}\n"));
        ASSERT_NE(root, nullptr);
        root->setProperty("rtl", rtl);
        root->setParentItem(window->contentItem());
        popup = root->findChild<PopUper*>(QStringLiteral("popupManager"));
        menu = root->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Loads a bundle the app ships into the string store, as the preloader would.
    static void loadBundle(const QString& lang)
    {
#ifdef ZB_LOCALE_DIR
        auto& store = StringStore::instance();
        store.reset();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
        ASSERT_FALSE(bundle.isEmpty());
        store.setLocaleChain({lang});
        store.addBundle(lang, StringStore::BASE, bundle);
#endif
        LumoPreloader::setDFLT_LANG(lang);
    }

    // A registered user with a session, or a guest sign-in's session.
    void signIn(bool temporary = false)
    {
        host.logged = true;
        me = User::make(kMe);
        me->setName(QStringLiteral("Alex"));
        My::setInfo(me);
        My::setTemporaryAccount(temporary);
    }

    // Shows an overlay and lets its slide and the layouts finish.
    template <class T> T* open(T* sheet)
    {
        PopUper::show(sheet);
        settle();
        return sheet;
    }
    void settle()
    {
        frames(SlideAnimation::kFrames + 4);
        QTest::qWait(20); // the layouts' polish
    }

    // A named item among the QObject children or, for delegates, the visual children.
    static QQuickItem* find(QObject* in, const QString& name)
    {
        if (auto* found = in->findChild<QQuickItem*>(name))
            return found;
        auto* item = qobject_cast<QQuickItem*>(in);
        for (QQuickItem* child : item ? item->childItems() : QList<QQuickItem*>{}) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* deeper = find(child, name))
                return deeper;
        }
        return nullptr;
    }
    QQuickItem* part(QObject* in, const QString& name)
    {
        QQuickItem* found = find(in, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // A real click in the middle of an item.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    }
    QQuickItem* top() const
    {
        return PopUper::popups().isEmpty() ? nullptr : PopUper::popups().last()->popupItem();
    }

    zb::test::TempDataDir dataDir;
    UserPtr me;
};

} // namespace sheets_test
