#include "module/chat/dialogs/SwipeMenuDialogsList.h"

#include "module/channels/MySO.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/text/MessageRender.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/ui/ShellServices.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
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
    std::function<void(const UserPtr&)> openDialog;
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
    m.openDialog = nullptr;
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

UserDialogPreview::UserDialogPreview(QQuickItem* parent) : QQuickItem(parent)
{
    setVisible(false); // until a user comes: an empty entry takes no room
    // A line stored or read elsewhere changes the dot and the text.
    connect(SwipeMenuDialog::notifier(), &DialogStoreNotifier::lineStored, this,
            [this](const QString& peer) {
                if (m_user && m_user->iid() == peer)
                    refresh();
            });
}

void UserDialogPreview::setData(User* user)
{
    if (m_user == user)
        return;
    m_user = user;
    refresh();
    emit dataChanged();
}

QString UserDialogPreview::getLastMessage(const QString& peer)
{
    const SwipeMenuDialog::Lines& lines = SwipeMenuDialog::dialog(peer);
    if (lines.empty())
        return {};
    const MessageModel& newest = *lines.back();
    const bool mine = newest.fromId() != peer;
    const QString text = MessageRender::isStickerText(newest.text())
                             ? Str::getBase(QStringLiteral("sticker"))
                             : newest.text().mid(1);
    return mine ? Str::getBase(QStringLiteral("you_msg"), text) : text;
}

void UserDialogPreview::refresh()
{
    const QString peer = m_user ? m_user->iid() : QString();
    const SwipeMenuDialog::Lines& lines = SwipeMenuDialog::dialog(peer);
    setVisible(m_user != nullptr);
    m_lastMsg = m_user ? getLastMessage(peer) : QString();
    m_msgDate = lines.empty() ? QString() : lines.back()->getDateString();
    m_unread = m_user && SwipeMenuDialogsList::isUnread(peer);
    emit contentChanged();
}

void UserDialogPreview::clicked()
{
    if (!m_user)
        return;
    // The dot goes at once, before the dialog opens.
    m_unread = false;
    emit contentChanged();
    for (QQuickItem* p = parentItem(); p; p = p->parentItem())
        if (auto* list = qobject_cast<SwipeMenuDialogsList*>(p)) {
            for (const UserPtr& u : list->rows())
                if (u.get() == m_user) {
                    list->rowClicked(u);
                    return;
                }
        }
    SwipeMenuDialogsList::addLastReadTimes(m_user->iid());
    SwipeMenuDialogsList::calcUnreadMessages();
}

SwipeMenuDialogsList::SwipeMenuDialogsList(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setNeedAuth(false);
    setScreenNameP(QStringLiteral("dialogsList"));
    connect(SwipeMenuDialog::notifier(), &DialogStoreNotifier::pageArrived, this,
            [this] { showPreviews(); });
    connect(SwipeMenuDialog::notifier(), &DialogStoreNotifier::lineStored, this,
            [this](const QString&, const MessageModelPtr& line) {
                if (PopUper::currentScreen() == this || isVisible())
                    updateMsg(line->fromId());
            });
    connect(SwipeMenuDialog::notifier(), &DialogStoreNotifier::cleared, this,
            [this] { showPreviews(); });
    // The first page of the log when none is in yet; its reply fills the list.
    if (SwipeMenuDialog::privsPagesLoaded() == 0)
        SwipeMenuDialog::loadPrivs();
    else
        showPreviews();
}

SwipeMenuDialogsList::~SwipeMenuDialogsList() = default;

QUrl SwipeMenuDialogsList::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/SwipeMenuDialogsListSkin.qml"));
}

void SwipeMenuDialogsList::setListState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit listStateChanged();
}

QString SwipeMenuDialogsList::title() const
{
    return Str::getBase(QStringLiteral("drawer_dialogs"));
}

QVariantList SwipeMenuDialogsList::dialogsCollection() const
{
    QVariantList out;
    for (const UserPtr& u : m_rows)
        out.append(QVariant::fromValue(static_cast<QObject*>(u.get())));
    return out;
}

void SwipeMenuDialogsList::showPreviews()
{
    m_allUsers.clear();
    const auto& dialogs = SwipeMenuDialog::myDialogs();
    for (auto it = dialogs.cbegin(); it != dialogs.cend(); ++it)
        if (!it->empty())
            m_allUsers.append(it.key());
    showMessages();
}

void SwipeMenuDialogsList::showMessages()
{
    const auto newest = [](const QString& peer) {
        const SwipeMenuDialog::Lines& l = SwipeMenuDialog::dialog(peer);
        return l.empty() ? -1.0 : l.back()->timestamp();
    };
    // Newest dialog first; equal times by id, so the order never flickers.
    std::sort(m_allUsers.begin(), m_allUsers.end(), [&](const QString& a, const QString& b) {
        const double ta = newest(a), tb = newest(b);
        return ta != tb ? ta > tb : a < b;
    });
    const QStringList ids = m_allUsers.mid(0, m_usersLoaded);
    const quint64 fill = ++m_fill;
    QPointer<SwipeMenuDialogsList> self(this);
    UserLoader::loadUsers(ids, [self, fill, ids](const UserLoader::UsersMap& users) {
        if (!self || self->m_fill != fill)
            return;
        self->m_rows.clear();
        for (int i = 0; i < self->m_usersLoaded; ++i)
            self->m_rows.append(i < ids.size() ? users.value(ids.at(i)) : nullptr);
        emit self->dialogsChanged();
        self->setListState(QStringLiteral("normal"));
    });
}

void SwipeMenuDialogsList::updateMsg(const QString& senderId)
{
    const UserPtr& me = My::info();
    if (me && senderId == me->iid())
        return;
    showMessages();
}

bool SwipeMenuDialogsList::loadMore()
{
    if (m_state != u"normal" || m_usersLoaded >= m_allUsers.size())
        return false;
    setListState(QStringLiteral("loadMore"));
    m_usersLoaded += userPackSize;
    showMessages();
    return true;
}

void SwipeMenuDialogsList::onViewportPropertyChange(const char* property)
{
    if (m_state == u"loadMore")
        return;
    QQuickItem* view = viewport();
    if (view && qstrcmp(property, "contentY") == 0) {
        const double y = view->property("contentY").toDouble();
        const double content = view->property("contentHeight").toDouble();
        if (y + view->height() > content - LOAD_MORE_MARGIN * shell::scale() && loadMore())
            return;
    }
    SwipeSkinContainer::onViewportPropertyChange(property);
}

void SwipeMenuDialogsList::rowClicked(const UserPtr& user)
{
    if (!user)
        return;
    addLastReadTimes(user->iid());
    calcUnreadMessages();
    if (marks().openDialog)
        marks().openDialog(user);
}

void SwipeMenuDialogsList::setDialogOpener(std::function<void(const UserPtr&)> opener)
{
    marks().openDialog = std::move(opener);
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
