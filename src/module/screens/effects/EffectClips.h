#pragma once

#include "module/screens/effects/RandomSource.h"

#include <vector>

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One effect clip over a tile: a 500 x 500 unit animation scaled to the item's size, stepped
// once per displayed frame from start() until stop(), which puts it back at its first frame.
class EffectClip : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int frame READ frame NOTIFY frameChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by ActionEffects")
public:
    static constexpr int BOX = 500;

    ~EffectClip() override;

    bool running() const { return m_ticker != 0; }
    int frame() const { return m_frame; }
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // One displayed frame (the frame beat calls it while running).
    void step();

    void paint(QPainter* painter) override;

signals:
    void runningChanged();
    void frameChanged();

protected:
    explicit EffectClip(QQuickItem* parent = nullptr);
    // The clip's own logic when it starts; the frame counter is 0.
    virtual void begin() {}
    virtual void advance() {}
    // Paints the current frame in 500-unit coordinates.
    virtual void draw(QPainter& p) = 0;

private:
    int m_ticker = 0;
    int m_frame = 0;
};

// The splat, mirrored or not at a random place.
class TomatoClip : public EffectClip {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ActionEffects")
public:
    static constexpr int SPLAT_FRAMES = 40;
    explicit TomatoClip(RandomSource random = defaultRandom(), QQuickItem* parent = nullptr);
    bool mirrored() const { return m_mirrored; }
    double splatX() const { return m_x; }
    double splatY() const { return m_y; }

protected:
    void begin() override;
    void draw(QPainter& p) override;

private:
    RandomSource m_random;
    bool m_mirrored = false;
    double m_x = 0, m_y = 0;
};

// Falling petals or diamonds: particles that fall through the box and start again above it.
class FallingClip : public EffectClip {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ActionEffects")
public:
    enum class Kind { Petals, Diamonds };
    struct Particle {
        int look = 0;
        double glitter = 0; // diamonds: where in its cycle the glitter is, 0..1
        double k = 1;       // scale
        double x = 0, y = 0, rotation = 0;
        double spin = 0, drift = 0, fall = 0;
        double alpha = 1;
        int blur = 0; // radius in units
        double height = 0;
    };
    struct Params {
        int count;
        double kMin, kMax, focus;
    };
    static Params params(Kind kind);
    // The drawn height of an unscaled particle.
    static double baseHeight(Kind kind);

    FallingClip(Kind kind, RandomSource random = defaultRandom(), QQuickItem* parent = nullptr);

    Kind kind() const { return m_kind; }
    const std::vector<Particle>& particles() const { return m_particles; }
    // Draws a particle's settings; `first` for the placement at start.
    void spawn(Particle& p, bool first);
    // One frame of one particle: fall, drift, spin, then the respawn test.
    void move(Particle& p);

protected:
    void begin() override;
    void advance() override;
    void draw(QPainter& p) override;

private:
    Kind m_kind;
    RandomSource m_random;
    std::vector<Particle> m_particles;
};

// Lips rising and fading, no logic of their own.
class KissClip : public EffectClip {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ActionEffects")
public:
    static constexpr int FRAMES = 240;
    explicit KissClip(QQuickItem* parent = nullptr);

protected:
    void draw(QPainter& p) override;
};

// A snowball thrown at the screen that bursts into flakes.
class SnowClip : public EffectClip {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ActionEffects")
public:
    static constexpr int FRAMES = 90;
    explicit SnowClip(QQuickItem* parent = nullptr);

protected:
    void draw(QPainter& p) override;
};

// The clips' pictures, drawn once for all instances.
namespace EffectArt {
const std::vector<QImage>& petals();
const std::vector<QImage>& diamonds();
// A picture blurred with `radius` in both directions (boxes of that size, `passes` times).
QImage blurred(const QImage& source, int radius, int passes = 3);
// The same blur on the picture itself, made premultiplied ARGB first when it is not.
void blurInPlace(QImage& picture, int radius, int passes = 3);
// A picture's blurred copy for radius 0..5, cached.
const QImage& petal(int look, int radius);
const QImage& diamond(int look, int radius);
const QImage& splat();
const QImage& lips();
const QImage& snowball();
const QImage& sparkle();
} // namespace EffectArt

} // namespace lumo
