#pragma once

#include "module/chat/text/RichMarkup.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class SmartText;

// A read-only text in markup from the string bundles, laid out by the rich text engine at the
// field's width. Links open only http(s) addresses through the URL opener; "event:" targets
// are the owner's own actions (linkActivated). Any other target shows as plain text.
class HTMLText : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    static constexpr quint32 LINK_COLOR = 0x2196F3;

    explicit HTMLText(QQuickItem* parent = nullptr);
    ~HTMLText() override;

    const QString& text() const { return m_text; }
    void setText(const QString& markup);
    // The engine's line that shows the text.
    SmartText* line() const { return m_line; }
    // Whether the last text was refused by the markup reader (and shown as plain text).
    bool refused() const { return m_refused; }

signals:
    void textChanged();
    void linkActivated(const QString& event);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    QString m_text;
    QPointer<SmartText> m_line;
    bool m_refused = false;
};

} // namespace lumo
