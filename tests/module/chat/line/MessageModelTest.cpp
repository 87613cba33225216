/*
 * Checks how a chat line is turned into and read from its wire map, when its fields signal a
 * change, and how its time is worded. The write and read tests run tables of rows, where the name
 * of a row appears in the failure trace. Absent and empty texts are kept apart throughout, since a
 * null sender and an empty one are written differently. The date tests need the string bundle and
 * language set up by the fixture, and they pass the current time in, so the result does not depend
 * on the day of the run.
 */
#include "module/chat/line/MessageModel.h"

#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QVariantList>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

class MessageModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        StringStore& s = StringStore::instance();
        // The short "Yest {0}" makes it visible that the wording comes from the bundle and that
        // the time fills the placeholder.
        s.addBundle(u"en"_s, StringStore::BASE, QJsonObject{{u"yesterday_at"_s, u"Yest {0}"_s}});
        s.setLocaleChain({u"en"_s});
    }
    void TearDown() override { resetModuleState(); }
};

struct WriteRow {
    const char* name;
    std::function<void(MessageModel&)> fill;
    QVariantMap wire;
};

// The sender is written even when it was never set, as null. The other members appear only when
// they hold something: non-empty text, a true flag, a card other than 0.
TEST_F(MessageModelTest, WritesOnlyTheMembersWhoseConditionsHold)
{
    // A QVariant holding nullptr is a value of its own type, not an invalid QVariant, so the type
    // comparison below tells an explicit null from a missing member.
    const QVariant null = QVariant::fromValue(nullptr);
    const WriteRow rows[] = {
        {"sender and text only",
         [](MessageModel& m) {
             m.setFromId(u"u1"_s);
             m.setText(u" hi"_s);
         },
         {{u"from"_s, u"u1"_s}, {u"text"_s, u" hi"_s}}},
        {"defaults write a null sender", [](MessageModel&) {}, {{u"from"_s, null}}},
        {"empty texts and false flags are left out",
         [](MessageModel& m) {
             m.setId(u""_s);
             m.setToId(u""_s);
             m.setText(u""_s);
             m.setIsPrivate(false);
             m.setCard(0);
             // An empty sender stays an empty text on the wire and does not turn into null.
             m.setFromId(u""_s);
         },
         {{u"from"_s, u""_s}}},
        {"every member",
         [](MessageModel& m) {
             m.setIsPrivate(true);
             m.setId(u"p9"_s);
             m.setCard(-3);
             m.setText(u"x"_s);
             m.setFromId(u"a"_s);
             m.setToId(u"b"_s);
             // Set on purpose although the expected map has no time: the timestamp must not be
             // written.
             m.setTimestamp(12.5);
         },
         {{u"private"_s, true},
          {u"postId"_s, u"p9"_s},
          {u"card"_s, -3},
          {u"text"_s, u"x"_s},
          {u"from"_s, u"a"_s},
          {u"to"_s, u"b"_s}}},
    };
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(row.name);
        MessageModel m;
        row.fill(m);
        const QVariantMap wire = m.toAMF();
        // QVariantMap keeps its keys sorted, so the order in which a row lists them does not
        // matter, and an extra member fails as well as a missing one.
        EXPECT_EQ(wire.keys(), row.wire.keys());
        for (auto it = row.wire.cbegin(); it != row.wire.cend(); ++it) {
            // Compared separately because QVariant equality may convert between number types, so
            // an int and a double of the same value would pass.
            EXPECT_EQ(wire.value(it.key()).typeId(), it.value().typeId()) << qPrintable(it.key());
            EXPECT_EQ(wire.value(it.key()), it.value()) << qPrintable(it.key());
        }
    }
}

struct ReadRow {
    const char* name;
    QVariantMap wire;
    bool isPrivate;
    QString id;
    int card;
    QString text, from, to;
};

