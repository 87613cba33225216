#pragma once

#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/room/RoomScreen.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "platform/device/SoftKeyboard.h"

// The host with the keyboard and penalty-page flags the back key reads.
struct NavHost : RecordingHost {
    bool keyboardUp = false;
    bool penaltyPage = false;
    bool noClick() const override { return keyboardUp; }
    bool fineOpened() const override { return penaltyPage; }
};

struct FakeKeyboard : zb::device::SoftKeyboard {
    int hides = 0;
    bool isVisible() const override { return false; }
    void hide() override { ++hides; }
};

inline const QString kMe = QStringLiteral("a00000000000000000000000000000a1");
inline const QString kOther = QStringLiteral("b00000000000000000000000000000b1");
inline const QString kGuest = QStringLiteral("g1d2e3");
// Owners whose profiles the pool holds, so entering their rooms needs no profile service.
inline const QStringList kPooled{kMe, kOther, QStringLiteral("c00000000000000000000000000000c1"),
                                 QStringLiteral("d00000000000000000000000000000d1")};

// The overlay layers, a fresh module state and the app's start-up entry "posters".
class NavFixture : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        OverlayHost::install(&nav);
        zb::device::setSoftKeyboard(&keyboard);
        for (const QString& id : kPooled)
            PoolUsers::addUser(User::make(id));
        NavigationLogic::installChatPanel({
            .showMainHistory = [this] { shownChats << NavigationLogic::MAIN_CHAT; },
            .clearList = [this] { ++chatClears; },
            .currentRoomId = {},
        });
    }
    void TearDown() override
    {
        zb::device::setSoftKeyboard(nullptr);
        OverlayFixture::TearDown();
        resetModuleState();
    }
    void signIn(const QString& id)
    {
        My::setInfo(User::make(id));
        nav.logged = !User::isGuest(id);
    }
    // Runs the calls deferred to the next frame.
    void nextFrame()
    {
        clock.advance(17);
        FunctionUtils::update();
    }
    QString shownName() const
    {
        IPopUp* shown = PopUper::currentScreen();
        return shown ? shown->screenNameP() : QString();
    }

    NavHost nav;
    FakeKeyboard keyboard;
    QStringList shownChats;
    int chatClears = 0;
};
