#pragma once

#include "platform/result/BasicResult.h"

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

template <typename T> using Result = BasicResult<T, Error>;
using Status = Result<void>;

} // namespace zb::amf
