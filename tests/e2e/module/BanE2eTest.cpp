// The paid ban end to end: the module in this process (its start-up, wiring, session objects
// and alert) against the real stand-in process, which works out the discount and the price
// itself; the alert's PNG is kept in the build's shots folder.
#include "StandinProcess.h"
#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/channels/ChatSO.h"
#include "module/channels/UsersBun.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMarta = u"a00000000000000000000000000000a1"_s; // 250 coins, 120 experience
const QString kTarget = u"b00000000000000000000000000000b1"_s;

class BanE2e : public ::testing::Test {
protected:
    void TearDown() override
    {
        resetModuleState();
        window.reset();
    }
    PopupNewAlert* shownAlert() const
    {
        IPopUp* top = PopUper::currentScreen();
        return top ? qobject_cast<PopupNewAlert*>(top->popupItem()) : nullptr;
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            FrameTicker::instance().tick();
            QTest::qWait(10);
        }
    }
    StandinProcess standin;
    std::unique_ptr<QQuickWindow> window;
    QStringList lines;
};

TEST_F(BanE2e, OwnRoomBanIsPricedAndChargedByTheServer)
{
    ASSERT_TRUE(standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES)))
        << standin.error().toStdString();
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 720);
    int shown = 0;
    QQuickItem* container = window->contentItem();
    zb::events::addListener(container, u"showApp"_s, container,
                            [&shown](zb::events::Event&) { ++shown; });
    QQuickItem* root = lumo::startModule({{u"lang"_s, u"en"_s}, {u"mode"_s, u"gp"_s}}, container);
    ASSERT_NE(root, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 15000)) << "no showApp";
    QObject context;
    QObject::connect(&FMSRequest::nsClient(), &FMSResponse::systemLine, &context,
                     [this](const SystemLine& line) { lines << line.text; });

    // Without the launcher's bridge the test opens the connection and signs in itself.
    FMSRequest::connectFMS();
    ASSERT_TRUE(QTest::qWaitFor([] { return FMSRequest::checkConnection(); }, 15000));
    FMSRequest::setSession(u"sess-user-1"_s);
    FMSRequest::sessionArrived();
    ASSERT_TRUE(QTest::qWaitFor([] { return My::info() && My::info()->iid() == kMarta; }, 15000));
    ASSERT_EQ(My::coins(), 250);
    ASSERT_TRUE(QTest::qWaitFor([] { return Settings::usersBun.get() != nullptr; }, 15000))
        << "the tariffs of basicData";

    // In the own room: the server is told, as the room screen tells it.
    RoomScreen::setRoomId(kMarta);
    FMSRequest::call(u"goInRoom"_s, {}, {zb::amf::Value(kMarta)});

    // The user sheet's ban row, as the app wires it.
    emit SwipeMenuUser::actions()->banRequested(kTarget);
    PopupNewAlert* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->currentState(), u"bunSU"_s);
    EXPECT_EQ(PopupNewAlert::user()->iid(), kTarget);
    EXPECT_EQ(FMSRequest::suInfo().value(u"iid"_s).toString(), kTarget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->wantDiscount(); }, 10000))
        << "the stand-in confirms the own room";
    settle();
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/ban-alert.png"_s));

    // Tier c costs 75; in the own room the server halves it to 37 and adds 2 x 37 experience.
    alert->bunSuCl(u"c"_s);
    ASSERT_TRUE(QTest::qWaitFor([] { return My::coins() == 213; }, 10000)) << My::coins();
    EXPECT_EQ(My::info()->experience(), 194);
    EXPECT_EQ(shownAlert(), nullptr) << "a bought ban closes the alert";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 5000));
    EXPECT_TRUE(
        lines.back().endsWith(FMSResponse::text(u"discount_for_ban_user_from_yours_translation"_s)))
        << lines.back().toStdString();

    // The same target again: the server refuses, and the balance stays.
    lines.clear();
    emit SwipeMenuUser::actions()->banRequested(kTarget);
    alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->wantDiscount(); }, 10000));
    alert->bunSuCl(u"a"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000));
    EXPECT_EQ(lines.back(), FMSResponse::text(u"aplredy_baned"_s));
    EXPECT_EQ(My::coins(), 213);
}

} // namespace
