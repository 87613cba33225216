#pragma once

#include <atomic>

#include <QString>
#include <QtGlobal>

namespace zb::amf::detail {

// Member and class names, converted once for the life of the process. A message's names come
// from a small vocabulary, so they are kept as UTF-16 in fixed storage that is never freed and
// handed out as QStrings over that storage: copying or dropping such a name touches no
// reference count, and any thread may keep it for ever. The storage is bounded; once it is
// full, names are made as ordinary strings.
class NamePool {
public:
    static constexpr qsizetype kBytes = 256 * 1024;

    // Sets out to the pooled text of the UTF-8 bytes [p, p + n), n > 0; false when the pool
    // has no room for it (out is then untouched).
    static bool get(const char* p, qsizetype n, QString& out);
    // True once a name found no room; names already pooled are still found.
    static bool full() { return s_full.load(std::memory_order_relaxed); }

private:
    static std::atomic<bool> s_full;
};

} // namespace zb::amf::detail
