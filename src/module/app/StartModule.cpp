#include "module/app/Lumo.h"

#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/ui/SkinnableComponent.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace lumo {

namespace {
// The module's root: fills the launcher's container; the launcher's events arrive here.
class ModuleRoot final : public QQuickItem {
public:
    explicit ModuleRoot(QQuickItem* container) : QQuickItem(container)
    {
        setSize(container->size());
        connect(container, &QQuickItem::widthChanged, this, [this, container] { setSize(container->size()); });
        connect(container, &QQuickItem::heightChanged, this, [this, container] { setSize(container->size()); });
    }
};
} // namespace

QQuickItem* startModule(const QVariantMap& launchParameters, QQuickItem* container)
{
    if (!container)
        return nullptr;
    auto* root = new ModuleRoot(container);
    // The module's own engine: the launcher's objects are never shared with the module.
    auto* engine = new QQmlEngine(root);

    // A fresh load: the settings' hosts come from the deployment configuration.
    Settings::reset();
    Lumo::initClass();
    auto* preloader = new LumoPreloader(root);
    auto* app = new Lumo(engine, root);
    app->setLaunchParameters(launchParameters);
    app->preinitialize(Lumo::screenDensity(container->window() ? container->window()->screen() : nullptr));
    // The application goes on stage only once the strings are in; the start-up follows.
    QObject::connect(preloader, &LumoPreloader::complete, app, [app, root] { app->setParentItem(root); });
    preloader->initialize(launchParameters);
    app->creationComplete();
    preloader->applicationInitialized();
    return root;
}

} // namespace lumo