// Members may have any type, and reading never fails: what cannot be converted takes the default.
TEST_F(MessageModelTest, ReadsAnyObjectWithDefaultsForMissingOrWrongMembers)
{
    // A null QString, as opposed to u""_s, stands for a member that was not read.
    const QString absent;
    // Numbers follow integer conversion: 7.9 gives 7, -7.9 gives -7, and 4294967303 is 2^32 + 7,
    // so it wraps to 7. NaN, infinity, a list or a word give 0. The private flag goes by
    // truthiness, so the text "no" is true, while "", 0 and null are false. Numbers are accepted
    // as texts, but true and maps are not.
    const ReadRow rows[] = {
        {"empty object", {}, false, absent, 0, absent, absent, absent},
        {"plain line",
         {{u"from"_s, u"a"_s}, {u"to"_s, u"b"_s}, {u"text"_s, u" hi"_s}, {u"postId"_s, u"7"_s}},
         false,
         u"7"_s,
         0,
         u" hi"_s,
         u"a"_s,
         u"b"_s},
        {"card as text", {{u"card"_s, u"7"_s}}, false, absent, 7, absent, absent, absent},
        {"card with a fraction", {{u"card"_s, 7.9}}, false, absent, 7, absent, absent, absent},
        {"negative fraction cut toward zero",
         {{u"card"_s, -7.9}},
         false,
         absent,
         -7,
         absent,
         absent,
         absent},
        {"card beyond 32 bits wraps",
         {{u"card"_s, 4294967303.0}},
         false,
         absent,
         7,
         absent,
         absent,
         absent},
        {"card not a number", {{u"card"_s, u"seven"_s}}, false, absent, 0, absent, absent, absent},
        {"card NaN",
         {{u"card"_s, std::numeric_limits<double>::quiet_NaN()}},
         false,
         absent,
         0,
         absent,
         absent,
         absent},
        {"card infinite",
         {{u"card"_s, std::numeric_limits<double>::infinity()}},
         false,
         absent,
         0,
         absent,
         absent,
         absent},
        {"card a list", {{u"card"_s, QVariantList{7}}}, false, absent, 0, absent, absent, absent},
        {"numeric post id",
         {{u"postId"_s, 123456789012.0}},
         false,
         u"123456789012"_s,
         0,
         absent,
         absent,
         absent},
        {"fractional post id", {{u"postId"_s, 0.5}}, false, u"0.5"_s, 0, absent, absent, absent},
        {"private as text", {{u"private"_s, u"no"_s}}, true, absent, 0, absent, absent, absent},
        {"private empty text", {{u"private"_s, u""_s}}, false, absent, 0, absent, absent, absent},
        {"private zero", {{u"private"_s, 0}}, false, absent, 0, absent, absent, absent},
        {"private one", {{u"private"_s, 1}}, true, absent, 0, absent, absent, absent},
        {"private false", {{u"private"_s, false}}, false, absent, 0, absent, absent, absent},
        {"private null",
         {{u"private"_s, QVariant::fromValue(nullptr)}},
         false,
         absent,
         0,
         absent,
         absent,
         absent},
        {"texts of wrong types",
         {{u"text"_s, QVariantMap{{u"a"_s, 1}}},
          {u"from"_s, QVariant::fromValue(nullptr)},
          {u"to"_s, true}},
         false,
         absent,
         0,
         absent,
         absent,
         absent},
        {"numeric sender", {{u"from"_s, 42}}, false, absent, 0, absent, u"42"_s, absent},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        const MessageModelPtr m = MessageModel::fromAMF(row.wire);
        EXPECT_EQ(m->isPrivate(), row.isPrivate);
        EXPECT_EQ(m->id(), row.id);
        // Needed besides the comparison above, because a null and an empty QString compare equal.
        EXPECT_EQ(m->id().isNull(), row.id.isNull());
        EXPECT_EQ(m->card(), row.card);
        EXPECT_EQ(m->text(), row.text);
        EXPECT_EQ(m->text().isNull(), row.text.isNull());
        EXPECT_EQ(m->fromId(), row.from);
        EXPECT_EQ(m->fromId().isNull(), row.from.isNull());
        EXPECT_EQ(m->toId(), row.to);
        EXPECT_TRUE(std::isnan(m->timestamp())) << "the wire carries no time";
    }
}

// Anything that is not a map, an invalid QVariant included, reads as a line with defaults, whose
// only wire member is the null sender.
TEST_F(MessageModelTest, NonObjectReadsAsEmptyLineAndRoundTripKeepsFields)
{
    for (const QVariant& v :
         {QVariant(), QVariant(5), QVariant(u"x"_s), QVariant(QVariantList{})}) {
        const MessageModelPtr m = MessageModel::fromAMF(v);
        EXPECT_EQ(m->toAMF(), (QVariantMap{{u"from"_s, QVariant::fromValue(nullptr)}}));
    }
    MessageModel a;
    a.setIsPrivate(true);
    a.setId(u"9"_s);
    a.setCard(12);
    // Ten thousand right-to-left override characters: the model must neither shorten nor filter
    // text, even where it is long and invisible.
    a.setText(QString(10000, u'\u202e'));
    a.setFromId(u"f"_s);
    a.setToId(u"t"_s);
    const MessageModelPtr b = MessageModel::fromAMF(a.toAMF());
    EXPECT_EQ(b->toAMF(), a.toAMF());
    EXPECT_EQ(b->text().size(), 10000);
}

