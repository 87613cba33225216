// Keys on the app's window: every key press reaches the screen history's key handler first,
// and the mouse's back button and Alt+Left are the back key, also in the middle of every slide.
#include "FrameFixture.h"
#include "module/chat/input/ChatInput.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"

using lumo::Lumo;
using lumo::PopUper;
using namespace Qt::StringLiterals;

namespace {

// Sends the back key in its three forms to the window and checks what it acts on first: the raised
// keyboard, then the open drawer, then the dialog. The parameterised tests run each form through
// the same steps, and a table test presses the hardware key during slides of the drawer and the
// sheets. After each run settleAll lets everything come to rest and expectOneScreenActive checks
// the drawer, the popups, the sheets and the posters' place together.
enum class BackKey { Hardware, AltLeft, MouseButton };

class Keys : public FrameFixture {
protected:
    void press(BackKey key)
    {
        switch (key) {
        case BackKey::Hardware:
            QTest::keyClick(window.get(), Qt::Key_Back);
            break;
        case BackKey::AltLeft:
            QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
            break;
        case BackKey::MouseButton:
            // The point lies right of the open drawer, which ends at 256.
            QTest::mouseClick(window.get(), Qt::BackButton, {}, QPoint(300, 600));
            break;
        }
    }
    void showSheet()
    {
        auto* sheet = new lumo::SwipeMenuSettings;
        sheet->setNeedAuth(false);
        PopUper::show(sheet);
        clock.advance(1);
    }
    // Frames until every slide (drawer and sheets) has ended.
    void settleAll()
    {
        // Runs a fixed 100 steps of 16 ms, 1.6 seconds in all, with a tick in each. settle() would
        // not do, as it watches the drawer alone and leaves the clock where it is.
        for (int i = 0; i < 100; ++i) {
            clock.advance(16);
            lumo::FrameTicker::instance().tick();
        }
    }
    // One screen active: the drawer at rest and marked as it rests, at most one overlay.
    void expectOneScreenActive()
    {
        EXPECT_FALSE(app->drawerSliding());
        // The flag and the resting place must agree: true with 0, false with -256.
        EXPECT_EQ(app->slided(), app->drawerX() == 0);
        EXPECT_TRUE(app->drawerX() == 0 || app->drawerX() == -256) << app->drawerX();
        EXPECT_LE(PopUper::popups().size(), 1);
        EXPECT_LE(app->menu()->sheets().size(), 1);
        // The posters screen belongs in mainGP exactly when the layout is mobile posters, so a
        // leftover parent after a layout change fails here.
        EXPECT_EQ(part("postersScreen")->parentItem() == part("mainGP"),
                  app->layoutState() == Lumo::MOBILE_POSTERS);
    }
};

struct KeyCase {
    const char* name;
    BackKey key;
};
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}
class BackKeys : public Keys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BackKeys, OpenDrawerClosesFirst)
{
    startFrame(360, 640);
    app->slider();
    settle();
    auto* dialog = new lumo::PopUpEnergyInfo;
    dialog->setNeedAuth(false);
    // A dialog shown over the open drawer slides it shut; open it again over the dialog.
    PopUper::show(dialog);
    settle();
    app->slider();
    settle();
    ASSERT_TRUE(app->slided());
    press(GetParam().key);
    EXPECT_FALSE(app->slided());
    // No frame has passed since the press, so the second one arrives while the drawer is still
    // closing and must go on to the dialog instead of opening the drawer again.
    EXPECT_EQ(PopUper::currentScreen(), dialog) << "the dialog waits for the next back key";
    press(GetParam().key);
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_P(BackKeys, KeyboardUpOnlyHidesTheKeyboard)
{
    startFrame(360, 640);
    app->slider();
    settle();
    keyboard.set(true);
    press(GetParam().key);
    // The fake keyboard counts the request but stays up, so the count shows that the key press was
    // used for hiding it.
    EXPECT_EQ(keyboard.hides, 1);
    EXPECT_TRUE(app->slided());
}

INSTANTIATE_TEST_SUITE_P(Cases, BackKeys,
                         ::testing::Values(KeyCase{"Hardware", BackKey::Hardware},
                                           KeyCase{"AltLeft", BackKey::AltLeft},
                                           KeyCase{"MouseButton", BackKey::MouseButton}),
                         [](const auto& info) { return std::string(info.param.name); });

// The back key in the middle of each slide: afterwards everything rests and one screen shows.
TEST_F(Keys, BackDuringEveryAnimationLeavesOneScreenActive)
{
    // start sets a slide going and framesBefore ticks carry it part of the way before the first
    // press.
    struct Row {
        const char* name;
        std::function<void()> start;
        int framesBefore;
    };
    const Row rows[] = {
        {"DrawerOpening", [this] { app->slider(); }, 3},
        {"DrawerClosing",
         [this] {
             // The drawer has to be fully open first: a second call during the opening would keep
             // opening it.
             app->slider();
             settle();
             app->slider();
         },
         3},
        {"SheetSlidingIn", [this] { showSheet(); }, 3},
        {"SheetSlidingOut",
         [this] {
             showSheet();
             // The sheet must have arrived before menuBack can start its way out, and settle()
             // does not wait for sheets.
             settleAll();
             app->menu()->menuBack();
         },
         3},
        {"SheetOverOpeningDrawer",
         [this] {
             app->slider();
             showSheet();
         },
         2},
        {"LayoutChangeWithDrawerOpening",
         [this] {
             app->slider();
             resizeStage(640, 360);
         },
         1},
    };
    startFrame(360, 640);
    for (const Row& r : rows) {
        // One to three presses for each of six rows make 18 runs on the same application, so each
        // has to clean up after itself.
        for (int presses = 1; presses <= 3; ++presses) {
            SCOPED_TRACE(std::string(r.name) + " x" + std::to_string(presses));
            // Undoes the 640 x 360 stage that the layout row leaves behind.
            resizeStage(360, 640);
            r.start();
            frames(r.framesBefore);
            for (int i = 0; i < presses; ++i)
                press(BackKey::Hardware);
            settleAll();
            expectOneScreenActive();
            PopUper::closeAll();
            settleAll();
            // The drawer is at rest by now, so one call is sure to close it; during an opening it
            // would not.
            if (app->slided())
                app->slider();
            settleAll();
        }
    }
}

} // namespace
