#include "BroadcastReward.h"

namespace zb::standin {

void BroadcastReward::finished(rtmp::ServerClient& client, const rtmp::Args& args) const
{
    if (!args.empty())
        return; // a companion's broadcast, ended by the room's owner
    client.call(QStringLiteral("broadcastReward"), {}, {amf::Value(card)});
}

} // namespace zb::standin
