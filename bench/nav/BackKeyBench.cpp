// A back-key press with a sheet open until the rendered frame that shows its effect, through
// the key handler against the sheet layer's own step back (the handler's rules cost nothing
// visible), with the real QML layers in an offscreen window on the software renderer.

#include "OverlayWorld.h"
#include "Paired.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// Static QML plugins are linked in only when something refers to them; without these lines the QML
// imports would not be found at run time.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

struct BenchHost : OverlayHost {
    bool loggedIn() const override { return true; }
};

// Has static lifetime, so it outlives the World in main() that is built with it.
BenchHost g_host;

struct World : zb::bench::OverlayWorld {
    World() : OverlayWorld(g_host, 360, 640) {}
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // A sheet slid all the way in (untimed).
    void openSheet()
    {
        PopUper::show(qobject_cast<SwipeSkinContainer*>(sheet.create()));
        // Runs the whole slide and two frames more, so the press meets a sheet at rest.
        frames(SlideAnimation::kFrames + 2);
    }
    // Lets the slide-out finish after the timed part and checks that the stack is empty; a sheet
    // left behind would change what the next press acts on.
    void settle(benchmark::State& state)
    {
        frames(SlideAnimation::kFrames + 2);
        if (!PopUper::popups().isEmpty())
            state.SkipWithError("the sheet did not leave the stack");
        // Carries out pending deleteLater() calls here, so that they neither pile up nor fall into
        // a later timed press.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void render(benchmark::State& state)
    {
        // Renders the scene synchronously and reads it back as an image, so an op's time includes
        // both.
        const QImage shown = window.grabWindow();
        if (shown.isNull())
            state.SkipWithError("no frame was rendered");
        benchmark::DoNotOptimize(shown);
    }
};

// Benchmark functions receive nothing but the state, so they reach the world through this pointer.
// main() sets it before running them.
World* g_world = nullptr;

// Hands the event straight to the key handler without passing through the window, and returns
// whether the handler consumed it.
bool pressBack()
{
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    return ScreenHistory::specialKeyAction(&back);
}

// `frames` display frames after the press, then the frame rendered.
void pressToFrame(benchmark::State& state, int frames)
{
    World& w = *g_world;
    // Wraps a press into a complete op. The press and the frame count are copied into the closure;
    // the world and the state are references that outlive paired().
    auto timed = [&w, &state, frames](auto press) {
        return [&w, &state, frames, press] {
            press();
            w.frames(frames);
            w.render(state);
        };
    };
    // Both sides share the frames, the rendering, the opening and the settling, so the difference
    // between them is what the key handler adds to menuBack().
    zb::bench::paired(state,
                      zb::bench::Side{"menuBack",
                                      timed([] { SwipeMenuContainer::instance()->menuBack(); }),
                                      [&w] { w.openSheet(); }, [&w, &state] { w.settle(state); }},
                      zb::bench::Side{"back key", timed([&state] {
                                          // An unconsumed key would leave the sheet open and time
                                          // an idle window, so it counts as an error.
                                          if (!pressBack())
                                              state.SkipWithError("the back key was not consumed");
                                      }),
                                      [&w] { w.openSheet(); }, [&w, &state] { w.settle(state); }});
}

void pressToFirstFrame(benchmark::State& state)
{
    pressToFrame(state, 1);
}
ZB_PAIRED(pressToFirstFrame)->Name("back key/press to the first frame of the slide-out");

void pressToClosedFrame(benchmark::State& state)
{
    // One frame more than the slide takes, so the rendered frame comes after its last step.
    pressToFrame(state, SlideAnimation::kFrames + 1);
}
ZB_PAIRED(pressToClosedFrame)->Name("back key/press to the frame with the sheet gone");

} // namespace

int main(int argc, char** argv)
{
    // Both variables must be set before the application and the first window exist, since Qt reads
    // them when it picks the platform plugin and the scene graph backend.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    resetModuleState();
    World world;
    g_world = &world;
    const int status = zb::bench::run(argc, argv);
    // The pop-up stack is emptied and the host uninstalled while the World still exists; it is
    // destroyed only when main() returns.
    PopUper::reset();
    OverlayHost::install(nullptr);
    return status;
}
