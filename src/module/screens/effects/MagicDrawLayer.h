#pragma once

#include "module/screens/effects/RandomSource.h"

#include <array>
#include <functional>
#include <vector>

#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The square drawing canvas: records finger strokes as a flat list of (x, y) pairs in 320-unit
// canvas space, each stroke opened by a separator pair, and shows them as glowing sparks that
// dissolve after the stroke ends. The canvas covers its item, centred.
class MagicDrawLayer : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int totalSpots READ totalSpots NOTIFY totalSpotsChanged)
    QML_ELEMENT
public:
    static constexpr int CANVAS_SIZE = 320;
    static constexpr int DELAY_START_DESTOROY = 2000;
    static constexpr int DESTROY_DURATION = 500;
    static constexpr int MAX_ANIMATION_SPOTS = 70;
    static constexpr int SEPARATOR = 2147483647;
    static constexpr int MIN_PRICE = 30;
    // Sparks one canvas holds at most; points past it are still recorded. The drawing box stops
    // well before (2000), so only a received drawing reaches it.
    static constexpr int MAX_SPARKS = 4000;
    // A spark's colour transform: multipliers r, g, b, a, then offsets r, g, b, a.
    using ColourTransform = std::array<double, 8>;
    static constexpr ColourTransform START_COLOUR{1, 1, -0.375, 1, 255, -198, -255, -50};
    static constexpr ColourTransform END_COLOUR{0.8, 1.2, 1, 1, -120, -120, 0, -60};

    struct Spark {
        double angle = 0; // degrees
        double startX = 0, startY = 0;
        double distance = 0;
        double curl = 0; // degrees per frame
        double scale = 1;
        double duration = 0; // ms
        int index = 0;
        double x = 0, y = 0;
        double size = 1; // current scale
        ColourTransform colour = START_COLOUR;
    };

    static int getPrice(qsizetype entries);
    // The dissolve's easing: constant deceleration.
    static double ease(double f) { return f * (2 - f); }
    // How many sparks apart the animated ones are during a dissolve of `total` sparks.
    static int destroyStride(int total);

    explicit MagicDrawLayer(QQuickItem* parent = nullptr);
    ~MagicDrawLayer() override;

    void setRandom(RandomSource random) { m_random = std::move(random); }

    // The canvas's display scale and where its top-left corner sits in the item.
    double displayScale() const;
    QPointF canvasOffset() const;

    // A finger went down: a new stroke.
    void touch();
    // The finger moved to (x, y) in item coordinates.
    void touchMove(double x, double y);
    // A point already in canvas units.
    void addSpot(int x, int y);
    // The finger lifted: the stroke ends and the dissolve is scheduled.
    void untouchMove();
    // The recorded list itself.
    const QList<int>& exportPoints() const { return m_history; }
    // Stops animating and drops the sparks, the points and the picture; not used again after.
    virtual void destroy();

    // One displayed frame: the trail fades and blurs, the sparks are painted into it and,
    // during a dissolve, moved or removed.
    void frameStep();

    int totalSpots() const { return m_totalSpots; }
    qint64 startDestroyTime() const { return m_startDestroyTime; }
    int needDestrCount() const { return m_needDestrCount; }
    double curlDirection() const { return m_curlDirection; }
    int lastX() const { return m_lastX; }
    int lastY() const { return m_lastY; }
    const std::vector<Spark>& sparks() const { return m_sparks; }
    int sparkCount() const { return int(m_sparks.size()); }
    const QImage& layer() const { return m_layer; }
    // Called when the last spark of a dissolve has gone.
    std::function<void()> onFinishCallback;

    void paint(QPainter* painter) override;

signals:
    void totalSpotsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setTotalSpots(int n);
    void putSpark(double x, double y);
    void fillGap(double x1, double y1, double x2, double y2, int depth);
    void paintSparks();
    void follow(bool on);

    RandomSource m_random = defaultRandom();
    QImage m_layer;
    QList<int> m_history;
    std::vector<Spark> m_sparks;
    int m_totalSpots = 0;
    qint64 m_startDestroyTime = 0;
    int m_lastX = 0, m_lastY = 0;
    int m_needDestrCount = 1;
    double m_curlDirection = 1;
    int m_ticker = 0;
    bool m_destroyed = false;
};

} // namespace lumo
