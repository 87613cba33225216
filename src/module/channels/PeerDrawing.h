#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QVariant>

namespace lumo {

// A drawing as another client sent it, read into the 320 canvas: a canvas side within
// 1..4096 and an even-length list of at most 8192 whole numbers; coordinates are scaled,
// clamped to the canvas's neighbourhood and truncated; stroke separators are kept.
class PeerDrawing {
public:
    static constexpr int CANVAS_SIZE = 320;
    static constexpr double SEPARATOR = 2147483647.0;
    static constexpr int MIN_CANVAS = 1;
    static constexpr int MAX_CANVAS = 4096;
    static constexpr int MAX_ENTRIES = 8192;
    // A finger at the canvas's edge lands slightly outside it; nothing lands this far out.
    static constexpr int LOWEST = -CANVAS_SIZE;
    static constexpr int HIGHEST = 2 * CANVAS_SIZE;

    // The points on the 320 canvas, or none with `error` telling why.
    static std::optional<QList<double>> decode(const QVariant& points, const QVariant& canvasSize,
                                               QString* error = nullptr);
};

} // namespace lumo
