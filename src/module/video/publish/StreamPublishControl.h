#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace zb::media {
class LivePublisher;
}
namespace zb::rtmp {
class Connection;
class Stream;
} // namespace zb::rtmp

namespace lumo {

// The own published stream and the rule that turns the measured upload bandwidth, the room's
// bandwidth and the number of broadcasters in the room into the camera's budget. State is
// class-wide; notifier() tells what changed.
class StreamPublishControl : public QObject {
    Q_OBJECT
public:
    static constexpr int START_BANDWIDTH = 700;
    static constexpr int BUFFER_MS = 5000;
    static inline const QString STREAM_SUFFIX = QStringLiteral("_flv");

    // Makes the output stream on the connection (only when it is up) and publishes it under
    // the own id + "_flv" with the camera and microphone when the own camera is set.
    static void publish(zb::rtmp::Connection& connection);
    // Brings the output stream in line with the current camera and microphone; publishes
    // first when nothing is published.
    static void attachDevice();
    // Drops the output stream: unpublished and closed on the server when the connection is up,
    // so no stream of an old session stays on air.
    static void destroy();
    static void resetMic();

    static int getBandwidthForPublish();
    static void setBandwidth(int kbps);
    static void setViewersBandwidth(int kbps);
    static void setPublishersInRoom(int count);
    static void validateNumBroadcasters();

    static zb::rtmp::Stream* outputStream();
    // The encoders behind the output stream; none without one.
    static zb::media::LivePublisher* publisher();
    static bool publishing();
    // The name the server refused ("NetStream.Publish.BadName"): nothing more is sent on it.
    static bool refused();
    static int bandwidth();
    static int viewersBandwidth();
    static int publishersInRoom();

    static StreamPublishControl* notifier();
    static void reset();

signals:
    void bandwidthChanged(int kbps);
    // The output stream was made (published or not) or dropped.
    void outputStreamChanged();
    void publishRefused(const QString& name);

private:
    StreamPublishControl() = default;
    static void retune();
    static void onStatus(const QString& code);
};

} // namespace lumo
