// The host lays its splash out on every stage resize and leaves it the size it was made at.
#include "Fakes.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "launcher/App.h"
#include "launcher/splash/BusyIndicator.h"
#include "launcher/splash/NoltPreloader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

using splash::NoltPreloader;

TEST(SplashHost, StageResizesReachTheSplashLayout)
{
    test::TempDataDir data;
    QTemporaryDir install;
    test::ManualClock clock;
    test::TestKey key;
    test::FakeHttp http;
    test::FakeModules modules;
    AppSetup setup =
        test::appSetup(QStringLiteral("3.1.4"), data.path(), install.path(), key, http, modules);
    setup.makeSplash = [](QQuickItem* parent) {
        auto* made = new NoltPreloader({QStringLiteral("ar"), 320}, parent);
        made->w = 720;
        made->h = 1280;
        made->init();
        return made;
    };
    App app(std::move(setup));
    test::drain();
    ASSERT_TRUE(app.splashShown());
    auto* splash = app.findChild<NoltPreloader*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    // The host is still without a size: the splash keeps the stage's.
    EXPECT_EQ(splash->size(), QSizeF(720, 1280));

    for (const QSize stage : {QSize(720, 1280), QSize(1280, 720), QSize(481, 799)}) {
        app.setSize(stage);
        EXPECT_EQ(splash->w, stage.width());
        EXPECT_EQ(splash->h, stage.height());
        EXPECT_EQ(splash->size(), QSizeF(stage));
        EXPECT_EQ(splash->filterIconRect().x(), 16);
        EXPECT_EQ(splash->menuIconRect().right(), stage.width() - 20);
        EXPECT_EQ(splash->spinner()->y(), stage.height() / 2.0);
    }
}

} // namespace
} // namespace zb::launcher
