#pragma once

#include "module/users/User.h"

#include <functional>
#include <memory>

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zb::time {
class Timer;
}

namespace lumo {

class Avatar;
class MessageRender;

// What the chat list needs of any line renderer: it holds one line, lays it out at its own
// width, and takes its height from it. The private dialog's renderer is one too.
class ChatItemRenderer : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QQuickItem::QQuickItem;

    MessageRender* data() const;
    void setData(MessageRender* line);
    virtual void drawMessage() = 0;

    // The bubble fade of the room overlay; plain renderers never fade.
    virtual bool fades() const { return false; }
    int fadeDelay() const { return m_fadeDelay; }
    void setFadeDelay(int frames) { m_fadeDelay = frames; }
    // The list takes the alpha over: a running fade-in ends where it is.
    virtual void stopFadeIn() {}

protected:
    virtual void lineSet() {}
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

    int m_fadeDelay = 0;

private:
    QPointer<MessageRender> m_data;
};

// The filled band or bubble behind a line.
class ChatLineBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ChatLineBackground(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    quint32 color() const { return m_color; }
    void setColor(quint32 argb);
    double radius() const { return m_radius; }
    void setRadius(double radius);

private:
    quint32 m_color = 0;
    double m_radius = 0;
};

// One line of the chat list: the sender's avatar, a background by the line's look, the line at
// the width left over. A tap replies to the other party (or opens the private dialog), a long
// press opens the line actions.
class ChatRenderer : public ChatItemRenderer {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat list")
    Q_PROPERTY(QString look READ look NOTIFY lookChanged)
    Q_PROPERTY(bool withAvatar READ withAvatar NOTIFY withAvatarChanged)
public:
    static constexpr int AVATAR_VISIBLE_AFTER_W = 290;
    static constexpr int LONG_PRESS_MS = 1000;
    static constexpr int PRESSED_LOOK_MS = 200;
    static constexpr int MOVE_SLOP = 10;
    static inline const QString NO_SENDER_PICTURE = QStringLiteral("/lumo/img/eyeman_80x80.png");

    struct Style {
        int paddingLeft = 12;
        int paddingRight = 12;
        int paddingTop = 6;
        int paddingBottom = 6;
        int gap = 8;
        int avatarSize = 32;
        int minHeight = 40;
    };
    struct Colors {
        quint32 normal = 0x00FFFFFF;
        quint32 you = 0xFFFFF3D1;
        quint32 privat = 0xFFE3EDFF;
        quint32 over = 0xFFE9E9E9;
    };

    // What a tap or a long press leads to, set by the start-up: the line actions, a public
    // reply to a user (the input prefix and focus), the private dialog with a user, and whether
    // the swipe menu on top is a private dialog already.
    struct Hooks {
        std::function<void(MessageRender*)> openActions;
        std::function<void(const UserPtr&)> replyTo;
        std::function<void(const UserPtr&)> openDialog;
        std::function<bool()> dialogOnTop;
    };
    static void setHooks(Hooks hooks);
    static const Hooks& hooks();
    // The picture of lines without a sender: on the image host, with the app's scheme.
    static QString noSenderUrl();

    explicit ChatRenderer(QQuickItem* parent = nullptr);
    ~ChatRenderer() override;

    void drawMessage() override;
    void stopFadeIn() override;
    // Only the drawn parts take the pointer: around a bubble it reaches what lies below.
    bool contains(const QPointF& point) const override;
    bool fadingIn() const { return m_fadeIn != 0; }

    QString look() const { return m_look; }
    bool withAvatar() const { return m_withAvatar; }
    bool isBooble() const { return m_isBooble; }
    Avatar* avatar() const { return m_avatar; }
    ChatLineBackground* bgRect() const { return m_bgRect; }
    const Style& style() const { return m_style; }
    const Colors& colors() const { return m_colors; }

signals:
    void lookChanged();
    void withAvatarChanged();

protected:
    void lineSet() override;
    void applyLookRule();
    void setLook(const QString& look);
    // The bubbles appear over a few frames.
    void startFadeIn();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

    bool m_isBooble = false;
    Style m_style;
    Colors m_colors;

private:
    void pressed(const QPointF& screenPos);
    void moved(const QPointF& screenPos);
    void released(const QPointF& screenPos);
    void releasedAnywhere();
    void longPress();
    void pressedLook();
    bool nearPress() const;
    bool onScreen() const;
    void tap(const QPointF& screenPos);

    ChatLineBackground* m_bgRect = nullptr;
    Avatar* m_avatar = nullptr;
    QString m_look = QStringLiteral("normalMobile");
    bool m_withAvatar = true;
    bool m_pressing = false;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    std::unique_ptr<zb::time::Timer> m_longPress;
    std::unique_ptr<zb::time::Timer> m_pressedLook;
    int m_fadeIn = 0;
};

// The see-through bubbles over the video; the list fades them out from the oldest.
class ChatRendererPopup : public ChatRenderer {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat list")
public:
    static constexpr int START_FADE_DELAY = 4;
    explicit ChatRendererPopup(QQuickItem* parent = nullptr);
    bool fades() const override { return true; }

protected:
    void lineSet() override;
};

// The bubbles of the chat beside the video.
class ChatRendererSide : public ChatRenderer {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat list")
public:
    explicit ChatRendererSide(QQuickItem* parent = nullptr);

protected:
    void lineSet() override;
};

} // namespace lumo
