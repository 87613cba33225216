// The shared-object message parser. Whatever it accepts must survive encoding and decoding
// again unchanged.
#include "platform/rtmp/Messages.h"

#include <cstdint>
#include <cstdlib>

using namespace zb::rtmp;

// Decodes, encodes and decodes again, then compares the two messages. Input the decoder or the
// encoder refuses ends the run quietly; a refusal of the encoder's own output aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool amf3 = data[0] & 1;
    zb::amf::Limits limits;
    limits.maxDepth = 16;
    limits.maxElements = 4096;
    const QByteArrayView payload(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    auto first = decodeSoMessage(payload, amf3, limits);
    if (!first)
        return 0;
    QByteArray again;
    if (!encodeSoMessage(*first, amf3 ? Encoding::Amf3 : Encoding::Amf0, again))
        return 0; // e.g. a cycle the encoder refuses
    auto second = decodeSoMessage(again, amf3, limits);
    // Equal event counts are settled here, before the loop below indexes both lists with one
    // counter.
    if (!second || second->name != first->name || second->version != first->version ||
        second->events.size() != first->events.size())
        std::abort();
    for (size_t i = 0; i < first->events.size(); ++i) {
        const SoEvent& a = first->events[i];
        const SoEvent& b = second->events[i];
        // Arguments are compared by number only, not by value.
        if (a.type != b.type || a.key != b.key || a.args.size() != b.args.size())
            std::abort();
    }
    return 0;
}
