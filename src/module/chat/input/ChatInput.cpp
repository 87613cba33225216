/*
 * Takes what the user types into a chat bar and turns it into a line for the server, or into a
 * system message saying why it can't go. An edit enters through userEdited, which cleans the text,
 * stores it in the shared ChatInputState and, on a line break, calls sendMsg. Unless the owner set
 * its own handler, the line then passes through sendFromPanel, send and sendMessage, each adding
 * its own checks. Neighbours are reached through hooks kept in one file-wide State, so
 * installServices has to run before their answers count. The rest sizes the bar and follows the
 * keyboard.
 */
#include "module/chat/input/ChatInput.h"

#include "module/chat/text/SmartText.h"
#include "module/chat/text/TemplateValues.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/Str.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/utils/Hooks.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace lumo {

namespace {

struct State {
    ChatInputServices services;
    bool hackRectVisible = false;
    // Guarded pointers to the live bars; the constructor appends and the destructor removes, and a
    // reset leaves the list alone because the bars outlive it.
    QList<QPointer<ChatInput>> inputs; // newest last
};
State& st()
{
    // Built on the first call, so code that runs during static initialisation can use it as well.
    static State s;
    return s;
}

// Judges one UTF-16 unit. The plain space (0x20) is not listed, so words stay apart and the
// addressee prefix keeps its closing space; surrogates are not listed either, so characters
// outside the basic plane pass whole.
bool filtered(char16_t c)
{
    if (c >= 0x2500 && c <= 0x257F)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    switch (c) {
    case 0x0008:
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x180E:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0x2028:
    case 0x2029:
    case 0x202B:
    case 0x0670:
    case 0x065B:
    case 0x06D7:
    case 0x06D9:
    case 0x06E7:
        return true;
    default:
        return false;
    }
}

// An unknown card gives an invalid QVariant, so the message template still gets its key, with no
// card behind it.
QVariant cardValue(int id)
{
    if (CardPtr card = Cards::getCard(id))
        return QVariant::fromValue(card);
    return {};
}

QString myId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// Server time in ms: the VIP mark is an expiry, so only a future one counts.
bool iAmVip()
{
    const UserPtr& me = My::info();
    return me && me->vip() > Server::time();
}

// The VIP-only user the line would reach, when the user may not write to them.
UserPtr vipOnlyBlock()
{
    if (iAmVip() || My::admin())
        return {};
    // The addressee is looked at first; the owner of the room counts only when the addressee gave
    // no target.
    UserPtr target;
    const UserPtr& to = ChatInput::directToUser();
    if (to && Buffs::isBuff(to->iid(), Cards::VIP_ONLY))
        target = to;
    if (!target) {
        // The owner's id is the part of the room id before the first underscore: "42_7" gives
        // "42", and an id without one is taken whole. The user's own room is exempt.
        const QString owner = RoomScreen::roomId().section(QLatin1Char('_'), 0, 0);
        if (!owner.isEmpty() && owner != myId() && Buffs::isBuff(owner, Cards::VIP_ONLY))
            target = PoolUsers::getUser(owner);
    }
    if (!target)
        return {};
    // No answer from the hook counts as no permission, so the line stays blocked until a yes is
    // known.
    const bool allowed = runHook(st().services.fanTalkingVIP, target->iid()).value_or(false);
    return allowed ? UserPtr() : target;
}

// The silence check; true when the user may write here.
bool silenceAllows()
{
    CardPtr card = Buffs::isBuff(myId(), Cards::SILENCES);
    if (!card)
        return true;
    // A silence that carries the ban action still lets the user write in their own room; any other
    // silence blocks everywhere. Both refusals post their own system line, so callers just return.
    if (card->getAction(Cards::USER_BAN)) {
        if (RoomScreen::roomId() == myId())
            return true;
        ChatInput::addBanSilenceMsg();
        return false;
    }
    ChatInput::addSilenesMessage();
    return false;
}

} // namespace

