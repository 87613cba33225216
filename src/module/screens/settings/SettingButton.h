#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QColor>
#include <QPointer>

namespace lumo {

// One row of the list-style sheets: a label, an optional leading picture and a trailing
// element, the arrow unless the owner gives another. The owner sets the fields before the row
// is built and listens for `clicked`.
class SettingButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int textColor READ textColor WRITE setTextColor NOTIFY lookChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY lookChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY lookChanged)
    Q_PROPERTY(bool isFirst READ isFirst WRITE setIsFirst NOTIFY lookChanged)
    Q_PROPERTY(bool deactivate READ deactivate WRITE setDeactivate NOTIFY lookChanged)
    Q_PROPERTY(QQuickItem* prevElement READ prevElement WRITE setPrevElement NOTIFY partsChanged)
    Q_PROPERTY(QQuickItem* element READ element WRITE setElement NOTIFY partsChanged)
    Q_PROPERTY(bool hideArraw READ hideArraw WRITE setHideArraw NOTIFY partsChanged)
    // Where the label starts, in points: after the picture when there is one.
    Q_PROPERTY(double labelLeft READ labelLeft NOTIFY partsChanged)
    Q_PROPERTY(bool arrowShown READ arrowShown NOTIFY partsChanged)
    Q_PROPERTY(QQuickItem* label READ label NOTIFY skinItemChanged)
    Q_PROPERTY(QQuickItem* arrow READ arrow NOTIFY skinItemChanged)
    QML_ELEMENT
public:
    static constexpr double MIN_HEIGHT = 57;
    static constexpr double PICTURE_LABEL_LEFT = 57;
    static constexpr double LABEL_LEFT = 16;

    explicit SettingButton(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    int textColor() const { return m_textColor; }
    void setTextColor(int c);
    QColor labelColor() const;
    bool darkMode() const { return m_darkMode; }
    void setDarkMode(bool on);
    bool isFirst() const { return m_isFirst; }
    void setIsFirst(bool on);
    bool deactivate() const { return m_deactivate; }
    void setDeactivate(bool on);
    QQuickItem* prevElement() const { return m_prevElement; }
    void setPrevElement(QQuickItem* item);
    QQuickItem* element() const { return m_element; }
    void setElement(QQuickItem* item);
    bool hideArraw() const { return m_hideArraw; }
    void setHideArraw(bool on);

    double labelLeft() const;
    bool arrowShown() const;
    QQuickItem* label() const { return part(QStringLiteral("label")); }
    QQuickItem* arrow() const { return part(QStringLiteral("arrow")); }

    // Only a picture counts as the leading element.
    static bool isPicture(const QQuickItem* item);

signals:
    void textChanged();
    void lookChanged();
    void partsChanged();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;
    void componentComplete() override;
    // Subclasses decide their trailing element here, before the row places its parts.
    virtual void prepareParts() {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void build();
    void placeElement();

    QString m_text;
    int m_textColor = 0x000000;
    bool m_darkMode = false;
    bool m_isFirst = false;
    bool m_deactivate = false;
    bool m_hideArraw = false;
    QPointer<QQuickItem> m_prevElement;
    QPointer<QQuickItem> m_element;
    bool m_built = false;
    bool m_pressed = false;
};

} // namespace lumo
