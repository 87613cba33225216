// The logging tracker: one log line per exception, whatever the error text holds.
#include "platform/analytics/Analytics.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("zb.analytics"))
        g_lines << message;
}

class LoggingTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

TEST_F(LoggingTrackerTest, OneLinePerExceptionWithControlCharactersBlanked)
{
    zb::analytics::tracker().trackException(QStringLiteral("bad\nforged line\r\tend"), false);
    ASSERT_EQ(g_lines.size(), 1);
    EXPECT_EQ(g_lines.first(), QStringLiteral("exception non-fatal bad forged line  end"));
}

TEST_F(LoggingTrackerTest, LongDescriptionsAreCut)
{
    zb::analytics::tracker().trackException(QString(400, u'x'), true);
    ASSERT_EQ(g_lines.size(), 1);
    EXPECT_EQ(g_lines.first(), QStringLiteral("exception fatal ") +
                                   QString(zb::analytics::LoggingTracker::MaxDescription, u'x'));
}

struct Counting : zb::analytics::Tracker {
    int hits = 0;
    void trackException(const QString&, bool) override { ++hits; }
};

TEST_F(LoggingTrackerTest, InstalledTrackerReplacesTheLogUntilRemoved)
{
    Counting counting;
    zb::analytics::setTracker(&counting);
    zb::analytics::tracker().trackException(QStringLiteral("a"), false);
    zb::analytics::setTracker(nullptr);
    zb::analytics::tracker().trackException(QStringLiteral("b"), false);
    EXPECT_EQ(counting.hits, 1);
    EXPECT_EQ(g_lines, QStringList{QStringLiteral("exception non-fatal b")});
}

} // namespace
