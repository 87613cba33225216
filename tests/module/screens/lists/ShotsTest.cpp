// The drawer's three list blocks as they look with rows, in English, Russian and Arabic
// (mirrored), kept in the build's shots; real clicks and hovers on the rendered rows.
#include "ListsFixture.h"
#include "module/core/Settings.h"
#include "module/lang/StringStore.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The language code picks the bundle, names the picture and names the test.
struct ShotCase {
    const char* lang;
    bool rtl;
    QStringList names; // five followed users, the first two live
};

class ListShots : public ListsTest, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Loads the real texts of one language from the source bundle. A missing or empty bundle stops
    // the test here, before any picture is taken with keys in place of texts.
    void SetUp() override
    {
        // The pixel positions checked later assume an unscaled layout.
        Settings::SCALE_N = 1.0;
        auto& store = StringStore::instance();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(GetParam().lang)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
        ASSERT_FALSE(bundle.isEmpty());
        store.addBundle(QLatin1String(GetParam().lang), StringStore::BASE, bundle);
        store.setLocaleChain({QLatin1String(GetParam().lang)});
    }
    // Takes the bundle out again, so the next language starts from an empty store.
    void TearDown() override { StringStore::instance().reset(); }

    // Where a point of an item lies in the window.
    static QPoint at(QQuickItem* item, QPointF p) { return item->mapToScene(p).toPoint(); }
    // Depth first through the visual children, so the first match in drawing order is returned, or
    // null if there is none.
    static QQuickItem* find(QQuickItem* in, const QString& name)
    {
        for (QQuickItem* child : in->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* f = find(child, name))
                return f;
        }
        return nullptr;
    }
    // Red pixels of the camera glyphs.
    static int camPixels(const QImage& shot, QRect r)
    {
        int n = 0;
        // A square around a point near the edge may reach outside the picture, where pixelColor
        // has no valid pixel.
        r = r.intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                // Clearly red: a strong red channel with weak green and blue. White text fails on
                // green and blue, the dark background on red.
                n += p.red() > 200 && p.green() < 140 && p.blue() < 140 ? 1 : 0;
            }
        return n;
    }
};

