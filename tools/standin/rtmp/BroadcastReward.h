#pragma once

#include "platform/rtmp/Server.h"

namespace zb::standin {

// What the media server awards a broadcaster for ending their own broadcast: a card, told with
// "broadcastReward" (-1 for none). Ending a companion's broadcast earns nothing.
struct BroadcastReward {
    int card = 1;
    // After "finishBroadcast" from `client`.
    void finished(rtmp::ServerClient& client, const rtmp::Args& args) const;
};

} // namespace zb::standin
