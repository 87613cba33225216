/*
 * Joins shared objects on the main connection, one for each chat id, and turns the calls the
 * server makes on them into notifier signals and ready-made system lines. chatClient maps the
 * server's method names to ChatSO's static handlers; a handler checks its arguments, in several
 * cases loads the users concerned, and then emits. Joined chats, installed services and pending
 * retries share one State reached through st(). A join needs setConnection first, since connect
 * keeps retrying while the main connection is missing or down. The newcomer channel follows the
 * same pattern with its own object, client and retry owner.
 */
#include "module/channels/ChatSO.h"

#include "module/channels/PeerDrawing.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/Timer.h"

#include <map>
#include <memory>

#include <QPointer>

namespace lumo {

namespace {

struct Chat {
    // Becomes null by itself if the shared object is destroyed elsewhere, which is why disconnect
    // tests it before use.
    QPointer<zb::rtmp::SharedObject> so;
    bool drawHistory = true;
    // Owned here, while the shared object is given only a raw pointer; the pointer has to be
    // cleared with setClient(nullptr) before this is freed.
    std::unique_ptr<zb::rtmp::ClientObject> client;
    QMetaObject::Connection listener;
};

struct State {
    ChatServices services;
    QPointer<zb::rtmp::Connection> main;
    std::map<QString, Chat> chats;
    std::unique_ptr<QObject> retries = std::make_unique<QObject>(); // owns pending retries
    // Newcomer channel.
    QPointer<zb::rtmp::SharedObject> newcomer;
    std::unique_ptr<zb::rtmp::ClientObject> newcomerClient;
    // Separate from `retries`, so that NewcomerPromoSO::reset can cancel its own pending retry
    // without touching those of the chats.
    std::unique_ptr<QObject> newcomerRetry = std::make_unique<QObject>();
};

State& st()
{
    // A function-local static is built on first use, so the state is ready even for a caller that
    // runs during static initialization.
    static State s;
    return s;
}

bool mainUp()
{
    return st().main && st().main->isConnected();
}

QString ownId()
{
    return My::info() ? My::info()->iid() : QString();
}

// A missing argument and one that is no string both give an empty string, so the handlers need
// only one isEmpty test for either case.
QString text(const zb::rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

// nullopt covers both a missing argument and a value that fields::integer does not accept.
std::optional<int> integer(const zb::rtmp::Args& args, size_t i)
{
    if (i >= args.size())
        return std::nullopt;
    return fields::integer(args[i].toVariant());
}

// Adapts a handler that returns nothing to the client interface, which expects a value; the server
// gets `undefined`.
zb::amf::Value forward(void (*method)(const zb::rtmp::Args&), const zb::rtmp::Args& args)
{
    method(args);
    return zb::amf::Value::undefined();
}

std::unique_ptr<zb::rtmp::ClientObject> chatClient()
{
    auto client = std::make_unique<zb::rtmp::ClientObject>();
    client->add(QStringLiteral("message"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::message, a); });
    client->add(QStringLiteral("like"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::like, a); });
    client->add(QStringLiteral("useGameCard"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::useGameCard, a); });
    client->add(QStringLiteral("mirrorGameCard"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::mirrorGameCard, a); });
    client->add(QStringLiteral("effectAction"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::effectAction, a); });
    client->add(QStringLiteral("onPlayMagicDraw"),
                [](const zb::rtmp::Args& a) { return forward(&ChatSO::onPlayMagicDraw, a); });
    return client;
}

void systemText(const QString& line)
{
    emit ChatSO::notifier()->systemMessage(line);
}

void addLine(const SystemLine& line)
{
    emit ChatSO::notifier()->systemLine(line);
}

QString base(const QString& key, const QStringList& params = {})
{
    // If the string service gives no answer, the key itself becomes the text, so a line is still
    // shown.
    return runHook(st().services.getString, key, params).value_or(key);
}

std::optional<int> cardLevel(int card)
{
    // The hook's result is an optional inside an optional; value_or flattens it, so a missing
    // service and an unknown card both read as nullopt.
    return runHook(st().services.cardLevel, card).value_or(std::nullopt);
}

