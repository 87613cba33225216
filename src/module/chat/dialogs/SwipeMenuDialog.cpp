#include "module/chat/dialogs/SwipeMenuDialog.h"

#include "module/chat/dialogs/PrivLog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/chat/text/MessageRender.h"
#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/LoggerClient.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"
#include "platform/amf/Value.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

#include <QPointer>
#include <QSet>

namespace lumo {

namespace {

struct State {
    QHash<QString, SwipeMenuDialog::Lines> dialogs;
    int pagesLoaded = 0;
    bool loadedAll = false;
    int bitmapsToLoad = 0;
    QHash<QString, bool> fans;
    // Live lines not yet matched with their copy in the log.
    QSet<const MessageModel*> live;
    // Bumped by the log-out, so replies and pictures asked for before it are dropped.
    quint64 generation = 0;
    SwipeMenuDialog::Services services;
    std::unique_ptr<DialogStoreNotifier> notifier;
};

State& state()
{
    static State s;
    return s;
}

void resetState()
{
    State& s = state();
    s.dialogs.clear();
    s.pagesLoaded = 0;
    s.loadedAll = false;
    s.bitmapsToLoad = 0;
    s.fans.clear();
    s.live.clear();
    ++s.generation;
    s.services = SwipeMenuDialog::defaultServices();
}

const ModuleReset resetDialogs(ResetOrder::ChatScreen, &resetState);

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

bool signedIn(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String("n");
}

bool sameLine(const MessageModel& a, const MessageModel& b)
{
    return a.fromId() == b.fromId() && a.toId() == b.toId() && a.text() == b.text();
}

// After the last line whose time is not later than the line's own.
void place(SwipeMenuDialog::Lines& lines, const MessageModelPtr& line)
{
    const auto at = std::upper_bound(
        lines.begin(), lines.end(), line->timestamp(),
        [](double t, const MessageModelPtr& other) { return t < other->timestamp(); });
    lines.insert(at, line);
}

// A line that is already stored is not stored again; a live line takes the log's time of
// its copy. True when the line is new.
bool merge(SwipeMenuDialog::Lines& lines, const MessageModelPtr& line, bool fromLog)
{
    State& s = state();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        const MessageModelPtr& old = *it;
        if (!sameLine(*old, *line))
            continue;
        if (old->timestamp() == line->timestamp())
            return false;
        if (fromLog && s.live.contains(old.get()) &&
            std::fabs(old->timestamp() - line->timestamp()) <= SwipeMenuDialog::MERGE_WINDOW_S) {
            s.live.remove(old.get());
            MessageModelPtr kept = old;
            lines.erase(it);
            kept->setTimestamp(line->timestamp());
            place(lines, kept);
            return false;
        }
    }
    return true;
}

void store(const QString& key, const MessageModelPtr& line, bool byTime, bool fromLog)
{
    State& s = state();
    SwipeMenuDialog::Lines& lines = s.dialogs[key];
    if (merge(lines, line, fromLog)) {
        place(lines, line);
        if (!fromLog)
            s.live.insert(line.get());
        emit SwipeMenuDialog::notifier()->lineStored(key, line, byTime);
    }
    if (s.services.showsPeer && runHook(s.services.showsPeer, key).value_or(false))
        SwipeMenuDialogsList::addLastReadTimes(key);
}

void add(const QString& key, const MessageModelPtr& model, bool fromLog)
{
    State& s = state();
    const QString me = ownId();
    if (!signedIn(me) || key.isEmpty() || (model->fromId() != me && model->toId() != me))
        return;
    s.dialogs[key]; // the dialog exists from its first line on, even while a picture loads
    if (std::isnan(model->timestamp()))
        model->setTimestamp(double(zb::time::wallNow()) / 1000.0);
    if (!MessageRender::isStickerText(model->text()) || !s.services.sticker) {
        store(key, model, false, fromLog);
        SwipeMenuDialogsList::calcUnreadMessages();
        return;
    }
    ++s.bitmapsToLoad;
    const quint64 generation = s.generation;
    // A failed picture still stores the line: the row draws its placeholder.
    s.services.sticker(model->text(), [key, model, fromLog, generation](const QImage&) {
        State& st = state();
        if (st.generation != generation)
            return;
        st.bitmapsToLoad = std::max(0, st.bitmapsToLoad - 1);
        store(key, model, true, fromLog);
        SwipeMenuDialogsList::calcUnreadMessages();
    });
}

void onReply(bool isNew, const QString& owner, quint64 generation,
             const std::optional<QStringList>& reply)
{
    State& s = state();
    if (s.generation != generation || ownId() != owner)
        return;
    ++s.pagesLoaded;
    // An empty older page ends the log as a missing one does, or the sheet would page forever;
    // a zlib page with no lines still holds one empty text.
    const bool empty = !reply || std::all_of(reply->cbegin(), reply->cend(),
                                             [](const QString& l) { return l.isEmpty(); });
    if (!reply || (empty && !isNew)) {
        if (isNew)
            s.pagesLoaded = 0;
        else
            s.loadedAll = true;
        emit SwipeMenuDialog::notifier()->pageArrived(false);
        return;
    }
    const privlog::Page page = privlog::readPage(*reply);
    if (page.skipped)
        qWarning("private log: %d of %lld lines unreadable, skipped", page.skipped,
                 qlonglong(reply->size()));
    for (const privlog::Line& line : page.lines)
        add(line.peer, privlog::toModel(line, owner), true);
    SwipeMenuDialogsList::calcUnreadMessages();
    emit SwipeMenuDialog::notifier()->pageArrived(true);
}

std::optional<QStringList> idList(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList ids;
    for (const QVariant& item : v.toList()) {
        const QString id = MessageModel::toText(item);
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

} // namespace

const QHash<QString, SwipeMenuDialog::Lines>& SwipeMenuDialog::myDialogs()
{
    return state().dialogs;
}

const SwipeMenuDialog::Lines& SwipeMenuDialog::dialog(const QString& peer)
{
    static const Lines none;
    const auto it = state().dialogs.constFind(peer);
    return it == state().dialogs.cend() ? none : *it;
}

int SwipeMenuDialog::privsPagesLoaded()
{
    return state().pagesLoaded;
}

bool SwipeMenuDialog::loadedAll()
{
    return state().loadedAll;
}

int SwipeMenuDialog::bitmapsToLoad()
{
    return state().bitmapsToLoad;
}

std::optional<bool> SwipeMenuDialog::fanTalking(const QString& uid)
{
    const auto it = state().fans.constFind(uid);
    if (it == state().fans.cend())
        return std::nullopt;
    return *it;
}

void SwipeMenuDialog::setFanTalking(const QString& uid, bool may)
{
    if (!uid.isEmpty())
        state().fans.insert(uid, may);
}

const QHash<QString, bool>& SwipeMenuDialog::myFansTalkingVIP()
{
    return state().fans;
}

void SwipeMenuDialog::addPrivate(const QString& fromId, const MessageModelPtr& model)
{
    if (model)
        add(fromId, model, false);
}

void SwipeMenuDialog::loadPrivs(bool isNew)
{
    State& s = state();
    const QString me = ownId();
    if (s.loadedAll || !signedIn(me))
        return;
    const quint64 generation = s.generation;
    auto reply = [isNew, me, generation](std::optional<QStringList> lines) {
        onReply(isNew, me, generation, lines);
    };
    if (isNew) {
        s.pagesLoaded = 0;
        if (s.services.getNewLogs)
            s.services.getNewLogs(std::move(reply), me + LOG_SUFFIX,
                                  SwipeMenuDialogsList::getMaxLastReadTime() / 1000.0);
    } else if (s.services.getLogs) {
        s.services.getLogs(std::move(reply), me + LOG_SUFFIX, s.pagesLoaded);
    }
}

void SwipeMenuDialog::clearPrivs()
{
    State& s = state();
    s.pagesLoaded = 0;
    s.dialogs.clear();
    s.bitmapsToLoad = 0;
    s.loadedAll = false;
    s.fans.clear();
    s.live.clear();
    ++s.generation;
    emit notifier()->cleared();
}

void SwipeMenuDialog::checkIfFan(const QString& uid)
{
    State& s = state();
    const QString me = ownId();
    if (uid.isEmpty() || s.fans.contains(uid) || !signedIn(me) || !s.services.getFriends)
        return;
    const quint64 generation = s.generation;
    s.services.getFriends(
        [uid, me, generation](std::optional<QStringList> friends) {
            State& st = state();
            if (st.generation != generation || ownId() != me)
                return;
            if (friends) {
                st.fans.insert(uid, friends->contains(me));
                return;
            }
            if (!st.services.getFans)
                return;
            st.services.getFans(
                [uid, me, generation](std::optional<QStringList> fans) {
                    State& s2 = state();
                    if (s2.generation != generation || ownId() != me || !fans)
                        return;
                    s2.fans.insert(uid, fans->contains(uid));
                    for (const QString& fan : *fans)
                        s2.fans.insert(fan, true);
                },
                me);
        },
        uid);
}

DialogStoreNotifier* SwipeMenuDialog::notifier()
{
    State& s = state();
    if (!s.notifier)
        s.notifier = std::make_unique<DialogStoreNotifier>();
    return s.notifier.get();
}

void SwipeMenuDialog::installServices(Services services)
{
    state().services = std::move(services);
}

SwipeMenuDialog::Services SwipeMenuDialog::defaultServices()
{
    Services s;
    s.getNewLogs = [](PageCallback done, const QString& log, double since) {
        LoggerClient::getNewLogs(std::move(done), log, since);
    };
    s.getLogs = [](PageCallback done, const QString& log, int page) {
        LoggerClient::getLogs(std::move(done), log, page);
    };
    s.getFriends = [](ListCallback done, const QString& uid) {
        zb::rtmp::Responder r;
        r.result = [done](const zb::amf::Value& reply) { done(idList(reply.toVariant())); };
        FMSRequest::call(QStringLiteral("getFriends"), std::move(r), {uid});
    };
    s.getFans = [](ListCallback done, const QString& ownId) {
        JSONAPI::POST(
            QStringLiteral("lumo_get_fans"),
            [done](const QVariant& reply) {
                const QVariant fans = reply.toMap()
                                          .value(QStringLiteral("result"))
                                          .toMap()
                                          .value(QStringLiteral("fans"));
                done(idList(fans).value_or(QStringList()));
            },
            QVariantMap{{QStringLiteral("uid"), ownId}});
    };
    s.sticker = [](const QString& name, std::function<void(const QImage&)> done) {
        BitmapLoaderManager::load(
            BitmapLoaderManager::getSickerURL(name),
            [done](const QImage& picture, const QString&) { done(picture); }, false, name);
    };
    return s;
}

} // namespace lumo
