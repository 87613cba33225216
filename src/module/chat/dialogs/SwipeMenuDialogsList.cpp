#include "module/chat/dialogs/SwipeMenuDialogsList.h"

#include "module/channels/MySO.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <limits>
#include <memory>

namespace lumo {

namespace {

struct Marks {
    QString owner; // whose marks these are; empty before the first use
    QHash<QString, double> marks;
    bool savingMarks = false;
    // The count's pending write, for the user it was counted for.
    bool savingCount = false;
    QString countOwner;
    int count = 0;
    std::unique_ptr<QObject> timers = std::make_unique<QObject>();
};

Marks& marks()
{
    static Marks m;
    return m;
}

void resetMarks()
{
    Marks& m = marks();
    m.owner.clear();
    m.marks.clear();
    m.savingMarks = false;
    m.savingCount = false;
    m.countOwner.clear();
    m.count = 0;
    m.timers = std::make_unique<QObject>(); // drops the pending writes
}

const ModuleReset resetReadMarks(ResetOrder::ChatScreen, &resetMarks);

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

void writeMarks();
void writeCount();

// The marks of the signed-in user, read from that user's store when the account changed.
Marks& loaded()
{
    Marks& m = marks();
    const QString me = ownId();
    if (m.owner == me)
        return m;
    // The previous user's pending write goes to that user's store now, not later to the next.
    if (m.savingMarks) {
        writeMarks();
        m.timers = std::make_unique<QObject>();
        if (m.savingCount)
            writeCount();
    }
    m.marks.clear();
    m.owner = me;
    if (me.isEmpty())
        return m;
    const QVariantMap stored =
        MySO::getLSO(SwipeMenuDialogsList::MARKS_STORE + me, SwipeMenuDialogsList::MARKS_KEY)
            .toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        bool ok = false;
        const double ms = it.value().toDouble(&ok);
        if (ok && it.key() != SwipeMenuDialogsList::ME_KEY && ms > 0)
            m.marks.insert(it.key(), ms);
    }
    return m;
}

void writeMarks()
{
    Marks& m = marks();
    m.savingMarks = false;
    if (m.owner.isEmpty())
        return;
    QVariantMap out;
    for (auto it = m.marks.cbegin(); it != m.marks.cend(); ++it)
        out.insert(it.key(), it.value());
    out.insert(SwipeMenuDialogsList::ME_KEY, m.owner);
    MySO::putLSO(SwipeMenuDialogsList::MARKS_STORE + m.owner, SwipeMenuDialogsList::MARKS_KEY, out);
}

void writeCount()
{
    Marks& m = marks();
    m.savingCount = false;
    if (!m.countOwner.isEmpty())
        MySO::putLSO(SwipeMenuDialogsList::UNREAD_STORE + m.countOwner,
                     SwipeMenuDialogsList::UNREAD_KEY, m.count);
}

} // namespace

SwipeMenuDialogsList::SwipeMenuDialogsList(QQuickItem* parent)
    : InterimSheet(QStringLiteral("dialogsList"), parent)
{
    // The list needs the first page of the log when nothing is in yet.
    if (SwipeMenuDialog::privsPagesLoaded() == 0)
        SwipeMenuDialog::loadPrivs();
}

void SwipeMenuDialogsList::addLastReadTimes(const QString& uid)
{
    Marks& m = loaded();
    if (uid.isEmpty() || m.owner.isEmpty())
        return;
    m.marks.insert(uid, double(zb::time::wallNow() + MARK_AHEAD_MS));
    if (m.savingMarks)
        return;
    m.savingMarks = true;
    zb::time::Timer::singleShot(SAVE_DELAY_MS, m.timers.get(), &writeMarks);
}

double SwipeMenuDialogsList::getLastReadTimes(const QString& uid)
{
    return loaded().marks.value(uid, 0);
}

double SwipeMenuDialogsList::getMaxLastReadTime()
{
    double latest = 1;
    for (double ms : loaded().marks)
        latest = std::max(latest, ms);
    return latest;
}

bool SwipeMenuDialogsList::isUnread(const QString& peer)
{
    const SwipeMenuDialog::Lines& lines = SwipeMenuDialog::dialog(peer);
    if (lines.empty())
        return false;
    const MessageModel& newest = *lines.back();
    return newest.fromId() != ownId() && getLastReadTimes(peer) < newest.timestamp() * 1000;
}

void SwipeMenuDialogsList::calcUnreadMessages()
{
    int count = 0;
    const auto& dialogs = SwipeMenuDialog::myDialogs();
    for (auto it = dialogs.cbegin(); it != dialogs.cend(); ++it)
        if (isUnread(it.key()))
            ++count;
    Settings::unreadDialogs = count;
    saveUnreadMessages();
}

void SwipeMenuDialogsList::saveUnreadMessages()
{
    Marks& m = marks();
    const QString me = ownId();
    if (me.isEmpty())
        return;
    // A pending write for another user goes out first.
    if (m.savingCount && m.countOwner != me)
        writeCount();
    m.countOwner = me;
    m.count = Settings::unreadDialogs;
    if (m.savingCount)
        return;
    m.savingCount = true;
    zb::time::Timer::singleShot(SAVE_DELAY_MS, m.timers.get(), &writeCount);
}

void SwipeMenuDialogsList::loadUnreadMessages()
{
    const QString me = ownId();
    if (me.isEmpty())
        return;
    const QVariant stored = MySO::getLSO(UNREAD_STORE + me, UNREAD_KEY);
    if (!stored.isValid() || stored.isNull()) {
        Settings::unreadDialogs = 0;
        return;
    }
    // A value that is no count is an error: the count stays as it was.
    bool ok = false;
    const double count = stored.toDouble(&ok);
    if (ok && count >= 0 && count <= double(std::numeric_limits<int>::max()))
        Settings::unreadDialogs = int(count);
}

void SwipeMenuDialogsList::flushAndForget()
{
    Marks& m = marks();
    m.timers = std::make_unique<QObject>();
    if (m.savingMarks)
        writeMarks();
    if (m.savingCount)
        writeCount();
    m.owner.clear();
    m.marks.clear();
    m.countOwner.clear();
}

} // namespace lumo
