/*
 * Paints the effect clips in code, frame by frame, in a box of BOX by BOX units that is scaled to
 * the item. The base class runs the loop: start() lets the subclass make its random choices in
 * begin(), then each tick goes through step(), which counts the frame, calls advance() and asks
 * for a repaint that ends in draw(). Only the falling clips carry moving state between frames; the
 * others work out the whole picture from the frame number, so their draw() can be repeated freely.
 * The pictures in EffectArt are painted on first use and kept, together with their blurred copies.
 */
#include "module/screens/effects/EffectClips.h"

#include "module/ui/FrameTicker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace lumo {

EffectClip::EffectClip(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Presses pass through to the items under the clip.
    setAcceptedMouseButtons(Qt::NoButton);
}

// The tick callback captures this, so it must be taken off before the object is gone. Unlike
// stop(), this emits nothing.
EffectClip::~EffectClip()
{
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
}

// Also restarts a running clip: stop() first takes off the old ticker and sets the frame back to
// 0, so two tickers never advance one clip. begin() comes before the ticker is added, so the first
// step() finds its state ready.
void EffectClip::start()
{
    stop();
    begin();
    m_ticker = FrameTicker::instance().add(this, [this] { step(); });
    emit runningChanged();
    update();
}

void EffectClip::stop()
{
    // Read before the ticker is cleared; afterwards it could no longer tell whether
    // runningChanged() is due.
    const bool was = running();
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
    m_ticker = 0;
    if (m_frame != 0) {
        m_frame = 0;
        emit frameChanged();
    }
    if (was)
        emit runningChanged();
    update();
}

// The count goes up first, so advance() and the listeners of frameChanged() see 1 on the first
// tick. Frame 0 is the state begin() left.
void EffectClip::step()
{
    ++m_frame;
    advance();
    emit frameChanged();
    update();
}

void EffectClip::paint(QPainter* painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Subclasses may leave opacity, pen or brush changed, as the snowball does; the matching
    // restore() undoes it.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    // Width and height scale separately, so an item that is not square stretches the picture.
    painter->scale(width() / BOX, height() / BOX);
    draw(*painter);
    painter->restore();
}

// --- tomato

TomatoClip::TomatoClip(RandomSource random, QQuickItem* parent)
    : EffectClip(parent), m_random(std::move(random))
{
}

// For draws from 0 to 1, x runs from -100 to 170, or mirrored from 600 down to 330. The mirrored
// range is 500 - x, because draw() then paints to the left of that point.
void TomatoClip::begin()
{
    m_mirrored = m_random() < 0.5;
    const double u = m_random();
    m_x = m_mirrored ? 600 - 270 * u : 270 * u - 100;
    m_y = 270 * m_random();
}

void TomatoClip::draw(QPainter& p)
{
    const QImage& art = EffectArt::splat();
    // The splat grows in over its first frames and then drips.
    const double f = std::min(1.0, frame() / double(SPLAT_FRAMES / 4));
    // Eases out: the size is 0.35 at f = 0, about 0.84 at f = 0.5 and 1 at f = 1, so most of the
    // growth comes early.
    const double grow = 0.35 + 0.65 * (1 - (1 - f) * (1 - f));
    // Counts from the end of the growth, 0.8 per frame with no upper limit. After 50 such frames
    // drip is 40, which moves the splat 12 units down and stretches it by 0.1.
    const double drip = std::max(0, frame() - SPLAT_FRAMES / 4) * 0.8;
    p.save();
    p.translate(m_x, m_y + drip * 0.3);
    if (m_mirrored)
        p.scale(-1, 1);
    const QRectF box(0, 0, art.width(), art.height());
    // Moving the centre to the origin and back makes the splat grow from its middle and not from
    // its corner.
    p.translate(box.center());
    p.scale(grow, grow + drip / 400);
    p.translate(-box.center());
    p.drawImage(box, art);
    p.restore();
}

// --- falling particles

FallingClip::Params FallingClip::params(Kind kind)
{
    // Particle count, smallest and largest scale, and the scale in focus. The further a petal's
    // scale lies from the focus, the fainter it is.
    return kind == Kind::Petals ? Params{30, 0.9, 1.7, 1.5} : Params{32, 0.15, 0.35, 0.2};
}

