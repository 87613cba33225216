/*
 * Shows one list at a time, of days, months or years, and merges the tapped value into a
 * day/month/year map. open() sets the map before the state, because setNewState searches the map
 * for the current row while it builds the list. A tap turns the whole map into UTC milliseconds,
 * puts birthday and age on the own user record and hides the popup. The two outside hooks sit in
 * one process-wide object that a module reset empties. The QML look is made at most once, at a
 * parent change that finds an engine.
 */
#include "module/profiles/birthday/PopupBuyPresent.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "platform/time/Clock.h"

#include <cmath>

#include <QDateTime>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

PopupBuyPresent::Services& services()
{
    static PopupBuyPresent::Services s;
    return s;
}

// After a reset month names come from the system locale until installServices runs again.
const ModuleReset resetPicker(ResetOrder::CreatePhoto, [] { services() = {}; });

const QUrl kSkin(QStringLiteral("qrc:/Lumo/Profiles/skins/PopupBuyPresentSkin.qml"));

// Days since 1970-01-01 of a proleptic Gregorian date, for any year (the civil-from-days
// inverse of H. Hinnant's date algorithms).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the very end of the counting year.
    y -= m <= 2;
    // Integer division truncates towards zero, so negative years are shifted first: year -1 gives
    // -400 / 400 = -1 instead of era 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 is 0.
    return era * 146097 + qint64(doe) - 719468;
}

int currentUtcYear()
{
    return QDateTime::fromMSecsSinceEpoch(zb::time::wallNow(), Qt::UTC).date().year();
}

QString monthName(int month)
{
    // The hook takes months from 0 and may decline with no name or an empty one; QLocale counts
    // from 1, hence the + 1 below.
    if (services().monthName)
        if (auto name = runHook(services().monthName, month); name && !name->isEmpty())
            return *name;
    return QLocale::system().standaloneMonthName(month + 1);
}

} // namespace

void PopupBuyPresent::installServices(Services s)
{
    // Replaces both hooks together, so one left unset in s also clears its earlier value.
    services() = std::move(s);
}

QList<PopupBuyPresent::Row> PopupBuyPresent::rowsFor(const QString& state, int currentYear)
{
    QList<Row> rows;
    if (state == DAY) {
        for (int d = 1; d <= 31; ++d)
            rows.append({QString::number(d), d});
    } else if (state == MONTH) {
        for (int m = 0; m < 12; ++m)
            rows.append({monthName(m), m});
    } else if (state == YEAR) {
        // The current year is left out: for 2024 the list runs from 1900 to 2023.
        for (int y = FIRST_YEAR; y < currentYear; ++y)
            rows.append({QString::number(y), y});
    }
    return rows;
}

int PopupBuyPresent::currentIndexFor(const QString& state, const QList<Row>& rows,
                                     const QVariantMap& dayInfo)
{
    bool ok = false;
    const int wanted = dayInfo.value(state).toInt(&ok);
    if (ok)
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].value == wanted)
                return int(i);
    // A year before the list (none, or before 1900) opens at last year.
    if (state == YEAR)
        return rows.isEmpty() ? 0 : int(rows.size() - 1);
    return 0;
}

double PopupBuyPresent::birthdayMs(int year, int month, int day)
{
    // Months and days out of range run on, as calendar arithmetic does.
    const qint64 y = year + qint64(std::floor(month / 12.0));
    // The remainder keeps the sign of month, so 12 is added before the second one: month -1
    // becomes 11, December of the year before.
    const int m = ((month % 12) + 12) % 12;
    // Counting on from the first of the month turns 31 February 2001 into 3 March.
    const qint64 days = daysFromCivil(y, unsigned(m + 1), 1) + (day - 1);
    return double(days) * 86400000.0;
}

QVariantMap PopupBuyPresent::dayInfoOf(double ms)
{
    if (ms == 0 || !std::isfinite(ms))
        return {{DAY, 1}, {MONTH, 0}, {YEAR, 0}};
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC).date();
    return {{DAY, date.day()}, {MONTH, date.month() - 1}, {YEAR, date.year()}};
}

PopupBuyPresent::PopupBuyPresent(QQuickItem* parent) : PopUp(parent)
{
    setScreenNameP(QStringLiteral("birthday"));
    setFullscreen(true);
    setNeedAuth(false);
    m_dayInfo = dayInfoOf(0);
}

PopupBuyPresent* PopupBuyPresent::open(const QVariantMap& dayInfo, const QString& state)
{
    auto* popup = new PopupBuyPresent;
    popup->setDayInfo(dayInfo);
    popup->setNewState(state);
    PopUper::show(popup);
    return popup;
}

void PopupBuyPresent::setNewState(const QString& state)
{
    if (state != DAY && state != MONTH && state != YEAR)
        return;
    m_state = state;
    m_bgrW = state == DAY ? 300 : 250;
    m_bgrH = 400;
    m_rows = rowsFor(state, currentUtcYear());
    m_currentIndex = currentIndexFor(state, m_rows, m_dayInfo);
    emit listChanged();
    updateMobile();
}

void PopupBuyPresent::setDayInfo(const QVariantMap& info)
{
    // The current row stays as it was; only setNewState looks it up again.
    m_dayInfo = info;
    emit dayInfoChanged();
}

QVariantList PopupBuyPresent::rows() const
{
    QVariantList out;
    out.reserve(m_rows.size());
    for (const Row& r : m_rows)
        out.append(
            QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value}});
    return out;
}

void PopupBuyPresent::updateMobile()
{
    // The day list, 300 by 400, turns mobile below a width of 320 or a height of 410.
    const bool mobile = Settings::W.get() < m_bgrW + 20 || Settings::H.get() < m_bgrH + 10;
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    emit mobileChanged();
}

void PopupBuyPresent::rowTapped(int index)
{
    if (index < 0 || index >= m_rows.size() || m_state.isEmpty())
        return;
    // The other two parts stay in the map, so the date below combines this tap with what was there
    // before.
    m_dayInfo.insert(m_state, m_rows[index].value);
    emit dayInfoChanged();
    runHook(services().setEditedProfile, true);
    if (const UserPtr& me = My::info()) {
        const double ms = birthdayMs(m_dayInfo.value(YEAR).toInt(), m_dayInfo.value(MONTH).toInt(),
                                     m_dayInfo.value(DAY).toInt());
        me->setBirthday(ms);
        me->setAge(User::birthdayToAge(ms, zb::time::wallNow()));
    }
    hide();
}

QString PopupBuyPresent::str(const QString& key) const
{
    return Str::getBase(key);
}

void PopupBuyPresent::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    if (change == ItemParentHasChanged && data.item)
        ensureLook();
}

void PopupBuyPresent::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(size());
    updateMobile();
}

void PopupBuyPresent::ensureLook()
{
    if (m_look || m_lookTried)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    // Set only once an engine exists: a call without one may try again later, while a skin that
    // failed to load is not retried.
    m_lookTried = true;
    QQmlComponent component(engine, kSkin, QQmlComponent::PreferSynchronous);
    m_look = SkinnableComponent::instantiateSkin(this, &component, engine);
    if (m_look)
        m_look->setSize(size());
}

} // namespace lumo
