#pragma once

#include "platform/rtmp/Peer.h"

#include <functional>
#include <optional>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumo {

class FMSResponse;

// What the account calls ask of parts above them; without an answer the default holds.
struct AccountServices {
    // SwipeDailyBonusDescr::showBonusMsgNow: the app was opened from the daily-bonus
    // notification, so the bonus banner comes quickly. False without the hook.
    std::function<bool()> showBonusMsgNow;
};

// The server's calls on the signed-in user's account: the session's end and rejection, coins and
// experience, pooled users' fields, energy, the chat mute, received cards, the daily bonus and the
// broadcast reward.
class AccountCalls : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 BONUS_BANNER_SOON_MS = 300;
    static constexpr qint64 BONUS_BANNER_MS = 6000;
    static constexpr qint64 PROMO_OFFERS_DELAY_MS = 30000;
    static constexpr int NO_REWARD = -1;
    static inline const QString MAIN_CHAT = QStringLiteral("main_chat");

    // Registers the calls on the owner's client object.
    explicit AccountCalls(FMSResponse& owner);

    static void installServices(AccountServices services);
    static const AccountServices& services();

    // The server rejected the session.
    void authError();
    // Also called with the balance and experience of a server reply or a paid effect.
    void updateCoinsAndExp(int coins, int experience);

signals:
    // logoutAms, in its order
    void privateDialogsCleared();                       // SwipeMenuDialog::clearPrivs
    void childLockCleared();                            // Lumo::setChildLock(false)
    void fineClosed();                                  // Lumo::setFineOpened(false)
    void stickersCleared();                             // PopUpStickers::stickers = {}
    void mainChatHistoryDue(const QVariantList& lines); // renderHistory, "main_chat", forced
    void progressDone();                                // UniversalActions::progressDialog(false)

    // bonus, and a tap on its banner or on the banner's picture
    void bonusReminderDue();                           // SwipeDailyBonusDescr::sendPushReminder
    void dailyBonusSheetDue(std::optional<int> taken); // SwipeDailyBonusDescr via PopUper::show
    void cardInfoDue(int card);                        // PopUpCardInfo via PopUper::show

    // broadcastReward: SwipeBroadcastEnd's endTime and cardType set, a new sheet via
    // PopUper::show.
    void broadcastEndDue(int card, qint64 endTime);

private:
    void add(const QString& name, std::function<void(const zb::rtmp::Args&)> handler);

    // `history` re-renders the main chat; none leaves it as it is.
    void logoutAms(const std::optional<QVariantList>& history);
    // Each value goes with the name at its position; a name past the values gets its field's
    // empty value.
    void updateUserFields(const QString& userId, const QStringList& names,
                          const QVariantList& values);
    void onAddCards(int card, int change, int total);
    void bonus(int card, int count, std::optional<int> bonusesTaken);
    void bonusPictureArrived(int card, std::optional<int> bonusesTaken, const QImage& picture);
    void broadcastReward(int card);

    FMSResponse& m_owner;
};

} // namespace lumo