double FallingClip::baseHeight(Kind kind)
{
    // Height at scale 1. spawn() multiplies it by the particle's scale, and the result sets how
    // far outside the box a particle starts and ends.
    return kind == Kind::Petals ? 30 : 110;
}

FallingClip::FallingClip(Kind kind, RandomSource random, QQuickItem* parent)
    : EffectClip(parent), m_kind(kind), m_random(std::move(random))
{
}

// Fills a particle anew, at the start of the clip or when it has left the box. The order of the
// draws is part of the result: a repeatable source gives the same particles only while that order
// stays, and diamonds take one draw more, for the glitter.
void FallingClip::spawn(Particle& p, bool first)
{
    const bool petals = m_kind == Kind::Petals;
    const Params k = params(m_kind);
    const auto looks = double(petals ? EffectArt::petals().size() : EffectArt::diamonds().size());
    // The min() covers a draw of exactly 1, which would index one past the last look. With four
    // petals, a draw of 0.6 gives look 2.
    p.look = std::min(int(m_random() * looks), int(looks) - 1);
    if (!petals)
        p.glitter = m_random();
    p.k = k.kMin + (k.kMax - k.kMin) * m_random();
    p.height = baseHeight(m_kind) * p.k;
    if (first) {
        p.x = BOX * m_random();
        // The first set is spread over a full box height above the top edge, so the particles
        // drift in one by one instead of as a row.
        p.y = -BOX * m_random();
    } else if (petals) {
        p.x = BOX * m_random();
        p.y = -2 * p.height;
    } else {
        // From -100 to 600, so some diamonds come in cut by the sides of the box.
        p.x = 700 * m_random() - 100;
        p.y = -p.height;
    }
    p.rotation = 360 * m_random();
    const double q = 2 * m_random() - 1;
    // Degrees per frame: petals turn either way, from -5 to 5, while diamonds turn one way, from 2
    // to 6.
    p.spin = petals ? 5 * q : 2 * q + 4;
    p.drift = petals ? 4 * m_random() - 2 : 0;
    const double off = p.k - k.focus;
    // Larger particles fall faster, which gives depth. A petal of scale 0.9 has off = -0.6 and
    // falls 3.4 to 4.4 units per frame; one of scale 1.7 falls 4.2 to 5.2.
    p.fall = petals ? 4 + off + m_random() : 6 + off + 3 * m_random();
    p.alpha = petals ? 1 - std::abs(off) / 2 : 1;
    // Example: off = -0.6 and a draw of 0.1 give -3 + 0.5 = -2.5, cut to -2, so the blur is 2.
    p.blur = std::abs(int(std::trunc(5 * off + 5 * m_random())));
}

// A particle is reused in place once it is below the box, so the count stays as begin() set it.
// The margin grows with the particle's height so that a turned picture is fully out of sight
// before it jumps back to the top. The sides are not checked: a petal that drifts out keeps
// falling until it passes the bottom.
void FallingClip::move(Particle& p)
{
    p.y += p.fall;
    p.x += p.drift;
    p.rotation += p.spin;
    const double limit = BOX + (m_kind == Kind::Petals ? 2 : 1.2) * p.height;
    if (p.y > limit)
        spawn(p, false);
}

void FallingClip::begin()
{
    m_particles.assign(size_t(params(m_kind).count), {});
    for (Particle& p : m_particles)
        spawn(p, true);
}

void FallingClip::advance()
{
    for (Particle& p : m_particles)
        move(p);
}

