// What a decoder holds while it reads hostile input. This binary replaces the global operator
// new to meter live heap bytes, so it keeps to itself.
#include "AmfTestUtil.h"
#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

std::atomic<qsizetype> g_live{0};
std::atomic<qsizetype> g_peak{0};

void* meteredAlloc(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        return nullptr;
    const qsizetype live = g_live += qsizetype(malloc_usable_size(p));
    qsizetype peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void meteredFree(void* p)
{
    if (!p)
        return;
    g_live -= qsizetype(malloc_usable_size(p));
    std::free(p);
}

void* meteredNew(std::size_t size)
{
    if (void* p = meteredAlloc(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// Every plain form, so that no pointer from malloc reaches a delete that is not ours.
void* operator new(std::size_t size)
{
    return meteredNew(size);
}
void* operator new[](std::size_t size)
{
    return meteredNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return meteredAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return meteredAlloc(size);
}
void operator delete(void* p) noexcept
{
    meteredFree(p);
}
void operator delete[](void* p) noexcept
{
    meteredFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    meteredFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    meteredFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    meteredFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    meteredFree(p);
}

using namespace zb::amf;
using namespace zb::amf::test;

namespace {

// The most heap bytes held at once while `run` runs, above what was held before it.
template <typename Run> qsizetype peakOf(Run run)
{
    const qsizetype before = g_live.load();
    g_peak = before;
    run();
    return g_peak.load() - before;
}

// Nested containers that each declare far more elements than the input holds, so that every
// level would claim the same bytes. The parts are (bytes, times) in order; the last is the
// filler the deepest level's own count needs.
struct NestedCounts {
    const char* name;
    bool amf0;
    std::vector<std::pair<const char*, int>> parts;
};

void PrintTo(const NestedCounts& c, std::ostream* os)
{
    *os << c.name;
}

// 65,535 elements (32,767 dictionary pairs) at each of 64 levels.
const NestedCounts kNestedCounts[] = {
    {"Amf0StrictArrays", true, {{"0a 00 00 ff ff", 64}, {"05", 65535}}},
    {"Amf0IntoAmf3Arrays", true, {{"0a 00 00 ff ff 11", 1}, {"09 87 ff 7f 01", 63}, {"01", 65535}}},
    {"Amf3Arrays", false, {{"09 87 ff 7f 01", 64}, {"01", 65535}}},
    {"Amf3ObjectVectors", false, {{"10 87 ff 7f 00 01", 64}, {"01", 65535}}},
    {"Amf3Dictionaries", false, {{"11 83 ff 7f 00", 64}, {"01", 65534}}},
    // A sealed class of 65,535 members (every name the first by reference), then objects of
    // that class by traits reference, each the first member of the one before.
    {"Amf3SealedMembers",
     false,
     {{"0a bf ff 73 01 03 61", 1}, {"00", 65534}, {"0a 01", 63}, {"01", 65535}}},
};

QByteArray bytesOf(const NestedCounts& c, qsizetype& levelsEnd)
{
    QByteArray bytes;
    for (const auto& [part, times] : c.parts) {
        levelsEnd = bytes.size();
        const QByteArray one = hex(part);
        for (int i = 0; i < times; ++i)
            bytes += one;
    }
    return bytes;
}

class NestedCountsTest : public ::testing::TestWithParam<NestedCounts> {};

TEST_P(NestedCountsTest, RefusedWhereDeclaredWithBoundedPeak)
{
    const NestedCounts& c = GetParam();
    qsizetype levelsEnd = 0;
    const QByteArray bytes = bytesOf(c, levelsEnd);
    Error error;
    const qsizetype peak = peakOf([&] {
        if (c.amf0) {
            Amf0Decoder d(bytes);
            auto r = d.read();
            ASSERT_FALSE(r.ok());
            error = r.error();
        } else {
            Amf3Decoder d(bytes);
            auto r = d.read();
            ASSERT_FALSE(r.ok());
            error = r.error();
        }
    });
    std::printf("%s: %lld input bytes, peak %lld bytes held\n", c.name, qlonglong(bytes.size()),
                qlonglong(peak));
    EXPECT_EQ(errorCodeName(error.code).toStdString(),
              errorCodeName(ErrorCode::Truncated).toStdString())
        << error.message.toStdString();
    // The second level's count cannot fit beside what the first still needs: refused there,
    // not after the deepest level has read the filler.
    EXPECT_LT(error.offset, levelsEnd) << error.message.toStdString();
    // Declared elements are held only as far as the input can hold them: a couple of slots
    // (a member name and its value at most) per input byte.
    EXPECT_LE(peak, qsizetype(2 * sizeof(Property)) * bytes.size());
}

TEST(NestedCounts, AFailedReadLeavesNothingClaimed)
{
    // A read that fails inside a container with elements still to come, then one that needs
    // every byte after it.
    struct Row {
        const char* name;
        bool amf0;
        const char* bad;
        const char* good;
    };
    const Row rows[] = {
        {"AMF0 strict array", true, "0a 00 00 00 03 05 04 05", "0a 00 00 00 01 05"},
        {"AMF3 array", false, "09 07 01 01 12 01", "09 03 01 01"},
        {"AMF3 dictionary", false, "11 05 00 01 12 01 01", "11 03 00 01 01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bad = hex(row.bad);
        const QByteArray bytes = bad + hex(row.good);
        auto check = [&](auto& d) {
            ASSERT_EQ(d.read().error().code, ErrorCode::BadMarker);
            d.setPosition(bad.size());
            auto r = d.read();
            EXPECT_TRUE(r.ok()) << r.error().message.toStdString();
        };
        if (row.amf0) {
            Amf0Decoder d(bytes);
            check(d);
        } else {
            Amf3Decoder d(bytes);
            check(d);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, NestedCountsTest, ::testing::ValuesIn(kNestedCounts),
                         [](const auto& info) { return caseName(info.param.name); });

} // namespace