using lineValue::cardLink;
using lineValue::cardPicture;
using lineValue::cardRecord;
using lineValue::nameLink;

// "<from> sent <card> to <to>" and the card's picture below.
SystemLine cardToUser(const QString& room, int card, const QString& from, const QString& to)
{
    return {room,
            base(ChatSO::CARD_TO_USER,
                 {QStringLiteral("%from%"), QStringLiteral("%to%"), QStringLiteral("%card%")}) +
                QStringLiteral("\r\n%icon%"),
            {{QStringLiteral("from"), nameLink(from, true)},
             {QStringLiteral("to"), nameLink(to, false)},
             {QStringLiteral("card"), cardLink(card)},
             {QStringLiteral("icon"), cardPicture(card)}},
            from,
            cardRecord(card, from, to)};
}

// A card below the user's level is taken off again.
bool removed(int level, const UserPtr& user)
{
    // Level 0 exempts a card from removal. With a card of level 5, a user of level 6 takes it off,
    // while a user of level 5 keeps it; a null user removes nothing.
    return level != 0 && user && user->lvl() > level;
}

} // namespace

namespace lineValue {
QVariantMap nameLink(const QString& id, bool heart, bool system)
{
    return {{QStringLiteral("user"), id},
            {QStringLiteral("heart"), heart},
            {QStringLiteral("system"), system}};
}
QVariantMap cardPicture(int card)
{
    return {{QStringLiteral("cardPicture"), card}};
}
QVariantMap cardLink(int card)
{
    return {{QStringLiteral("cardLink"), card}};
}
QVariantMap link(const QString& text)
{
    return {{QStringLiteral("link"), text}};
}
QVariantMap cardRecord(int card, const QString& from, const QString& to)
{
    QVariantMap record{{QStringLiteral("card"), card}, {QStringLiteral("from"), from}};
    // The "to" key is left out for a card played on oneself, where cardRecord is called without a
    // recipient.
    if (!to.isEmpty())
        record.insert(QStringLiteral("to"), to);
    return record;
}
} // namespace lineValue

void ChatSO::installServices(ChatServices services)
{
    st().services = std::move(services);
}
const ChatServices& ChatSO::services()
{
    return st().services;
}
ChatNotifier* ChatSO::notifier()
{
    static ChatNotifier n;
    return &n;
}
void ChatSO::setConnection(zb::rtmp::Connection* main)
{
    st().main = main;
}

void ChatSO::connect(const QString& chatId, bool drawHistory)
{
    State& s = st();
    if (!mainUp()) {
        // The whole call is repeated with the same arguments after RETRY_MS, again and again until
        // the connection is up. The timer belongs to `retries`, so replacing that object in reset
        // ends the chain.
        zb::time::Timer::singleShot(RETRY_MS, s.retries.get(),
                                    [chatId, drawHistory] { connect(chatId, drawHistory); });
        return;
    }
    if (auto it = s.chats.find(chatId); it != s.chats.end()) {
        const QString own = ownId();
        // Joining twice does not open a second object. Only a registered user's own room asks for
        // its history again, and the named key is shared by all such requests.
        if (!User::isGuest(own) && chatId == own && drawHistory) {
            FunctionUtils::callLater(
                FunctionUtils::Key::named(QStringLiteral("ChatSO.showOwnRoom")),
                [chatId] { emit notifier()->ownRoomHistoryDue(chatId); });
        }
        return;
    }
    zb::rtmp::SharedObject* so = s.main->sharedObject(chatId, false);
    if (!so) {
        systemText(CONNECT_ERROR);
        return;
    }
    // The entry is stored before so->connect() is tried, so a failed join can be undone through
    // the normal disconnect path.
    Chat& chat = s.chats[chatId];
    chat.so = so;
    chat.drawHistory = drawHistory;
    chat.client = chatClient();
    so->setClient(chat.client.get());
    // The flag is captured by value, so a later connect call for the same chat does not change
    // whether a sync draws the history. With `so` as context, the listener also ends with the
    // shared object.
    chat.listener = QObject::connect(
        so, &zb::rtmp::SharedObject::sync, so, [so, chatId, drawHistory](const auto&) {
            if (!drawHistory)
                return;
            const QVariantList history = visibleHistory(so->value(HISTORY).toVariant());
            emit notifier()->historyArrived(chatId, history, chatId == My::langGroup());
        });
    if (!so->connect()) {
        // disconnect comes before the message, so listeners to the error already see the chat as
        // not joined.
        disconnect(chatId);
        systemText(CONNECT_ERROR);
    }
}

