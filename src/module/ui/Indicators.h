#pragma once

#include "module/ui/SkinnableComponent.h"

#include <functional>

#include <QColor>
#include <QJSValue>
#include <QQuickPaintedItem>

namespace lumo {

// The arc spinner: once a frame while on the stage its start angle turns and its sweep grows
// to 320 degrees and shrinks back to 20. Off the stage it neither draws nor advances.
class IndeterminateIndicator : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(uint color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
    QML_ELEMENT
public:
    static constexpr int MAIN_ANGLE_SPEED = 10;
    static constexpr int MIN_SWEEP_ANGLE = 20;
    static constexpr int MAX_SWEEP_ANGLE = 320;

    explicit IndeterminateIndicator(QQuickItem* parent = nullptr);
    ~IndeterminateIndicator() override;

    uint color() const { return m_color; }
    void setColor(uint c);
    void setShowed(bool s) { setVisible(s); }
    double currentPercent() const { return m_currentPercent; }
    bool rise() const { return m_rise; }
    int gap() const { return m_gap; }
    int radius() const { return m_radius; }
    int draws() const { return m_draws; }

    // One frame of the animation (run by the FrameTicker).
    void onFrame();
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void centreInParent();

    double m_currentPercent = 20;
    bool m_rise = true;
    int m_gap = 0;
    int m_radius = 18;
    uint m_color = 0xFF9900;
    int m_ticker = 0;
    int m_draws = 0;
};

// A small ring of eight dots that turns and fades in each time it is put on the stage.
class BusyIndicator : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(uint color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
    QML_ELEMENT
public:
    explicit BusyIndicator(QQuickItem* parent = nullptr);
    ~BusyIndicator() override;

    uint color() const { return m_color; }
    void setColor(uint c);
    void setShowed(bool s) { setVisible(s); }
    double iconAlpha() const { return m_iconAlpha; }
    double iconRotation() const { return m_rotation; }
    bool stepping() const { return m_ticker != 0; }

    void onFrame();
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    uint m_color = 0;
    double m_iconAlpha = 0;
    double m_rotation = 0;
    int m_ticker = 0;
};

// The global progress overlay: a backdrop with an arc spinner in its middle.
class Spinner : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(IndeterminateIndicator* preloader READ preloader CONSTANT)
    QML_ELEMENT
public:
    explicit Spinner(QQuickItem* parent = nullptr);
    IndeterminateIndicator* preloader() const { return m_preloader; }

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    class GroupFilled* m_backdrop;
    IndeterminateIndicator* m_preloader;
};

// The last row of the subscription list: asks for the next page, once, and then shows its
// indicator until the list replaces the row.
class ShowMore : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    QML_ELEMENT
public:
    explicit ShowMore(QQuickItem* parent = nullptr);
    bool loading() const { return m_loading; }
    // The bundle's "show_more" text; none while the next page loads.
    QString label() const;
    Q_INVOKABLE void labelButtonClicked();

signals:
    void loadingChanged();
    void labelChanged();
    // Once per page: the list that made the row loads its next page.
    void clicked();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/ShowMoreSkin.qml"));
    }

private:
    bool m_loading = false;
};

// The last row of the activity log: its link calls the function stored as its data and shows
// the indicator until the data changes.
class MoreButRenderer : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QJSValue data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    QML_ELEMENT
public:
    explicit MoreButRenderer(QQuickItem* parent = nullptr);
    QJSValue data() const { return m_data; }
    void setData(const QJSValue& data);
    void setLoader(std::function<void()> fn);
    // The link's text: the bundle's "more".
    QString label() const;
    Q_INVOKABLE void moreClicked();

signals:
    void dataChanged();
    void labelChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/MoreButRendererSkin.qml"));
    }

private:
    QJSValue m_data;
    std::function<void()> m_loader;
};

} // namespace lumo
