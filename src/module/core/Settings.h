#pragma once

#include "module/core/Observable.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <limits>
#include <memory>

namespace lumo {

class UsersBun;

// Picture size classes; only SMALL, MIDDLE and LARGE are ever selected.
class Resolution {
public:
    static inline const QString SMALL = QStringLiteral("s");
    static inline const QString MIDDLE = QStringLiteral("m");
    static inline const QString LARGE = QStringLiteral("l");
    static inline const QString ULTRA = QStringLiteral("u");
    static inline const QString EXTREME = QStringLiteral("e");
};

// The module's process-wide settings: server endpoints, layout values and the economy values
// the server overwrites. Fields are read and written directly; Observable ones tell
// SettingsNotifier when they change. Host names come from the deployment configuration:
// reset() (run when the module loads) reads them.
class Settings {
    static void notifyChanged(const char* name, const char* property, const QVariant& old, const QVariant& now);
    static constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

public:
    static inline const QString MOBILE = QStringLiteral("mobile");
    static inline const QString PAD = QStringLiteral("pad");

    static constexpr quint32 TEXT_COL = 0x212121;
    static constexpr quint32 TEXT_COL_SYSTEM = 0x000000;
    static constexpr quint32 TEXT_COL_LINK_WATCHME = 0xB52F7B;

    static inline Observable<QString> protocol{"protocol", "protocol", QStringLiteral("https"), &notifyChanged};
    static inline QString FMS_URL{};
    static inline QString FMS_MAIN{};
    static inline QString FMS_LOCAL{};
    static inline QString FMS_URL_LIVE{};
    static inline QString FMS_MAIN_LIVE{};
    static inline QString FMS_LOCAL_LIVE{};
    static inline Observable<QString> QUELLOR_URL{"QUELLOR_URL", "quellorUrl", QString(), &notifyChanged};
    static inline QString MAIN_QUELLOR{};
    static inline QString TEST_QUELLOR{};
    static inline Observable<QString> PREVIEW_URL{"PREVIEW_URL", "previewUrl", QStringLiteral("uploads/users_photo/previews/lumo/"), &notifyChanged};
    static inline QString INFO_URL{};
    static inline QString MAIN_INFO_URL{};
    static inline QString TEST_INFO_URL{};
    static inline Observable<QString> IMG_URL{"IMG_URL", "imgUrl", QString(), &notifyChanged};
    static inline QString MAIN_IMG_URL{};
    static inline QString TEST_IMG_URL{};
    static inline QString ONE_SIGNAL_APP_ID{};
    static inline Observable<int> W{"W", "w", 760, &notifyChanged};
    static inline Observable<int> H{"H", "h", 650, &notifyChanged};
    static inline Observable<double> SCALE_N{"SCALE_N", "scaleN", 1, &notifyChanged};
    static inline double bitmapScale{1};
    static inline Observable<QString> RESOLUTION{"RESOLUTION", "resolution", Resolution::SMALL, &notifyChanged};
    static inline Observable<int> PAD_MIN_PX{"PAD_MIN_PX", "padMinPx", 620, &notifyChanged};
    static inline Observable<bool> landscape{"landscape", "landscape", true, &notifyChanged};
    static inline Observable<QString> currentState{"currentState", "currentState", PAD, &notifyChanged};
    static inline Observable<int> drawerW{"drawerW", "drawerW", 256, &notifyChanged};
    static inline Observable<int> alwaysDrawer{"alwaysDrawer", "alwaysDrawer", 1215752191, &notifyChanged};
    static inline Observable<bool> alwaysDrawerB{"alwaysDrawerB", "alwaysDrawerB", false, &notifyChanged};
    static inline Observable<int> chatOnMainW{"chatOnMainW", "chatOnMainW", 1316134911, &notifyChanged};
    static inline Observable<bool> chatOnMainVisible{"chatOnMainVisible", "chatOnMainVisible", false, &notifyChanged};
    static inline Observable<int> chatOnMainH{"chatOnMainH", "chatOnMainH", 1215752191, &notifyChanged};
    static inline Observable<int> chatHalfW{"chatHalfW", "chatHalfW", 980, &notifyChanged};
    static inline Observable<int> minChatW{"minChatW", "minChatW", 256, &notifyChanged};
    static inline Observable<int> minChatMaxW{"minChatMaxW", "minChatMaxW", 460, &notifyChanged};
    static inline Observable<int> maxChatW{"maxChatW", "maxChatW", 500, &notifyChanged};
    static inline Observable<QString> backButtonLabel{"backButtonLabel", "backButtonLabel", QString(QChar(0xE825)), &notifyChanged};
    static inline Observable<int> numInLivingroom{"numInLivingroom", "numInLivingroom", 1, &notifyChanged};
    static inline Observable<int> unreadDialogs{"unreadDialogs", "unreadDialogs", 0, &notifyChanged};
    static inline Observable<int> unreadMessagesMainChat{"unreadMessagesMainChat", "unreadMessagesMainChat", 0, &notifyChanged};
    static inline Observable<int> vipCost{"vipCost", "vipCost", 7300, &notifyChanged};
    static inline Observable<int> vipSupportCost{"vipSupportCost", "vipSupportCost", 10000, &notifyChanged};
    static inline Observable<double> sellForMoneyGiftCoof{"sellForMoneyGiftCoof", "sellForMoneyGiftCoof", NOT_A_NUMBER, &notifyChanged};
    static inline Observable<double> sellPresentCoof{"sellPresentCoof", "sellPresentCoof", NOT_A_NUMBER, &notifyChanged};
    static inline Observable<std::shared_ptr<UsersBun>> usersBun{"usersBun", "usersBun", nullptr, &notifyChanged};
    static inline Observable<double> mainInRoomCoof{"mainInRoomCoof", "mainInRoomCoof", NOT_A_NUMBER, &notifyChanged};
    static inline int unBunMinnetCost{0};
    static inline Observable<int> chargeVoteMultiplier{"chargeVoteMultiplier", "chargeVoteMultiplier", 3, &notifyChanged};
    static inline Observable<int> moneyForPrivateMsg{"moneyForPrivateMsg", "moneyForPrivateMsg", 10, &notifyChanged};
    static inline QVariantMap stickersPacks{QVariantMap()};
    static inline Observable<QVariantList> actualBerryPrice{"actualBerryPrice", "actualBerryPrice", QVariantList(), &notifyChanged};
    static inline int VIDW{480};
    static inline int VIDH{360};
    static inline int expMultiplier{1};
    static inline QVariantMap actionsForExp{QVariantMap()};
    static inline int privateLiveTime{3600000};