void ChatSO::disconnect(const QString& chatId)
{
    State& s = st();
    auto it = s.chats.find(chatId);
    if (it == s.chats.end())
        return;
    // The entry leaves the map before the object is closed, so code that runs during close()
    // already finds the chat gone. The moved-out `chat` keeps the client alive until the function
    // returns, after the pointer to it has been cleared.
    Chat chat = std::move(it->second);
    s.chats.erase(it);
    QObject::disconnect(chat.listener);
    if (chat.so) {
        chat.so->setClient(nullptr);
        chat.so->close();
    }
}

void ChatSO::closeAll()
{
    // joinedIds returns a separate list, which matters because disconnect erases from the map that
    // would otherwise be walked.
    for (const QString& id : joinedIds())
        disconnect(id);
}

bool ChatSO::joined(const QString& chatId)
{
    return st().chats.count(chatId) != 0;
}

QStringList ChatSO::joinedIds()
{
    QStringList ids;
    for (const auto& [id, chat] : st().chats)
        ids.append(id);
    return ids;
}

QVariantList ChatSO::visibleHistory(const QVariant& slot)
{
    QVariantList shown;
    for (const QVariant& item : fields::list(slot).value_or(QVariantList())) {
        const auto record = fields::map(item);
        // The presence of the key hides the entry, whatever its value; entries that are not
        // records are skipped as well, and a slot that is no list gives an empty history.
        if (record && !record->contains(QStringLiteral("dellByAdm")))
            shown.append(*record);
    }
    return shown;
}

QList<double> ChatSO::scalePoints(const QList<double>& points, double canvasSize)
{
    // Written as a negation so that NaN is refused together with zero and negative sizes.
    if (!(canvasSize > 0))
        return {};
    QList<double> out = points;
    if (canvasSize == CANVAS_SIZE)
        return out;
    // Points are stored as x, y pairs in one flat list. On a canvas half as large as CANVAS_SIZE,
    // k is 2 and the pair 10, 20 becomes 20, 40.
    const double k = CANVAS_SIZE / canvasSize;
    for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
        // A pair of STROKE_START values marks the start of a stroke and is no position; scaling it
        // would make it unrecognizable.
        if (out[i] == STROKE_START && out[i + 1] == STROKE_START)
            continue;
        out[i] *= k;
        out[i + 1] *= k;
    }
    if (out.size() % 2)
        out.removeLast(); // half a point is no point
    return out;
}

void ChatSO::message(const zb::rtmp::Args& args)
{
    const ChatServices& sv = st().services;
    // The envelope names the room and wraps the line itself in "lastMsg"; if either is not a
    // record, the call is ignored.
    const auto envelope = args.empty() ? std::nullopt : fields::map(args[0].toVariant());
    if (!envelope)
        return;
    const auto line = fields::map(*envelope, QStringLiteral("lastMsg"));
    if (!line)
        return;
    const QString toRoom = fields::text(*envelope, QStringLiteral("toRoom")).value_or(QString());
    const QString own = ownId();
    const QString current = runHook(sv.roomId).value_or(QString());
    bool outOfView = false;
    // A line for a room other than the current one is dropped, unless it is the user's own room.
    // That one is reported as unread and still passed on, marked as out of view. An empty `toRoom`
    // means the main chat and skips this test.
    if (!toRoom.isEmpty() && toRoom != current) {
        if (toRoom != own)
            return;
        emit notifier()->ownRoomUnread();
        outOfView = true;
    }
    const bool isPrivate = fields::truth(*line, QStringLiteral("private"));
    const QString to = fields::text(*line, QStringLiteral("to")).value_or(QString());
    // Counts public main-chat lines addressed to the user while they are in a room. Private lines,
    // lines to others and lines that arrive outside a room leave the counter as it is.
    if (toRoom.isEmpty() && !own.isEmpty() && to == own && !isPrivate && !current.isEmpty())
        Settings::unreadMessagesMainChat = Settings::unreadMessagesMainChat.get() + 1;
    const bool mine =
        !own.isEmpty() && fields::text(*line, QStringLiteral("from")).value_or(QString()) == own;
    // The third argument is true for a line out of view and also for the user's own line; the
    // fourth tells the two cases apart.
    emit notifier()->messageArrived(*line, toRoom.isEmpty() ? MAIN_CHAT : toRoom, outOfView || mine,
                                    mine);
}

