// The like action's checks and what it spends; the drawing box from the first touch to the
// buy dialog, and the dialog's two ways out.
#include "QmlFixture.h"
#include "module/core/ModuleState.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/screens/effects/Hart.h"
#include "module/screens/effects/LikeButton.h"
#include "module/screens/effects/MagicDrawBox.h"
#include "module/screens/effects/MagicDrawLayer.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"

#include <QPainter>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kBroadcaster = u"d00000000000000000000000000000d1"_s;
// The server time during the tests. A card added at this moment has its whole duration of 600000
// ahead of it, so it is in force when the like is priced.
constexpr double kNow = 1'000'000'000;
constexpr int kHalfMoreCard = 40; // a card that makes energy prices 1.5 times

// Base of the like and drawing tests. LikeButton asks the first installed lambda for the target
// user and hands the heart image to the second, so a test steers it through mainTile and reads the
// outcome from hearts.
class EffectsInput : public QmlFixture {
protected:
    void SetUp() override
    {
        // The services, server time, cards and own user are held statically and would leak from
        // one test into the next, so the reset has to come before they are installed below.
        resetModuleState();
        QmlFixture::SetUp();
        UserServices users;
        Buffs::fillUserServices(users);
        installUserServices(std::move(users));
        Server::setTime(kNow);
        Cards::importCards({{QString::number(kHalfMoreCard),
                             QVariantMap{{u"duration"_s, 600000}, {u"energyCost"_s, 1.5}}}});
        me = User::make(kMe);
        me->setLvl(3);
        My::setInfo(me);
        broadcaster = User::make(kBroadcaster);
        // Both lambdas capture the fixture and read it when called, so a test can still change
        // mainTile after SetUp.
        LikeButton::installServices(
            {[this] { return mainTile; }, [this](const QImage& heart) { hearts << heart; }});
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        resetModuleState();
    }

    UserPtr me, broadcaster;
    UserPtr mainTile;
    QList<QImage> hearts;
};

// ---- the like ----

struct LikeRow {
    // One like attempt: the state before it, then what must hold after it.
    const char* name;
    bool signedIn;
    int likeCost;
    bool halfMore;    // the 1.5 card in force
    int spent;        // energy spent before; the most at level 3 is 250
    const char* tile; // "broadcaster", "guest" or "none"
    int likesLeft;
    // then
    bool sent;
    int spentAfter;
    int likesLeftAfter;
    // Chat system lines added by the attempt; one is expected when the energy does not suffice.
    int lacksLines;
    int logins;
};
void PrintTo(const LikeRow& r, std::ostream* os)
{
    *os << r.name;
}

class LikeAction : public EffectsInput, public ::testing::WithParamInterface<LikeRow> {};

TEST_P(LikeAction, SpendsOnlyWhenItGoesOut)
{
    const LikeRow& r = GetParam();
    host.logged = r.signedIn;
    // The price is a static that a row overwrites, so it has to be set before like() is called, as
    // do the card and the energy already spent.
    EnergyCosts::SEND_LIKE = r.likeCost;
    if (r.halfMore)
        Buffs::addBuff(kMe, kHalfMoreCard, kNow);
    My::setEnergy(r.spent);
    const QString tile = QString::fromLatin1(r.tile);
    // "none" leaves no target user at all, while "guest" makes a user whose id is short and unlike
    // the 32-character ids above; neither may receive a like.
    mainTile = tile == u"none" ? nullptr : tile == u"guest" ? User::make(u"g1d2e3"_s) : broadcaster;
    if (mainTile)
        mainTile->setLikesLeft(r.likesLeft);
    // The spy is attached after the setup, so it counts just the lines that like() itself causes.
    QSignalSpy lines(ChatInputState::instance(), &ChatInputState::systemMessageAdded);

    EXPECT_EQ(LikeButton::like(), r.sent);
    EXPECT_EQ(My::energy(), r.spentAfter);
    EXPECT_EQ(host.logins, r.logins);
    EXPECT_EQ(lines.count(), r.lacksLines);
    // An ASSERT, because hearts[0] below must not be read from an empty list.
    ASSERT_EQ(hearts.size(), r.sent ? 1 : 0);
    if (r.sent) {
        // SetUp gives the own user level 3, hence heart 3.
        EXPECT_EQ(hearts[0], *Hart::getHartSource(3)) << "the own level's heart";
        EXPECT_EQ(mainTile->likesLeft(), r.likesLeftAfter);
    }
}

