/*
 * Checks how a span in milliseconds becomes a short text of at most two neighbouring units. The
 * result depends on two pieces of global state, the default locale for the digits and the string
 * store for the patterns, so the fixture sets both before each row.
 */
#include "module/lang/TimeUtils.h"

#include "module/lang/StringStore.h"

#include <limits>

#include <QLocale>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::StringStore;
using lumo::TimeUtils;
using namespace Qt::StringLiterals;

namespace {

struct DurationCase {
    const char* name;
    double ms;
    const char* expected;
};

void PrintTo(const DurationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Duration : public ::testing::TestWithParam<DurationCase> {
protected:
    void SetUp() override
    {
        // Fixes the digit grouping, so that 12345 days read "12,345d" on a machine with other
        // regional settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StringStore& s = StringStore::instance();
        s.reset();
        // Each pair of units has its own pattern, and so does each unit alone, used when the
        // smaller part is zero.
        s.addBundle(u"en"_s, StringStore::BASE,
                    QJsonObject{{u"duration_dh"_s, u"{0}d {1}h"_s},
                                {u"duration_d"_s, u"{0}d"_s},
                                {u"duration_hm"_s, u"{0}h {1}m"_s},
                                {u"duration_h"_s, u"{0}h"_s},
                                {u"duration_ms"_s, u"{0}m {1}s"_s},
                                {u"duration_m"_s, u"{0}m"_s},
                                {u"duration_s"_s, u"{0}s"_s}});
        s.setLocaleChain({u"en"_s});
    }
};

TEST_P(Duration, UsesTheTwoLargestUnits)
{
    EXPECT_EQ(TimeUtils::getDurationStr(GetParam().ms), QString::fromUtf8(GetParam().expected));
}

// A zero second unit is left out and nothing smaller takes its place: 86700000 is one day and five
// minutes, so the hours are 0 and the result is "1d". Fractions are cut, not rounded, and both
// parts of a negative span carry the sign. NaN and infinity count as zero.
INSTANTIATE_TEST_SUITE_P(
    Spans, Duration,
    ::testing::Values(
        DurationCase{"seconds", 30000, "30s"}, DurationCase{"minutes_seconds", 90000, "1m 30s"},
        DurationCase{"whole_minutes", 120000, "2m"}, DurationCase{"hour", 3600000, "1h"},
        DurationCase{"hour_minute", 3660000, "1h 1m"},
        DurationCase{"hour_drops_seconds", 3601000, "1h"},
        DurationCase{"day_hour", 90000000, "1d 1h"},
        DurationCase{"day_drops_minutes", 86700000, "1d"},
        DurationCase{"under_a_second", 999, "0s"}, DurationCase{"fraction_cut", 59999.9, "59s"},
        DurationCase{"negative_parts", -90000, "-1m -30s"},
        DurationCase{"grouped_days", 86400000.0 * 12345, "12,345d"},
        DurationCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), "0s"},
        DurationCase{"infinite", std::numeric_limits<double>::infinity(), "0s"}),
    [](const auto& info) { return std::string(info.param.name); });

// 90000 ms is one minute and thirty seconds, so the key that comes back is the one for that pair.
TEST(DurationKeys, MissingKeysShowThemselves)
{
    StringStore::instance().reset();
    EXPECT_EQ(TimeUtils::getDurationStr(90000), u"duration_ms"_s);
}

} // namespace
