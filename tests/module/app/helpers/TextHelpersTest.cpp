// The action hub's text, time and number helpers, each over a table of cases.
#include "ManualClock.h"
#include "module/app/UniversalActions.h"
#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"
#include "platform/time/Clock.h"

#include <climits>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::UniversalActions;
using namespace Qt::StringLiterals;

namespace {

// Gives the store just the three strings these tests need, in a single English bundle. The reset
// comes first so that strings left by another test cannot answer for a missing key.
void englishStrings()
{
    auto& store = lumo::StringStore::instance();
    store.reset();
    store.addBundle(u"en"_s, lumo::StringStore::BASE,
                    QJsonObject{{u"hour_universal"_s, u"{0} h"_s},
                                {u"min_universal"_s, u"{0} min"_s},
                                {u"newcomer"_s, u"Newcomer"_s}});
    store.setLocaleChain({u"en"_s});
}

// Milliseconds since the epoch as a double, the type the age helper takes. Noon is the default
// hour, which keeps a date well away from both midnights.
double utcMs(int y, int m, int d, int hour = 12)
{
    return double(QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::UTC).toMSecsSinceEpoch());
}

// "Today" is 2026-06-15 10:00 UTC at the manual clock's zero.
class AgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumo::resetModuleState();
        // With an origin set, the wall time is this moment plus the manual clock's reading, so
        // "today" moves only when a test advances the clock.
        zb::time::setWallOrigin(qint64(utcMs(2026, 6, 15, 10)));
    }
    void TearDown() override
    {
        lumo::resetModuleState();
        // The origin is process-wide; without this line later tests would go on living in
        // 2026-06-15.
        zb::time::setWallOrigin(std::nullopt);
    }
    zb::test::ManualClock clock;
};

TEST_F(AgeTest, BirthdaysAgainstTodayInUtc)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A year counts once its month and day are reached, whatever the hour: on 2026-06-15 someone
    // born on 2008-06-16 is 17, and someone born on 2008-06-15 at 23:00 is already 18 at 10:00.
    // Results below 3 are raised to 3, future dates included. Zero is taken as no birthday and
    // gives 21, although as a date in 1970 it would give 56; values that are no usable date give
    // 21 as well.
    struct Row {
        const char* name;
        double birthday;
        int age;
    } rows[] = {
        {"18 years ago tomorrow", utcMs(2008, 6, 16), 17},
        {"18 years ago today", utcMs(2008, 6, 15, 0), 18},
        {"18 years ago, late that day", utcMs(2008, 6, 15, 23), 18},
        {"18 years ago, a later month", utcMs(2008, 7, 1), 17},
        {"18 years ago, an earlier month", utcMs(2008, 5, 31), 18},
        {"two years ago", utcMs(2024, 6, 15), 3},
        {"born today", utcMs(2026, 6, 15), 3},
        {"in the future", utcMs(2030, 1, 1), 3},
        {"forty years ago", utcMs(1986, 1, 1), 40},
        {"before the epoch", utcMs(1960, 6, 16), 65},
        {"zero", 0, 21},
        {"not a number", nan, 21},
        {"infinity", inf, 21},
        {"beyond any date", 1e300, 21},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UniversalActions::birthtdayToAge(r.birthday), r.age) << r.name;
}

TEST_F(AgeTest, TodayMovesWithTheProcessClock)
{
    const double birthday = utcMs(2008, 6, 16);
    EXPECT_EQ(UniversalActions::birthtdayToAge(birthday), 17);
    // From 10:00 it is 14 hours to midnight, so this stops one millisecond before the birthday and
    // the next step lands exactly on it.
    clock.advance(14 * 3600 * 1000 - 1); // 23:59:59.999 UTC
    EXPECT_EQ(UniversalActions::birthtdayToAge(birthday), 17);
    clock.advance(1);
    EXPECT_EQ(UniversalActions::birthtdayToAge(birthday), 18);
}

