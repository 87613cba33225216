#pragma once

#include <QImage>
#include <QString>

namespace lumo {

// The decoded broadcast previews by user id, which every view looks in first. Swept every
// SWEEP_MS while it holds more than KEEP pictures: those idle for more than IDLE_MS go.
class PoolPreviews {
public:
    static constexpr qint64 SWEEP_MS = 60000;
    static constexpr qint64 IDLE_MS = 300000;
    static constexpr int KEEP = 300;

    // Stores or replaces the picture; its use time becomes now.
    static void addPreview(const QString& uid, const QImage& picture);
    // A null picture when none is cached; a hit renews the use time.
    static QImage getPreview(const QString& uid);
    static bool hasPreview(const QString& uid);
    static void deletePreview(const QString& uid);
    static void autoClean();
    static int length();
    static void reset();
};

} // namespace lumo
