/*
 * Gives QML one object through which to call and observe the static overlay stack. It keeps no
 * state of its own: each getter reads PopUper afresh, and PopUper emits this object's change
 * signals.
 */
#include "module/ui/menu/Overlays.h"

#include "module/ui/menu/PopUper.h"

#include <QQmlEngine>

namespace lumo {

Overlays* Overlays::instance()
{
    static Overlays* one = new Overlays;
    return one;
}

Overlays* Overlays::create(QQmlEngine*, QJSEngine*)
{
    // Keeps the engine from deleting an object that PopUper also reaches through instance().
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QQuickItem* Overlays::currentScreen() const
{
    IPopUp* shown = PopUper::currentScreen();
    return shown ? shown->popupItem() : nullptr;
}

int Overlays::count() const
{
    return int(PopUper::popups().size());
}
void Overlays::show(QObject* overlay)
{
    // An object that is no overlay casts to null, which PopUper::show() ignores.
    PopUper::show(qobject_cast<IPopUp*>(overlay));
}
void Overlays::close()
{
    PopUper::close();
}
void Overlays::closeAll()
{
    PopUper::closeAll();
}

QVariant Overlays::removieWindows()
{
    const auto name = PopUper::removieWindows();
    // A nullptr variant reaches QML as null, not as undefined.
    return name ? QVariant(*name) : QVariant::fromValue(nullptr);
}

void Overlays::showCoinsShop(const QString& reason, int amount)
{
    PopUper::showCoinsShop(reason, amount);
}
void Overlays::showVipShop(const QString& reason)
{
    PopUper::showVipShop(reason);
}
void Overlays::showUserMenu(const QString& uid)
{
    PopUper::showUserMenu(uid);
}

} // namespace lumo
