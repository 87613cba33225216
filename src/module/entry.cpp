#include <QQuickItem>
#include <QVariantMap>

// The one entry the launcher calls after loading the module.
extern "C" __attribute__((visibility("default"))) int zembrio_module_start(
    const QVariantMap* launchParameters, QQuickItem* root)
{
    return launchParameters && root ? 0 : 1;
}
