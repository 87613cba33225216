/*
 * Draws a name's first letter on a background whose hue comes from the sum of the name's
 * characters. generate() chains the helpers: letter() picks the text, metrics() the size and
 * baseline, background() the colour. Layout and painting run under one mutex, as several threads
 * may call in.
 */
#include "module/ui/pictures/AvatarGenerator.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

namespace lumo {

namespace {
constexpr double LETTER_ALPHA = 0.7;
constexpr int MAX_FONT_SIZE = 200;

bool isArabic(char16_t c)
{
    return c >= 0x0600 && c <= 0x06FF;
}

// Letters are laid out from the worker threads of the loader as well as the UI thread.
std::mutex& layoutMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

const QFont& AvatarGenerator::font()
{
    static const QFont f = [] {
        // Devices without Arial get the UI's own text face, which the font fallback extends
        // to other scripts.
        const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"));
        QFont font(hasArial ? QStringLiteral("Arial") : QStringLiteral("Roboto"));
        font.setWeight(QFont::Normal);
        font.setStyle(QFont::StyleNormal);
        font.setStyleStrategy(QFont::PreferAntialias);
        return font;
    }();
    return f;
}

int AvatarGenerator::hue(const QString& name)
{
    qint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    // "Ab" gives 65 + 98 = 163; the 64-bit sum keeps long names from overflowing before the
    // remainder.
    return int(sum % 360);
}

QColor AvatarGenerator::fromHsb(double h, double s, double v)
{
    h = std::fmod(h, 360.0);
    // fmod keeps the sign, so -30 becomes 330. The % 6 below covers a tiny negative hue that
    // rounds up to exactly 360.
    if (h < 0)
        h += 360.0;
    const double max = v;
    const double min = v * (1 - s);
    const int sector = int(h / 60.0) % 6;
    // Position within the 60-degree sector, along which one channel rises or falls. Hue 163 at 0.6
    // and 0.8 is sector 2 with f about 0.717, giving 81, 204, 169.
    const double f = h / 60.0 - std::floor(h / 60.0);
    const double up = min + (max - min) * f;
    const double down = max - (max - min) * f;
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = max, g = up, b = min;
        break;
    case 1:
        r = down, g = max, b = min;
        break;
    case 2:
        r = min, g = max, b = up;
        break;
    case 3:
        r = min, g = down, b = max;
        break;
    case 4:
        r = up, g = min, b = max;
        break;
    default:
        r = max, g = min, b = down;
        break;
    }
    return QColor(int(r * 255), int(g * 255), int(b * 255));
}

QColor AvatarGenerator::background(const QString& name)
{
    return fromHsb(hue(name), 0.6, 0.8);
}

QString AvatarGenerator::letter(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QChar first = name.at(0);
    // A leading space or the mark U+202B has nothing to draw, so a fixed letter stands in.
    if (first == u' ' || first.unicode() == 0x202B)
        return QStringLiteral("G");
    if (isArabic(first.unicode()))
        return QString(first);
    return QString(first).toUpper();
}

AvatarGenerator::Metrics AvatarGenerator::metrics(int w, int h)
{
    // A 112 x 112 avatar gets size 74 and baseline 82.88. At 600 x 600 the wanted 400 is capped to
    // 200, and the baseline rises from 444 to 370 to keep the smaller letter near the middle.
    const int wanted = int(w / 1.5);
    Metrics m;
    m.fontSize = std::min(MAX_FONT_SIZE, wanted);
    m.baselineY = 0.74 * h;
    if (wanted > MAX_FONT_SIZE)
        m.baselineY -= 0.37 * (wanted - MAX_FONT_SIZE);
    return m;
}

QImage AvatarGenerator::generate(const QString& name, int w, int h)
{
    const QString text = letter(name);
    if (text.isEmpty() || w <= 0 || h <= 0)
        return {};
    const Metrics m = metrics(w, h);

    std::lock_guard lock(layoutMutex());
    QFont f = font();
    // A width of 1 yields size 0, and setPixelSize() needs a value above zero.
    f.setPixelSize(std::max(1, m.fontSize));
    QTextLayout layout(text, f);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return {};
    }
    line.setLineWidth(w);
    layout.endLayout();

    // The first glyph's ink decides the centring, as the line's advance would not.
    double bx = 0, bw = line.naturalTextWidth();
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (!runs.isEmpty() && !runs.first().glyphIndexes().isEmpty()) {
        const QGlyphRun& run = runs.first();
        const QRectF ink = run.rawFont().boundingRect(run.glyphIndexes().first());
        bx = run.positions().first().x() + ink.x();
        bw = ink.width();
    }

    QImage out(w, h, QImage::Format_RGB32);
    out.fill(background(name));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(LETTER_ALPHA);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    // Subtracting bx puts the ink, not the pen origin, in the middle: for w 112, bw 50 and bx 4, x
    // is 27 and the ink starts at 31, with 31 left on the right.
    const double x = (w - bw) / 2 - bx;
    // draw() takes the top of the line, so the ascent is taken off the baseline.
    line.draw(&painter, QPointF(x, m.baselineY - line.ascent()));
    return out;
}

} // namespace lumo