TEST_P(ListShots, BlocksWithRows)
{
    const ShotCase& c = GetParam();
    // Five followed users online, two of them live; a room with three others; three rooms
    // of the history, one private.
    QVariantMap friends;
    QSet<QString> online;
    for (int i = 0; i < c.names.size(); ++i) {
        const QString id = uid(u"f"_s + QString::number(i));
        // Experience falls from 100 to 96, so the five users differ in it as well as in name.
        pooled(id, c.names[i], 100 - i);
        friends.insert(id, true);
        online.insert(id);
        if (i < 2)
            live(id);
    }
    My::setFriends(friends);
    // A total separate from the five friends above.
    My::setFriendsCount(42);
    Online::setOnlineList(online);
    const QString owner = uid(u"f4"_s);
    const QString roomId = owner + u"_1_k2f3"_s;
    RoomScreen::setRoomUsersSource([&](const QString&) -> std::optional<QStringList> {
        // Five people, of whom the viewers block shows three: the room's owner f4 and the
        // signed-in user are left out, which leaves f2, f3 and f1.
        return QStringList{owner, uid(u"f2"_s), uid(u"f3"_s), uid(u"me"_s), uid(u"f1"_s)};
    });
    RoomScreen::setRoomId(roomId);

    // Declared before the window, the component and the made item, so it is destroyed after them.
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(320, 760);
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\nimport Lumo.Screens\n"
                                        "Rectangle {\n"
                                        "  property bool rtl: false\n"
                                        "  width: 320; height: 760; color: '#1E1F23'\n"
                                        "  LayoutMirroring.enabled: rtl\n"
                                        "  LayoutMirroring.childrenInherit: true\n"
                                        "  Column { width: parent.width; y: 8; spacing: 8\n"
                                        "    DrawerSubscriptionList { width: parent.width }\n"
                                        "    DrawerViewersList { width: parent.width }\n"
                                        "    DrawerHistoryList { width: parent.width }\n"
                                        "  }\n"
                                        "}\n"),
                      QUrl(u"qrc:/test/Lists.qml"_s));
    // Given at creation, so the mirrored layout is there from the start and not switched on
    // afterwards.
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{u"rtl"_s, c.rtl}}));
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(made.get());
    // Sets the visual parent only. The item still belongs to made, which deletes it before the
    // window goes.
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The blocks were created by the QML above, so the static instances are the ones on screen.
    // They have to exist before the updates below can fill them.
    DrawerSubscriptionList* subs = DrawerSubscriptionList::instance();
    DrawerViewersList* viewers = DrawerViewersList::instance();
    DrawerHistoryList* history = DrawerHistoryList::instance();
    ASSERT_TRUE(subs && viewers && history);
    DrawerSubscriptionList::updateOnlineFriendsList();
    DrawerViewersList::usersInRoom(false);
    // The owner and the companion of the private room are pooled, so its row can be drawn at once,
    // with no request to answer.
    pooled(uid(u"o1"_s), c.names[0]);
    pooled(uid(u"c1"_s), c.names[2]);
    DrawerHistoryList::addHistory(uid(u"f0"_s));
    DrawerHistoryList::addHistory(uid(u"o1"_s) + u"_0_k2f3_"_s + uid(u"c1"_s));
    DrawerHistoryList::addHistory(roomId);
    ASSERT_EQ(subs->rowCount(), 5);
    ASSERT_EQ(viewers->rowCount(), 3);
    ASSERT_EQ(history->rowCount(), 3);
    // No row lies under the pointer (a move to where the pointer already is sends nothing).
    QTest::mouseMove(&window, QPoint(6, window.height() - 6));
    QTest::mouseMove(&window, QPoint(5, window.height() - 5));
    // A fill left over from the pointer would change the picture, so wait until each followed row
    // is back to transparent.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < subs->rowCount(); ++i)
            if (subs->row(i)->bgalpha() != 0)
                return false;
        return true;
    }));
    QTest::qWait(50);

    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(shot.save(dir + u"/drawer-lists-"_s + QLatin1String(c.lang) + u".png"_s));

    // The live rows carry the camera button on the trailing side, the others none.
    DrawerItemSubscription* liveRow = subs->row(0);
    // Only f0 and f1 are live and they come first, so row 3 is a row without a broadcast.
    DrawerItemSubscription* plainRow = subs->row(3);
    ASSERT_EQ(liveRow->currentState(), DrawerItemSubscription::BROADCASTER);
    QQuickItem* camera = find(liveRow, u"cameraButton"_s);
    ASSERT_NE(camera, nullptr);
    const QPoint camCentre = at(camera, {camera->width() / 2, camera->height() / 2});
    // 160 is the middle of the 320 wide window: the button lies right of it in English and Russian
    // and left of it in Arabic.
    EXPECT_EQ(camCentre.x() > 160, !c.rtl) << "the button follows the reading direction";
    EXPECT_GT(camPixels(shot, QRect(camCentre - QPoint(12, 12), QSize(24, 24))), 10);
    // The place where a camera button would be: 20 pixels from the right end, or from the left end
    // when mirrored.
    const QPoint plainEnd =
        at(plainRow, {c.rtl ? 20.0 : plainRow->width() - 20, plainRow->height() / 2});
    EXPECT_EQ(camPixels(shot, QRect(plainEnd - QPoint(12, 12), QSize(24, 24))), 0);
    QQuickItem* avatar = find(plainRow, u"roundAvatar"_s);
    ASSERT_NE(avatar, nullptr);
    // The avatar sits on the opposite, leading side, so its comparison is the other way round.
    EXPECT_EQ(at(avatar, {avatar->width() / 2, 0}).x() < 160, !c.rtl);

    // A real click on the camera button enters the broadcast; one on the row opens the menu.
    QTest::mouseClick(&window, Qt::LeftButton, {}, camCentre);
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      at(plainRow, {plainRow->width() / 2, plainRow->height() / 2}));
    clock.advance(300);
    EXPECT_EQ(actions, (QStringList{u"slide"_s, u"closeAll"_s, u"slide"_s,
                                    u"menu "_s + plainRow->user()->iid()}))
        << "the camera's action gave way to the newer tap";
    actions.clear();
    // The same click with no second tap after it, so its delayed action does arrive.
    QTest::mouseClick(&window, Qt::LeftButton, {}, camCentre);
    clock.advance(300);
    EXPECT_EQ(actions,
              (QStringList{u"slide"_s, u"closeAll"_s, u"broadcast "_s + liveRow->user()->iid()}));

    // The pointer over a row lights its fill, and off it the fill goes.
    QTest::mouseMove(&window, at(plainRow, {plainRow->width() / 2, plainRow->height() / 2 + 1}));
    // The fill changes over real time, unlike the taps, which follow the manual clock, so this
    // waits up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plainRow->bgalpha() == 1.0; }, 2000));
    QTest::mouseMove(&window, QPoint(7, window.height() - 7));
    EXPECT_TRUE(QTest::qWaitFor([&] { return plainRow->bgalpha() == 0.0; }, 2000));
}

// The first two names in each set belong to the live users, and the first and third are used again
// for the owner and companion of the private room. Arabic is the mirrored case.
INSTANTIATE_TEST_SUITE_P(
    Langs, ListShots,
    ::testing::Values(
        ShotCase{"en", false, {u"Anna"_s, u"Boris"_s, u"Clara"_s, u"Dmitri"_s, u"Elena"_s}},
        ShotCase{"ru", false, {u"Анна"_s, u"Борис"_s, u"Клара"_s, u"Дмитрий"_s, u"Елена"_s}},
        ShotCase{"ar", true, {u"مريم"_s, u"أحمد"_s, u"ليلى"_s, u"يوسف"_s, u"سارة"_s}}),
    [](const auto& info) { return std::string(info.param.lang); });

} // namespace