void ChatSO::like(const zb::rtmp::Args& args)
{
    const QString from = text(args, 0), to = text(args, 1);
    if (from.isEmpty() || to.isEmpty())
        return;
    const QString own = ownId();
    if (!own.isEmpty() && to == own) {
        emit notifier()->ownLiked();
        // Written to 0 and back: the level is recomputed with the new like and every view of
        // the experience refreshes.
        if (const UserPtr& me = My::info()) {
            const int stored = me->storedExperience();
            me->setExperience(0);
            me->setExperience(stored);
        }
    }
    UserLoader::loadUsers(
        QStringList{from, to}, [from, to, own](const UserLoader::UsersMap& users) {
            const UserPtr liker = users.value(from);
            // The own like gets no heart and no countdown from here, and neither does a like whose
            // sender could not be loaded.
            if (!liker || from == own)
                return;
            emit notifier()->heartDue(liker, to);
            // The countdown stops at 1: a user with 3 likes left goes to 2 and then to 1, and
            // further likes change nothing.
            if (const UserPtr liked = users.value(to); liked && liked->likesLeft() > 1)
                liked->setLikesLeft(liked->likesLeft() - 1);
        });
}

void ChatSO::useGameCard(const zb::rtmp::Args& args)
{
    const QString to = text(args, 0), from = text(args, 1);
    const auto card = integer(args, 2);
    if (to.isEmpty() || from.isEmpty() || !card)
        return;
    const QString own = ownId();
    const bool mirrored = text(args, 4) == QLatin1String("mirror");
    // Cards aimed at the own user are not handled here. A card the own user played is skipped too,
    // unless the fifth argument is "mirror".
    if (to == own || (from == own && !mirrored))
        return;
    const QString room = text(args, 3);
    emit notifier()->gameCardUsed(to, from, *card, room);
    // The lookup follows the signal, so gameCardUsed is emitted even for a card without a known
    // level; only the chat lines need the level.
    const auto level = cardLevel(*card);
    if (!level)
        return;
    const int type = *card;
    if (to == from) {
        UserLoader::load(from, [room, from, type, level = *level](const UserPtr& user) {
            if (!user)
                return;
            // A user above the card's level gets one line with both the removal card and the card,
            // and an empty record; otherwise the line shows the card and carries its record.
            if (removed(level, user)) {
                addLine({room,
                         QStringLiteral("%from%\r\n%remove_card% %card%"),
                         {{QStringLiteral("from"), nameLink(from, true)},
                          {QStringLiteral("remove_card"), cardPicture(CARD_REMOVE)},
                          {QStringLiteral("card"), cardPicture(type)}},
                         from,
                         {}});
            } else {
                addLine({room,
                         QStringLiteral("%from%\r\n%card%"),
                         {{QStringLiteral("from"), nameLink(from, true)},
                          {QStringLiteral("card"), cardPicture(type)}},
                         from,
                         cardRecord(type, from)});
            }
        });
        return;
    }
    UserLoader::loadUsers(QStringList{from, to}, [room, from, to, type, level = *level](
                                                     const UserLoader::UsersMap& users) {
        const UserPtr target = users.value(to);
        // Both users have to load: the line names each of them, and the target's level decides
        // about the removal.
        if (!users.value(from) || !target)
            return;
        addLine(cardToUser(room, type, from, to));
        // The sending is reported in any case, and the removal follows as a second line in the
        // target's name.
        if (removed(level, target)) {
            addLine({room,
                     QStringLiteral("%from%\r\n%remove_card%"),
                     {{QStringLiteral("from"), nameLink(to, true)},
                      {QStringLiteral("remove_card"), cardPicture(CARD_REMOVE)}},
                     to,
                     {}});
        }
    });
}

