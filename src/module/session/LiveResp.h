#pragma once

#include "platform/rtmp/Peer.h"
#include "platform/time/Timer.h"

#include <optional>

#include <QObject>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

// The stream connection's client object and the bandwidth probe: the stream server measures
// on request, and the samples are smoothed into one figure in kbit/s kept in My::bandwidth.
class LiveResp : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_SPEED = 3500;
    static constexpr int MIN_SPEED = 1500;
    // A probe in flight blocks new ones this long; an unusable answer asks again after RETRY_MS.
    static constexpr qint64 PROBE_HOLD_MS = 30000;
    static constexpr qint64 RETRY_MS = 20000;
    static constexpr int MIN_LATENCY_MS = 20;
    static constexpr int MAX_LATENCY_MS = 3000;
    static inline const QString CHECK_BANDWIDTH = QStringLiteral("checkBandwidth");
    static inline const QString MY_BANDWIDTH = QStringLiteral("myBandwidth");

    // `nc` is the stream connection this object serves (not owned); seeded from My::bandwidth.
    explicit LiveResp(zb::rtmp::Connection* nc = nullptr);

    zb::rtmp::ClientObject* client() { return &m_client; }
    zb::rtmp::Connection* nc() const { return m_nc; }

    // Sends a probe when the stream connection is up and none was sent within PROBE_HOLD_MS.
    void checkBandwidth();
    // The server's result: measured rate (kbit/s), two unused values, latency (ms).
    void onBWDone(const zb::rtmp::Args& args);

    int totalBW() const { return m_totalBW; }
    int counterBW() const { return m_counterBW; }
    // When the probe now in flight was sent; none when no probe is in flight.
    std::optional<qint64> startTimeCheckBW() const { return m_startTimeCheckBW; }
    bool retryPending() const { return m_retry.isActive(); }
    // Probes that went out on the stream connection.
    int probeStarts() const { return m_starts; }

signals:
    // Each smoothed figure, for the publisher (StreamPublishControl::setBandwidth).
    void bandwidthMeasured(int kbps);

private:
    zb::rtmp::ClientObject m_client;
    zb::rtmp::Connection* m_nc;
    int m_totalBW = 0;
    int m_counterBW = 0;
    std::optional<qint64> m_startTimeCheckBW;
    zb::time::Timer m_retry;
    int m_starts = 0;
};

} // namespace lumo
