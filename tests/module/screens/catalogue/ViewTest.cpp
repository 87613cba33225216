// The catalogue's view and the filter sheet with their skins in an offscreen window, driven
// with real clicks: tiles only near the window and reused, taps, refreshes and the sheet.
#include "QmlFixture.h"
#include "module/core/ModuleState.h"
#include "module/screens/catalogue/FilterButton.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/users/PoolUsers.h"

using namespace Qt::StringLiterals;

namespace {

QString uid(int n)
{
    return QStringLiteral("c%1").arg(n, 31, 10, QLatin1Char('0'));
}

class View : public QmlFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
        Settings::W = 360;
        Settings::H = 640;
        makeLayers();
        PostersScreen::setCams(QVariantList{});
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        resetModuleState();
    }
    void live(int count)
    {
        for (int i = 0; i < count; ++i) {
            PoolUsers::addUser(User::make(uid(i)));
            PostersScreen::broadcastStart(
                {{u"uid"_s, uid(i)},
                 {u"roomId"_s, uid(i)},
                 {u"metadata"_s, QVariantMap{{u"w"_s, 480}, {u"h"_s, 640}}}},
                true);
        }
    }
    PostersScreen* screen()
    {
        auto* s = create<PostersScreen>("import QtQuick\nimport Lumo.Screens\nPostersScreen {}\n");
        s->setParentItem(root);
        s->setSize(QSizeF(360, 640));
        QCoreApplication::processEvents();
        s->layoutTiles();
        return s;
    }
};

TEST_F(View, MakesTilesOnlyNearTheWindowAndReusesThemWhileScrolling)
{
    live(300);
    PostersScreen* s = screen();
    ASSERT_NE(s->camsList(), nullptr);
    // 220-high tiles in two columns: the window and 540 points below it hold 12 rows at most.
    const int first = s->tilesMade();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 2 * 12);
    EXPECT_EQ(s->contentHeight(), 150 * 224 + 28);
    for (double y = 0; y < 20000; y += 300) {
        s->setScrollPosition(y);
        s->layoutTiles();
    }
    EXPECT_LE(s->tilesMade(), first + 2 * 4) << "scrolled-out tiles are reused";
    for (auto it = s->placedTiles().cbegin(); it != s->placedTiles().cend(); ++it)
        EXPECT_EQ(it.value()->data(), PostersScreen::posters().at(it.key()));
}

TEST_F(View, ATapEntersTheBroadcastersRoomAndAChangeRedrawsOnlyItsTile)
{
    live(4);
    PostersScreen* s = screen();
    BroadcastRender* tile = s->placedTiles().value(1);
    ASSERT_NE(tile, nullptr);
    const int before = tile->dataChanges();
    const int other = s->placedTiles().value(0)->dataChanges();
    PostersScreen::broadcastFinished(uid(1), u"noFace"_s);
    EXPECT_EQ(tile->dataChanges(), before + 2) << "set to none, then to the record";
    EXPECT_EQ(s->placedTiles().value(0)->dataChanges(), other);

    const QPointF at = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(RoomScreen::roomId(), uid(1));
}

TEST_F(View, TheFilterSheetKeepsOneSexAndAppliesABurstOnce)
{
    int applied = 0;
    SwipeMenuFilters::setAppliedAction([&applied] { ++applied; });
    auto* sheet = new SwipeMenuFilters;
    PopUper::show(sheet);
    frames(SlideAnimation::kFrames + 3);
    QCoreApplication::processEvents();
    FilterButton* male = sheet->button(u"male"_s);
    FilterButton* female = sheet->button(u"female"_s);
    ASSERT_NE(male, nullptr);
    ASSERT_NE(female, nullptr);
    EXPECT_TRUE(male->selected() && female->selected()) << "the defaults";
    ASSERT_NE(sheet->slider(), nullptr);

    const auto tap = [this](QQuickItem* item) {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    };
    tap(male);
    clock.advance(200);
    FunctionUtils::update();
    tap(female); // neither left: men come back
    clock.advance(200);
    FunctionUtils::update();
    EXPECT_FALSE(female->selected());
    EXPECT_TRUE(male->selected());
    tap(sheet->button(u"withCam"_s));
    clock.advance(499);
    FunctionUtils::update();
    EXPECT_EQ(applied, 0) << "still within 500 ms of the last tap";
    clock.advance(2);
    FunctionUtils::update();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(SwipeMenuFilters::onlyWithCam());
    EXPECT_TRUE(SwipeMenuFilters::filters().value(u"male"_s).toBool());
    EXPECT_FALSE(SwipeMenuFilters::filters().contains(u"female"_s));
    EXPECT_TRUE(SwipeMenuFilters::filters().value(u"asian"_s).toBool());
}

TEST_F(View, AnApplyPendingWhenTheSheetGoesStillRuns)
{
    int applied = 0;
    SwipeMenuFilters::setAppliedAction([&applied] { ++applied; });
    auto* sheet = new SwipeMenuFilters;
    PopUper::show(sheet);
    frames(SlideAnimation::kFrames + 3);
    QCoreApplication::processEvents();
    ASSERT_NE(sheet->button(u"vip"_s), nullptr);
    sheet->button(u"vip"_s)->toggle();
    PopUper::closeAll();
    frames(SlideAnimation::kFrames + 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.advance(600);
    FunctionUtils::update();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(SwipeMenuFilters::filters().value(u"vip"_s).toBool());
}

} // namespace
