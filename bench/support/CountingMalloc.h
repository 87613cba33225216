// Every heap allocation of the process is counted while a bench links CountingMalloc.cpp
// (Qt's containers call malloc directly, so counting operator new alone would miss most).
#pragma once

namespace zb::bench {

// Allocations (malloc, calloc, realloc) since the process started.
long long allocations();
// Bytes asked for by those allocations (a realloc counts its new size).
long long allocatedBytes();

} // namespace zb::bench
