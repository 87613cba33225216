#pragma once

#include <optional>
#include <utility>

#include <QString>

namespace zb::media {

enum class ErrorCode {
    Truncated,    // the body ended inside a header, a record or a NAL unit
    BadHeader,    // a field holds a value the format does not define
    Unsupported,  // a codec or layout this layer does not decode or encode
    BadSize,      // a picture of zero size or over the limits
    BadRate,      // a sample rate or channel layout FLV cannot carry
    NoConfig,     // frames before the codec configuration they need
    CodecChanged, // the stream switched codecs; the decoder starts over on the new one
    Codec,        // FFmpeg refused the data or the settings
    Device,       // a capture device or file that cannot be opened or read
};

QString errorCodeName(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::Codec;
    QString message;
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
    T* operator->() { return &*m_value; }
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

inline Error fail(ErrorCode code, QString message)
{
    return Error{code, std::move(message)};
}

} // namespace zb::media
