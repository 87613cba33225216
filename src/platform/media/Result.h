#pragma once

#include "platform/result/BasicResult.h"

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

template <typename T> using Result = BasicResult<T, Error>;
using Status = Result<void>;

inline Error fail(ErrorCode code, QString message)
{
    return Error{code, std::move(message)};
}

} // namespace zb::media