ChatInput::ChatInput(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitHeight(42);
    st().inputs.append(this);
    connect(notifier(), &ChatInputState::inputTextChanged, this, &ChatInput::textChanged);
    connect(notifier(), &ChatInputState::inputVisibleChanged, this,
            &ChatInput::inputVisibleChanged);
    // Coming back online removes the refusal before onlineChanged goes out, so listeners to that
    // signal don't read a stale reason.
    connect(FMSRequest::notifier(), &SessionNotifier::connectionStateChanged, this, [this] {
        if (online() && !m_refusal.isEmpty())
            setRefusal({});
        emit onlineChanged();
    });
    connect(notifier(), &ChatInputState::inputTextChanged, this, [this] {
        if (!m_refusal.isEmpty() && inputText().isEmpty())
            setRefusal({});
    });
    setInputSize();
}

ChatInput::~ChatInput()
{
    // The guarded pointer is cleared only later, in QObject's destructor; removing the entry here
    // keeps current() from returning a half-destroyed bar.
    st().inputs.removeAll(this);
}

void ChatInput::installServices(ChatInputServices services)
{
    st().services = std::move(services);
}

const ChatInputServices& ChatInput::services()
{
    return st().services;
}

void ChatInput::setDirectToUser(UserPtr user)
{
    // Asked as soon as the addressee is chosen, so that the fan answer can be there when
    // vipOnlyBlock needs it. The id is read before the pointer is moved away below.
    if (user)
        runHook(st().services.checkIfFan, user->iid());
    ChatInputState::setDirectToUser(std::move(user));
}

bool ChatInput::hackRectVisible()
{
    return st().hackRectVisible;
}

QString ChatInput::addresseePrefix()
{
    const UserPtr& to = directToUser();
    if (!to || to->name().isEmpty())
        return {};
    return (toPrivate() ? QStringLiteral("@@") : QStringLiteral("@")) + to->name() +
           QLatin1Char(' ');
}

QString ChatInput::filter(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!filtered(c.unicode()))
            out.append(c);
    }
    return out;
}

QString ChatInput::chatText(const QString& text)
{
    // The prefix has to be read before the addressee is cleared, since it is built from that
    // addressee.
    const QString prefix = addresseePrefix();
    QString kept = text;
    if (!prefix.isEmpty() && !text.contains(prefix)) {
        setDirectToUser(nullptr);
        setToPrivate(false);
        // Assumes one character of the prefix was deleted, so one less than its length is cut.
        // With "@Ann " (5 characters), "@Ann hello" edited to "@An hello" loses its first 4 and
        // leaves "hello".
        kept = text.mid(prefix.size() - 1);
    }
    return filter(kept);
}

ChatInput::Edit ChatInput::edited(const QString& fieldText)
{
    // Tested before the length, so a long text with a line break is still sent; the filter takes
    // the break out and sendMessage does the cutting.
    if (fieldText.contains(QLatin1Char('\n')))
        return {chatText(fieldText), Edit::Then::Send};
    if (fieldText.size() > MAX_CHARS)
        return {fieldText.left(MAX_CHARS), Edit::Then::CaretAtLimit};
    // chatText may clear the addressee as a side effect, so its presence is noted first and
    // compared afterwards to learn whether the caret must move.
    const bool addressed = directToUser() != nullptr;
    QString text = chatText(fieldText);
    const bool dropped = addressed && !directToUser();
    return {std::move(text), dropped ? Edit::Then::CaretAtEnd : Edit::Then::Nothing};
}

QString ChatInput::userEdited(const QString& fieldText)
{
    Edit e = edited(fieldText);
    // The field shows the cut text; the typed text follows the field.
    setInputText(e.then == Edit::Then::CaretAtLimit ? filter(e.text) : e.text);
    switch (e.then) {
    case Edit::Then::Send:
        sendMsg();
        // Sending may have emptied the text or cut it back to the prefix, so the field takes the
        // current value instead of the edited one.
        return inputText();
    case Edit::Then::CaretAtLimit:
        // The caret request waits until the field has taken the returned text; asked at once, it
        // would refer to the old content.
        QTimer::singleShot(CARET_DELAY_MS, this, [this] { emit caretRequested(MAX_CHARS); });
        break;
    case Edit::Then::CaretAtEnd:
        QTimer::singleShot(CARET_DELAY_MS, this,
                           [this] { emit caretRequested(int(inputText().size())); });
        break;
    case Edit::Then::Nothing:
        break;
    }
    return e.text;
}

