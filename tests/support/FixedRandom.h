/*
 * Makes random draws repeatable: uniform() and bounded() consume the same list, while bytes()
 * returns a constant fill.
 */
#pragma once

#include "platform/time/Random.h"

#include <QList>

namespace zb::test {

// Returns the given uniform values in turn (repeating the last); installs itself.
class FixedRandom final : public time::Random {
public:
    explicit FixedRandom(QList<double> values) : m_values(std::move(values))
    {
        time::setRandom(this);
    }
    ~FixedRandom() override { time::setRandom(nullptr); }

    double uniform() override
    {
        const double v = m_values.value(m_next, m_values.isEmpty() ? 0.0 : m_values.last());
        if (m_next < m_values.size())
            ++m_next;
        return v;
    }
    // 0.5 with a bound of 10 gives 5; the modulo turns a draw of 1.0 into 0 instead of the bound
    // itself.
    quint32 bounded(quint32 bound) override { return quint32(uniform() * bound) % bound; }
    QByteArray bytes(int count) override { return QByteArray(count, '\x5a'); }

private:
    QList<double> m_values;
    int m_next = 0;
};

} // namespace zb::test
