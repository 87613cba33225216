#pragma once

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include <QVariant>

namespace lumo {

// The fields of one static class that go back to their initial values together, in the
// order they were declared.
class FieldGroup {
public:
    class Member {
    public:
        virtual void restore() = 0;

    protected:
        ~Member() = default;
    };

    void add(Member* field) { m_fields.push_back(field); }
    void restoreAll() const
    {
        for (Member* field : m_fields)
            field->restore();
    }

private:
    std::vector<Member*> m_fields;
};

// A static field that tells its watchers when it changes and knows the value it started
// with. Reads and writes look like those of a plain field; writing the value already held
// notifies nobody. Without a `notify` it is a plain field that can be restored.
template <typename T> class Observable final : public FieldGroup::Member {
public:
    using Notify = void (*)(const char* name, const char* property, const QVariant& old,
                            const QVariant& now);

    Observable(FieldGroup& group, const char* name, const char* property, T value,
               Notify notify = nullptr)
        : m_name(name), m_property(property), m_initial(value), m_value(std::move(value)),
          m_notify(notify)
    {
        group.add(this);
    }
    Observable(const Observable&) = delete;

    operator const T&() const { return m_value; }
    const T& get() const { return m_value; }
    const T* operator->() const { return &m_value; }
    const T& initial() const { return m_initial; }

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

    // Back to the initial value; watchers hear of it like of any other change.
    void restore() override { *this = m_initial; }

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
    const T m_initial;
    T m_value;
    Notify m_notify;
};

} // namespace lumo
