// The birthday picker: its lists and current rows, the calendar's roll-over and what a tap
// writes into my record.
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/birthday/PopupBuyPresent.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/time/Clock.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Months count from 1 here, as in QDate, while info and birthdayMs count them from 0. UTC keeps
// the expected values independent of the machine's time zone.
qint64 utc(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

class Birthday : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        // Today is fixed at 1 June 2026, which the ages and the last year offered, 2025, depend
        // on.
        zb::time::setWallOrigin(utc(2026, 6, 1));
        me = User::make(u"a00000000000000000000000000000a1"_s);
        My::setInfo(me);
        // The first function captures this, so it must not be called once the fixture is gone.
        PopupBuyPresent::installServices({.setEditedProfile = [this](bool v) { edited.append(v); },
                                          .monthName = [](int m) { return u"M%1"_s.arg(m); }});
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        zb::time::setWallOrigin(std::nullopt);
        resetModuleState();
    }
    static QVariantMap info(int day, int month, int year)
    {
        return {{u"day"_s, day}, {u"month"_s, month}, {u"year"_s, year}};
    }
    UserPtr me;
    QList<bool> edited;
};

TEST_F(Birthday, YearsRunFrom1900ToLastYear)
{
    const auto rows = PopupBuyPresent::rowsFor(u"year"_s, 2026);
    ASSERT_EQ(rows.size(), 2026 - 1900);
    EXPECT_EQ(rows.first().value, 1900);
    EXPECT_EQ(rows.last().value, 2025);
    EXPECT_EQ(PopupBuyPresent::rowsFor(u"day"_s, 2026).size(), 31);
    const auto months = PopupBuyPresent::rowsFor(u"month"_s, 2026);
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first().label, u"M0"_s);
    EXPECT_EQ(months.last().value, 11);
}

TEST_F(Birthday, CurrentRowFollowsDayInfo)
{
    struct Row {
        const char* state;
        QVariantMap info;
        int index;
    };
    // Index 125, the row for 2025. It is the fallback for a year outside the list, be it 0, 1899
    // or 2030.
    const int lastYear = 2025 - 1900;
    // Day 17 is row 16, because days count from 1, while month 3 is row 3. Day 0 and month 12 lie
    // outside their lists and fall back to row 0.
    const Row rows[] = {
        {"day", info(17, 3, 1990), 16},        {"day", info(0, 3, 1990), 0},
        {"month", info(17, 3, 1990), 3},       {"month", info(17, 12, 1990), 0},
        {"year", info(17, 3, 1990), 90},       {"year", info(17, 3, 0), lastYear},
        {"year", info(17, 3, 1899), lastYear}, {"year", info(1, 0, 2030), lastYear}};
    for (const Row& r : rows) {
        PopupBuyPresent popup;
        popup.setDayInfo(r.info);
        popup.setNewState(QString::fromLatin1(r.state));
        EXPECT_EQ(popup.currentIndex(), r.index)
            << r.state << " " << r.info.value(u"year"_s).toInt();
    }
}

TEST_F(Birthday, DaysPastTheMonthRunOn)
{
    struct Row {
        int year, month, day;
        QDate expected;
    };
    // Surplus days carry into the next month: February 2023 has 28 days, so day 31 becomes 3
    // March, and with 29 days in 2024 it becomes 2 March. 1900 was no leap year but 2000 was. The
    // 1969 row gives a negative time, one day before the epoch.
    const Row rows[] = {{2023, 1, 31, QDate(2023, 3, 3)},   {2024, 1, 31, QDate(2024, 3, 2)},
                        {2023, 3, 31, QDate(2023, 5, 1)},   {1990, 0, 15, QDate(1990, 1, 15)},
                        {1900, 1, 29, QDate(1900, 3, 1)},   {2000, 1, 29, QDate(2000, 2, 29)},
                        {1969, 11, 31, QDate(1969, 12, 31)}};
    for (const Row& r : rows)
        EXPECT_EQ(PopupBuyPresent::birthdayMs(r.year, r.month, r.day),
                  double(QDateTime(r.expected, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()))
            << r.year << "-" << r.month << "-" << r.day;
}

TEST_F(Birthday, TapSetsMyBirthdayAndAgeAndCloses)
{
    auto* popup = PopupBuyPresent::open(info(31, 5, 2001), u"month"_s);
    ASSERT_EQ(PopUper::popups().size(), 1);
    popup->rowTapped(1); // February of 2001, which has no 31st
    EXPECT_EQ(me->birthday(), double(utc(2001, 3, 3)));
    EXPECT_EQ(me->age(), 25);
    EXPECT_EQ(edited, QList<bool>{true});
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

TEST_F(Birthday, PickingTheYearKeepsDayAndMonth)
{
    auto* popup = PopupBuyPresent::open(info(9, 10, 0), u"year"_s);
    EXPECT_EQ(popup->currentIndex(), 2025 - 1900);
    popup->rowTapped(2008 - 1900);
    EXPECT_EQ(me->birthday(), double(utc(2008, 11, 9)));
    // On 1 June 2026 the birthday of 9 November has not come round yet, so the age is 17 and not
    // 18.
    EXPECT_EQ(me->age(), 17);
}

TEST_F(Birthday, TapOutsideTheListChangesNothing)
{
    me->setBirthday(double(utc(1990, 1, 1)));
    auto* popup = PopupBuyPresent::open(info(1, 0, 1990), u"day"_s);
    // Day rows run from 0 to 30, so 31 is just past the end and -1 just before the start.
    popup->rowTapped(31);
    popup->rowTapped(-1);
    EXPECT_EQ(me->birthday(), double(utc(1990, 1, 1)));
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(PopUper::popups().size(), 1);
}

TEST_F(Birthday, SmallScreenIsMobile)
{
    struct Row {
        int w, h;
        const char* state;
        bool mobile;
    };
    // The rows sit on either side of the limits: the day list needs a width of 320, the month list
    // 270. At 270 wide a height of 410 is enough for months, while 409 is too little for years.
    const Row rows[] = {{280, 400, "day", true},   {760, 650, "day", false},
                        {319, 650, "day", true},   {320, 650, "day", false},
                        {269, 650, "month", true}, {270, 410, "month", false},
                        {270, 409, "year", true}};
    for (const Row& r : rows) {
        Settings::W = r.w;
        Settings::H = r.h;
        PopupBuyPresent popup;
        popup.setNewState(QString::fromLatin1(r.state));
        EXPECT_EQ(popup.mobile(), r.mobile) << r.w << "x" << r.h << " " << r.state;
    }
}

TEST_F(Birthday, DayInfoOfABirthdayReadsUtc)
{
    // Midnight UTC shows a wrong zone at once: read west of it, the same moment would be 30
    // December.
    const QVariantMap d = PopupBuyPresent::dayInfoOf(double(utc(1987, 12, 31)));
    EXPECT_EQ(d.value(u"day"_s).toInt(), 31);
    EXPECT_EQ(d.value(u"month"_s).toInt(), 11);
    EXPECT_EQ(d.value(u"year"_s).toInt(), 1987);
    // A time of 0 counts as no birthday, so the year is 0 and not 1970.
    EXPECT_EQ(PopupBuyPresent::dayInfoOf(0).value(u"year"_s).toInt(), 0);
}

} // namespace
