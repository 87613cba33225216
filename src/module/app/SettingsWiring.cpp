#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/settings/SwipeLogIn.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/utils/Hooks.h"

namespace lumo {

// The settings sheets' reach above the screens: the bridge's sign-in sheet, the interface
// language and the bridge's full screen. The log-out's claims, the rules, the daily bonus and
// the support rows wait for the moderation, chat tips, bonus and support features.
void wireSettings(QObject* owner)
{
    BridgeServices services = APIProxy::services();
    services.makeLogInSheet = []() -> IPopUp* { return new SwipeLogIn; };
    APIProxy::installServices(std::move(services));

    SettingsActions* actions = SwipeMenuSettings::actions();
    QObject::connect(actions, &SettingsActions::languageChosen, owner,
                     guarded([](const QString& locale) {
                         if (Lumo* app = Lumo::app())
                             app->setLangModule(locale);
                     }));
    QObject::connect(actions, &SettingsActions::fullscreenWanted, owner, guarded([] {
                         if (APIProxy* api = Lumo::api())
                             api->fullscreen();
                     }));
}

} // namespace lumo
