// Starts a module file the ordinary way (dlopen of the file) under the name "zembrio", with
// Qt's QML disk cache in force, so that whatever QML of the module Qt compiles at run time
// lands in the user's cache folder exactly as the launcher would find it there. Quits once
// the module says "showApp", or after 20 s.
//
//   qml_cache_seed MODULE_FILE
#include "events/Event.h"
#include "events/EventTypes.h"

#include <cstdio>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <dlfcn.h>

using ModuleStart = QQuickItem* (*)(const QVariantMap*, QQuickItem*);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zembrio"));
    if (argc != 2)
        return 2;
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto start =
        handle ? reinterpret_cast<ModuleStart>(::dlsym(handle, "zembrio_module_start")) : nullptr;
    if (!start) {
        std::fprintf(stderr, "qml_cache_seed: %s\n", handle ? "no entry" : ::dlerror());
        return 1;
    }
    QQuickWindow window;
    window.resize(480, 800);
    zb::events::addListener(
        window.contentItem(), QString(zb::events::SHOW_APP), &app,
        [](zb::events::Event&) { QTimer::singleShot(500, qApp, &QCoreApplication::quit); });
    const QVariantMap params{{QStringLiteral("i"), QStringLiteral("lumo_1")},
                             {QStringLiteral("mode"), QStringLiteral("gp")},
                             {QStringLiteral("store"), QString()},
                             {QStringLiteral("revision"), QStringLiteral("8")},
                             {QStringLiteral("version"), QStringLiteral(ZB_VERSION_LABEL)},
                             {QStringLiteral("lang"), QStringLiteral("en")}};
    if (!start(&params, window.contentItem()))
        return 1;
    window.show();
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}
