#pragma once

#include "module/core/Observable.h"

#include <functional>
#include <limits>
#include <memory>

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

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
// the server overwrites. Fields are read and written directly; those with a property name
// tell SettingsNotifier when they change. Host names come from the deployment configuration:
// reset() (run when the module loads) reads them.
class Settings {
    // Every field below, in declaration order, so reset() restores them without restating
    // their values.
    static FieldGroup& fields();
    static void notifyChanged(const char* name, const char* property, const QVariant& old,
                              const QVariant& now);
    static constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

public:
    static inline const QString MOBILE = QStringLiteral("mobile");
    static inline const QString PAD = QStringLiteral("pad");

    static constexpr quint32 TEXT_COL = 0x212121;
    static constexpr quint32 TEXT_COL_SYSTEM = 0x000000;
    static constexpr quint32 TEXT_COL_LINK_WATCHME = 0xB52F7B;

    static inline Observable<QString> protocol{fields(), "protocol", "protocol",
                                               QStringLiteral("https"), &notifyChanged};
    static inline QString FMS_URL{};
    static inline QString FMS_MAIN{};
    static inline QString FMS_LOCAL{};
    static inline QString FMS_URL_LIVE{};
    static inline QString FMS_MAIN_LIVE{};
    static inline QString FMS_LOCAL_LIVE{};
    static inline Observable<QString> QUELLOR_URL{fields(), "QUELLOR_URL", "quellorUrl", QString(),
                                                  &notifyChanged};
    static inline QString MAIN_QUELLOR{};
    static inline QString TEST_QUELLOR{};
    static inline Observable<QString> PREVIEW_URL{
        fields(), "PREVIEW_URL", "previewUrl", QStringLiteral("uploads/users_photo/previews/lumo/"),
        &notifyChanged};
    static inline QString INFO_URL{};
    static inline QString MAIN_INFO_URL{};
    static inline QString TEST_INFO_URL{};
    static inline Observable<QString> IMG_URL{fields(), "IMG_URL", "imgUrl", QString(),
                                              &notifyChanged};
    static inline QString MAIN_IMG_URL{};
    static inline QString TEST_IMG_URL{};
    static inline QString ONE_SIGNAL_APP_ID{};
    static inline Observable<int> W{fields(), "W", "w", 760, &notifyChanged};
    static inline Observable<int> H{fields(), "H", "h", 650, &notifyChanged};
    static inline Observable<double> SCALE_N{fields(), "SCALE_N", "scaleN", 1, &notifyChanged};
    static inline Observable<double> bitmapScale{fields(), "bitmapScale", nullptr, 1};
    static inline Observable<QString> RESOLUTION{fields(), "RESOLUTION", "resolution",
                                                 Resolution::SMALL, &notifyChanged};
    static inline Observable<int> PAD_MIN_PX{fields(), "PAD_MIN_PX", "padMinPx", 620,
                                             &notifyChanged};
    static inline Observable<bool> landscape{fields(), "landscape", "landscape", true,
                                             &notifyChanged};
    static inline Observable<QString> currentState{fields(), "currentState", "currentState", PAD,
                                                   &notifyChanged};
    static inline Observable<int> drawerW{fields(), "drawerW", "drawerW", 256, &notifyChanged};
    static inline Observable<int> alwaysDrawer{fields(), "alwaysDrawer", "alwaysDrawer", 1215752191,
                                               &notifyChanged};
    static inline Observable<bool> alwaysDrawerB{fields(), "alwaysDrawerB", "alwaysDrawerB", false,
                                                 &notifyChanged};
    static inline Observable<int> chatOnMainW{fields(), "chatOnMainW", "chatOnMainW", 1316134911,
                                              &notifyChanged};
    static inline Observable<bool> chatOnMainVisible{fields(), "chatOnMainVisible",
                                                     "chatOnMainVisible", false, &notifyChanged};
    static inline Observable<int> chatOnMainH{fields(), "chatOnMainH", "chatOnMainH", 1215752191,
                                              &notifyChanged};
    static inline Observable<int> chatHalfW{fields(), "chatHalfW", "chatHalfW", 980,
                                            &notifyChanged};
    static inline Observable<int> minChatW{fields(), "minChatW", "minChatW", 256, &notifyChanged};
    static inline Observable<int> minChatMaxW{fields(), "minChatMaxW", "minChatMaxW", 460,
                                              &notifyChanged};
    static inline Observable<int> maxChatW{fields(), "maxChatW", "maxChatW", 500, &notifyChanged};
    static inline Observable<QString> backButtonLabel{
        fields(), "backButtonLabel", "backButtonLabel", QString(QChar(0xE825)), &notifyChanged};
    static inline Observable<int> numInLivingroom{fields(), "numInLivingroom", "numInLivingroom", 1,
                                                  &notifyChanged};
    static inline Observable<int> unreadDialogs{fields(), "unreadDialogs", "unreadDialogs", 0,
                                                &notifyChanged};
    static inline Observable<int> unreadMessagesMainChat{
        fields(), "unreadMessagesMainChat", "unreadMessagesMainChat", 0, &notifyChanged};
    static inline Observable<int> vipCost{fields(), "vipCost", "vipCost", 7300, &notifyChanged};
    static inline Observable<int> vipSupportCost{fields(), "vipSupportCost", "vipSupportCost",
                                                 10000, &notifyChanged};
    static inline Observable<double> sellForMoneyGiftCoof{
        fields(), "sellForMoneyGiftCoof", "sellForMoneyGiftCoof", NOT_A_NUMBER, &notifyChanged};
    static inline Observable<double> sellPresentCoof{fields(), "sellPresentCoof", "sellPresentCoof",
                                                     NOT_A_NUMBER, &notifyChanged};
    static inline Observable<std::shared_ptr<UsersBun>> usersBun{fields(), "usersBun", "usersBun",
                                                                 nullptr, &notifyChanged};
    static inline Observable<double> mainInRoomCoof{fields(), "mainInRoomCoof", "mainInRoomCoof",
                                                    NOT_A_NUMBER, &notifyChanged};
    static inline Observable<int> unBunMinnetCost{fields(), "unBunMinnetCost", nullptr, 0};
    static inline Observable<int> chargeVoteMultiplier{fields(), "chargeVoteMultiplier",
                                                       "chargeVoteMultiplier", 3, &notifyChanged};
    static inline Observable<int> moneyForPrivateMsg{fields(), "moneyForPrivateMsg",
                                                     "moneyForPrivateMsg", 10, &notifyChanged};
    static inline Observable<QVariantMap> stickersPacks{fields(), "stickersPacks", nullptr,
                                                        QVariantMap()};
    static inline Observable<QVariantList> actualBerryPrice{
        fields(), "actualBerryPrice", "actualBerryPrice", QVariantList(), &notifyChanged};
    static inline Observable<int> VIDW{fields(), "VIDW", nullptr, 480};
    static inline Observable<int> VIDH{fields(), "VIDH", nullptr, 360};
    static inline Observable<int> expMultiplier{fields(), "expMultiplier", nullptr, 1};
    static inline Observable<QVariantMap> actionsForExp{fields(), "actionsForExp", nullptr,
                                                        QVariantMap()};
    static inline Observable<int> privateLiveTime{fields(), "privateLiveTime", nullptr, 3600000};

    // Every field back to its initial value, with the hosts read from the deployment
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
    static void
    copyServerSettings(const QVariantMap& settings,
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

// Restoring the tariff table goes through QVariant wherever the header is used.
Q_DECLARE_METATYPE(std::shared_ptr<lumo::UsersBun>)