void FallingClip::draw(QPainter& p)
{
    const bool petals = m_kind == Kind::Petals;
    for (const Particle& one : m_particles) {
        // Blurred pictures exist for radii 0 to 5 only.
        const int radius = std::clamp(one.blur, 0, 5);
        const QImage& art =
            petals ? EffectArt::petal(one.look, radius) : EffectArt::diamond(one.look, radius);
        p.save();
        p.translate(one.x, one.y);
        p.rotate(one.rotation);
        p.scale(one.k, one.k);
        p.setOpacity(one.alpha);
        // Centred on the origin, so the rotation turns the particle around its own middle.
        const QRectF box(-art.width() / 2.0, -art.height() / 2.0, art.width(), art.height());
        p.drawImage(box, art);
        if (!petals) {
            // The glitter runs its own cycle, sharp over the blurred gem.
            const double phase = std::fmod(one.glitter + frame() / 40.0, 1.0);
            const double shine = std::max(0.0, std::sin(phase * 2 * M_PI));
            // Replaces the particle's opacity rather than multiplying it. The star still turns and
            // scales with the gem, since the transform is unchanged.
            p.setOpacity(shine);
            const QImage& star = EffectArt::sparkle();
            p.drawImage(QRectF(-star.width() / 2.0 + 18, -star.height() / 2.0 - 22, star.width(),
                               star.height()),
                        star);
        }
        p.restore();
    }
}

// --- kiss and snowball

KissClip::KissClip(QQuickItem* parent) : EffectClip(parent) {}

void KissClip::draw(QPainter& p)
{
    const QImage& lips = EffectArt::lips();
    // Five kisses land one after another and rise away.
    static constexpr std::array<std::array<double, 3>, 5> kSpots{
        {{250, 260, 1.0}, {140, 160, 0.6}, {370, 150, 0.7}, {120, 360, 0.5}, {380, 370, 0.65}}};
    for (size_t i = 0; i < kSpots.size(); ++i) {
        // Each kiss starts 18 frames after the one before, so the fifth starts at frame 72.
        // Dividing by FRAMES - 72 below lets that last one finish exactly at FRAMES.
        const int local = frame() - int(i) * 18;
        if (local < 0)
            continue;
        const double t = local / double(KissClip::FRAMES - 72);
        const double pop = std::min(1.0, local / 10.0);
        // Grows from 0.4 to full size in 10 frames, with a small lasting wobble of up to 0.1 on
        // top.
        const double scale = kSpots[i][2] * (0.4 + 0.6 * pop + 0.1 * std::sin(local / 6.0));
        // Fully opaque until t = 0.375 and gone at t = 1. The clamp matters for the earlier
        // kisses, whose t goes past 1.
        const double alpha = std::clamp(1.6 - t * 1.6, 0.0, 1.0);
        p.save();
        p.setOpacity(alpha);
        p.translate(kSpots[i][0], kSpots[i][1] - 60 * t);
        // Depends on the index alone, so each kiss keeps one tilt for its whole life.
        p.rotate(std::sin(i * 1.7) * 18);
        p.scale(scale, scale);
        p.drawImage(QPointF(-lips.width() / 2.0, -lips.height() / 2.0), lips);
        p.restore();
    }
}

SnowClip::SnowClip(QQuickItem* parent) : EffectClip(parent) {}

void SnowClip::draw(QPainter& p)
{
    const QImage& ball = EffectArt::snowball();
    const int hit = 30;
    if (frame() < hit) {
        // Thrown from below, growing as it comes closer.
        const double t = frame() / double(hit);
        const double s = 0.3 + 0.9 * t;
        p.save();
        // Flies from (420, 480) to (250, 250), where the burst is centred. The sine lifts the path
        // by up to 120 units halfway: at t = 0.5 the ball is at (335, 245).
        p.translate(420 - 170 * t, 480 - 230 * t - 120 * std::sin(t * M_PI));
        p.scale(s, s);
        p.drawImage(QPointF(-ball.width() / 2.0, -ball.height() / 2.0), ball);
        p.restore();
        return;
    }
    const double t = (frame() - hit) / double(FRAMES - hit);
    // Full until t = 0.3 and still 0.3 at t = 1; it reaches zero only at t = 1.3. It holds for the
    // splash and all the flakes, until paint() restores the painter.
    p.setOpacity(std::clamp(1.3 - t, 0.0, 1.0));
    p.setPen(Qt::NoPen);
    // The burst: a flat splash and flakes flying out.
    p.setBrush(QColor(245, 250, 255, 230));
    p.drawEllipse(QPointF(250, 250 + 40 * t), 110 + 30 * t, 95 + 20 * t - 40 * t * t);
    // Angle, reach and size come from the index, not from random draws, so a flake keeps its path
    // from frame to frame. Flake 1 flies 157 units beyond its starting 60 by t = 1 and has radius
    // 9. The square root makes the flakes shoot out fast and then slow down, while 80 * t * t
    // pulls them down.
    for (int i = 0; i < 24; ++i) {
        const double a = i * 2 * M_PI / 24 + (i % 3) * 0.3;
        const double d = (120 + (i * 37) % 90) * std::sqrt(t) + 60;
        const double r = 6 + (i * 13) % 10;
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(QPointF(250 + d * std::cos(a), 250 + d * std::sin(a) + 80 * t * t), r, r);
    }
}

