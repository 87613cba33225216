/*
 * Gives the overlay tests a stage without a window: two layers under a plain root item, test
 * dialogs and sheets with settable answers, and a host that records calls. Tests go in through the
 * static PopUper calls; the layers carry what is shown, and requests to the application end up in
 * the host's counters. Nothing moves by itself: frame() advances the clock by 16 and ticks the
 * FrameTicker. The state behind the static calls outlives a test, so SetUp resets it before
 * building the layers and TearDown resets it again before deleting them.
 */
#pragma once

#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/utils/FunctionUtils.h"

#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace lumo;

// Records what the overlays ask of the application and its neighbours.
struct RecordingHost : OverlayHost {
    // Signed in by default, so only a test that clears this meets the sign-in gate.
    bool logged = true;
    bool slided = false;
    double chatWidth = 400;
    int banners = 0, drawerSlides = 0, logins = 0, progressHides = 0, focusClears = 0, appFocus = 0,
        cursorResets = 0, logOuts = 0, reconnects = 0;
    QStringList appEvents;
    QList<QPair<QString, QString>> authEvents;

    void closeBanner() override { ++banners; }
    bool drawerSlided() const override { return slided; }
    void slideDrawer() override
    {
        ++drawerSlides;
        // A toggle: a show that finds the drawer out slides it in, and the next show then leaves
        // it alone.
        slided = !slided;
    }
    bool loggedIn() const override { return logged; }
    void showLogin() override { ++logins; }
    void hideProgress() override { ++progressHides; }
    void clearStageFocus() override { ++focusClears; }
    void focusApp() override { ++appFocus; }
    void resetCursor() override { ++cursorResets; }
    double chatListWidth() const override { return chatWidth; }
    void dispatchAppEvent(const QString& type) override { appEvents << type; }
    void dispatchAuthEvent(const QString& type, const QString& social) override
    {
        authEvents.append({type, social});
    }
    void logOut() override { ++logOuts; }
    void reconnect() override { ++reconnects; }
};

// A dialog that counts its onClose calls and answers compare as told.
class TestDialog : public PopUp {
    Q_OBJECT
public:
    using PopUp::PopUp;
    int closes = 0;
    bool same = true;
    void onClose() override { ++closes; }
    bool compare(IPopUp*) override { return same; }
};
// Not a TestDialog, so the two kinds stack instead of replacing each other.
class OtherDialog : public PopUp {
    Q_OBJECT
public:
    using PopUp::PopUp;
};
class DerivedDialog : public TestDialog {
    Q_OBJECT
public:
    using TestDialog::TestDialog;
};

class TestSheet : public SwipeMenu {
    Q_OBJECT
public:
    using SwipeMenu::SwipeMenu;
    bool same = true;
    bool compare(IPopUp*) override { return same; }
};
class OtherSheet : public SwipeMenu {
    Q_OBJECT
public:
    using SwipeMenu::SwipeMenu;
};

// The two overlay layers under a root item, a manual clock and a recording host; frame()
// is one display frame.
class OverlayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::W = 760;
        Settings::H = 650;
        Settings::SCALE_N = 1.0;
        Settings::landscape = true;
        FunctionUtils::reset();
        PopUper::reset();
        ChatInputState::reset();
        // Installed before the layers are made and removed after they are deleted, so a host is
        // present for their whole life.
        OverlayHost::install(&host);
        root.setSize(QSizeF(760, 650));
        popup = new PopUper(&root);
        popup->setSize(root.size());
        menu = new SwipeMenuContainer(&root);
        menu->setSize(root.size());
    }
    void TearDown() override
    {
        PopUper::reset();
        delete menu;
        delete popup;
        OverlayHost::install(nullptr);
        FunctionUtils::reset();
    }
    void frame()
    {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Shows a sheet and lets its slide-in finish.
    void showSheet(SwipeMenu* sheet)
    {
        PopUper::show(sheet);
        // Two frames more than the slide's own count, because it starts only at a frame exit.
        frames(SlideAnimation::kFrames + 2);
    }
    template <class T = TestDialog> T* dialog(const QString& name = {})
    {
        auto* d = new T;
        d->setParent(&owner); // the test owns it
        d->setScreenNameP(name);
        d->setImplicitWidth(400);
        d->setImplicitHeight(300);
        return d;
    }
    template <class T = TestSheet> T* sheet()
    {
        auto* s = new T;
        s->setParent(&owner);
        return s;
    }
    // Bottom first: the last entry is the topmost overlay.
    QList<IPopUp*> stack() const { return PopUper::popups(); }

    zb::test::ManualClock clock{1000};
    RecordingHost host;
    // Declared before root, so it is destroyed after it, together with the overlays still parented
    // to it.
    QObject owner;
    QQuickItem root;
    PopUper* popup = nullptr;
    SwipeMenuContainer* menu = nullptr;
};