QString ChatInput::getText(const QString& text)
{
    const QString prefix = addresseePrefix();
    if (!prefix.isEmpty() && text.contains(prefix))
        return text.mid(prefix.size());
    return text;
}

void ChatInput::sendMsg()
{
    setRefusal({});
    // An owner's handler replaces the panel's whole path, including the checks in sendFromPanel.
    if (m_sendHandler) {
        m_sendHandler();
        return;
    }
    sendFromPanel();
}

void ChatInput::sendFromPanel()
{
    ChatInput* input = current();
    // The hook opens the sign-in itself, so it comes first and a guest sees no other warning.
    if (runHook(st().services.showLogInForGuest).value_or(false))
        return;
    if (!RoomScreen::checkPrivateRoomLiveTime()) {
        addSystemMessage(Str::getBase(QStringLiteral("hours_elapsed_private_room")));
        return;
    }
    if (UserPtr vip = vipOnlyBlock()) {
        // The text stays: only a sent line empties the input.
        showVipOnlyMsg(vip);
        return;
    }
    if (!silenceAllows())
        return;
    if (!inputVisible() || !input)
        return;
    const QString typed = inputText();
    const QString prefix = addresseePrefix();
    const QString line = getText(typed).trimmed();
    if (line.isEmpty())
        return;
    // A sent "@Ann hi" goes out as "hi" and leaves "@Ann " in the input, ready for the next line
    // to the same person. A refused line leaves the text untouched for another try.
    if (input->send(line))
        setInputText(!prefix.isEmpty() && typed.contains(prefix) ? prefix : QString());
}

void ChatInput::chatAdd(const QString& text)
{
    send(text);
}

bool ChatInput::send(const QString& text)
{
    auto record = MessageModel::make();
    record->setFromId(myId());
    if (const UserPtr& to = directToUser()) {
        record->setToId(to->iid());
        record->setIsPrivate(toPrivate());
    }
    const QString trimmed = text.trimmed();
    // Text between two asterisks is a sticker candidate: "*cat*" gives "cat". "**" is too short,
    // and "*a*b*" gives "a*b", which the next test rejects because of the inner asterisk, so both
    // go out as plain text.
    const QString code = trimmed.size() > 2 && trimmed.startsWith(QLatin1Char('*')) &&
                                 trimmed.endsWith(QLatin1Char('*'))
                             ? trimmed.mid(1, trimmed.size() - 2)
                             : QString();
    const bool sticker = !code.isEmpty() && !code.contains(QLatin1Char('*')) &&
                         runHook(st().services.isSticker, code).value_or(false);
    if (sticker)
        record->setText(code);
    else if (!trimmed.isEmpty())
        record->setText(QLatin1Char(' ') + trimmed);
    else
        return false;
    const bool sent = sendMessage(record);
    // The reason is shown at the bar only while offline; other refusals have already posted their
    // system line.
    if (!sent && !FMSRequest::checkConnection())
        setRefusal(Str::getBase(QStringLiteral("chat_offline_warning")));
    return sent;
}

void ChatInput::addSmile(const QString& code)
{
    if (UserPtr vip = vipOnlyBlock()) {
        showVipOnlyMsg(vip);
        return;
    }
    if (!silenceAllows())
        return;
    // The asterisks let send recognise the sticker, and it trims the outer spaces: " *cat* "
    // becomes the code "cat". The typed text is not touched.
    send(QStringLiteral(" *") + code + QStringLiteral("* "));
}

