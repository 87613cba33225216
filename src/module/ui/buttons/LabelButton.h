/*
 * Declares a coloured button and the block that shows its glyph and amount, both drawn by a QML
 * skin that defaultSkinUrl() names. The classes hold values and derive colours from them, and the
 * skin reads these as properties, so a new value reaches the screen through a notify signal and
 * not through a call. The state kept by the base class takes part too: it picks the button's fill,
 * and entering a state is announced through stateEntered().
 */
#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QColor>

namespace lumo {

// The glyph and amount block of a LabelButton; its state names the icon.
class ButtonImageBlock : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString iconText READ iconText WRITE setIconText NOTIFY changed)
    Q_PROPERTY(uint _textCol MEMBER m_textCol NOTIFY changed)
    Q_PROPERTY(int yCorrection READ yCorrection WRITE setYCorrection NOTIFY changed)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QVariant iconY READ iconY NOTIFY changed)
    Q_PROPERTY(bool amountShown READ amountShown NOTIFY changed)
    Q_PROPERTY(int glyphSize READ glyphSize NOTIFY changed)
    QML_ELEMENT
public:
    explicit ButtonImageBlock(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    QString iconText() const { return m_iconText; }
    void setIconText(const QString& t);
    int yCorrection() const { return m_yCorrection; }
    void setYCorrection(int y);
    int fontSize() const { return m_fontSize; }
    void setFontSize(int s);

    // What the state shows: the glyph, its vertical position (invalid = the layout's), whether
    // the amount label exists, and the glyph's size (0 = the layout's).
    QString glyph() const;
    // A QVariant can be invalid, which leaves 0 free to be a real position. glyphSize() manages
    // with a plain int because a glyph of size 0 is of no use.
    QVariant iconY() const;
    bool amountShown() const;
    int glyphSize() const;

signals:
    // Shared by every property of the block, so one change makes each binding on it evaluate
    // again, including those on the derived values that have no setter.
    void changed();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/ButtonImageBlockSkin.qml"));
    }
    // The derived values have no fields of their own, so entering a state has to announce them;
    // without this the skin would go on showing the previous state's glyph.
    void stateEntered(const QString&) override { emit changed(); }

private:
    QString m_text, m_iconText;
    // Reached from QML as a MEMBER property, whose generated setter emits changed(). An assignment
    // in C++ emits nothing by itself.
    uint m_textCol = 0;
    int m_yCorrection = 0;
    int m_fontSize = 16;
};

// The coloured call-to-action button: a filled bar 42 high with a label and an icon block.
class LabelButton : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(uint _upColFrom READ upColFrom NOTIFY colorChanged)
    Q_PROPERTY(uint _overColFrom READ overColFrom NOTIFY colorChanged)
    Q_PROPERTY(QString setLbl READ setLbl WRITE setSetLbl NOTIFY setLblChanged)
    Q_PROPERTY(bool showed READ showed WRITE setShowed NOTIFY showedChanged)
    Q_PROPERTY(int money MEMBER m_money NOTIFY lookChanged)
    Q_PROPERTY(QString imgType MEMBER m_imgType NOTIFY lookChanged)
    Q_PROPERTY(QString customIcon MEMBER m_customIcon NOTIFY lookChanged)
    Q_PROPERTY(int fontSize MEMBER m_fontSize NOTIFY lookChanged)
    Q_PROPERTY(int yCorrection MEMBER m_yCorrection NOTIFY lookChanged)
    Q_PROPERTY(uint fontSizeText MEMBER m_fontSizeText NOTIFY lookChanged)
    Q_PROPERTY(uint textColor MEMBER m_textColor NOTIFY lookChanged)
    Q_PROPERTY(bool underline MEMBER m_underline NOTIFY lookChanged)
    Q_PROPERTY(double fillAlpha MEMBER m_fillAlpha NOTIFY lookChanged)
    Q_PROPERTY(double strokeAlpha MEMBER m_strokeAlpha NOTIFY lookChanged)
    Q_PROPERTY(int strokeColor MEMBER m_strokeColor NOTIFY lookChanged)
    Q_PROPERTY(bool invisibleBack MEMBER m_invisibleBack NOTIFY lookChanged)
    Q_PROPERTY(double maxW MEMBER m_maxW NOTIFY lookChanged)
    Q_PROPERTY(int leftCustom MEMBER m_leftCustom NOTIFY lookChanged)
    Q_PROPERTY(int gapCustomIcon MEMBER m_gapCustomIcon NOTIFY lookChanged)
    Q_PROPERTY(bool allowInvisLbl MEMBER m_allowInvisLbl NOTIFY lookChanged)
    Q_PROPERTY(bool whantDiscount MEMBER m_whantDiscount NOTIFY lookChanged)
    Q_PROPERTY(bool labelInLayout READ labelInLayout NOTIFY labelInLayoutChanged)
    Q_PROPERTY(uint fill READ fill NOTIFY fillChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY fillChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY lookChanged)
    QML_ELEMENT
