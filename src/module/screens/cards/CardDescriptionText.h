#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Read-only rich text whose card references (an id between two "%") are links to that card's
// details. It draws the text it has when it initialises; a later text is kept, not drawn.
class CardDescriptionText : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString markup READ markup NOTIFY markupChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLink WRITE setHoveredLink NOTIFY markupChanged)
    QML_ELEMENT
public:
    static constexpr unsigned LINK_COLOR = 0x2196F3;

    explicit CardDescriptionText(QQuickItem* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The drawn text as rich-text markup: our card links in the link colour, underlined only
    // under the pointer.
    QString markup() const;
    const QString& hoveredLink() const { return m_hovered; }
    void setHoveredLink(const QString& link);
    bool drawn() const { return m_drawn; }
    // Draws now (an item made from C++ that is never completed by QML).
    void draw();

    // The card id of one of our links ("event:" and a whole number); none for anything else.
    static std::optional<int> cardOfLink(const QString& link);
    Q_INVOKABLE void linkActivated(const QString& link);

signals:
    void textChanged();
    void markupChanged();

protected:
    void componentComplete() override;

private:
    QString m_text;
    QString m_flow; // what was drawn, links made
    QString m_hovered;
    bool m_drawn = false;
};

} // namespace lumo
