/*
 * Keeps the chat input's state in one function-local struct behind static getters and setters,
 * with a single object that sends the change signals. A setter returns at once on an equal value;
 * otherwise it stores first and emits second, so a slot that reads the getter sees the new value.
 * reset() goes through the same setters.
 */
#include "module/ui/interim/ChatInput.h"

#include "module/core/ModuleState.h"

#include <QQmlEngine>

namespace lumo {

namespace {
struct State {
    bool visible = true;
    lumo::UserPtr directToUser;
    bool toPrivate = false;
    QString inputText;
};
// Built on first use, so it is ready even for a call made during static initialisation.
State& st()
{
    static State s;
    return s;
}
} // namespace

ChatInput* ChatInput::instance()
{
    static ChatInput* one = new ChatInput;
    return one;
}

ChatInput* ChatInput::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would own the singleton and delete it, while C++ callers keep
    // using it.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

bool ChatInput::inputVisible()
{
    return st().visible;
}

void ChatInput::setInputVisible(bool visible)
{
    if (st().visible == visible)
        return;
    st().visible = visible;
    emit instance()->inputVisibleChanged();
}

const lumo::UserPtr& ChatInput::directToUser()
{
    return st().directToUser;
}

void ChatInput::setDirectToUser(lumo::UserPtr user)
{
    if (st().directToUser == user)
        return;
    st().directToUser = std::move(user);
    emit instance()->directToUserChanged();
}

bool ChatInput::toPrivate()
{
    return st().toPrivate;
}

void ChatInput::setToPrivate(bool value)
{
    if (st().toPrivate == value)
        return;
    st().toPrivate = value;
    emit instance()->toPrivateChanged();
}

const QString& ChatInput::inputText()
{
    return st().inputText;
}

void ChatInput::setInputText(const QString& text)
{
    if (st().inputText == text)
        return;
    st().inputText = text;
    emit instance()->inputTextChanged();
}

void ChatInput::addSystemMessage(const QString& text, const QVariantMap& values)
{
    // Nothing is stored: only receivers connected at this moment get the message.
    emit instance()->systemMessageAdded(text, values);
}

void ChatInput::reset()
{
    // Using the setters means that only values which really change send a signal.
    setInputVisible(true);
    setDirectToUser(nullptr);
    setToPrivate(false);
    setInputText(QString());
}

namespace {
const ModuleReset registered{ResetOrder::ChatInput, &ChatInput::reset};
} // namespace

} // namespace lumo
