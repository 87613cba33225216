#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QColor>
#include <QQuickPaintedItem>

namespace lumo {

// A round badge: one glyph of the icon font inside concentric rings, which its skin draws.
// The corrections move the glyph off the centre, for glyphs drawn off-centre in the font.
class CircleForIcon : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString iconText READ iconText WRITE setIconText NOTIFY changed)
    Q_PROPERTY(uint color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor glyphColor READ glyphColor NOTIFY changed)
    Q_PROPERTY(int xCorrection READ xCorrection WRITE setXCorrection NOTIFY changed)
    Q_PROPERTY(int yCorrection READ yCorrection WRITE setYCorrection NOTIFY changed)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(QQuickItem* iconLabel READ iconLabel NOTIFY skinItemChanged)
    QML_ELEMENT
public:
    explicit CircleForIcon(QQuickItem* parent = nullptr);

    QString iconText() const { return m_iconText; }
    void setIconText(const QString& t) { setAndNotify(m_iconText, t, &CircleForIcon::changed); }
    uint color() const { return m_color; }
    void setColor(uint c) { setAndNotify(m_color, c, &CircleForIcon::changed); }
    QColor glyphColor() const { return QColor::fromRgb(QRgb(m_color | 0xFF000000u)); }
    int xCorrection() const { return m_x; }
    void setXCorrection(int v) { setAndNotify(m_x, v, &CircleForIcon::changed); }
    int yCorrection() const { return m_y; }
    void setYCorrection(int v) { setAndNotify(m_y, v, &CircleForIcon::changed); }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int v) { setAndNotify(m_fontSize, v, &CircleForIcon::changed); }
    QQuickItem* iconLabel() const { return part(QStringLiteral("iconLabel")); }

signals:
    void changed();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/CircleForIconSkin.qml"));
    }

private:
    QString m_iconText;
    uint m_color = 0;
    int m_x = 0, m_y = 0;
    int m_fontSize = 16;
};

// The check mark on the language list's row of the language in use: 24 x 24, drawn by its skin.
class CheckedElement : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString glyph READ glyph CONSTANT)
    QML_ELEMENT
public:
    static inline const QString CHECK = QStringLiteral("\ue800");
    explicit CheckedElement(QQuickItem* parent = nullptr);
    QString glyph() const { return CHECK; }

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/CheckedElementSkin.qml"));
    }
    void itemChange(ItemChange change, const ItemChangeData& data) override;
};

// A one-unit separator line for dialogs and menus, filled with its colour. Hidden with
// `showed: false` it also gives up its place in a layout.
class Delimetr : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
    QML_ELEMENT
public:
    explicit Delimetr(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    void setShowed(bool showed) { setVisible(showed); }

    void paint(QPainter* painter) override;

signals:
    void colorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QColor m_color = QColor::fromRgb(0xE3E5E8);
};

} // namespace lumo
