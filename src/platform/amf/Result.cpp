/*
 * Gives each AMF error code a short fixed text and holds the per-thread text cache that decoders
 * share.
 */
#include "platform/amf/Result.h"

#include "platform/amf/TextCache_p.h"

namespace zb::amf {

QString errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Truncated:
        return QStringLiteral("truncated");
    case ErrorCode::BadMarker:
        return QStringLiteral("bad marker");
    case ErrorCode::BadReference:
        return QStringLiteral("bad reference");
    case ErrorCode::LimitExceeded:
        return QStringLiteral("limit exceeded");
    case ErrorCode::Unsupported:
        return QStringLiteral("unsupported");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("unknown");
}

detail::TextCache& detail::TextCache::forThisThread()
{
    // Destroyed at thread exit, so a decoder, which keeps this reference, must not outlive the
    // thread that constructed it.
    thread_local TextCache cache;
    return cache;
}

} // namespace zb::amf
