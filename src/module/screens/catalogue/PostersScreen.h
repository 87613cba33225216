#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QVector>

namespace lumo {

// One live broadcast as the frame reads it.
struct BroadcastData {
    QString uid;
    QString roomId;
    QString state; // e.g. "noCam", "claimedOffVideo"
    bool noCam = false;
    bool hidden = false;
    int viewers = 0;
};

// The client's register of live broadcasts, until the catalogue is built: filled from the
// server's broadcast starts and ends.
class PostersScreen : public QObject {
    Q_OBJECT
public:
    // The user's broadcast; hidden broadcasts only when asked for.
    static std::optional<BroadcastData> getBroadcast(const QString& uid,
                                                     bool includeHidden = false);
    // The owner's broadcast first (or an empty slot), then the others in that room.
    static QVector<std::optional<BroadcastData>> getBroadcastsInRoom(const QString& roomId);
    // The viewer count of a room; NaN when unknown.
    static double viewers(const QString& roomId);
    static void calculateMessageCost();

    // The end reasons that keep the broadcast, marked with the reason as its state.
    static inline const QString NO_FACE = QStringLiteral("noFace");
    static inline const QString CLAIMED_OFF_PREVIEW = QStringLiteral("claimedOffPreview");
    static inline const QString CLAIMED_OFF_VIDEO = QStringLiteral("claimedOffVideo");

    // A start without a user (or by "n"), or in no room, is ignored.
    static void broadcastStart(const BroadcastData& broadcast);
    static void broadcastFinished(const QString& uid);
    static void broadcastFinished(const QString& uid, const QString& reason);

    static PostersScreen* notifier();
    static void reset();

signals:
    void broadcastsChanged();

private:
    PostersScreen() = default;
};

} // namespace lumo
