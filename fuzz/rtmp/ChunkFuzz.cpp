// The chunk stream reader after the handshake, with every message decoded as the connection
// would: commands, data and shared-object messages.
#include "platform/rtmp/Messages.h"
#include "platform/rtmp/Session.h"

#include <cstdint>
#include <cstdlib>

using namespace zb::rtmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Limits limits;
    limits.maxMessageLength = 1 << 20;
    limits.maxBufferedBytes = 4 << 20;
    limits.maxChunkStreams = 16;
    limits.amf.maxDepth = 16;
    Session session(limits);
    qsizetype written = 0;
    session.setWriter([&](QByteArrayView bytes) { written += bytes.size(); });
    session.setHandler([&](Message& m) {
        if (qsizetype(m.payload.size()) > limits.maxMessageLength)
            std::abort();
        switch (m.type) {
        case CommandAmf0:
        case CommandAmf3: {
            auto c = decodeCommand(m.payload, m.type == CommandAmf3, limits.amf);
            (void)c.ok();
            break;
        }
        case DataAmf0:
        case DataAmf3: {
            auto d = decodeData(m.payload, m.type == DataAmf3, limits.amf);
            (void)d.ok();
            break;
        }
        case SharedObjectAmf0:
        case SharedObjectAmf3: {
            auto so = decodeSoMessage(m.payload, m.type == SharedObjectAmf3, limits.amf);
            (void)so.ok();
            break;
        }
        default:
            break;
        }
    });
    // Feed in uneven pieces: the reader must not care where reads split.
    const auto* p = reinterpret_cast<const char*>(data);
    size_t at = 0;
    size_t step = 1;
    while (at < size) {
        const size_t n = std::min(step, size - at);
        if (!session.feed(QByteArrayView(p + at, qsizetype(n))))
            break;
        at += n;
        step = step * 3 % 1021 + 1;
    }
    if (session.failed() && session.error().isEmpty())
        std::abort(); // a failure always says why
    return 0;
}
