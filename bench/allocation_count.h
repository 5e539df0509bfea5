// Counts every heap allocation of the benchmark program that includes it
// (once, in its one source file): it replaces the global operator new. The
// count is atomic because render threads may allocate too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::size_t> allocations{0};

inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench

void* operator new(std::size_t size) {
    bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
