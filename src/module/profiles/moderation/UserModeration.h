#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace lumo {

class CroppedVideo;
class User;
using UserPtr = std::shared_ptr<User>;

// One line of a chat list as the excerpt sees it: its record (the chat line's fields) and how
// to paint its rendered view.
struct ExcerptLine {
    QVariantMap record;
    std::function<QImage()> picture;
};

// A chat list around the reported line: the lines in list order, the reported line's index
// (-1 when it is no longer there) and its record, and whether it is a private dialog.
struct ChatCapture {
    QList<ExcerptLine> lines;
    int reported = -1;
    QVariantMap reportedRecord;
    bool dialog = false;
};

// Claims on users: the evidence (a video frame, a chat excerpt, a nickname card), the claim
// commands on the main connection and the evidence record for the claims service. All state is
// class-wide, alive from start to exit; each capture replaces the previous one of its kind.
class UserModeration {
public:
    static constexpr int JPEG_QUALITY = 70;
    static constexpr int FRAME_SIDE = 200;
    static constexpr int EXCERPT_LINES = 8;
    static constexpr int LINE_GAP = 10;
    static constexpr int FRAME_STROKE = 3;
    static constexpr int CARD_WIDTH = 420;
    static constexpr int CARD_HEIGHT = 74;
    static constexpr int CARD_DELAY_MS = 100;
    static inline const QString MY = QStringLiteral("my");

    static inline QByteArray videoScreenshoot;
    static inline QByteArray textScreenshot;
    static inline QString fromId;
    static inline QString messagesDataJson;
    static inline quint32 currentPositionMessage = 0;
    static inline double currentYPositionMessage = 0;
    static inline QString messageId; // null: no post id
    static inline QHash<QString, QString> claimsOnVideo;

    // The transports; unset ones are the main connection and the claims service.
    struct Services {
        std::function<void(const QString& command, const zb::rtmp::Args& args,
                           std::function<void(const zb::amf::Value& reply)> reply)>
            call;
        std::function<bool()> connected;
        std::function<void(const QString& uid, const QByteArray& jpeg, const QString& streamUrl,
                           const zb::amf::Value& meta)>
            sendPreview;
        // The captured chat around a line view of the chat (a `MessageRender`).
        std::function<std::optional<ChatCapture>(QObject* lineView)> captureChat;
    };
    static void installServices(Services services);

    // Captures.
    static void takeVideoScreenshot(CroppedVideo* video);
    static void takeChatScreenshot(QObject* lineView);
    static void takeChatScreenshot(const ChatCapture& capture);
    static void takeNickName(const UserPtr& user);
    // Whether the nickname card is still being drawn.
    static bool nickCardPending();

    // Claims, each after its capture.
    static void claimOnVideo(const UserPtr& user, const QString& fineType);
    static void claimOnAvatar(const UserPtr& user, const QString& fineType);
    static void claimOnText(const QString& fineType);

    static bool checkClaims(const QString& uid);
    static void cleanClaims();

    // The pieces, open for tests and benchmarks.
    // Indexes of the lines the excerpt takes, in the order taken (highest first), and the
    // reported line's place among them.
    struct Pick {
        QList<int> taken;
        std::optional<quint32> reportedPosition;
    };
    static Pick pickExcerpt(const QList<QVariantMap>& records, int reported, bool dialog);
    // The pictures stacked in list order, `reported` framed; `reportedY` gets its top.
    static QImage stackExcerpt(const QList<QImage>& topDown, int reported, double* reportedY);
    // The frame's size for a video shown at `shown`: the longer side 200.
    static QSize frameSize(QSizeF shown);
    static QImage nickCard(const User& user, const QImage& avatar, const QString& label);
    static QByteArray jpeg(const QImage& picture);
    // The wire record of one chat line.
    static QVariantMap lineRecord(const QVariantMap& line);
    // The evidence records by kind.
    static zb::amf::Value videoRecord(const QString& fineType, const QString& me);
    static zb::amf::Value avatarRecord(const User& user, const QString& fineType, bool isPrivate,
                                       const QString& me);
    static zb::amf::Value textRecord(const QString& fineType, const QString& me,
                                     const QString& language);
    // The claimant's chat line for a claim reply (none for a reply that shows nothing); a
    // record also sets the claimant's rating.
    struct Line {
        QString key;
        QVariantMap values;
    };
    static std::optional<Line> replyLine(const zb::amf::Value& reply, const QString& uid,
                                         bool video);

    static void reset();
};

} // namespace lumo
