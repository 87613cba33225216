/*
 * Connects the signals of the account calls and of the user's balances to their effects. Flags and
 * the progress dialog are changed directly; the remaining receivers only write to the state log.
 * Run it once per response and owner: connections to lambdas are not deduplicated, so a second run
 * would double each effect.
 */
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

// The owner is the connection's context object, so destroying it disconnects the receiver. Each
// receiver goes through guarded before it is connected.
template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// What has no screen yet goes to the state log, so a run shows what the account calls did.
void logState(const char* what)
{
    qCInfo(lcState, "%s", what);
}

} // namespace

void wireAccountCalls(FMSResponse& response, QObject* owner)
{
    const AccountCalls* account = &response.account();
    wire(account, &AccountCalls::privateDialogsCleared, owner,
         [] { logState("private dialogs forgotten"); });
    wire(account, &AccountCalls::childLockCleared, owner, [] { Lumo::setChildLock(false); });
    wire(account, &AccountCalls::fineClosed, owner, [] { Lumo::setFineOpened(false); });
    wire(account, &AccountCalls::stickersCleared, owner, [] { logState("sticker packs emptied"); });
    wire(account, &AccountCalls::mainChatHistoryDue, owner, [](const QVariantList& lines) {
        qCInfo(lcState, "chat %s rendered from %lld lines", qPrintable(AccountCalls::MAIN_CHAT),
               qlonglong(lines.size()));
    });
    wire(account, &AccountCalls::progressDone, owner,
         [] { UniversalActions::progressDialog(false); });
    wire(account, &AccountCalls::bonusReminderDue, owner,
         [] { logState("daily bonus reminder scheduled"); });
    wire(account, &AccountCalls::dailyBonusSheetDue, owner, [](std::optional<int> taken) {
        // No value and a value of 0 give the same log line, since an empty optional is printed as
        // 0.
        qCInfo(lcState, "daily bonus sheet: %d taken", taken.value_or(0));
    });
    wire(account, &AccountCalls::cardInfoDue, owner,
         [](int card) { qCInfo(lcState, "card %d details", card); });
    // broadcastEndDue: CallWiring.

    // The balances have no screen yet either.
    const MyNotifier* my = My::notifier();
    // The balance is read from My when the receiver runs, not taken from the signal, so the line
    // shows the value held at that moment.
    wire(my, &MyNotifier::coinsChanged, owner, [] { qCInfo(lcState, "coins %d", My::coins()); });
    wire(my, &MyNotifier::energyChanged, owner,
         [] { qCInfo(lcState, "energy spent %d", My::energy()); });
    wire(my, &MyNotifier::cardsChanged, owner, [] {
        QStringList counts;
        // Entries a with 2 and b with 1 are logged as "cards a=2,b=1"; an empty collection leaves
        // nothing after the word.
        for (auto it = My::cards().cbegin(); it != My::cards().cend(); ++it)
            counts << it.key() + u'=' + it.value().toString();
        qCInfo(lcState, "cards %s", qPrintable(counts.join(u',')));
    });
}

} // namespace lumo
