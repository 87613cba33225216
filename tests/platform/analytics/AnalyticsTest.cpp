// The logging tracker: one log line per exception, whatever the error text holds.
#include "platform/analytics/Analytics.h"

#include "TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Qt's message handler is a plain function pointer and cannot carry state, so the captured lines
// live in a global that SetUp clears before each test.
QStringList g_lines;

// Receives the messages Qt logs while it is installed. It keeps those of the analytics category
// and drops the rest, so the line counts in the tests are not upset by other logging.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("zb.analytics"))
        g_lines << message;
}

// Routes Qt's log into g_lines for the length of one test. The handler is process-wide, so
// TearDown has to put the earlier one back.
class LoggingTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
    // The default tracker also writes its hits into the data folder.
    zb::test::TempDataDir dataDir;
};

TEST_F(LoggingTrackerTest, OneLinePerExceptionWithControlCharactersBlanked)
{
    // Each control character becomes one space, so the line feed leaves a single space and the
    // "\r\t" pair leaves two before "end".
    zb::analytics::tracker().trackException(QStringLiteral("bad\nforged line\r\tend"), false);
    ASSERT_EQ(g_lines.size(), 1);
    EXPECT_EQ(g_lines.first(), QStringLiteral("exception non-fatal bad forged line  end"));
}

TEST_F(LoggingTrackerTest, LongDescriptionsAreCut)
{
    // The 400 characters must exceed MaxDescription for anything to be cut. The "exception fatal "
    // prefix does not count toward the limit.
    zb::analytics::tracker().trackException(QString(400, u'x'), true);
    ASSERT_EQ(g_lines.size(), 1);
    EXPECT_EQ(g_lines.first(), QStringLiteral("exception fatal ") +
                                   QString(zb::analytics::LoggingTracker::MaxDescription, u'x'));
}

// Stands in for the installed tracker and overrides only trackException; the other calls keep the
// base class behaviour.
struct Counting : zb::analytics::Tracker {
    int hits = 0;
    void trackException(const QString&, bool) override { ++hits; }
};

TEST_F(LoggingTrackerTest, InstalledTrackerReplacesTheLogUntilRemoved)
{
    Counting counting;
    // The tracker is installed by address and is a local, so it must be removed before the test
    // ends. Passing null brings the default tracker back, which is why only "b" reaches the log.
    zb::analytics::setTracker(&counting);
    zb::analytics::tracker().trackException(QStringLiteral("a"), false);
    zb::analytics::setTracker(nullptr);
    zb::analytics::tracker().trackException(QStringLiteral("b"), false);
    EXPECT_EQ(counting.hits, 1);
    EXPECT_EQ(g_lines, QStringList{QStringLiteral("exception non-fatal b")});
}

// Reads a file of JSON lines. The newline after the last record leaves an empty piece, which is
// skipped. A line that does not parse becomes an empty object, so it still counts and shows up in
// the comparisons. The open check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
QList<QJsonObject> lines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QJsonObject> out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// The desktop's hits: one JSON line each, in the order sent, with the tracker id and the
// parameters in force at the time; the file is the user's alone.
TEST_F(LoggingTrackerTest, DesktopWritesOneJsonLinePerHitIntoTheDataFolder)
{
    zb::analytics::DesktopTracker t;
    EXPECT_EQ(t.path(), dataDir.path() + QStringLiteral("/analytics.jsonl"));
    // The id given here must appear as "tid" in the hits that follow.
    t.start(QStringLiteral("UA-9"));
    zb::analytics::Hit event;
    event.type = QStringLiteral("event");
    event.fields = {{QStringLiteral("category"), QStringLiteral("share")},
                    {QStringLiteral("value"), 0}};
    t.send(event);
    // Parameters apply from this call on: the first hit must not have them, the second must.
    t.set(QStringLiteral("&pal"), QStringLiteral("buy-vip"));
    zb::analytics::Hit shop;
    shop.type = QStringLiteral("event");
    shop.impressionList = QStringLiteral("buy-vip");
    // The values are id, name, category, price and quantity, as the expected product below spells
    // out.
    shop.impressions = {
        {QStringLiteral("v1"), QStringLiteral("VIP status (month)"), QStringLiteral("subs"), 8, 1}};
    shop.products = shop.impressions;
    shop.productAction = QStringLiteral("detail");
    shop.productActionList = QStringLiteral("buy-vip");
    t.send(shop);
    t.trackException(QStringLiteral("bad\nline"), false);

    const QList<QJsonObject> hits = lines(t.path());
    ASSERT_EQ(hits.size(), 3);
    // The whole object is compared, so a stray key such as "parameters" would fail. The hit's own
    // fields sit beside "type" at the top level, and a value of 0 is written rather than left out.
    EXPECT_EQ(hits[0], (QJsonObject{{QStringLiteral("type"), QStringLiteral("event")},
                                    {QStringLiteral("category"), QStringLiteral("share")},
                                    {QStringLiteral("value"), 0},
                                    {QStringLiteral("tid"), QStringLiteral("UA-9")}}));
    const QJsonObject product{{QStringLiteral("id"), QStringLiteral("v1")},
                              {QStringLiteral("name"), QStringLiteral("VIP status (month)")},
                              {QStringLiteral("category"), QStringLiteral("subs")},
                              {QStringLiteral("price"), 8},
                              {QStringLiteral("quantity"), 1}};
    // The list name and the products are nested under one key here, while the hit's own products
    // are a bare array.
    EXPECT_EQ(hits[1][QStringLiteral("impressions")].toObject(),
              (QJsonObject{{QStringLiteral("list"), QStringLiteral("buy-vip")},
                           {QStringLiteral("products"), QJsonArray{product}}}));
    EXPECT_EQ(hits[1][QStringLiteral("products")].toArray(), QJsonArray{product});
    EXPECT_EQ(hits[1][QStringLiteral("productAction")].toObject(),
              (QJsonObject{{QStringLiteral("action"), QStringLiteral("detail")},
                           {QStringLiteral("list"), QStringLiteral("buy-vip")}}));
    EXPECT_EQ(hits[1][QStringLiteral("parameters")].toObject(),
              (QJsonObject{{QStringLiteral("&pal"), QStringLiteral("buy-vip")}}));
    EXPECT_EQ(hits[2][QStringLiteral("type")].toString(), QStringLiteral("exception"));
    EXPECT_EQ(hits[2][QStringLiteral("description")].toString(), QStringLiteral("bad line"));
    // The default is true, so a missing or non-boolean "fatal" fails the check instead of passing
    // as false.
    EXPECT_EQ(hits[2][QStringLiteral("fatal")].toBool(true), false);
    // An exception goes to the log as well as to the file, with its line feed blanked in both.
    EXPECT_EQ(g_lines.last(), QStringLiteral("exception non-fatal bad line"));
    EXPECT_EQ(QFile::permissions(t.path()) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// A file that cannot be written loses the hits, says so, and the app goes on.
TEST_F(LoggingTrackerTest, DesktopWithoutAWritableFileSaysSo)
{
    // Opening a folder for writing fails, which gives the error without touching permissions. The
    // one hit must produce exactly one message.
    zb::analytics::DesktopTracker t(dataDir.path()); // a folder, not a file
    zb::analytics::Hit hit;
    hit.type = QStringLiteral("event");
    t.send(hit);
    ASSERT_EQ(g_lines.size(), 1);
    EXPECT_TRUE(g_lines[0].startsWith(QStringLiteral("cannot write"))) << g_lines[0].toStdString();
}

} // namespace