public:
    explicit LabelButton(QQuickItem* parent = nullptr);

    QString color() const { return m_color; }
    void setColor(const QString& name);
    uint upColFrom() const { return m_up; }
    uint overColFrom() const { return m_over; }
    QString setLbl() const { return m_label; }
    void setSetLbl(const QString& l);
    bool showed() const { return m_showed; }
    void setShowed(bool s) override;
    bool labelInLayout() const { return m_labelInLayout; }
    // The fill of the current state.
    uint fill() const { return currentState() == QLatin1String("over") ? m_over : m_up; }
    // The colours the skin paints: the fill of the state, the label, the border with its alpha.
    QColor fillColor() const { return QColor::fromRgb(fill() & 0xFFFFFF); }
    // The mask keeps the low 24 bits, so 0xFFFFFF and 0xFFFFFFFF both give white, and fromRgb()
    // makes the result opaque.
    QColor labelColor() const { return QColor::fromRgb(m_textColor & 0xFFFFFF); }
    QColor borderColor() const;

    // Goes through the property system because money has no hand-written setter: the generated one
    // stores the value and emits lookChanged() when it differs. Assigning m_money directly would
    // leave the skin with the old amount.
    void setMoney(int m) { setProperty("money", m); }
    void setImgType(const QString& t) { setProperty("imgType", t); }
    int money() const { return m_money; }
    QString imgType() const { return m_imgType; }

    // Whether a label of `labelWidth` fits beside an icon block of `iconWidth` in `width`.
    static bool labelFits(double width, double iconWidth, double labelWidth)
    {
        // The comparison is strict, so a label that exactly fills the space does not fit. With a
        // width of 200 and an icon block of 40, 200 - 20 - 40 - 5 leaves 135: a label of 134 fits
        // and one of 135 does not.
        return width - 20 - iconWidth - 5 > labelWidth;
    }

signals:
    void colorChanged();
    void setLblChanged();
    void showedChanged();
    void lookChanged();
    void labelInLayoutChanged();
    // Announces fill and fillColor, which depend on the state as well as on the colour pair;
    // colorChanged() covers the name and the pair alone.
    void fillChanged();
    void clicked();
    void pressed();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/LabelButtonSkin.qml"));
    }
    void resized();
    void skinReady() override;
    // fill() works the colour out from the state at each read, so there is nothing to store here;
    // the signal only makes the skin read it again.
    void stateEntered(const QString&) override { emit fillChanged(); }
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_color = QStringLiteral("orange");
    // fill() returns m_over in the state named "over" and m_up in any other, so m_up also serves
    // every state without a colour of its own.
    uint m_up = 0xF8A30A;
    uint m_over = 0xF9AE28;
    QString m_label;
    bool m_showed = false;
    int m_money = 0;
    QString m_imgType = QStringLiteral("none");
    QString m_customIcon;
    int m_fontSize = 16;
    int m_yCorrection = 0;
    uint m_fontSizeText = 16;
    uint m_textColor = 0xFFFFFF;
    bool m_underline = false;
    double m_fillAlpha = 1;
    double m_strokeAlpha = 0;
    int m_strokeColor = 0xFFFFFF;
    bool m_invisibleBack = false;
    // Starts as NaN, which equals no number, itself included. Ordinary comparisons with it are
    // false, so finding out whether a width was set takes qIsNaN() and not ==.
    double m_maxW = qQNaN();
    int m_leftCustom = 10;
    int m_gapCustomIcon = 0;
    bool m_allowInvisLbl = false;
    bool m_whantDiscount = false;
    bool m_labelInLayout = true;
};

} // namespace lumo
