#pragma once

#include "module/chat/text/MessageRender.h"
#include "module/ui/PopUp.h"

#include <functional>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the line actions open in parts the chat may not include; the start-up installs them.
struct MessageActionsServices {
    // Puts the user at the head of the chat input (UniversalActions::changedUser).
    std::function<void(const UserPtr& user, bool isPrivate)> changedUser;
    // The private dialog with the user.
    std::function<void(const UserPtr& user)> openDialog;
    // Captures the chat around the line as the evidence of a complaint.
    std::function<void(MessageRender* line)> takeChatScreenshot;
    // The complaint's reasons, over the actions.
    std::function<void()> showComplaint;
};

// The actions on one chat line: translate, copy, reply, private dialog, delete (moderators),
// complain.
class PopUpMessageActions : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::MessageRender* message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY userChanged)
    Q_PROPERTY(bool canTranslate READ canTranslate NOTIFY messageChanged)
    Q_PROPERTY(bool canAddress READ canAddress NOTIFY messageChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY messageChanged)
public:
    static constexpr int MIN_WIDTH = 200;

    explicit PopUpMessageActions(QQuickItem* parent = nullptr);
    ~PopUpMessageActions() override;

    static void installServices(MessageActionsServices services);
    static void reset();

    // Shows the actions for `line`, which outlives the dialog or clears it.
    static PopUpMessageActions* open(MessageRender* line);

    // The addressee of the user's own addressed line, else the sender; empty for none.
    static QString otherParty(const MessageModel& line, const QString& myId);

    MessageRender* message() const { return m_message; }
    void setMessage(MessageRender* line);
    const UserPtr& user() const { return m_user; }
    User* userObject() const { return m_user.get(); }
    bool canTranslate() const;
    bool canAddress() const;
    bool canDelete() const;

    Q_INVOKABLE void translate();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void reply();
    Q_INVOKABLE void privateDialog();
    Q_INVOKABLE void deletePost();
    Q_INVOKABLE void complain();
    Q_INVOKABLE static QString str(const QString& key);

signals:
    void messageChanged();
    void userChanged();

protected:
    void skinReady() override;

private:
    QString party() const;
    // Loads the other party, then runs `then` with it (not when there is none).
    void withParty(std::function<void(const UserPtr&)> then);

    QPointer<MessageRender> m_message;
    UserPtr m_user;
    QQuickItem* m_content = nullptr;
};

} // namespace lumo
