#pragma once

#include "module/chat/line/MessageModel.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <optional>

#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the send road asks of neighbours the chat may not include; the start-up installs them.
// Without one the safe answer holds: not signed in is unknown (no prompt), no sticker, no VIP
// permission, nothing routed.
struct ChatInputServices {
    // Opens the sign-in for a guest; true when it did (the line is not sent).
    std::function<bool()> showLogInForGuest;
    // Whether `code` (no asterisks) is a sticker of a pack the user owns or may use.
    std::function<bool(const QString& code)> isSticker;
    // Whether the user may write to the VIP-only user `uid`, once known.
    std::function<bool(const QString& uid)> fanTalkingVIP;
    // Asks whether the user is a fan of `uid`, for the VIP-only answer above.
    std::function<void(const QString& uid)> checkIfFan;
    // Shows an own public line in the chat `chatId` (the room id, or "mainChat").
    std::function<void(const MessageModelPtr& line, const QString& chatId)> addMessageToChat;
    // Opens the sticker picker aimed at `toUid`.
    std::function<void(const QString& toUid)> openStickers;
};

// The chat's input bar and the road of a public line to the server: the editing rules, the
// panel's send checks, the sticker shortcut and the system lines every part posts.
class ChatInput : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString inputText READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString chType READ chType WRITE setChType NOTIFY chTypeChanged)
    Q_PROPERTY(bool transparentStyle MEMBER m_transparentStyle NOTIFY transparentStyleChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(int messageCost MEMBER m_messageCost NOTIFY messageCostChanged)
    Q_PROPERTY(bool shown READ inputVisible NOTIFY inputVisibleChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    Q_PROPERTY(double leftPadding READ leftPadding NOTIFY paddingChanged)
    Q_PROPERTY(double rightPadding READ rightPadding NOTIFY paddingChanged)
public:
    static constexpr int MAX_CHARS = 200;
    static constexpr int FOCUS_DELAY_MS = 50;
    static constexpr int CARET_DELAY_MS = 100;
    static inline const QString MAIN = QStringLiteral("main");
    static inline const QString ROOM = QStringLiteral("room");
    static inline const QString DIALOG = QStringLiteral("dialog");

    explicit ChatInput(QQuickItem* parent = nullptr);
    ~ChatInput() override;

    static void installServices(ChatInputServices services);
    static const ChatInputServices& services();

    // The state the layers under the chat share (ChatInputState).
    static ChatInputState* notifier() { return ChatInputState::instance(); }
    static bool inputVisible() { return ChatInputState::inputVisible(); }
    static void setInputVisible(bool v) { ChatInputState::setInputVisible(v); }
    static const UserPtr& directToUser() { return ChatInputState::directToUser(); }
    static void setDirectToUser(UserPtr user);
    static bool toPrivate() { return ChatInputState::toPrivate(); }
    static void setToPrivate(bool v) { ChatInputState::setToPrivate(v); }
    static const QString& inputText() { return ChatInputState::inputText(); }
    static void setInputText(const QString& t) { ChatInputState::setInputText(t); }
    static bool hackRectVisible();

    // "@name " (or "@@name " when private) for the addressee, empty without one.
    static QString addresseePrefix();
    // The text without the characters typed text never keeps.
    static QString filter(const QString& text);
    // The addressee check and the filter: a broken prefix drops the addressee and its remains.
    static QString chatText(const QString& text);

    // One edit of the field by the user: what the field holds after it and what follows.
    struct Edit {
        enum class Then { Nothing, Send, CaretAtLimit, CaretAtEnd };
        QString text;
        Then then = Then::Nothing;
    };
    static Edit edited(const QString& fieldText);

    // The panel's send handler; the checks stop at the first that fails.
    static void sendFromPanel();
    // The text to send out of the typed text; leaves the prefix alone in the input.
    static QString getText(const QString& text);
    // Sends a built line after the death, energy and connection checks; true when it passed
    // them (sent, or only shown while the server keeps the user quiet).
    static bool sendMessage(const MessageModelPtr& record);

    // System lines, through the chat panel's list.
    static void addSystemMessage(const QString& text, const QVariantMap& values = {});
    static void showVipOnlyMsg(const UserPtr& vipOnlyUser);
    static void addBanSilenceMsg();
    static void addLacksEnergyMessage();
    static void addDeathMessage();
    static void addSilenesMessage();

    // The input on show: the panel's, or a dialog's.
    static ChatInput* current();

    const QString& text() const { return inputText(); }
    void setText(const QString& text) { setInputText(text); }
    const QString& chType() const { return m_chType; }
    void setChType(const QString& type);
    bool fullScreen() const { return m_fullScreen; }
    bool online() const;
    // Why the last send was refused, empty when it was not.
    const QString& refusal() const { return m_refusal; }
    double leftPadding() const { return m_leftPadding; }
    double rightPadding() const { return m_rightPadding; }

    // The field's text after a user's edit; answers the text the field is to hold.
    Q_INVOKABLE QString userEdited(const QString& fieldText);
    // The send button's press and the Enter key.
    Q_INVOKABLE void sendMsg();
    Q_INVOKABLE void chatAdd(const QString& text);
    Q_INVOKABLE void addSmile(const QString& code);
    Q_INVOKABLE void showInput();
    Q_INVOKABLE void setInputSize();
    Q_INVOKABLE void openStickers();
    Q_INVOKABLE void keyboardShown();
    Q_INVOKABLE void keyboardClosed();
    Q_INVOKABLE bool isLikeVisible() const;
    Q_INVOKABLE QString str(const QString& key) const;

    // The owner's send handler; the panel's by default.
    void setSendHandler(std::function<void()> handler) { m_sendHandler = std::move(handler); }

    static void reset();

signals:
    void textChanged();
    void chTypeChanged();
    void transparentStyleChanged();
    void fullScreenChanged();
    void messageCostChanged();
    void inputVisibleChanged();
    void onlineChanged();
    void refusalChanged();
    void paddingChanged();
    // The field is to take the focus with the caret at `position`.
    void focusRequested(int position);
    void caretRequested(int position);

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/ChatInputSkin.qml"));
    }

private:
    bool send(const QString& text);
    void setRefusal(const QString& why);
    void setPaddings(double left, double right);

    QString m_chType = MAIN;
    bool m_transparentStyle = false;
    bool m_fullScreen = false;
    int m_messageCost = 0;
    QString m_refusal;
    double m_leftPadding = 8;
    double m_rightPadding = 8;
    std::function<void()> m_sendHandler;
};

// The send button: a label over a shape that greys while the pointer is over it.
class SayButton : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label MEMBER m_label NOTIFY labelChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY labelColorChanged)
public:
    static constexpr quint32 OVER = 0x999999;
    static constexpr quint32 OUT = 0xB3B5B9;
    static constexpr int HEIGHT = 34;

    explicit SayButton(QQuickItem* parent = nullptr);
    QColor labelColor() const { return QColor::fromRgb(m_color); }
    Q_INVOKABLE void pointerOver(bool over);

signals:
    void labelChanged();
    void labelColorChanged();
    void pressed();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/SayButtonSkin.qml"));
    }

private:
    QString m_label;
    quint32 m_color = OUT;
};

} // namespace lumo
