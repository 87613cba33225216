#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"
#include "module/session/SoftInformer.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

// An overlay from the bridge's makers, shown when one is installed.
template <typename Maker, typename... A> void showMade(const Maker& maker, const A&... args)
{
    if (IPopUp* overlay = runHook(maker, args...).value_or(nullptr))
        PopUper::show(overlay);
}

template <typename Signal, typename Receiver>
void wire(const QObject* owner, Signal signal, Receiver receiver)
{
    QObject::connect(SoftInformer::notifier(), signal, owner, guarded(std::move(receiver)));
}

} // namespace

// The informer's banner and those of its actions whose screens exist; the coins, sticker,
// card and gift shops, the card popup, the room and the profile take theirs when they land.
void wireInformer(FMSResponse& response, QObject* owner)
{
    SoftInformer::installServices({
        .settingsString = &Lumo::getSettingsString,
        .logined = &Lumo::logined,
    });
    SoftInformer::attach(response);
    wire(owner, &SoftInformer::bannerDue, [](const BannerRequest& r) {
        UpMessageImage image;
        if (!r.picture.isNull())
            image = r.picture;
        UpMessager::show(r.text, r.title, r.action, image, r.pictureAction);
    });
    wire(owner, &SoftInformer::userMenuDue, &PopUper::showUserMenu);
    wire(owner, &SoftInformer::dialogDue,
         [](const UserPtr& peer) { showMade(APIProxy::services().makeDialog, peer); });
    wire(owner, &SoftInformer::dialogsListDue,
         [] { showMade(APIProxy::services().makeDialogsList); });
    wire(owner, &SoftInformer::signInSheetDue, [] {
        if (APIProxy* api = Lumo::api())
            api->showLogin();
    });
}

} // namespace lumo