TEST(WallClock, IsTheSystemTimeUntilATestFixesIt)
{
    zb::test::ManualClock clock(5000);
    zb::time::setWallOrigin(std::nullopt);
    // The two times are read one after the other, hence a tolerance of a minute instead of
    // equality.
    EXPECT_LE(std::abs(zb::time::wallNow() - QDateTime::currentMSecsSinceEpoch()), 60000);
    // A whole day is far beyond the tolerance, so a wall time that followed the manual clock would
    // be noticed.
    clock.advance(86400000);
    EXPECT_LE(std::abs(zb::time::wallNow() - QDateTime::currentMSecsSinceEpoch()), 60000)
        << "the system's time, whatever the clock in force says";

    const qint64 origin = qint64(utcMs(2026, 6, 15, 10));
    zb::time::setWallOrigin(origin);
    // Setting the origin does not restart the clock: the 5000 it began with and the day advanced
    // before still count.
    EXPECT_EQ(zb::time::wallNow(), origin + 5000 + 86400000);
    clock.advance(1000);
    EXPECT_EQ(zb::time::wallNow(), origin + 5000 + 86400000 + 1000);
    zb::time::setWallOrigin(std::nullopt);
}

TEST(TimeLeft, HoursAndMinutes)
{
    englishStrings();
    // Under an hour the hours-only flag changes nothing. From 60 to 1439 minutes both parts
    // appear, even "0 min", unless the flag drops the minutes; from 1440 on they are dropped
    // without it. The blank after "h" stays when no minutes follow, and fractions pass through:
    // 90.5 is 1 h and 30.5 min.
    struct Row {
        double minutes;
        bool hoursOnly;
        const char* text;
    } rows[] = {
        {45, false, "45 min"},        {45, true, "45 min"},      {0, false, "0 min"},
        {60, false, "1 h 0 min"},     {125, false, "2 h 5 min"}, {125, true, "2 h "},
        {1439, false, "23 h 59 min"}, {1439, true, "23 h "},     {1440, false, "24 h "},
        {1500, false, "25 h "},       {1500, true, "25 h "},     {90.5, false, "1 h 30.5 min"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UniversalActions::getTimeleftString(r.minutes, r.hoursOnly),
                  QString::fromUtf8(r.text))
            << r.minutes << (r.hoursOnly ? " hours only" : "");
}

TEST(TimeLeft, MissingStringsShowTheirKeys)
{
    lumo::StringStore::instance().reset();
    // A missing string yields its key, which has no {0} to fill, so the numbers 2 and 5 vanish
    // from the text.
    EXPECT_EQ(UniversalActions::getTimeleftString(125), u"hour_universal min_universal"_s);
}

TEST(ExpShorter, ThousandsAndMillionsRoundedEitherWay)
{
    // The unit is chosen before the rounding, so 999999 rounded up reads "1,000K" and not "1M".
    // Rounding up is a true ceiling, not to the nearest: INT_MAX is about 2147.48 million and
    // becomes "2,148M". Values below 1000, negative ones included, are printed as they are.
    struct Row {
        const char* locale;
        int n;
        bool roundDown;
        const char* text;
    } rows[] = {
        {"en_US", 999, false, "999"},
        {"en_US", 999, true, "999"},
        {"en_US", 0, false, "0"},
        {"en_US", -5000, false, "-5000"},
        {"en_US", 1000, false, "1K"},
        {"en_US", 1500, true, "1K"},
        {"en_US", 1500, false, "2K"},
        {"en_US", 999999, true, "999K"},
        {"en_US", 999999, false, "1,000K"},
        {"en_US", 1000000, true, "1M"},
        {"en_US", 1000000, false, "1M"},
        {"en_US", 1500000, false, "2M"},
        {"en_US", INT_MAX, false, "2,148M"},
        {"en_US", INT_MAX, true, "2,147M"},
        {"de_DE", 999999, false, "1.000K"},
    };
    for (const Row& r : rows) {
        // The thousands separator comes from the default locale, which is why "1,000K" turns into
        // "1.000K" for de_DE.
        QLocale::setDefault(QLocale(QString::fromLatin1(r.locale)));
        EXPECT_EQ(UniversalActions::expShorter(r.n, r.roundDown), QString::fromLatin1(r.text))
            << r.locale << " " << r.n << (r.roundDown ? " down" : " up");
    }
    // The default locale belongs to the whole process, so the German one of the last row must not
    // stay.
    QLocale::setDefault(QLocale::c());
}

TEST(Whitespace, OnlyItsOwnSet)
{
    for (char16_t c : {u'\t', u'\r', u'\n', u'\f', u'\u00A0', u'\u2028', u'\u2029', u'\u3000'})
        EXPECT_TRUE(UniversalActions::isWhitespace(QChar(c))) << int(c);
    // The ordinary blank and the other Unicode spaces are not white space here.
    for (char16_t c :
         {u' ', u'\v', u'a', u'\0', u'\u0085', u'\u2000', u'\u200B', u'\u202F', u'\u1680'})
        EXPECT_FALSE(UniversalActions::isWhitespace(QChar(c))) << int(c);
}

TEST(MyTrim, BothEndsOfItsOwnWhitespace)
{
    // Trimming stops at the first character outside the helper's own set, and the ordinary blank
    // is outside it. So " \tx\t " keeps its tabs, shielded by the blanks around them. White space
    // inside the text is never touched, and a null string compares equal to an empty one.
    struct Row {
        QString text;
        QString trimmed;
    } rows[] = {
        {u"  a  "_s, u"  a  "_s},
        {u"\ta b\u3000"_s, u"a b"_s},
        {u"\r\n\u00A0x\u2028\u2029"_s, u"x"_s},
        {u"a\tb"_s, u"a\tb"_s},
        {u" \tx\t "_s, u" \tx\t "_s},
        {u"\t\r\n\f"_s, u""_s},
        {u""_s, u""_s},
        {QString(), u""_s},
    };
    for (const Row& r : rows) {
        const QString out = UniversalActions::myTrim(r.text);
        EXPECT_EQ(out, r.trimmed) << r.text.toStdString();
        EXPECT_TRUE(out.isEmpty() == r.trimmed.isEmpty());
    }
}

TEST(NameTranslator, OnlyServerGuestNamesAtTheStart)
{
    englishStrings();
    // The word is replaced only at the very start, in this exact case and with a blank right after
    // it. Just the first occurrence changes, so a doubled word keeps its second half, and whatever
    // follows the blank is carried over.
    struct Row {
        QString name;
        QString translated;
    } rows[] = {
        {u"Новенький 123"_s, u"Newcomer 123"_s},
        {u"Незнакомец 7"_s, u"Newcomer 7"_s},
        {u"Новенький "_s, u"Newcomer "_s},
        {u"Новенький Новенький 1"_s, u"Newcomer Новенький 1"_s},
        {u"Новенький"_s, u"Новенький"_s},
        {u"Новенький1"_s, u"Новенький1"_s},
        {u"Незнакомецx 1"_s, u"Незнакомецx 1"_s},
        {u"Вася Новенький 5"_s, u"Вася Новенький 5"_s},
        {u" Незнакомец 5"_s, u" Незнакомец 5"_s},
        {u"новенький 5"_s, u"новенький 5"_s},
        {u"Anna"_s, u"Anna"_s},
        {u""_s, u""_s},
        {QString(), QString()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UniversalActions::nameTranslator(r.name), r.translated) << r.name.toStdString();
    EXPECT_EQ(UniversalActions::nameShorter(u"Someone with a long name"_s),
              u"Someone with a long name"_s);
}

TEST(ScriptTests, KoreanAndArabicRanges)
{
    // The rows sit on both sides of each range edge: 3130 to 318F and AC00 to D7AF count as
    // Korean, 0600 to 06FF as Arabic. One such character anywhere in the text is enough, and a
    // mixed text can be both.
    struct Row {
        QString text;
        bool korean;
        bool arabic;
    } rows[] = {
        {u"hello"_s, false, false},
        {u""_s, false, false},
        {u"\u312F"_s, false, false},
        {u"\u3130"_s, true, false},
        {u"\u318F"_s, true, false},
        {u"\u3190"_s, false, false},
        {u"\uABFF"_s, false, false},
        {u"abc \uAC00"_s, true, false},
        {u"\uD7AF"_s, true, false},
        {u"\uD7B0"_s, false, false},
        {u"안녕하세요"_s, true, false},
        {u"\u05FF"_s, false, false},
        {u"\u0600"_s, false, true},
        {u"Ali \u06FF"_s, false, true},
        {u"\u0700"_s, false, false},
        {u"مرحبا 안녕"_s, true, true},
        {u"Привет こんにちは"_s, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(UniversalActions::hasKorean(r.text), r.korean) << r.text.toStdString();
        EXPECT_EQ(UniversalActions::hasArabic(r.text), r.arabic) << r.text.toStdString();
    }
}

} // namespace
