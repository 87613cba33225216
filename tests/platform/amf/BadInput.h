#pragma once

#include "AmfTestUtil.h"
#include "platform/amf/Result.h"

#include <ostream>

#include <gtest/gtest.h>

namespace zb::amf::test {

// One input a decoder must refuse, and the error it must give.
struct BadInput {
    const char* name;
    const char* bytes;
    ErrorCode code;
    Limits limits = {};
};

inline void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

// Counts and lengths the default limits would refuse first, so the input's own end decides.
inline Limits raisedLimits()
{
    Limits l;
    l.maxElements = qsizetype(1) << 30;
    l.maxStringBytes = qsizetype(1) << 30;
    return l;
}

inline Limits smallLimits(qsizetype maxTotalBytes)
{
    Limits l;
    l.maxElements = 2;
    l.maxStringBytes = 4;
    l.maxValues = 5;
    l.maxTotalBytes = maxTotalBytes;
    return l;
}

// A table's rows read with one decoder: each is refused with its code and a message.
template <typename Decoder> class BadInputTest : public ::testing::TestWithParam<BadInput> {
protected:
    void expectRefused()
    {
        const BadInput& c = GetParam();
        const QByteArray bytes = hex(c.bytes);
        Decoder d(bytes, c.limits);
        auto r = d.read();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(errorCodeName(r.error().code).toStdString(), errorCodeName(c.code).toStdString())
            << r.error().message.toStdString();
        EXPECT_FALSE(r.error().message.isEmpty());
    }
};

} // namespace zb::amf::test
