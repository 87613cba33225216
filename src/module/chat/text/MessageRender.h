#pragma once

#include "module/chat/line/MessageModel.h"
#include "module/chat/text/SmartText.h"

#include <memory>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One chat message as a rich line: the sender's heart and name (and the addressee's), then a
// card picture, a sticker or the text after the sender's buffs and the display filter; in a
// private dialog the date follows the text.
class MessageRender : public SmartText {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat")
public:
    static constexpr int NORMAL = 1;
    static constexpr int SYSTEM = 2;
    static constexpr int PRIVATE = 3;
    // Longer filtered texts put a dialog line's date on a line of its own.
    static constexpr int DATE_BREAK_AFTER = 34;

    explicit MessageRender(MessageModelPtr message = nullptr, QQuickItem* parent = nullptr);

    static std::unique_ptr<MessageRender> generate(const MessageModelPtr& message,
                                                   bool isDialog = false);
    static std::unique_ptr<MessageRender> getSystem();
    static std::unique_ptr<MessageRender> getNormal();

    const MessageModelPtr& info() const { return m_info; }
    void setInfo(MessageModelPtr info);
    bool isDialog() const { return m_isDialog; }

    void addSender(const UserPtr& fromUser, const UserPtr& toUser = nullptr);
    // The moderator's deletion: the line keeps its kind and message, shows only the notice.
    void deletePost();

    // The shown text loses these characters: breaks, tabs, the typographic spaces and the
    // right-to-left embedding.
    static QString displayFilter(const QString& text);
    // A sticker code: no leading blank, at most 40 characters, a known pack before the "_".
    static bool isStickerText(const QString& text);

signals:
    void infoChanged();
    // Something arrived after the line was laid out (the header, a picture) and it was laid
    // out again: its height may differ.
    void contentChanged();

private:
    void addBody();
    void addTextBody();
    // Parts that arrive late go where they belong and show at once.
    void arrived(qsizetype before, bool toFront);

    MessageModelPtr m_info;
    bool m_isDialog = false;
};

// A list row that shows a plain rich line at the row's width less 20, 20 higher than it.
class SmartTextRender : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::SmartText* line READ data WRITE setData NOTIFY dataChanged)
public:
    static constexpr int PADDING = 20;

    explicit SmartTextRender(QQuickItem* parent = nullptr);

    SmartText* data() const { return m_data; }
    void setData(SmartText* line);

signals:
    void dataChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    QPointer<SmartText> m_data;
};

} // namespace lumo
