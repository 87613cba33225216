// Store files come from the disk, where anything may have happened to them.
#include "platform/store/Store.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace codec = zb::store::codec;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoded = codec::decode(bytes);
    if (!decoded)
        return 0;
    // Whatever decodes must be storable, value by value as setValue takes it, and survive
    // another round.
    for (const QVariant& value : decoded->values)
        if (!codec::isStorable(value))
            std::abort();
    const auto again = codec::decode(codec::encode(decoded->name, decoded->values));
    if (!again || again->name != decoded->name || again->values.keys() != decoded->values.keys())
        std::abort();
    return 0;
}
