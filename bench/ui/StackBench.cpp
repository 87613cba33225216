// Opening and closing overlays through the stack with the real QML layers (offscreen), and
// the cost of a tap on a user until the sheet's first frame, with and without the reserve.

#include "OverlayWorld.h"
#include "Paired.h"
#include "module/core/Settings.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/utils/FunctionUtils.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ProfilesPlugin)

namespace {

struct BenchHost : OverlayHost {
    bool loggedIn() const override { return true; }
    double chatListWidth() const override { return 400; }
};

BenchHost g_host;

struct World : zb::bench::OverlayWorld {
    World() : OverlayWorld(g_host, 760, 650) {}
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

World* g_world = nullptr;

// One open and close of a bare PopUp through the stack.
auto stackOnly()
{
    return zb::bench::Side{"a bare PopUp", [] {
                               auto* d = new PopUp;
                               d->setImplicitWidth(400);
                               d->setImplicitHeight(300);
                               PopUper::show(d);
                               PopUper::close();
                               g_world->flushDeletes();
                           }};
}

auto alert()
{
    return zb::bench::Side{"the alert", [] {
                               auto* a = new PopupNewAlert;
                               a->setState(QStringLiteral("dellSU"));
                               PopUper::show(a);
                               PopUper::close();
                               g_world->flushDeletes();
                           }};
}

void dialogOpenClose(benchmark::State& state)
{
    zb::bench::paired(state, stackOnly(), alert());
}
ZB_PAIRED(dialogOpenClose)->Name("dialog/alert open and close");

// A sheet slid in and out, frame by frame, against the alert.
void sheetOpenClose(benchmark::State& state)
{
    World& w = *g_world;
    zb::bench::paired(
        state, alert(),
        zb::bench::Side{"a sheet", [&] {
                            auto* s = qobject_cast<SwipeSkinContainer*>(w.sheet.create());
                            PopUper::show(s);
                            for (int i = 0; i < SlideAnimation::kFrames + 1; ++i)
                                w.frame();
                            SwipeMenuContainer::instance()->menuBack();
                            for (int i = 0; i < SlideAnimation::kFrames; ++i)
                                w.frame();
                            if (!PopUper::popups().isEmpty())
                                state.SkipWithError("the sheet did not leave the stack");
                            w.flushDeletes();
                        }});
}
ZB_PAIRED(sheetOpenClose)->Name("sheet/open and close");

// Tap on a user until the first frame that shows the sheet, without the reserve against with
// it. Each side first puts the reserve where its own taps leave it.
void userSheetTapToFirstFrame(benchmark::State& state)
{
    World& w = *g_world;
    SwipeMenuContainer* container = SwipeMenuContainer::instance();
    int n = 0;
    const auto tap = [&] {
        PopUper::showUserMenu(QStringLiteral("user%1").arg(n++));
        w.frame(); // the slide starts at this frame exit
        const QImage shown = w.window.grabWindow();
        if (shown.isNull())
            state.SkipWithError("no frame was rendered");
        benchmark::DoNotOptimize(shown);
    };
    const auto close = [&] {
        PopUper::closeByClass(&SwipeMenuUser::staticMetaObject);
        w.flushDeletes();
        w.clock.advance(SwipeMenuContainer::kReserveDelayMs); // the reserve is rebuilt off the tap
    };
    zb::bench::paired(
        state,
        zb::bench::Side{"with the reserve", tap,
                        [&] {
                            SwipeMenuContainer::setReserveEnabled(true);
                            if (!container->reservedUserMenu())
                                container->buildReserve();
                        },
                        close},
        zb::bench::Side{
            "without the reserve", tap,
            [&] {
                SwipeMenuContainer::setReserveEnabled(false);
                if (container->reservedUserMenu()) { // left by the other side: used up untimed
                    PopUper::showUserMenu(QStringLiteral("user%1").arg(n++));
                    close();
                }
            },
            close});
    SwipeMenuContainer::setReserveEnabled(true);
}
ZB_PAIRED(userSheetTapToFirstFrame)->Name("user sheet/tap to first frame");

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    SwipeMenuUser::install();
    World world;
    g_world = &world;
    const int status = zb::bench::run(argc, argv);
    PopUper::reset();
    OverlayHost::install(nullptr);
    return status;
}
