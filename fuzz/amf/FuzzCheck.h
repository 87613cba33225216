#pragma once

#include "platform/amf/Result.h"

#include <cstdio>
#include <cstdlib>

// A broken round-trip property is a finding: report it and stop like a sanitizer would.
#define AMF_FUZZ_CHECK(cond, what)                                                                 \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

inline bool encodeFailureAllowed(const zb::amf::Error& e)
{
    // A decoded graph can be deeper in encoder terms only through >65535 AMF0 objects that
    // no longer fit a reference; that is a limit, not a fault.
    return e.code == zb::amf::ErrorCode::LimitExceeded;
}
