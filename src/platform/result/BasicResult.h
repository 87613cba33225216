#pragma once

#include <optional>
#include <utility>

namespace zb {

// A value or the error that kept it from being made. Each layer names its own error type
// and aliases this as its Result.
template <typename T, typename E> class [[nodiscard]] BasicResult {
public:
    BasicResult(T value) : m_value(std::move(value)) {}
    BasicResult(E error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return &*m_value; }
    T* operator->() { return &*m_value; }
    const E& error() const { return m_error; }

private:
    std::optional<T> m_value;
    E m_error;
};

template <typename E> class [[nodiscard]] BasicResult<void, E> {
public:
    BasicResult() = default;
    BasicResult(E error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }

private:
    bool m_failed = false;
    E m_error;
};

} // namespace zb