// The limit at level 3 is 250 spent. With 249 spent, a price of 1 reaches exactly 250 and passes,
// while 1 x 1.5 would reach 250.5 and is refused. Likes left do not gate the action: at 0 the like
// still goes out and the count stays at 0 instead of turning negative.
INSTANTIATE_TEST_SUITE_P(
    Rows, LikeAction,
    ::testing::Values(
        // 1 x 1.5 from 10 spent: 11.5 cut to 11.
        LikeRow{"CardRaisesThePriceAndTheSumIsCut", true, 1, true, 10, "broadcaster", 5, true, 11,
                4, 0, 0},
        LikeRow{"OneLeftIsBelowTheRaisedPrice", true, 1, true, 249, "broadcaster", 5, false, 249, 5,
                1, 0},
        LikeRow{"OneLeftIsEnoughForOne", true, 1, false, 249, "broadcaster", 5, true, 250, 4, 0, 0},
        LikeRow{"NoLikesLeftStillGoesOut", true, 1, false, 0, "broadcaster", 0, true, 1, 0, 0, 0},
        LikeRow{"GuestGetsTheSignIn", false, 1, false, 0, "broadcaster", 5, false, 0, 5, 0, 1},
        LikeRow{"NoMainTile", true, 1, false, 0, "none", 0, false, 0, 0, 0, 0},
        LikeRow{"GuestBroadcaster", true, 1, false, 0, "guest", 5, false, 0, 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectsInput, ButtonShowsPressAndHoverAndLikesOnRelease)
{
    makeLayers();
    host.logged = true;
    mainTile = broadcaster;
    broadcaster->setLikesLeft(3);
    auto* button = create<LikeButton>("import Lumo.Screens\nLikeButton { width: 90 }\n");
    ASSERT_TRUE(button);
    button->setParentItem(window->contentItem());
    button->setLikesLeft(3);
    // The QML sets just the width; the height of 34 comes from the button itself. That makes (45,
    // 17) below its middle.
    EXPECT_EQ(button->height(), 34);
    const QPoint mid(45, 17);
    QTest::mouseMove(window.get(), mid);
    EXPECT_DOUBLE_EQ(button->opacity(), 0.7);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, mid);
    EXPECT_DOUBLE_EQ(button->opacity(), 0.6);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, mid);
    EXPECT_DOUBLE_EQ(button->opacity(), 0.7);
    EXPECT_EQ(hearts.size(), 1);
    EXPECT_EQ(broadcaster->likesLeft(), 2);
    // Far outside the 90 x 34 button, so the hover ends and full opacity returns.
    QTest::mouseMove(window.get(), QPoint(300, 300));
    EXPECT_DOUBLE_EQ(button->opacity(), 1);
}

// ---- the drawing box ----

class DrawingBox : public EffectsInput {
protected:
    // The layers must exist before a drawing ends, since the buy dialog is shown through PopUper.
    // The third service returns an empty optional, so the preview gets no picture size. At 320 x
    // 320 one unit of the box equals one canvas unit.
    void SetUp() override
    {
        EffectsInput::SetUp();
        makeLayers();
        MagicDrawBox::installServices({[] { return kBroadcaster; }, [this] { return broadcaster; },
                                       [](QImage&) { return std::optional<QSizeF>(); }});
        box = std::make_unique<MagicDrawBox>();
        box->setSize(QSizeF(320, 320));
        box->onFinishCallback = [this] { ++finished; };
    }
    void TearDown() override
    {
        // The box goes first, while the window and the module state it was created under are still
        // there.
        box.reset();
        EffectsInput::TearDown();
    }
    // A stroke along y = 60 from x = 20, `points` points 5 apart.
    void stroke(int points, double y = 60)
    {
        // A press records a separator pair but no point; the first move, at the same place,
        // records the first point. So n moves give 2 + 2n entries.
        box->press({20, y});
        for (int i = 0; i < points; ++i)
            box->move({20.0 + 5 * i, y});
        box->release();
    }
    PopUpBuyMagicDraw* dialog() const
    {
        // The cast yields null both when no screen is open and when a different one is, so null
        // means "no buy dialog".
        return dynamic_cast<PopUpBuyMagicDraw*>(PopUper::currentScreen());
    }

    std::unique_ptr<MagicDrawBox> box;
    int finished = 0;
};

TEST_F(DrawingBox, TouchesAreTakenUpAndLeftOfTheFinger)
{
    EXPECT_FALSE(box->started());
    box->press({60, 70});
    EXPECT_TRUE(box->started());
    box->move({60, 70});
    // The point lies 10 left of and 10 above the touch: (60, 70) is stored as (50, 60). Four
    // entries cost the minimum of 30.
    EXPECT_EQ(box->drawLayer()->exportPoints(),
              (QList<int>{MagicDrawLayer::SEPARATOR, MagicDrawLayer::SEPARATOR, 50, 60}));
    EXPECT_EQ(box->price(), 30);
}