void ChatSO::mirrorGameCard(const zb::rtmp::Args& args)
{
    const QString from = text(args, 0), to = text(args, 1);
    const auto card = integer(args, 2);
    // Here the card's level serves only to tell whether the card is known; its value is not used.
    if (from.isEmpty() || to.isEmpty() || !card || !cardLevel(*card))
        return;
    const QString room = text(args, 3);
    const QString own = ownId();
    // Captures by reference, which is fine because it is called only before this handler returns.
    const auto shield = [&](const QVariantMap& record) {
        addLine({room,
                 QStringLiteral("%from%\r\n%card%"),
                 {{QStringLiteral("from"), nameLink(to, true)},
                  {QStringLiteral("card"), cardPicture(MIRROR_SHIELD)}},
                 to,
                 record});
    };
    // What each side sees when A's card meets B's shield: A gets only the shield line, with a
    // record attached; B gets the card from A to B, the shield, and the card back from B to A;
    // anyone else gets the first two of these.
    if (!own.isEmpty() && from == own) {
        shield(cardRecord(MIRROR_SHIELD, from, to));
        return;
    }
    addLine(cardToUser(room, *card, from, to));
    shield({});
    if (!own.isEmpty() && to == own) {
        SystemLine back = cardToUser(room, *card, to, from);
        back.senderId = to;
        addLine(std::move(back));
    }
}

void ChatSO::effectAction(const zb::rtmp::Args& args)
{
    const auto record = args.empty() ? std::nullopt : fields::map(args[0].toVariant());
    if (!record)
        return;
    const auto from = fields::text(*record, QStringLiteral("fromUid"));
    const auto to = fields::text(*record, QStringLiteral("toUid"));
    const QVariant value = record->value(QStringLiteral("effect"));
    if (!from || !to || !(fields::isNumber(value) || value.typeId() == QMetaType::QString))
        return;
    // Numbers and strings end up as the same text, so 7 and "7" both select the string key
    // "effect_7".
    const QString effect =
        fields::isNumber(value) ? QString::number(value.toLongLong()) : value.toString();
    UserLoader::loadUsers(QStringList{*from, *to},
                          [from = *from, to = *to, effect](const UserLoader::UsersMap& users) {
                              if (!users.value(from) || !users.value(to))
                                  return;
                              addLine({{},
                                       base(QStringLiteral("effect_") + effect,
                                            {QStringLiteral("%from%"), QStringLiteral("%to%")}),
                                       {{QStringLiteral("from"), nameLink(from, true, true)},
                                        {QStringLiteral("to"), nameLink(to, false, true)}},
                                       from,
                                       {}});
                          });
    // Emitted at once and outside the loader's callback, so the effect does not depend on whether
    // the two users can be loaded; only the chat line does.
    emit notifier()->effectDue(*to, effect);
}

void ChatSO::newcomerPromo(const zb::rtmp::Args& args)
{
    const QString uid = text(args, 0);
    if (uid.isEmpty())
        return;
    UserLoader::load(uid, [uid](const UserPtr& user) {
        if (!user)
            return;
        // The empty room leaves the line without a room of its own. The link value carries the
        // newcomer's id under "userMenu", beside its text and icon.
        addLine({{},
                 base(QStringLiteral("novice_promo")),
                 {{QStringLiteral("user"), nameLink(uid, true)},
                  {QStringLiteral("link"),
                   QVariantMap{{QStringLiteral("link"), base(QStringLiteral("watch"))},
                               {QStringLiteral("icon"), QString(QChar(0xE81D))},
                               {QStringLiteral("userMenu"), uid}}}},
                 uid,
                 {}});
    });
}

