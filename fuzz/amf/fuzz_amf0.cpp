// Decodes an AMF0 message; what decodes must encode, decode again and encode to the same bytes.
#include "FuzzCheck.h"
#include "platform/amf/Amf0.h"

#include <cstddef>
#include <cstdint>

using namespace zb::amf;

namespace {
// One encoder writes the whole sequence into `out`. A false return means a value hit the encoder's
// limit; a refusal with another error code aborts before it gets that far.
bool encodeAll(const std::vector<Value>& values, QByteArray& out)
{
    Amf0Encoder e(out);
    for (const Value& v : values) {
        if (auto s = e.write(v); !s) {
            AMF_FUZZ_CHECK(encodeFailureAllowed(s.error()),
                           "decoded AMF0 value refused by the encoder");
            return false;
        }
    }
    return true;
}

std::vector<Value> decodeAll(const QByteArray& bytes)
{
    Amf0Decoder d(bytes);
    auto values = d.readAll();
    AMF_FUZZ_CHECK(values.ok(), "our own AMF0 encoding does not decode");
    return std::move(values).value();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Arbitrary input may fail to decode, which ends the run quietly; only bytes that our encoder
    // wrote must decode.
    Amf0Decoder decoder(input);
    auto first = decoder.readAll();
    if (!first)
        return 0;
    // The variants are thrown away: the conversion is run only to see that it survives whatever
    // was decoded.
    for (const Value& v : *first)
        (void)v.toVariant();

    QByteArray once;
    if (!encodeAll(*first, once))
        return 0;
    const std::vector<Value> second = decodeAll(once);
    AMF_FUZZ_CHECK(second.size() == first->size(), "value count changed");
    QByteArray twice;
    // A limit is no excuse here, since these values came from bytes the encoder has already
    // produced.
    AMF_FUZZ_CHECK(encodeAll(second, twice), "re-decoded values refused by the encoder");
    AMF_FUZZ_CHECK(once == twice, "AMF0 encoding is not stable after one round trip");
    const std::vector<Value> third = decodeAll(twice);
    // Indexing `third` by the size of `second` relies on both being decoded from equal bytes,
    // checked above.
    for (size_t i = 0; i < second.size(); ++i)
        AMF_FUZZ_CHECK(second[i] == third[i], "AMF0 value changed in a round trip");
    return 0;
}