TEST_F(DrawingBox, OnlyTapsNeverOpenTheDialog)
{
    box->press({50, 50});
    box->release();
    box->press({80, 80});
    box->release();
    // Well past the 2000 ms wait that follows a real stroke.
    clock.advance(5000);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(finished, 0);
}

TEST_F(DrawingBox, TouchingAgainWithinTwoSecondsContinuesTheDrawing)
{
    // The first lift would open the dialog after 2000 ms. The second stroke comes at 1500 ms, and
    // from its lift the full wait runs again: nothing after 1999 ms, the dialog 1 ms later.
    stroke(10);
    clock.advance(1500);
    EXPECT_EQ(dialog(), nullptr);
    stroke(10, 120);
    clock.advance(1999);
    EXPECT_EQ(dialog(), nullptr) << "the second lift restarted the wait";
    clock.advance(1);
    PopUpBuyMagicDraw* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(finished, 1);
    const QList<int>& spots = d->spots();
    EXPECT_EQ(spots, box->drawLayer()->exportPoints());
    EXPECT_EQ(spots.count(MagicDrawLayer::SEPARATOR), 4) << "two strokes in one list";
    EXPECT_EQ(d->price(), MagicDrawLayer::getPrice(spots.size()));
    EXPECT_EQ(d->roomId(), kBroadcaster);
    EXPECT_EQ(d->user(), broadcaster);
    EXPECT_EQ(d->preview().size(), QSize(240, 180));
}

TEST_F(DrawingBox, MovesStopPassingAtTheParticleCap)
{
    // With the offset of 10, x alternates between 320 and 1. Staying off 0 matters, because a
    // point on the left edge fills no gap and the sparks would grow far more slowly.
    box->press({0, 0});
    // A zig-zag across the box: every point far from the last, each gap full of sparks.
    for (int i = 0; box->drawLayer()->sparkCount() < MagicDrawBox::MAX_PARTICLES; ++i)
        box->move({i % 2 ? 330.0 : 11.0, 11.0 + (i % 300)});
    const qsizetype recorded = box->drawLayer()->exportPoints().size();
    box->move({100, 100});
    box->move({200, 200});
    EXPECT_EQ(box->drawLayer()->exportPoints().size(), recorded);
}

TEST_F(DrawingBox, ShortOfCoinsOpensTheShopAndSendsNothing)
{
    My::setCoins(40);
    stroke(60); // 2 + 120 entries: 40 coins
    clock.advance(2000);
    PopUpBuyMagicDraw* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->price(), 40);
    // The coins covered the price when the dialog opened and fall one short afterwards, so it is
    // buy() that has to compare them again.
    My::setCoins(39);
    d->buy();
    // The current screen is fetched anew, as buy() replaces it, and cast to QObject so that
    // metaData can be read by property name.
    auto* shop = dynamic_cast<QObject*>(PopUper::currentScreen());
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(PopUper::currentScreen()->screenNameP(), u"coins");
    EXPECT_EQ(shop->property("metaData").toMap().value(u"reason"_s), u"buy-magic-draw"_s);
}

TEST_F(DrawingBox, DestroyCancelsTheEnd)
{
    // The stroke has started the 2000 ms wait; destroy() has to stop it, or the dialog and the
    // finish callback would still come.
    stroke(10);
    box->destroy();
    clock.advance(5000);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(finished, 0);
}

TEST(DrawingPreview, CanvasOverBlackCoveringThePicture)
{
    MagicDrawBox::installServices({});
    QImage canvas(320, 320, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.fillRect(QRect(156, 156, 8, 8), Qt::white);
    // The painter must be finished before the image it paints on is read.
    p.end();
    // 320 scaled by 0.75 is 240, which fills the width and exceeds the height of 180 by 60, so 30
    // rows are cut at the top and bottom: y = 160 x 0.75 - 30 = 90. The corner is transparent
    // canvas and shows the black behind it.
    const QImage preview = MagicDrawBox::makePreview(canvas);
    ASSERT_EQ(preview.size(), QSize(240, 180));
    EXPECT_EQ(preview.pixel(0, 0), qRgb(0, 0, 0));
    // Scaled by 0.75 and centred: (160, 160) lands at (120, 90).
    EXPECT_GT(qRed(preview.pixel(120, 90)), 100);
}

} // namespace
