// A module whose screen comes from QML that is not compiled in: Look.qml, a plain resource
// that Qt compiles when it loads it. Says "showApp" once the screen is built.
#include "events/Event.h"
#include "events/EventTypes.h"

#include <cstdio>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QVariantMap>

extern "C" __attribute__((visibility("default"))) QQuickItem*
zembrio_module_start(const QVariantMap*, QQuickItem* container)
{
    if (!container)
        return nullptr;
    auto* root = new QQuickItem(container);
    root->setSize(container->size());
    auto* engine = new QQmlEngine(root);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/CacheProbe/Look.qml")));
    auto* look = qobject_cast<QQuickItem*>(component.create());
    if (!look) {
        std::fprintf(stderr, "probe: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    look->setParentItem(root);
    look->setSize(container->size());
    QTimer::singleShot(0, root, [root] {
        zb::events::Event shown(QString(zb::events::SHOW_APP), true);
        zb::events::dispatch(root, shown);
    });
    return root;
}