// Each spy expects one signal out of several calls, so setting an equal value must stay silent.
TEST_F(MessageModelTest, FieldsNotifyOnlyOnRealChange)
{
    MessageModel m;
    QSignalSpy text(&m, &MessageModel::textChanged);
    QSignalSpy time(&m, &MessageModel::timestampChanged);
    QSignalSpy card(&m, &MessageModel::cardChanged);
    m.setText(QString()); // still absent
    m.setText(u""_s);     // absent -> empty is a change
    m.setText(u""_s);
    // The timestamp starts as NaN, and NaN is not equal to itself, so a plain comparison in the
    // setter would signal here.
    m.setTimestamp(std::numeric_limits<double>::quiet_NaN());
    m.setTimestamp(5);
    m.setTimestamp(5);
    // 0 is the default card, so only the 3 that follows counts.
    m.setCard(0);
    m.setCard(3);
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(time.count(), 1);
    EXPECT_EQ(card.count(), 1);
}

// Builds the instant from local calendar parts, because the wording depends on local days. A
// negative daysBack gives a later day.
qint64 localMs(int daysBack, int h, int min, const QDate& today)
{
    return QDateTime(today.addDays(-daysBack), QTime(h, min), Qt::LocalTime).toMSecsSinceEpoch();
}

struct DateRow {
    const char* name;
    int lineDaysBack, lineH, lineM;
    int nowH, nowM;
    enum { Time, Yesterday, Date } expect;
};

// The same calendar day gives the time alone, another day less than 24 hours away gives "Yest"
// with the time, and anything else gives the date.
TEST_F(MessageModelTest, DateStringByCalendarDayAndTwentyFourHours)
{
    // A fixed day away from daylight-saving changes in most zones.
    const QDate today(2026, 1, 15);
    // The limits are tried from both sides: 23.5 hours is still yesterday, exactly 24 is a date
    // already. A line at 00:05 tomorrow read at 23:00 is 65 minutes ahead, yet it takes the
    // yesterday wording, as the day differs and the gap is short.
    const DateRow rows[] = {
        {"09:00 today read at 23:59", 0, 9, 0, 23, 59, DateRow::Time},
        {"23:00 yesterday read at 00:30", 1, 23, 0, 0, 30, DateRow::Yesterday},
        {"01:00 yesterday read at 00:30 (23.5 h)", 1, 1, 0, 0, 30, DateRow::Yesterday},
        {"23:30 two days ago read at 00:10 (24 h 40 min)", 2, 23, 30, 0, 10, DateRow::Date},
        {"a later day within 24 hours", -1, 0, 5, 23, 0, DateRow::Yesterday},
        {"exactly 24 hours", 1, 12, 0, 12, 0, DateRow::Date},
    };
    const QLocale en(u"en"_s);
    for (const DateRow& row : rows) {
        SCOPED_TRACE(row.name);
        MessageModel m;
        const qint64 lineMs = localMs(row.lineDaysBack, row.lineH, row.lineM, today);
        // The model keeps seconds, while getDateString takes the current time in milliseconds.
        m.setTimestamp(lineMs / 1000.0);
        const qint64 nowMs = localMs(0, row.nowH, row.nowM, today);
        const QDateTime line = QDateTime::fromMSecsSinceEpoch(lineMs, Qt::LocalTime);
        // Formatted through the same locale instead of being written out, since short formats
        // differ between versions of the locale data.
        const QString time = en.toString(line.time(), QLocale::ShortFormat);
        QString expected;
        switch (row.expect) {
        case DateRow::Time:
            expected = time;
            break;
        case DateRow::Yesterday:
            expected = u"Yest "_s + time;
            break;
        case DateRow::Date:
            expected = en.toString(line.date(), QLocale::ShortFormat);
            break;
        }
        EXPECT_EQ(m.getDateString(nowMs), expected + u"\r\n"_s);
    }
}

// The first language of the chain picks the date format. Five days back is past the 24 hours, so
// the date form is used, which differs between Russian and English.
TEST_F(MessageModelTest, DateStringFollowsTheInterfaceLanguageAndSurvivesBadTimes)
{
    const QDate day(2026, 1, 15);
    MessageModel m;
    m.setTimestamp(localMs(5, 10, 0, day) / 1000.0);
    StringStore::instance().setLocaleChain({u"ru"_s, u"en"_s});
    const QString ru = m.getDateString(localMs(0, 10, 0, day));
    EXPECT_EQ(ru, QLocale(u"ru"_s).toString(day.addDays(-5), QLocale::ShortFormat) + u"\r\n"_s);
    // Guards the check above: if both languages formatted this day alike, it would prove nothing.
    EXPECT_NE(ru, QLocale(u"en"_s).toString(day.addDays(-5), QLocale::ShortFormat) + u"\r\n"_s);
    // None of these fits a millisecond count in 64 bits; 1e300 is far beyond it even before the
    // step from seconds. Only the line ending is required, whatever text comes before it.
    for (double t : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                     std::numeric_limits<double>::infinity()}) {
        m.setTimestamp(t);
        EXPECT_TRUE(m.getDateString(localMs(0, 10, 0, day)).endsWith(u"\r\n"_s));
    }
}

} // namespace
