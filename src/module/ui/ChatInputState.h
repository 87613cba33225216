#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// What the layers under the chat set of its input: the visibility, which the overlays switch,
// and the addressee and text that the action hub rewrites; and the system lines they post,
// which the chat's input (module/chat/input/ChatInput.h) builds and shows.
class ChatInputState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inputVisible READ inputVisible WRITE setInputVisible NOTIFY inputVisibleChanged)
    Q_PROPERTY(bool toPrivate READ toPrivate WRITE setToPrivate NOTIFY toPrivateChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
public:
    static bool inputVisible();
    static void setInputVisible(bool visible);

    // The addressee of the next chat line, or none.
    static const lumo::UserPtr& directToUser();
    static void setDirectToUser(lumo::UserPtr user);
    // Whether the addressed line goes privately.
    static bool toPrivate();
    static void setToPrivate(bool value);
    static const QString& inputText();
    static void setInputText(const QString& text);
    // A system line for the chat on show: the text with %name% markers and the values they
    // stand for (the chat's line values).
    static void addSystemMessage(const QString& text, const QVariantMap& values = {});

    static ChatInputState* instance();
    static void reset();

signals:
    void inputVisibleChanged();
    void directToUserChanged();
    void toPrivateChanged();
    void inputTextChanged();
    void systemMessageAdded(const QString& text, const QVariantMap& values);

private:
    ChatInputState() = default;
};

} // namespace lumo
