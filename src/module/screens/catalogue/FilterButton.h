#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// A round toggle of the filter sheet: its view state follows `selected`, and a tap flips it.
class FilterButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    QML_ELEMENT
public:
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString SELECTED = QStringLiteral("selected");
    static inline const QString DEFAULT_GLYPH = QStringLiteral("\uE888");

    explicit FilterButton(QQuickItem* parent = nullptr);

    const QString& icon() const { return m_icon; }
    void setIcon(const QString& v);
    const QString& text() const { return m_text; }
    void setText(const QString& v);
    bool selected() const { return m_selected; }
    void setSelected(bool v);
    // A tap: flips the selection and then tells the sheet.
    Q_INVOKABLE void toggle();

signals:
    void iconChanged();
    void textChanged();
    void selectedChanged();
    void toggled();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/FilterButtonSkin.qml"));
    }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_icon = DEFAULT_GLYPH;
    QString m_text = DEFAULT_GLYPH;
    bool m_selected = false;
};

} // namespace lumo
