/*
 * Keeps one chat input state for the whole process in a function-local static and announces its
 * changes through a single QObject. A setter compares, stores, then emits on instance(), so a
 * handler that reads the state back finds the new value, and assigning the current value is
 * silent. System messages are not stored: they pass straight through as a signal, so only
 * receivers connected at that moment get them.
 */
#include "module/ui/ChatInputState.h"

#include "module/core/ModuleState.h"

namespace lumo {

namespace {
struct State {
    bool visible = true;
    lumo::UserPtr directToUser;
    bool toPrivate = false;
    QString inputText;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

ChatInputState* ChatInputState::instance()
{
    // Held by pointer and not deleted here, so no static destructor runs for this QObject at exit.
    static ChatInputState* one = new ChatInputState;
    return one;
}

bool ChatInputState::inputVisible()
{
    return st().visible;
}

void ChatInputState::setInputVisible(bool visible)
{
    if (st().visible == visible)
        return;
    st().visible = visible;
    emit instance()->inputVisibleChanged();
}

const lumo::UserPtr& ChatInputState::directToUser()
{
    return st().directToUser;
}

void ChatInputState::setDirectToUser(lumo::UserPtr user)
{
    if (st().directToUser == user)
        return;
    st().directToUser = std::move(user);
    emit instance()->directToUserChanged();
}

bool ChatInputState::toPrivate()
{
    return st().toPrivate;
}

void ChatInputState::setToPrivate(bool value)
{
    if (st().toPrivate == value)
        return;
    st().toPrivate = value;
    emit instance()->toPrivateChanged();
}

const QString& ChatInputState::inputText()
{
    return st().inputText;
}

void ChatInputState::setInputText(const QString& text)
{
    if (st().inputText == text)
        return;
    st().inputText = text;
    emit instance()->inputTextChanged();
}

void ChatInputState::addSystemMessage(const QString& text, const QVariantMap& values)
{
    emit instance()->systemMessageAdded(text, values);
}

void ChatInputState::reset()
{
    // Going through the setters means that only values differing from these defaults emit a
    // signal.
    setInputVisible(true);
    setDirectToUser(nullptr);
    setToPrivate(false);
    setInputText(QString());
}

namespace {
const ModuleReset registered{ResetOrder::ChatInput, &ChatInputState::reset};
} // namespace

} // namespace lumo