bool ChatInput::sendMessage(const MessageModelPtr& record)
{
    if (!record)
        return false;
    const QString me = myId();
    if (Buffs::isBuff(me, Cards::DEATH)) {
        addDeathMessage();
        return false;
    }
    // Private lines cost no energy here. Having exactly the required amount is enough, since only
    // less is refused.
    if (!record->isPrivate() &&
        My::energyLeft() < EnergyCosts::SEND_MESSAGE * Buffs::energyBonus(me)) {
        addLacksEnergyMessage();
        return false;
    }
    if (!FMSRequest::checkConnection()) {
        addSystemMessage(Str::getBase(QStringLiteral("chat_offline_warning")));
        return false;
    }
    if (record->text().size() > MAX_CHARS)
        record->setText(record->text().left(MAX_CHARS));
    // Converted after the cut, so the server gets the same text that is shown locally.
    const zb::amf::Value wire = zb::amf::Value::fromVariant(record->toAMF());
    // Null marks a line to everyone; a public line aimed at somebody still carries that id inside
    // the record.
    const zb::amf::Value to =
        record->isPrivate() ? zb::amf::Value(record->toId()) : zb::amf::Value::null();
    if (NavigationLogic::location() == QStringLiteral("room")) {
        const QString room = RoomScreen::roomId();
        // A user who can't talk sends nothing to the server, yet the public line is still shown
        // locally and the result is true, so the input empties as usual.
        if (!My::cantTalk())
            FMSRequest::call(QStringLiteral("sendMsgToLR"), {}, {wire, to, zb::amf::Value(room)});
        if (!record->isPrivate())
            runHook(st().services.addMessageToChat, record, room);
    } else {
        if (!My::cantTalk())
            FMSRequest::call(QStringLiteral("msgToLivingroom"), {}, {wire, to});
        if (!record->isPrivate())
            runHook(st().services.addMessageToChat, record, MessageModel::MAIN_CHAT);
    }
    return true;
}

void ChatInput::addSystemMessage(const QString& text, const QVariantMap& values)
{
    ChatInputState::addSystemMessage(text, values);
}

void ChatInput::showVipOnlyMsg(const UserPtr& vipOnlyUser)
{
    if (!vipOnlyUser)
        return;
    // The caption is upper-cased by the rules of the current locale, which matter for letters such
    // as the Turkish i.
    LinkModel link(QStringLiteral("\r\n") +
                       QLocale().toUpper(Str::getBase(QStringLiteral("vip_link"))) +
                       QStringLiteral("\r\n "),
                   [] { PopUper::showVipShop(QStringLiteral("click-chat-only-for-vip")); });
    TextFormat format = SmartText::linkFormat();
    format.face = TextFormat::Face::Embedded;
    format.bold = false;
    format.italic = false;
    format.baselineShift = 6;
    link.format = format;
    addSystemMessage(Str::getBase(QStringLiteral("only_for_vip")),
                     {{QStringLiteral("user"), QVariant::fromValue(vipOnlyUser)},
                      {QStringLiteral("link"), QVariant::fromValue(link)}});
    // Dropping the addressee lets the next line go to the room; the pointer passed in must
    // therefore not be a reference to the shared one.
    setDirectToUser(nullptr);
}

void ChatInput::addBanSilenceMsg()
{
    // The card is looked up when the link is clicked, not when the message is posted.
    LinkModel unban(Str::getBase(QStringLiteral("alert_btn_go_ahead")), [] {
        auto* dialog = new PopUpCardInfo;
        dialog->setCard(Cards::getCard(Cards::USER_UNBAN));
        PopUper::show(dialog);
    });
    // The placeholder between the percent signs must match the map's key, or the link has nowhere
    // to appear.
    addSystemMessage(Str::getBase(QStringLiteral("ban_warning2")) + QStringLiteral("\r\n %unban%"),
                     {{QStringLiteral("unban"), QVariant::fromValue(unban)}});
}

void ChatInput::addLacksEnergyMessage()
{
    addSystemMessage(Str::getBase(QStringLiteral("lacks_energy_warning")),
                     {{QStringLiteral("card"), cardValue(Cards::SUPER_ENERGY_DRINK)}});
}

void ChatInput::addDeathMessage()
{
    addSystemMessage(Str::getBase(QStringLiteral("sticker_death_warning_in_chat")),
                     {{QStringLiteral("card"), cardValue(Cards::DEATH)},
                      {QStringLiteral("card2"), cardValue(Cards::REVIVE)}});
}

void ChatInput::addSilenesMessage()
{
    addSystemMessage(Str::getBase(QStringLiteral("sticker_silenes_warning")),
                     {{QStringLiteral("sticker1"), cardValue(Cards::SILENCES)},
                      {QStringLiteral("sticker2"), cardValue(Cards::WASH)}});
}

