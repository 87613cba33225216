/*
 * Runs the action menu of one chat line: translate, copy, reply, private dialog, delete and
 * complain. setMessage binds the line and loads its other party for display, and the can...
 * methods tell which actions apply. Actions that need the user load it again through withParty,
 * which does not depend on the dialog still being open. Steps belonging to other parts go through
 * the installed hooks.
 */
#include "module/chat/actions/PopUpMessageActions.h"

#include "module/chat/input/ChatInput.h"
#include "module/chat/translator/PopUpTranslator.h"
#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "platform/device/Clipboard.h"

namespace lumo {

namespace {

MessageActionsServices& services()
{
    static MessageActionsServices s;
    return s;
}

QString myId()
{
    // Empty while there is no signed-in user; otherParty then falls back to the sender.
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

} // namespace

PopUpMessageActions::PopUpMessageActions(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(QStringLiteral("messageActions"));
    setProperty("titleAlign", QStringLiteral("start"));
    setImplicitWidth(MIN_WIDTH + 40);
    setProperty("paddingLeft", 12);
    setProperty("paddingRight", 12);
    setProperty("paddingTop", 12);
    setProperty("paddingBottom", 12);
}

PopUpMessageActions::~PopUpMessageActions() = default;

void PopUpMessageActions::installServices(MessageActionsServices s)
{
    services() = std::move(s);
}

void PopUpMessageActions::reset()
{
    services() = {};
}

PopUpMessageActions* PopUpMessageActions::open(MessageRender* line)
{
    auto* dialog = new PopUpMessageActions;
    // The line is bound before the dialog is shown, so it opens with its message set.
    dialog->setMessage(line);
    PopUper::show(dialog);
    return dialog;
}

// For the user "7", a line from "7" to "9" and one from "9" to "7" both give "9". An own line
// without a receiver gives "7" itself, which canAddress then rules out.
QString PopUpMessageActions::otherParty(const MessageModel& line, const QString& me)
{
    if (!line.fromId().isEmpty() && line.fromId() == me && !line.toId().isEmpty())
        return line.toId();
    return line.fromId();
}

void PopUpMessageActions::setMessage(MessageRender* line)
{
    if (m_message == line)
        return;
    m_message = line;
    // Cleared before the signals, so the previous line's user is not shown beside the new message.
    m_user.reset();
    emit messageChanged();
    emit userChanged();
    const QString id = party();
    if (id.isEmpty())
        return;
    // The answer may come after the dialog has gone; it then only drops on the floor.
    QPointer<PopUpMessageActions> self(this);
    UserLoader::load(id, [self, id](const UserPtr& user) {
        // The party is compared again because the dialog may have moved to another line while
        // loading; a late answer for the old one is dropped.
        if (!self || !user || self->party() != id)
            return;
        self->m_user = user;
        emit self->userChanged();
    });
}

QString PopUpMessageActions::party() const
{
    if (!m_message || !m_message->info())
        return {};
    return otherParty(*m_message->info(), myId());
}

bool PopUpMessageActions::canTranslate() const
{
    return m_message && m_message->info() && !m_message->info()->text().trimmed().isEmpty();
}

bool PopUpMessageActions::canAddress() const
{
    const QString id = party();
    return !id.isEmpty() && id != myId();
}

bool PopUpMessageActions::canDelete() const
{
    // A line without an id cannot be named to the server, so it is not deletable even for an
    // admin.
    return My::admin() && m_message && m_message->info() && !m_message->info()->id().isEmpty();
}

// Takes the id at once and does not capture the dialog, so `then` can run after it has closed.
// `then` must not rely on the dialog either, and it does not run when there is no party or the
// load brings no user.
void PopUpMessageActions::withParty(std::function<void(const UserPtr&)> then)
{
    const QString id = party();
    if (id.isEmpty())
        return;
    UserLoader::load(id, [then = std::move(then)](const UserPtr& user) {
        if (user)
            then(user);
    });
}

void PopUpMessageActions::translate()
{
    // Read before close(), so the translation needs nothing from the dialog afterwards.
    const QString text = m_message && m_message->info() ? m_message->info()->text() : QString();
    close();
    if (!text.isEmpty())
        PopUpTranslator::open(text);
}

void PopUpMessageActions::copy()
{
    if (m_message) {
        // A line not laid out yet has no shown text: its message then.
        QString text = m_message->rawText();
        if (text.isEmpty() && m_message->info())
            text = m_message->info()->text();
        zb::device::clipboard().setText(text);
    }
    close();
}

void PopUpMessageActions::reply()
{
    close();
    withParty([](const UserPtr& user) {
        // The addressed user is changed before the input is shown. There may be no current input,
        // and then only the user changes.
        runHook(services().changedUser, user, false);
        if (ChatInput* input = ChatInput::current())
            input->showInput();
    });
}

void PopUpMessageActions::privateDialog()
{
    close();
    withParty([](const UserPtr& user) { runHook(services().openDialog, user); });
}

void PopUpMessageActions::deletePost()
{
    // The id is taken before closing, and the admin right is tested here again, since this method
    // can be called without asking canDelete.
    const QString postId = m_message && m_message->info() ? m_message->info()->id() : QString();
    close();
    // The line changes only when the server's deletion comes back.
    if (!postId.isEmpty() && My::admin())
        FMSRequest::deletePostId(postId);
}

void PopUpMessageActions::complain()
{
    // The screenshot hook runs before the complaint hook, while this dialog has not been closed
    // here.
    if (m_message)
        runHook(services().takeChatScreenshot, m_message.data());
    runHook(services().showComplaint);
}

QString PopUpMessageActions::str(const QString& key)
{
    return Str::getBase(key);
}

void PopUpMessageActions::skinReady()
{
    PopUpSkinnable::skinReady();
    // Content is made once; a later call stops here, which also avoids connecting the height
    // handler twice.
    if (m_content)
        return;
    m_content =
        makeContent(QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/PopUpMessageActionsSkin.qml")));
    if (!m_content)
        return;
    // Content 200 high with paddings of 12 and 12 makes the dialog 224. Only a change of the
    // content's height triggers this, so a padding changed later takes effect at the next one.
    const auto fit = [this] {
        setImplicitHeight(m_content->implicitHeight() + property("paddingTop").toDouble() +
                          property("paddingBottom").toDouble());
    };
    connect(m_content, &QQuickItem::implicitHeightChanged, this, fit);
    // Called once by hand, because the content may already have its height and send no change.
    fit();
}

namespace {
const ModuleReset registered{ResetOrder::ChatInput, &PopUpMessageActions::reset};
} // namespace

} // namespace lumo
