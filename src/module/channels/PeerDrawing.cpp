/*
 * Checks another client's drawing and scales it to the 320 canvas in one pass. The first broken
 * rule refuses the whole drawing, so a caller gets all its points or none.
 */
#include "module/channels/PeerDrawing.h"

#include "module/users/Fields.h"

#include <algorithm>
#include <cmath>

#include <QVariantList>

namespace lumo {

namespace {

std::optional<QList<double>> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<QList<double>> PeerDrawing::decode(const QVariant& points, const QVariant& canvasSize,
                                                 QString* error)
{
    const auto side = fields::number(canvasSize);
    // NaN fails no range comparison, hence the separate finite test.
    if (!side || !std::isfinite(*side) || *side < MIN_CANVAS || *side > MAX_CANVAS)
        return fail(error, QStringLiteral("canvas size outside 1..4096"));
    const auto list = fields::list(points);
    if (!list)
        return fail(error, QStringLiteral("points are no list"));
    const QVariantList& raw = *list;
    if (raw.size() > MAX_ENTRIES)
        return fail(error, QStringLiteral("more than 8192 entries"));
    if (raw.size() % 2)
        return fail(error, QStringLiteral("odd number of entries"));
    const double k = CANVAS_SIZE / *side;
    QList<double> out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); i += 2) {
        const auto x = fields::number(raw[i]), y = fields::number(raw[i + 1]);
        if (!x || !y)
            return fail(error, QStringLiteral("an entry is no number"));
        for (const double v : {*x, *y})
            if (!std::isfinite(v) || v != std::trunc(v) || v < -2147483648.0 || v > SEPARATOR)
                return fail(error, QStringLiteral("an entry is no 32-bit whole number"));
        // Tested before scaling, which would clamp the mark to 640 and join two strokes. Only a
        // pair of two separators counts; a single one is treated as a far coordinate.
        if (*x == SEPARATOR && *y == SEPARATOR) {
            out.append(SEPARATOR);
            out.append(SEPARATOR);
            continue;
        }
        // With a side of 640 the factor is 0.5: 101 becomes 50, -3 becomes -1, and 2000 is clamped
        // from 1000 to 640.
        for (const double v : {*x, *y})
            out.append(std::trunc(std::clamp(v * k, double(LOWEST), double(HIGHEST))));
    }
    return out;
}

} // namespace lumo
