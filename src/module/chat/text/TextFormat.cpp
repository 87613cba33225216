/*
 * Turns a character style into Qt's colour, font and text format. charFormat() joins the other
 * two. Sizes and shifts in points go through Settings::SCALE_N, read anew at each call, so a
 * result made before a scale change keeps its old size.
 */
#include "module/chat/text/TextFormat.h"

#include "module/core/Settings.h"
#include "module/ui/UiMetrics.h"

#include <cmath>

#include <QFontDatabase>
#include <QStringList>

namespace lumo {

namespace {

QStringList families(TextFormat::Face face)
{
    UiMetrics::ensureFonts();
    const QString text = UiMetrics::instance()->textFont();
    switch (face) {
    case TextFormat::Face::Icon:
        return {UiMetrics::instance()->iconFont()};
    case TextFormat::Face::Korean: {
        // Hangul first from a face that has it, so the whole run keeps one look.
        static const bool cjk = QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Micro Hei"));
        if (cjk)
            return {QStringLiteral("WenQuanYi Micro Hei"), text};
        return {text};
    }
    case TextFormat::Face::Regular:
    case TextFormat::Face::Embedded:
        break;
    }
    return {text};
}

} // namespace

QColor TextFormat::qcolor() const
{
    QColor c(QRgb(color & 0xFFFFFF));
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QFont TextFormat::font() const
{
    QFont f;
    f.setFamilies(families(face));
    // A pixel size must be above 0, so a tiny or zero size becomes 1 pixel; size 14 at scale 1.5
    // gives 21.
    f.setPixelSize(std::max(1, int(std::lround(size * Settings::SCALE_N.get()))));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

QTextCharFormat TextFormat::charFormat() const
{
    QTextCharFormat f;
    f.setFont(font(), QTextCharFormat::FontPropertiesAll);
    f.setForeground(qcolor());
    if (baselineShift != 0) {
        // Points up, as a share of the face's pixel height.
        const double px = size * Settings::SCALE_N.get();
        // Qt takes the offset in percent: size 14 with shift 7 gives 50 at any scale. The test
        // avoids dividing by a zero size.
        f.setBaselineOffset(px > 0 ? baselineShift * Settings::SCALE_N.get() / px * 100 : 0);
    }
    return f;
}

} // namespace lumo
