/*
 * Converts a chat line between its stored fields and the loosely typed map sent on the wire, and
 * formats its time for display. fromAMF reads each key through truth, toInt32 or toText, which
 * turn a value of an unexpected type into a default instead of failing, and toAMF writes back the
 * fields that are set. The time travels in neither direction, so a line read from the wire has
 * none until setTimestamp is called. Setters store first and signal afterwards, and stay silent
 * when nothing changed.
 */
#include "module/chat/line/MessageModel.h"

#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "platform/time/Clock.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>

namespace lumo {

namespace {

const QString kPrivate = QStringLiteral("private");
const QString kPostId = QStringLiteral("postId");
const QString kCard = QStringLiteral("card");
const QString kText = QStringLiteral("text");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");

constexpr qint64 kDayMs = 24 * 60 * 60000;
// QDateTime's range; beyond it a double does not even convert to qint64 safely.
constexpr double kMaxMs = 8.64e15;

// Bool and QString do not count as numbers, so toInt32 gives 0 for true and toText gives a null
// text for it.
bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Wraps modulo 2^32 into the signed range: 4294967295 is at least 2147483648, so 4294967296 is
// taken off and -1 remains. NaN and the infinities give 0, as they have no remainder to wrap.
int wrapInt32(double d)
{
    if (!std::isfinite(d))
        return 0;
    const double t = std::trunc(d);
    double m = std::fmod(t, 4294967296.0);
    // fmod keeps the sign of its dividend: -1 stays -1, is lifted to 4294967295 here, and the
    // return line brings it back to -1.
    if (m < 0)
        m += 4294967296.0;
    return int(qint64(m) - (m >= 2147483648.0 ? 4294967296LL : 0));
}

template <typename T> bool same(const T& a, const T& b)
{
    return a == b;
}
// Absent and empty texts differ.
template <> bool same(const QString& a, const QString& b)
{
    return a == b && a.isNull() == b.isNull();
}

// The field is written before the signal, so a slot that reads the property sees the new value.
// Texts go through the QString comparison, so a change from null to empty does signal.
template <typename T>
void assign(MessageModel* self, T& field, const T& value, void (MessageModel::*signal)())
{
    if (same(field, value))
        return;
    field = value;
    emit(self->*signal)();
}

QLocale interfaceLocale()
{
    const QStringList chain = StringStore::instance().localeChain();
    return chain.isEmpty() ? QLocale() : QLocale(chain.first());
}

} // namespace

MessageModel::MessageModel(QObject* parent) : QObject(parent) {}

// A text is judged by its length alone, so "0" and "false" are true, while the number 0 and NaN
// are false.
bool MessageModel::truth(const QVariant& v)
{
    if (isNumberType(v)) {
        const double d = v.toDouble();
        return d != 0 && !std::isnan(d);
    }
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return false;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return !v.toString().isEmpty();
    default:
        return true; // objects and arrays are true
    }
}

int MessageModel::toInt32(const QVariant& v)
{
    if (isNumberType(v))
        return wrapInt32(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Spaces around the number are dropped and the fraction is cut: " 12.9 " gives 12. A text
        // that does not parse, the empty one included, gives 0.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? wrapInt32(d) : 0;
    }
    return 0;
}

QString MessageModel::toText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (!isNumberType(v))
        return {};
    const double d = v.toDouble();
    // Below 2^53 a double holds whole numbers exactly, so an id that arrives as 5.0 reads "5" and
    // matches the same id sent as text.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

MessageModelPtr MessageModel::fromAMF(const QVariant& object)
{
    return fromAMF(object.typeId() == QMetaType::QVariantMap ? object.toMap() : QVariantMap());
}

// The fields are set directly, without signals, as nobody can be connected to the new object yet.
// An absent key yields an invalid QVariant, which the converters turn into false, 0 or a null
// text.
MessageModelPtr MessageModel::fromAMF(const QVariantMap& o)
{
    auto m = make();
    m->m_isPrivate = truth(o.value(kPrivate));
    m->m_id = toText(o.value(kPostId));
    m->m_card = toInt32(o.value(kCard));
    m->m_text = toText(o.value(kText));
    m->m_fromId = toText(o.value(kFrom));
    m->m_toId = toText(o.value(kTo));
    return m;
}

QVariantMap MessageModel::toAMF() const
{
    QVariantMap o;
    if (m_isPrivate)
        o.insert(kPrivate, true);
    if (!m_id.isEmpty())
        o.insert(kPostId, m_id);
    if (m_card != 0)
        o.insert(kCard, m_card);
    if (!m_text.isEmpty())
        o.insert(kText, m_text);
    o.insert(kFrom, m_fromId.isNull() ? QVariant::fromValue(nullptr) : QVariant(m_fromId));
    if (!m_toId.isEmpty())
        o.insert(kTo, m_toId);
    return o;
}

QString MessageModel::getDateString() const
{
    return getDateString(zb::time::wallNow());
}

// The stored time is in seconds, `nowMs` in milliseconds. With now at Tuesday 10:00, a line from
// Monday 23:00 is 11 hours old and reads as yesterday, while one from Monday 09:00 is 25 hours old
// and shows its date.
QString MessageModel::getDateString(qint64 nowMs) const
{
    // Callers set the time first; an unset one reads as now rather than as garbage.
    const double lineMs =
        std::isfinite(m_timestamp) ? std::clamp(m_timestamp * 1000, -kMaxMs, kMaxMs) : nowMs;
    const QDateTime line = QDateTime::fromMSecsSinceEpoch(qint64(lineMs), Qt::LocalTime);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime);
    const QLocale locale = interfaceLocale();
    const QString crlf = QStringLiteral("\r\n");
    const QString time = locale.toString(line.time(), QLocale::ShortFormat);
    if (line.date() == now.date())
        return time + crlf;
    if (double(nowMs) - lineMs < double(kDayMs))
        return Str::getBase(QStringLiteral("yesterday_at"), time) + crlf;
    return locale.toString(line.date(), QLocale::ShortFormat) + crlf;
}

void MessageModel::setId(const QString& v)
{
    assign(this, m_id, v, &MessageModel::idChanged);
}

void MessageModel::setFromId(const QString& v)
{
    assign(this, m_fromId, v, &MessageModel::fromIdChanged);
}

void MessageModel::setToId(const QString& v)
{
    assign(this, m_toId, v, &MessageModel::toIdChanged);
}

void MessageModel::setTimestamp(double v)
{
    // NaN is unequal even to itself, so without the second test clearing an unset time again would
    // signal a change.
    if (m_timestamp == v || (std::isnan(m_timestamp) && std::isnan(v)))
        return;
    m_timestamp = v;
    emit timestampChanged();
}

void MessageModel::setCard(int v)
{
    assign(this, m_card, v, &MessageModel::cardChanged);
}

void MessageModel::setText(const QString& v)
{
    assign(this, m_text, v, &MessageModel::textChanged);
}

void MessageModel::setIsPrivate(bool v)
{
    assign(this, m_isPrivate, v, &MessageModel::isPrivateChanged);
}

} // namespace lumo
