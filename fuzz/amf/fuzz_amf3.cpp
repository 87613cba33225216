// Decodes AMF3 values (one message); what decodes must encode and decode back to equal values.
#include "FuzzCheck.h"
#include "platform/amf/Amf3.h"

#include <cstddef>
#include <cstdint>

using namespace zb::amf;

namespace {
// Returns false at the first value that does not decode, with the earlier ones left in `out`.
// Empty input succeeds with no values.
bool decodeAll(const QByteArray& bytes, std::vector<Value>& out)
{
    Amf3Decoder d(bytes);
    while (!d.atEnd()) {
        auto v = d.read();
        if (!v)
            return false;
        out.push_back(std::move(v).value());
    }
    return true;
}

// Returns false only for the allowed limit error. `out` may then hold part of the sequence, so
// callers drop it.
bool encodeAll(const std::vector<Value>& values, QByteArray& out)
{
    Amf3Encoder e(out);
    for (const Value& v : values) {
        if (auto s = e.write(v); !s) {
            AMF_FUZZ_CHECK(encodeFailureAllowed(s.error()),
                           "decoded AMF3 value refused by the encoder");
            return false;
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<Value> first;
    // One bad value rejects the whole input, even when good values came before it.
    if (!decodeAll(input, first))
        return 0;
    for (const Value& v : first)
        (void)v.toVariant();

    QByteArray once;
    if (!encodeAll(first, once))
        return 0;
    std::vector<Value> second;
    AMF_FUZZ_CHECK(decodeAll(once, second), "our own AMF3 encoding does not decode");
    // Must come before the loop below, which reads `second` by the indexes of `first`.
    AMF_FUZZ_CHECK(second.size() == first.size(), "value count changed");
    for (size_t i = 0; i < first.size(); ++i)
        AMF_FUZZ_CHECK(first[i] == second[i], "AMF3 value changed in a round trip");
    QByteArray twice;
    AMF_FUZZ_CHECK(encodeAll(second, twice), "re-decoded values refused by the encoder");
    // The values were compared with ==, which cannot tell -0.0 from 0.0; comparing the bytes can.
    AMF_FUZZ_CHECK(once == twice, "AMF3 encoding is not stable");
    return 0;
}