ChatInput* ChatInput::current()
{
    auto& inputs = st().inputs;
    // Walks from the newest bar back and skips dialogs, so a dialog opened over the panel doesn't
    // receive the panel's lines.
    for (auto it = inputs.crbegin(); it != inputs.crend(); ++it) {
        if (*it && (*it)->m_chType != DIALOG)
            return *it;
    }
    return nullptr;
}

void ChatInput::setChType(const QString& type)
{
    if (m_chType == type)
        return;
    m_chType = type;
    emit chTypeChanged();
    // Only right-to-left paddings depend on the type; left-to-right ones are fixed at 8. The delay
    // lets the layout settle before the width is read.
    if (qApp && qApp->layoutDirection() == Qt::RightToLeft)
        QTimer::singleShot(CARET_DELAY_MS, this, &ChatInput::setInputSize);
}

bool ChatInput::online() const
{
    return FMSRequest::checkConnection();
}

void ChatInput::setRefusal(const QString& why)
{
    if (m_refusal == why)
        return;
    m_refusal = why;
    emit refusalChanged();
}

void ChatInput::setPaddings(double left, double right)
{
    if (m_leftPadding == left && m_rightPadding == right)
        return;
    m_leftPadding = left;
    m_rightPadding = right;
    emit paddingChanged();
}

void ChatInput::showInput()
{
    const QString& t = inputText();
    emit focusRequested(t.isEmpty() ? 0 : int(t.size()));
}

void ChatInput::setInputSize()
{
    const bool rtl = qApp && qApp->layoutDirection() == Qt::RightToLeft;
    if (!rtl) {
        setPaddings(8, 8);
        return;
    }
    const double w = width();
    const double screenW = Settings::W;
    const double x = mapToScene(QPointF(0, 0)).x();
    double p;
    // Right-to-left offsets. In the last branch, a 1000 wide screen with a 900 wide bar gives 1000
    // - 900 + 45 = 145, so the paddings are 145 and -145. Their sum is zero: the content shifts
    // and keeps its width.
    if (m_chType == DIALOG)
        p = Settings::landscape && screenW > Settings::PAD_MIN_PX ? w + 75 - screenW : 75;
    else if (m_chType == ROOM && Settings::landscape && !m_transparentStyle)
        p = x + 75 - screenW;
    else
        p = screenW - w + 45;
    setPaddings(p, -p);
}

void ChatInput::keyboardShown()
{
    // Repeated keyboard reports are ignored, so the focus is requested once per opening.
    if (m_fullScreen)
        return;
    m_fullScreen = true;
    st().hackRectVisible = true;
    emit fullScreenChanged();
    QTimer::singleShot(FOCUS_DELAY_MS, this,
                       [this] { emit focusRequested(int(inputText().size())); });
}

void ChatInput::keyboardClosed()
{
    st().hackRectVisible = false;
    if (m_fullScreen) {
        m_fullScreen = false;
        emit fullScreenChanged();
    }
    // The width may have changed with the keyboard, so the paddings are worked out again even if
    // the bar was not in full screen.
    setInputSize();
}

bool ChatInput::isLikeVisible() const
{
    const UserPtr& selected = RoomScreen::selectedUser();
    // Only zero hides the button; a negative count shows it too.
    return selected && selected->likesLeft() != 0 && m_transparentStyle;
}

void ChatInput::openStickers()
{
    const UserPtr& to = directToUser();
    // Without an addressee the picker is aimed at the user's own id.
    runHook(st().services.openStickers, to ? to->iid() : myId());
}

QString ChatInput::str(const QString& key) const
{
    return Str::getBase(key);
}

void ChatInput::reset()
{
    // From here on the hooks give their fallback answers until installServices runs again.
    st().services = {};
    st().hackRectVisible = false;
    ChatInputState::reset();
}

SayButton::SayButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitHeight(HEIGHT);
}

void SayButton::pointerOver(bool over)
{
    const quint32 c = over ? OVER : OUT;
    if (c == m_color)
        return;
    m_color = c;
    emit labelColorChanged();
}

namespace {
// Clears this file's own state only; unlike ChatInput::reset, it leaves ChatInputState alone.
const ModuleReset registered{ResetOrder::ChatInput, [] {
                                 st().services = {};
                                 st().hackRectVisible = false;
                             }};
} // namespace

} // namespace lumo
