#pragma once

#include <QVariant>

#include <cmath>
#include <type_traits>
#include <utility>

namespace lumo {

// A static field that tells its watchers when it changes. Reads and writes look like those
// of a plain field; writing the value already held notifies nobody.
template <typename T>
class Observable {
public:
    using Notify = void (*)(const char* name, const char* property, const QVariant& old, const QVariant& now);

    Observable(const char* name, const char* property, T value, Notify notify)
        : m_name(name), m_property(property), m_value(std::move(value)), m_notify(notify)
    {
    }
    Observable(const Observable&) = delete;

    operator const T&() const { return m_value; }
    const T& get() const { return m_value; }
    const T* operator->() const { return &m_value; }

    Observable& operator=(const T& value)
    {
        if (same(m_value, value))
            return *this;
        T old = std::exchange(m_value, value);
        if (m_notify)
            m_notify(m_name, m_property, QVariant::fromValue(old), QVariant::fromValue(m_value));
        return *this;
    }
    Observable& operator=(const Observable& other) { return *this = other.get(); }

    template <typename U = T, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
    Observable& operator+=(U step)
    {
        return *this = T(m_value + step);
    }
    template <typename U = T, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
    Observable& operator++()
    {
        return *this = T(m_value + 1);
    }

    const char* name() const { return m_name; }

private:
    // NaN held and NaN written is no change.
    static bool same(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else
            return a == b;
    }

    const char* m_name;
    const char* m_property;
    T m_value;
    Notify m_notify;
};

} // namespace lumo
