#pragma once

#include <optional>
#include <utility>

#include <QString>
#include <QtGlobal>

namespace zb::amf {

enum class ErrorCode {
    Truncated,     // the input ended inside a value
    BadMarker,     // a type marker that is unknown or not allowed here
    BadReference,  // a string, object or traits reference outside its table
    LimitExceeded, // depth, element count, string length or total size over the Limits
    Unsupported,   // an externalizable class nobody registered, or a value the format cannot carry
};

struct Error {
    ErrorCode code = ErrorCode::Truncated;
    qsizetype offset = 0; // byte offset in the input where the fault was seen (0 for encoders)
    QString message;
};

QString errorCodeName(ErrorCode code);

// Bounds every decoder applies; the RTMP layer fills them from its settings.
struct Limits {
    int maxDepth = 64;                  // nested objects, arrays, vectors, dictionaries
    qsizetype maxElements = 1 << 16;    // members, items or pairs in one container
    qsizetype maxStringBytes = 1 << 20; // one string, XML text or byte array
    qsizetype maxValues = 1 << 20;      // values decoded by one decoder (one message)
    qsizetype maxTotalBytes = 16 << 20; // input a decoder accepts at all
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const Error& error() const { return m_error; }

private:
    std::optional<T> m_value;
    Error m_error;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

private:
    bool m_failed = false;
    Error m_error;
};

using Status = Result<void>;

} // namespace zb::amf
