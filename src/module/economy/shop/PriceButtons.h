#pragma once

#include "module/ui/buttons/Button.h"

#include <QColor>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A button with a price and an icon beside its label (the VIP support offer's).
class PriceButton : public Button {
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(int price READ price WRITE setPrice NOTIFY priceChanged)
    QML_ELEMENT
public:
    explicit PriceButton(QQuickItem* parent = nullptr);
    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);
    int price() const { return m_price; }
    void setPrice(int price);

signals:
    void iconChanged();
    void priceChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    QString m_icon;
    int m_price = 0;
};

// The shared look of the shop's button skins: states "normal" and "over", a fill from the
// host's `backgroundColor` (0xCCCCCC when unset or 0) shifted in "over" by the skin's rule.
class TintedButtonSkin : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(lumo::Button* hostComponent READ hostComponent WRITE setHostComponent NOTIFY
                   hostComponentChanged REQUIRED)
    Q_PROPERTY(QString currentState READ currentState NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius NOTIFY lookChanged)
    Q_PROPERTY(QColor fill READ fill NOTIFY lookChanged)
    Q_PROPERTY(bool hasStroke READ hasStroke NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor NOTIFY lookChanged)
    QML_ELEMENT
    QML_UNCREATABLE("a base")
public:
    static constexpr QRgb DEFAULT_FILL = 0xCCCCCC;

    Button* hostComponent() const { return m_host; }
    void setHostComponent(Button* host);
    QString currentState() const
    {
        return m_over ? QStringLiteral("over") : QStringLiteral("normal");
    }
    double radius() const { return m_radius; }
    QColor fill() const { return QColor::fromRgb(m_fill); }
    bool hasStroke() const { return m_stroke != 0; }
    QColor strokeColor() const { return QColor::fromRgb(m_strokeShown); }
    int redraws() const { return m_redraws; }

    // A style's colour as 24 bits; 0 when unset.
    static QRgb colour(const QVariant& style);

signals:
    void hostComponentChanged();
    void lookChanged();

protected:
    explicit TintedButtonSkin(QQuickItem* parent = nullptr);
    virtual QRgb over(QRgb rgb) const = 0;

private:
    void redraw();

    QPointer<Button> m_host;
    bool m_over = false;
    double m_radius = 0;
    QRgb m_fill = DEFAULT_FILL;
    QRgb m_stroke = 0;
    QRgb m_strokeShown = 0;
    int m_redraws = 0;
};

// PriceButton's skin: over = saturation + 0.1, brightness − 0.15, always.
class PriceButtonSkin : public TintedButtonSkin {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PriceButtonSkin(QQuickItem* parent = nullptr) : TintedButtonSkin(parent) {}
    static QRgb overColour(QRgb rgb);

protected:
    QRgb over(QRgb rgb) const override { return overColour(rgb); }
};

// The gift-set buy button's skin: the shift turns back at the ends of the scale, and a
// `stroke` style on the host draws an edge shifted alike.
class CoinButtonSkin : public TintedButtonSkin {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CoinButtonSkin(QQuickItem* parent = nullptr) : TintedButtonSkin(parent) {}
    static QRgb overColour(QRgb rgb);

protected:
    QRgb over(QRgb rgb) const override { return overColour(rgb); }
};

} // namespace lumo