    // Every field back to its value at load, with the hosts read from the deployment
    // configuration.
    static void reset();

    // Start-up: the main set of addresses and the back-button glyph.
    static void selectMainEndpoints();
    // The density table; a density not in it leaves the values as they are.
    static void applyDensity(int dpi);
    // W, H, landscape and currentState for a stage of that many pixels.
    static void applyStageSize(double pixelWidth, double pixelHeight);
    // chatHalfW, alwaysDrawerB and chatOnMainVisible after a resize; `mainGroupWidth` is the
    // chat width in portrait.
    static void applyChatLayout(int mainGroupWidth);

    // A text read as a base-36 integer; NaN when it starts with no base-36 digit.
    static double parseTime36To10(const QString& text);
    static int getRealBitmapSize(double units);

    // The server's "settings" record: the ten economy keys, in order. `wrapBun` builds the
    // tariff table from the "usersBun" value (an empty map when the key is missing).
    static void copyServerSettings(const QVariantMap& settings,
                                   const std::function<std::shared_ptr<UsersBun>(const QVariantMap&)>& wrapBun);
    // actualBerryPrice from the server's "prices" record.
    static void copyPrices(const QVariantMap& prices, const QString& launchMode);
    // VIDW and VIDH from "settings" (an empty map when it is missing).
    static void copyVideoSize(const QVariantMap& settings);
    // expMultiplier and actionsForExp from the log-in reply.
    static void copyLoginReply(const QVariantMap& reply);

    // The server's numbers as the module reads them: whole numbers cut (and 0 for anything
    // that is not a number), reals as sent (NaN for anything missing or not a number).
    static int toWhole(const QVariant& value);
    static double toReal(const QVariant& value);

private:
    static inline QString connectionStyle{QStringLiteral("rtmp")};
};

} // namespace lumo
