/*
 * Takes the place of the C library's malloc, calloc and realloc for the whole process, adding each
 * call and its requested bytes to two atomic totals before passing it on to glibc.
 */
#include "CountingMalloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long long> g_allocs{0};
std::atomic<long long> g_bytes{0};
} // namespace

extern "C" {
// glibc's own entry points; calling malloc from the replacement would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size)
{
    // Relaxed order is enough, as the totals do not publish other data.
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(n * size), std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

long long zb::bench::allocations()
{
    return g_allocs.load(std::memory_order_relaxed);
}

long long zb::bench::allocatedBytes()
{
    return g_bytes.load(std::memory_order_relaxed);
}
