/*
 * Declares icon controls built on a font rather than on images: a glyph is a string property, so
 * changing an icon means changing a character. Two of them name a QML skin that draws their
 * properties, and the third derives from a filled shape and overrides its painting. All report
 * changes by signals, some of which serve several properties at once.
 */
#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/SkinnableComponent.h"

#include <QColor>

namespace lumo {

// A bare glyph of the icon font "fontello" acting as an icon button (back, close, drawer...).
// The glyph has no hover look.
class FontelloButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int correctionX READ correctionX WRITE setCorrectionX NOTIFY correctionChanged)
    Q_PROPERTY(int correctionY READ correctionY WRITE setCorrectionY NOTIFY correctionChanged)
    Q_PROPERTY(QString customStyleName READ customStyleName WRITE setCustomStyleName NOTIFY
                   customStyleNameChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    QML_ELEMENT
public:
    // A code point from the private use area, so it has a meaning only in the icon font; another
    // font would show something else or an empty box.
    static inline const QString kDefaultGlyph = QString(QChar(0xE813));

    explicit FontelloButton(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    int correctionX() const { return m_cx; }
    void setCorrectionX(int v);
    int correctionY() const { return m_cy; }
    void setCorrectionY(int v);
    QString customStyleName() const { return m_customStyleName; }
    void setCustomStyleName(const QString& s);
    int fontSize() const { return m_fontSize; }
    void setFontSize(int s);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);

signals:
    void textChanged();
    // Shared by both axes, so a listener has to read the two corrections again.
    void correctionChanged();
    void customStyleNameChanged();
    // Shared by the font size and the colour.
    void lookChanged();
    void clicked();
    void pressed();

protected:
    QUrl defaultSkinUrl() const override
    {
        // A resource path, so moving or renaming the skin file must be matched here.
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/FontelloButtonSkin.qml"));
    }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text = kDefaultGlyph;
    int m_cx = 0, m_cy = 0;
    QString m_customStyleName;
    int m_fontSize = 24;
    QColor m_color = QColor(0x71, 0x71, 0x71);
};

// The round white floating action button of the live catalogue, with a soft shadow.
class FloatingButton : public GroupFilled {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    QML_ELEMENT
public:
    static inline const QString kDefaultGlyph = QString(QChar(0xE889));

    explicit FloatingButton(QQuickItem* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& t);
    // Replaces the painting of the base class entirely: the override does not call it, so whatever
    // the base would draw has to be drawn here.
    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void clicked();
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text = kDefaultGlyph;
};

// A Button with a glyph beside it (the sign-in sheet's provider buttons).
class ButtonWithIcon : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString style WRITE setStyle)
    Q_PROPERTY(QString buttonStyle READ buttonStyle NOTIFY styleChanged)
    QML_ELEMENT
public:
    // Adds no mouse handling and no size of its own, unlike the floating button above.
    explicit ButtonWithIcon(QQuickItem* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& l);
    QString icon() const { return m_icon; }
    void setIcon(const QString& i);
    // Passed on as the inner button's style name.
    void setStyle(const QString& s);
    // The readable side of the write-only style property. Bindings must use this one, as it has
    // the notify signal that setStyle raises.
    QString buttonStyle() const { return m_style; }

signals:
    void labelChanged();
    void iconChanged();
    void styleChanged();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/ButtonWithIconSkin.qml"));
    }

private:
    // All empty at first, so an unset style is passed on as an empty name, which matches none of
    // the named styles of Button.
    QString m_label, m_icon, m_style;
};

} // namespace lumo
