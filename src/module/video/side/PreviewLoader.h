#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumo {

// What the loader tells the parts above it.
class PreviewEvents : public QObject {
    Q_OBJECT
signals:
    // For the analytics tracker (category "sendPreview").
    void analyticsEvent(const QString& category, const QString& action);
    // An upload got no answer in time, or nothing could go out.
    void uploadFailed(const QString& uid);
};

// Uploads the own preview and loads other users' previews in batches, one service call every
// BATCH_MS for every id asked meanwhile. Every batch is answered: with the pictures that came,
// none for the others, and none for all once BATCH_TIMEOUT_MS pass without a reply.
class PreviewLoader {
public:
    static constexpr qint64 BATCH_MS = 200;
    static constexpr qint64 BATCH_TIMEOUT_MS = 10000;
    static constexpr qint64 UPLOAD_TIMEOUT_MS = 15000;
    static constexpr int JPEG_QUALITY = 70;
    // Pictures larger than this on either side are not decoded.
    static constexpr int MAX_SIDE = 2048;

    // A null picture means none.
    using PictureDone = std::function<void(const QImage& picture)>;
    using GroupDone = std::function<void(const QHash<QString, QImage>& result)>;
    // True when the service answered; false when it did not in time or nothing went out.
    using UploadDone = std::function<void(bool answered)>;

    // Starts the batch timer and takes the preview connection's reports; every call below
    // does it too.
    static void init();

    static void sendPreview(const QString& uid, const QImage& picture, UploadDone done = {});
    static QByteArray sendByteArray(const QString& uid, const QByteArray& jpeg,
                                    UploadDone done = {});
    // Answers at once, inside the call, when the picture is cached.
    static void load(const QString& uid, PictureDone done);
    // None when every id is cached (answered at once), else the ids still missing.
    static std::optional<QStringList> loadPreviews(const QStringList& ids, GroupDone done);
    static std::optional<QStringList> loadPreviews(const QVariantMap& ids, GroupDone done);

    // The batch step, run by the timer.
    static void tick();

    // Half the width and height (fractions cut) on white, drawn without smoothing.
    static QImage halfSize(const QImage& picture);
    static QByteArray encode(const QImage& picture);
    // A null picture when the bytes are not a JPEG, are too large or do not decode.
    static QImage decode(const QByteArray& jpeg);

    static PreviewEvents* events();
    // Ids waiting for the next batch, and batches waiting for their reply.
    static int queuedIds();
    static int batchesInFlight();
    static int uploadsInFlight();
    static void reset();
};

} // namespace lumo
