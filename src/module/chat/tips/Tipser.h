#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zb::store {
class Store;
}

namespace lumo {

// What the tips need of the application and the rooms; the start-up installs them. Unset: no
// user, no text but the key, no setting, and lines go nowhere.
struct TipsServices {
    std::function<bool()> signedIn;
    std::function<bool()> reviewMode;
    std::function<bool()> childLock;
    std::function<bool()> hasBadBuff;       // the signed-in user's
    std::function<bool()> broadcastingHere; // a registered user's own broadcast in the room
    std::function<QString(const QString& key)> text;
    std::function<std::optional<QString>(const QString& key)> setting;
    // A system line with its template values and, for rules, the press action.
    std::function<void(const QString& text, const QVariantMap& values, std::function<void()> press)>
        post;
    std::function<void(const QString& rulesText)> showRules;
    std::function<void(const QString& url)> openOutside;
    std::function<void()> openShop;
    std::function<void()> openMyPresents;
    std::function<void()> sendPresentToHeadUser;
    std::function<void()> sendEffectToHeadUser;
    std::function<void(bool allow)> setAllowNewcomerBonus;
    // A top banner with a picture address and a tap; the sign-in sheet.
    std::function<void(const QString& text, const QString& title, const QString& pictureUrl,
                       std::function<void()> tap)>
        banner;
    std::function<void()> showLogin;
    std::function<qint64()> now; // device clock, ms since the epoch
};

// Tips in the chat: the rules now and then, the promo offers, the rules text and its links,
// each tip backing off by how often it was shown. Static; the counts live in the user's store.
class Tipser {
public:
    static constexpr int RULE_MS = 120000;
    static constexpr int PROMO_DELAY_MS = 25000;
    static constexpr int PROMO_MS = 60000;
    static constexpr int SING_IN_TIPS_TIME_OUT = 120000;
    static inline const QString APP_STORE_ID = QStringLiteral("1000000000");
    static inline const QString LAST_TIMES = QStringLiteral("lastTimes");
    static inline const QString SHOW_COUNTS = QStringLiteral("showCounts");
    static inline const QString STORE_PREFIX = QStringLiteral("tips_stats_");
    static inline const QString RATE = QStringLiteral("maintain_app_for_exp_new");
    static inline const QString SHARE = QStringLiteral("share_for_exp_cron");
    static inline const QString NEWCOMER = QStringLiteral("newcomer_bonus_coins_cron");

    static void installServices(TipsServices services);
    static const TipsServices& services();

    // Back-off after `count` showings, ms.
    static qint64 ruleBackOff(int count);
    static qint64 promoBackOff(int count);
    // The key that fell due earliest before `now` (the first on a tie); none when none did.
    static std::optional<QString> chooseDue(const QStringList& keys,
                                            const std::function<qint64(int)>& backOff,
                                            const QVariantMap& lastTimes,
                                            const QVariantMap& showCounts, qint64 now);

    static void start();
    static void showRule();
    static void showPromoOffers();
    // Binds the user's tips store and rebuilds the links and the rules from the setting.
    static void setRules(std::shared_ptr<zb::store::Store> store);
    // The tips store of a user, through the store layer's naming.
    static std::shared_ptr<zb::store::Store> storeFor(const QString& uid);
    static void generateLinks();
    static void clickOnRule(const QString& uid);
    static void actionsForExp(const std::optional<QVariantMap>& actions);
    // 5000 ms later, a guest is asked to sign in: by a banner at most every 120000 ms, else by
    // a chat line.
    static void registerFullAccount();
    static constexpr int FULL_ACCOUNT_DELAY_MS = 5000;
    static const QVariantMap& actions();

    static const QStringList& viewerRules();
    static const QStringList& broadcastingRules();
    static const QStringList& promoOffers();
    static const QString& allRulesText();
    static const QVariantMap& links();

    static QString googlePlayID();
    static void setGooglePlayID(const QString& id);
    static QString helloMsgKey();
    static void setHelloMsgKey(const QString& key);

    static void reset();
};

} // namespace lumo
