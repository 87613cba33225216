/*
 * Builds the scene the drop-down tests click through and puts the global state they depend on into
 * a known condition. SetUp sets the scale to 1, removes a leftover menu and loads the English
 * strings. make() then creates the window, the bar and its buttons, and has to run before the
 * helpers that use them. A click on the overflow button opens the menu, and frames() moves the
 * fade along by hand, so no test waits for real time to pass.
 */
#pragma once

#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/lang/StringStore.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/buttons/IconButtons.h"
#include "module/ui/dropdown/DropDownMenu.h"
#include "module/utils/FunctionUtils.h"

#include <memory>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// An application object in an offscreen window with a room-bar mock-up along its bottom: the
// icon buttons that fit, the overflow button and, above them, a control that counts its clicks.
// The overflow button opens the menu the way the room bar does.
class DropDownFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumo::Settings::SCALE_N = 1.0;
        lumo::FunctionUtils::reset();
        lumo::DropDownMenu::remove();
        useLocale("en");
    }
    void TearDown() override
    {
        lumo::DropDownMenu::remove();
        // Objects released with deleteLater() wait in the event queue. Delivering those deletions
        // here destroys them while the application object and the window still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        window.reset();
        lumo::StringStore::instance().reset();
        lumo::FunctionUtils::reset();
    }
    static void useLocale(const char* locale)
    {
        // The strings file is one JSON object keyed by locale. A failed ASSERT leaves just this
        // function, so the caller carries on with whatever the store held before.
        QFile f(QStringLiteral(ZB_STRINGS));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
        auto& store = lumo::StringStore::instance();
        // Emptying the store first makes a second call replace the locale instead of adding to it.
        store.reset();
        store.addBundle(QLatin1String(locale), lumo::StringStore::BASE,
                        all.value(QLatin1String(locale)).toObject());
        store.setLocaleChain({QLatin1String(locale)});
    }
    // `shown` glyphs sit in the bar, `hidden` ones did not fit and wait for the menu.
    void make(int width, const QList<ushort>& shown, const QList<ushort>& hidden)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(width, 520);
        window->setColor(QColor(0x30, 0x30, 0x38));
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport Lumo.Ui\n"
            "Item { anchors.fill: parent\n"
            "  property alias under: under\n"
            "  property alias bar: bar\n"
            "  property alias multi: multi\n"
            "  MouseArea { id: under; property int clicks: 0; onClicked: clicks++\n"
            "    anchors.fill: parent; anchors.bottomMargin: 60 }\n"
            "  Rectangle { id: bar; color: '#202028'; height: 60; width: parent.width\n"
            "    anchors.bottom: parent.bottom\n"
            "    FontelloButton { id: multi; text: '\\u22ee'; color: 'white'\n"
            "      anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }\n"
            "  }\n"
            "}\n",
            QUrl(QStringLiteral("qrc:/test/Bar.qml")));
        // create() hands ownership to the caller, so the result goes straight into `app`. A QML
        // error or a root that is not an item leaves it null, and the next line reports the error
        // text.
        app.reset(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(app) << c.errorString().toStdString();
        app->setParentItem(window->contentItem());
        bar = app->property("bar").value<QQuickItem*>();
        multi = app->property("multi").value<lumo::FontelloButton*>();
        ASSERT_TRUE(bar && multi);
        double x = 8;
        // Buttons are placed 60 apart, at x 8, 68, 128 and so on, and centred in the 60 high bar.
        // The hidden ones come last, so they leave no gap between the shown ones. Membership is
        // tested by glyph value, so a glyph given in both lists would end up in `overflow` twice.
        for (ushort g : shown + hidden) {
            auto* b = new lumo::FontelloButton(bar);
            b->setText(QString(QChar(g)));
            b->setColor(Qt::white);
            b->prepareSkin(&engine);
            b->setSize(QSizeF(b->implicitWidth(), b->implicitHeight()));
            b->setPosition(QPointF(x, (60 - b->height()) / 2));
            x += 60;
            if (hidden.contains(g)) {
                // Off the bar, as the bar keeps the buttons that did not fit; still owned.
                b->setParentItem(nullptr);
                b->setParent(bar);
                overflow << b;
            } else {
                inBar << b;
            }
        }
        // `app` is the context object, so the connection ends with it and the lambda cannot run on
        // a scene that is gone.
        QObject::connect(multi, &lumo::FontelloButton::clicked, app.get(), [this] {
            ++overflowClicks;
            auto* menu = new lumo::DropDownMenu;
            menu->setRight(2);
            menu->showButtons(overflow);
            menu->present(app.get());
            // The bar's top is at 520 - 60 = 460, so a menu 100 high goes to y 360 and its bottom
            // edge meets the bar. The height is read after the rows have been added.
            menu->setY(bar->y() - menu->height());
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The clock moves before each tick, so a tick sees the new time. Twelve frames advance it by
    // 12 * 16 = 192.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance(16);
            lumo::FrameTicker::instance().tick();
        }
    }
    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QPoint p) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, p); }
    void openMenu()
    {
        click(centre(multi));
        frames(12);
        ASSERT_TRUE(lumo::DropDownMenu::openMenu());
    }
    int underClicks() const
    {
        return app->property("under").value<QObject*>()->property("clicks").toInt();
    }

    zb::test::ManualClock clock{1000};
    // Members are destroyed in reverse order, so the engine, declared before `app`, outlives the
    // items created from it.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> app;
    QQuickItem* bar = nullptr;
    lumo::FontelloButton* multi = nullptr;
    // Plain pointers: the buttons belong to `bar` and go away with `app`.
    QList<lumo::FontelloButton*> inBar, overflow;
    int overflowClicks = 0;
};