// --- pictures

namespace EffectArt {

namespace {

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    img.fill(Qt::transparent);
    return img;
}

// A positive bend pushes both long edges outwards for a wider petal, a negative one makes it
// narrower.
QImage petalPicture(QColor base, double bend)
{
    QImage img = canvas(48, 34);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(4, 17);
    path.cubicTo(12, 2 - bend, 34, 0, 44, 14);
    path.cubicTo(36, 30 + bend, 14, 32, 4, 17);
    QLinearGradient g(4, 17, 44, 14);
    g.setColorAt(0, base.darker(130));
    g.setColorAt(0.6, base);
    g.setColorAt(1, base.lighter(135));
    p.fillPath(path, g);
    p.setPen(QPen(base.darker(150), 1));
    p.drawLine(QPointF(6, 17), QPointF(38, 15));
    return img;
}

// The four facets leave the upper right triangle uncovered, so it shows the base colour of the
// polygon painted first. The rim comes last, as the facets would cover its inner half.
QImage gemPicture(QColor base)
{
    QImage img = canvas(120, 110);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF outline{{20, 36}, {40, 12}, {80, 12}, {100, 36}, {60, 100}};
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawPolygon(outline);
    // Facets in lighter and darker shades.
    p.setBrush(base.lighter(150));
    p.drawPolygon(QPolygonF{{40, 12}, {60, 36}, {80, 12}});
    p.setBrush(base.lighter(120));
    p.drawPolygon(QPolygonF{{20, 36}, {40, 12}, {60, 36}});
    p.setBrush(base.darker(125));
    p.drawPolygon(QPolygonF{{60, 36}, {100, 36}, {60, 100}});
    p.setBrush(base.darker(105));
    p.drawPolygon(QPolygonF{{20, 36}, {60, 36}, {60, 100}});
    p.setPen(QPen(QColor(255, 255, 255, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    return img;
}

const std::vector<QImage>& blurSet(const QImage& source, std::map<int, std::vector<QImage>>& sets,
                                   int look)
{
    // Filled on the first request for a look: index 0 is the sharp source, index r the copy
    // blurred by r. Map entries stay where they are when others are added, so references handed
    // out earlier remain valid.
    std::vector<QImage>& set = sets[look];
    if (set.empty())
        for (int r = 0; r <= 5; ++r)
            set.push_back(r == 0 ? source : blurred(source, r));
    return set;
}

} // namespace

// The position in the list is the look number that spawn() draws and petal() takes. A petal added
// here joins the draw without further changes.
const std::vector<QImage>& petals()
{
    static const std::vector<QImage> all{
        petalPicture(QColor(0xE9, 0x3D, 0x6F), 0), petalPicture(QColor(0xF7, 0x8F, 0xB3), 4),
        petalPicture(QColor(0xD9, 0x1E, 0x48), -3), petalPicture(QColor(0xFF, 0xB6, 0xC9), 2)};
    return all;
}

const std::vector<QImage>& diamonds()
{
    static const std::vector<QImage> all{gemPicture(QColor(0x4F, 0xC3, 0xF7)),
                                         gemPicture(QColor(0xBA, 0x68, 0xC8)),
                                         gemPicture(QColor(0x81, 0xE6, 0xD9))};
    return all;
}

namespace {

// One box pass over n pixels `step` apart, reading the originals from `line`; the window is
// cut at the ends and still divided by its full span, so the edges fade out.
void boxLine(uint32_t* first, int n, qsizetype step, int radius, uint32_t* line)
{
    // The results overwrite the pixels in place, while the window still needs the originals behind
    // it.
    for (int i = 0; i < n; ++i)
        line[i] = first[i * step];
    const int span = 2 * radius + 1;
    int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    // Keeps one running sum per byte of the pixel, so each step costs one addition and one removal
    // whatever the radius.
    const auto add = [&](uint32_t v, int sign) {
        s0 += sign * int(v & 0xFF);
        s1 += sign * int((v >> 8) & 0xFF);
        s2 += sign * int((v >> 16) & 0xFF);
        s3 += sign * int(v >> 24);
    };
    // Loads the window's right half except its last pixel, which the main loop adds. With radius 1
    // and three pixels of 30, the sums 60, 90 and 60 give 20, 30 and 20.
    for (int i = 0; i < std::min(radius, n); ++i)
        add(line[i], 1);
    for (int i = 0; i < n; ++i) {
        if (i + radius < n)
            add(line[i + radius], 1);
        first[i * step] = uint32_t(s0 / span) | uint32_t(s1 / span) << 8 |
                          uint32_t(s2 / span) << 16 | uint32_t(s3 / span) << 24;
        if (i - radius >= 0)
            add(line[i - radius], -1);
    }
}

} // namespace

void blurInPlace(QImage& img, int radius, int passes)
{
    if (img.isNull())
        return;
    // Runs before the radius check, so even an unblurred image leaves in this format. With
    // premultiplied colour, transparent pixels add no tint to the average.
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        img.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return;
    const int w = img.width(), h = img.height();
    // One detach for the whole blur: the rows are reached through the raw pointer.
    auto* base = reinterpret_cast<uint32_t*>(img.bits());
    // Row length in pixels, taken from the bytes per line because rows may be padded.
    const qsizetype stride = img.bytesPerLine() / qsizetype(sizeof(uint32_t));
    // Shared by rows and columns, so it must fit the longer of the two.
    std::vector<uint32_t> line(size_t(std::max(w, h)));
    for (int p = 0; p < passes; ++p) {
        // Blurring the rows and then the columns equals a square box blur at far less work;
        // repeated passes make it smoother.
        for (int r = 0; r < h; ++r)
            boxLine(base + r * stride, w, 1, radius, line.data());
        for (int c = 0; c < w; ++c)
            boxLine(base + c, h, stride, radius, line.data());
    }
}

// The source stays untouched: even if the conversion shares its pixels, bits() detaches before the
// first write.
QImage blurred(const QImage& source, int radius, int passes)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurInPlace(img, radius, passes);
    return img;
}

// Both arguments are clamped, so a radius of 9 gives the copy for 5. The sets are kept apart from
// those of diamond(), because both number their looks from 0.
const QImage& petal(int look, int radius)
{
    static std::map<int, std::vector<QImage>> sets;
    const auto& all = petals();
    look = std::clamp(look, 0, int(all.size()) - 1);
    return blurSet(all[size_t(look)], sets, look)[size_t(std::clamp(radius, 0, 5))];
}

const QImage& diamond(int look, int radius)
{
    static std::map<int, std::vector<QImage>> sets;
    const auto& all = diamonds();
    look = std::clamp(look, 0, int(all.size()) - 1);
    return blurSet(all[size_t(look)], sets, look)[size_t(std::clamp(radius, 0, 5))];
}

const QImage& splat()
{
    static const QImage img = [] {
        QImage out = canvas(330, 300);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor red(0xD3, 0x2F, 0x2F);
        // A blob with uneven lobes, drops thrown around it, then pulp and seeds.
        QPainterPath blob;
        const QPointF c(165, 150);
        for (int i = 0; i <= 24; ++i) {
            const double a = i * 2 * M_PI / 24;
            // Uneven but fixed: point 1 gets 95 + 36 - 18 = 113. The factor 0.85 below flattens
            // the blob.
            const double r = 95 + ((i * 53) % 7) * 9 - (i % 2) * 18;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * 0.85 * std::sin(a));
            if (i == 0)
                blob.moveTo(pt);
            else
                blob.lineTo(pt);
        }
        QRadialGradient g(c, 130);
        g.setColorAt(0, red.lighter(120));
        g.setColorAt(1, red.darker(120));
        p.fillPath(blob.simplified(), g);
        for (int i = 0; i < 12; ++i) {
            const double a = i * 2 * M_PI / 12 + 0.2;
            // Places the drops 120 to 154 units out, around the edge of the blob.
            const double d = 120 + (i * 29) % 35;
            p.setBrush(red);
            p.drawEllipse(QPointF(c.x() + d * std::cos(a), c.y() + d * 0.85 * std::sin(a)),
                          5 + (i * 7) % 9, 5 + (i * 5) % 8);
        }
        p.setBrush(QColor(0xFF, 0x8A, 0x65));
        p.drawEllipse(c, 48, 38);
        p.setBrush(QColor(0xFF, 0xE0, 0x82));
        for (int i = 0; i < 9; ++i) {
            const double a = i * 2 * M_PI / 9;
            p.drawEllipse(QPointF(c.x() + 26 * std::cos(a), c.y() + 20 * std::sin(a)), 5, 3);
        }
        p.setBrush(QColor(0x38, 0x8E, 0x3C));
        p.drawEllipse(QPointF(c.x() + 6, c.y() - 62), 16, 7);
        return out;
    }();
    return img;
}

const QImage& lips()
{
    static const QImage img = [] {
        QImage out = canvas(160, 100);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath upper;
        upper.moveTo(8, 52);
        upper.cubicTo(30, 20, 60, 12, 80, 34);
        upper.cubicTo(100, 12, 130, 20, 152, 52);
        // The inner edges of the two lips share their corners but bend apart, leaving a
        // transparent gap about 10 units high in the middle.
        upper.cubicTo(110, 46, 50, 46, 8, 52);
        QPainterPath lower;
        lower.moveTo(8, 52);
        lower.cubicTo(50, 60, 110, 60, 152, 52);
        lower.cubicTo(130, 96, 30, 96, 8, 52);
        // Runs over the height of both lips, so the shading continues from the upper to the lower
        // one.
        QLinearGradient g(0, 10, 0, 95);
        g.setColorAt(0, QColor(0xF0, 0x3E, 0x6B));
        g.setColorAt(1, QColor(0xB0, 0x10, 0x3A));
        p.fillPath(upper, g);
        p.fillPath(lower, g);
        p.setPen(QPen(QColor(255, 255, 255, 150), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(50, 72), QPointF(74, 76));
        return out;
    }();
    return img;
}

const QImage& snowball()
{
    static const QImage img = [] {
        QImage out = canvas(140, 140);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        // The light centre lies up and left of the ball's centre at (70, 70), which makes it look
        // round.
        QRadialGradient g(QPointF(55, 50), 80);
        g.setColorAt(0, Qt::white);
        g.setColorAt(0.7, QColor(0xE3, 0xF2, 0xFD));
        g.setColorAt(1, QColor(0x90, 0xCA, 0xF9));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(70, 70), 62, 60);
        p.setBrush(QColor(255, 255, 255, 200));
        for (int i = 0; i < 7; ++i)
            p.drawEllipse(QPointF(40 + (i * 23) % 60, 40 + (i * 31) % 60), 6, 5);
        return out;
    }();
    return img;
}

const QImage& sparkle()
{
    static const QImage img = [] {
        QImage out = canvas(40, 40);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath star;
        star.moveTo(20, 0);
        // The control points lie close to the centre, so the sides curve inwards and leave four
        // thin rays.
        star.quadTo(22, 18, 40, 20);
        star.quadTo(22, 22, 20, 40);
        star.quadTo(18, 22, 0, 20);
        star.quadTo(18, 18, 20, 0);
        p.fillPath(star, QColor(255, 255, 255, 240));
        return out;
    }();
    return img;
}

} // namespace EffectArt

} // namespace lumo
