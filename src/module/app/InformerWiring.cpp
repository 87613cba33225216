#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSResponse.h"
#include "module/session/SoftInformer.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/User.h"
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

// The informer's banner and those of its actions whose screens exist; the card and gift
// shops and the card popup take theirs when they land.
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
    wire(owner, &SoftInformer::coinsShopDue, [] { NavigationLogic::openShop(); });
    wire(owner, &SoftInformer::stickersDue,
         [](const QString& pack) { NavigationLogic::openStickers(pack); });
    wire(owner, &SoftInformer::roomDue, [](const QString& room, const QString& fullScreenUser) {
        RoomsManager::goInRoom(room, fullScreenUser);
    });
    // Without a user record there is no profile to show (an empty id would be the own one).
    wire(owner, &SoftInformer::profileDue, [](const UserPtr& user) {
        if (user && !user->iid().isEmpty())
            NavigationLogic::openProfile(user->iid());
    });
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
