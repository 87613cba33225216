#pragma once

#include "module/session/ServerNotices.h"
#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace lumo {

class FMSResponse;

// What the informer asks of the application object; without a hook there is no setting and
// nobody holds a session.
struct InformerServices {
    // The English bundle text of a settings key (Lumo::getSettingsString); none when missing.
    std::function<std::optional<QString>(const QString& key)> settingsString;
    std::function<bool()> logined; // $logined of Lumo
};

// The operators' notice: a server setting names a banner, its time window, repeat rule,
// audience and click action; a while after each connection it is evaluated and shown as a top
// banner when every rule allows. Class-wide; the instance only carries the notices.
class SoftInformer : public QObject {
    Q_OBJECT
public:
    static inline const QString DEFAULT_KEY = QStringLiteral("lumo_settings_soft_informer");
    static inline const QString GUEST_STORE = QStringLiteral("guest");
    static constexpr double DAY_MS = 86400000;

    static inline const QString FREQUENCY_ONCE = QStringLiteral("once");
    static inline const QString FREQUENCY_DAILY = QStringLiteral("daily");
    static inline const QString LOGIN_STATUS_GUEST = QStringLiteral("guest");
    static inline const QString LOGIN_STATUS_LOGINED = QStringLiteral("logined");

    static inline const QString COINS_STORE = QStringLiteral("coinsStore");
    static inline const QString STICKERS_STORE = QStringLiteral("stickersStore");
    static inline const QString CARD_STORE = QStringLiteral("cardStore");
    static inline const QString CARD_DESCRIPTION = QStringLiteral("cardDescription");
    static inline const QString GIFT_STORE = QStringLiteral("giftStore");
    static inline const QString OPEN_ROOM = QStringLiteral("openRoom");
    static inline const QString OPEN_PROFILE = QStringLiteral("openProfile");
    static inline const QString OPEN_SWIPE_MENU = QStringLiteral("openSwipeMenu");
    static inline const QString OPEN_DIALOG = QStringLiteral("openDialog");
    static inline const QString SHOW_LOG_IN = QStringLiteral("showLogIn");

    static SoftInformer* notifier();
    static void installServices(InformerServices services);

    // Evaluates the informer on every informerDue of the client object.
    static void attach(FMSResponse& response);

    // Evaluates the informer under `key` (the default key when none) and shows it when the
    // rules allow. A new evaluation drops the banner of an earlier one still waiting for its
    // picture.
    static void getInformer(const std::optional<QString>& key = std::nullopt);
    // The "cardDescription" action: the card whose number `id` holds; nothing when it holds none.
    static void openCardDiscription();

    // The id of the last informer that passed the rules; the actions read it when they run.
    static const QString& id();

    // The picture address of an informer's path: the image base followed by the path with {0}
    // as the resolution class, over https on the image base's host and under its folder; none
    // for a path that would leave it.
    static std::optional<QString> pictureUrl(const QString& path);

    static void reset();

signals:
    void bannerDue(const lumo::BannerRequest& request); // UpMessager::show

    // The ten actions, run by a tap on the banner.
    void coinsShopDue();                       // NavigationLogic::openShop
    void stickersDue(const QString& pack);     // NavigationLogic::openStickers, the cards page
    void cardShopDue();                        // PopUpCardsShop
    void cardInfoDue(int card);                // PopUpCardInfo
    void giftShopDue(const lumo::UserPtr& to); // SwipeGiftShop with its user
    void roomDue(const QString& roomId,
                 const QString& fullScreenUserId); // RoomsManager::goInRoom
    void profileDue(const lumo::UserPtr& user);    // NavigationLogic::openProfile
    void userMenuDue(const QString& userId);       // PopUper::showUserMenu
    void dialogDue(const lumo::UserPtr& peer);     // SwipeMenuDialog; null when not pooled
    void dialogsListDue();                         // SwipeMenuDialogsList
    void signInSheetDue();                         // showLogin of the launcher bridge

private:
    SoftInformer() = default;
};

} // namespace lumo