void ChatSO::onPlayMagicDraw(const zb::rtmp::Args& args)
{
    const ChatServices& sv = st().services;
    const QString room = text(args, 0), to = text(args, 1), from = text(args, 4);
    // Only drawings for the room on view are played. Four arguments are required; the sender and
    // the sixth argument are optional and fall back to an empty string and 0.
    if (room.isEmpty() || to.isEmpty() || args.size() < 4 ||
        room != runHook(sv.roomId).value_or(QString()))
        return;
    QString error;
    // Refused before a huge list is copied.
    const bool tooLong =
        args[2].isArray() && args[2].asArray()->dense.size() > size_t(PeerDrawing::MAX_ENTRIES);
    const auto points = tooLong
                            ? std::nullopt
                            : PeerDrawing::decode(args[2].toVariant(), args[3].toVariant(), &error);
    if (tooLong)
        error = QStringLiteral("more than 8192 entries");
    if (!points) {
        qWarning("drawing from %s not played: %s", qPrintable(from), qPrintable(error));
        return;
    }
    // A drawing that decodes to no points is not an error, so it ends here without a warning.
    if (points->isEmpty())
        return;
    emit notifier()->magicDrawArrived(to, *points, from, integer(args, 5).value_or(0));
}

void ChatSO::reset()
{
    State& s = st();
    for (const QString& id : joinedIds())
        disconnect(id);
    // Destroying the old owner cancels the connect retries still waiting, so none of them can join
    // a chat after the reset.
    s.retries = std::make_unique<QObject>();
    s.services = {};
    NewcomerPromoSO::reset();
}

QString NewcomerPromoSO::channelName(const QString& langGroup, bool male, int ageCategory)
{
    // A true `male` gives the letter f and false gives m. For the group "ru", true and category 2
    // the name is "ru_f_2".
    return langGroup + QLatin1Char('_') + (male ? QLatin1Char('f') : QLatin1Char('m')) +
           QLatin1Char('_') + QString::number(ageCategory);
}

void NewcomerPromoSO::connect()
{
    State& s = st();
    const UserPtr& me = My::info();
    // Guests and signed-out users do not join, and because a retry runs the whole function again,
    // this is also tested anew on each attempt.
    if (!me || me->isGuest())
        return;
    if (!mainUp()) {
        zb::time::Timer::singleShot(RETRY_MS, s.newcomerRetry.get(), [] { connect(); });
        return;
    }
    // The name depends on language group, sex and age category, so a repeated connect leaves the
    // old channel before joining the one that fits now. Its client is detached first, because the
    // assignment further down frees it.
    if (s.newcomer) {
        s.newcomer->setClient(nullptr);
        s.newcomer->close();
        s.newcomer = nullptr;
    }
    zb::rtmp::SharedObject* so =
        s.main->sharedObject(channelName(My::langGroup(), me->sex(), My::ageCategory()), false);
    if (!so)
        return;
    s.newcomerClient = std::make_unique<zb::rtmp::ClientObject>();
    s.newcomerClient->add(QStringLiteral("newcomerPromo"), [](const zb::rtmp::Args& args) {
        return forward(&ChatSO::newcomerPromo, args);
    });
    so->setClient(s.newcomerClient.get());
    if (so->connect())
        s.newcomer = so;
}

QString NewcomerPromoSO::joinedName()
{
    return st().newcomer ? st().newcomer->name() : QString();
}

void NewcomerPromoSO::reset()
{
    State& s = st();
    if (s.newcomer) {
        s.newcomer->setClient(nullptr);
        s.newcomer->close();
    }
    s.newcomer = nullptr;
    s.newcomerClient.reset();
    s.newcomerRetry = std::make_unique<QObject>();
}

namespace {
// Hands ChatSO::reset to the module-wide reset at the place ResetOrder gives it. The newcomer
// channel needs no entry of its own, since ChatSO::reset calls its reset.
const ModuleReset registered{ResetOrder::ChatSO, &ChatSO::reset};
} // namespace

} // namespace lumo
