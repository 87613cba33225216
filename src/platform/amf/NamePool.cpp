#include "platform/amf/NamePool_p.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace zb::amf::detail {

namespace {

// An entry: the UTF-8 length and the UTF-16 length as two units, the UTF-8 bytes padded to a
// whole unit, then the UTF-16 units and a terminating zero.
constexpr qsizetype kUnits = NamePool::kBytes / 2;
constexpr size_t kSlots = 8192; // open addressing, kept at most half full
constexpr size_t kMaxNames = kSlots / 2;

// Static and constant-initialized, with nothing to destroy: names handed out stay valid until
// the process ends, also on threads that outlive static destruction, and the storage is no
// heap allocation.
struct Pool {
    std::mutex mutex;
    char16_t units[kUnits] = {};
    qsizetype used = 0;
    size_t names = 0;
    quint32 table[kSlots] = {}; // one past an entry's first unit, or 0 when free
};
static_assert(std::is_trivially_destructible_v<Pool>);

constinit Pool g_pool;

quint64 hashOf(const char* p, qsizetype n)
{
    quint64 h = 0xCBF29CE484222325ull ^ quint64(n);
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

qsizetype utf8Units(qsizetype n)
{
    return (n + 1) / 2;
}

} // namespace

std::atomic<bool> NamePool::s_full{false};

bool NamePool::get(const char* p, qsizetype n, QString& out)
{
    Pool& pl = g_pool;
    const std::lock_guard lock(pl.mutex);
    size_t slot = size_t(hashOf(p, n)) & (kSlots - 1);
    for (;; slot = (slot + 1) & (kSlots - 1)) {
        const quint32 at = pl.table[slot];
        if (at == 0)
            break;
        const char16_t* entry = pl.units + (at - 1);
        if (entry[0] == n && std::memcmp(entry + 2, p, size_t(n)) == 0) {
            out = QString::fromRawData(reinterpret_cast<const QChar*>(entry + 2 + utf8Units(n)),
                                       entry[1]);
            return true;
        }
    }
    const QString text = QString::fromUtf8(p, n);
    const qsizetype need = 2 + utf8Units(n) + text.size() + 1;
    if (pl.names >= kMaxNames || n > 0xFFFF || need > kUnits - pl.used) {
        s_full.store(true, std::memory_order_relaxed);
        return false;
    }
    char16_t* entry = pl.units + pl.used;
    entry[0] = char16_t(n);
    entry[1] = char16_t(text.size());
    std::memcpy(entry + 2, p, size_t(n));
    char16_t* utf16 = entry + 2 + utf8Units(n);
    std::memcpy(utf16, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    utf16[text.size()] = 0;
    pl.table[slot] = quint32(pl.used + 1);
    pl.used += need;
    ++pl.names;
    out = QString::fromRawData(reinterpret_cast<const QChar*>(utf16), text.size());
    return true;
}

} // namespace zb::amf::detail
