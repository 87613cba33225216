#pragma once

#include "platform/rtmp/Peer.h"

#include <functional>

namespace lumo {

// The stream connection's client object. The bandwidth probe itself runs in the probe
// installed here; without one a start is only counted.
class LiveResp {
public:
    LiveResp();

    zb::rtmp::ClientObject* client() { return &m_client; }
    void setProbe(std::function<void()> probe) { m_probe = std::move(probe); }
    void checkBandwidth();
    int probeStarts() const { return m_starts; }

private:
    zb::rtmp::ClientObject m_client;
    std::function<void()> m_probe;
    int m_starts = 0;
};

} // namespace lumo
