#include "ListFixture.h"
#include "module/ui/scroll/CustomVScrollBar.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)

using namespace Qt::StringLiterals;

namespace lumo::test {
namespace {

class ChatListSkinTest : public ListTest {};

// The list as its holders make it in QML: its skin puts the chat bar on the view, and the
// overlay state swaps it for the invisible one.
TEST_F(ChatListSkinTest, SkinBindsTheBarToTheViewAndHidesItOverTheVideo)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lumo.Chat\n"
                      "ChatScrollerBased { width: 300; height: 200 }\n",
                      QUrl(u"qrc:/test/Inline.qml"_s));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto* qmlList = qobject_cast<ChatScrollerBased*>(made.get());
    ASSERT_NE(qmlList, nullptr);
    qmlList->setParentItem(window->contentItem());
    ASSERT_NE(qmlList->skinItem(), nullptr);
    auto* bar = qobject_cast<CustomVScrollBar*>(qmlList->part(u"scrollBar"_s));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->viewport(), qmlList->dataGroup());
    EXPECT_TRUE(bar->isVisible());

    for (int i = 0; i < 12; ++i)
        qmlList->addMsg(line(kAnna, u" line %1"_s.arg(i)));
    settle();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), qmlList->scrollPosition());

    // A wheel turn over the list stops the scroll animation the bar would fight with.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    qmlList->setScrollPosition(0);
    qmlList->goDown(true);
    frame(2);
    ASSERT_TRUE(qmlList->moverRunning());
    const QPointF at(150, 100);
    QWheelEvent wheel(at, window->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_FALSE(qmlList->moverRunning());

    qmlList->setCurrentState(ChatScrollerBased::POPUP);
    EXPECT_FALSE(bar->isVisible());
    QQuickItem* invisible = qmlList->part(u"invisibleBar"_s);
    ASSERT_NE(invisible, nullptr);
    EXPECT_TRUE(invisible->isVisible());
    EXPECT_NE(qobject_cast<ChatRendererPopup*>(qmlList->rendererAt(0)), nullptr);
}

} // namespace
} // namespace lumo::test
