// Counts of the rays a render sends into a scene's root: traced rays
// (primary, reflected, refracted) and shadow rays. Kept only in builds made
// with QV_COUNT_RAYS defined, which is the benchmark's own build of the
// library; everywhere else the counting macro expands to nothing, so the
// product's hot path carries no counter at all.
//
// A ray-file include's root is the root of its own scene, so rays passing
// into an included file are counted again there.
#pragma once

#ifdef QV_COUNT_RAYS

#include <atomic>

struct RayCount {
    std::atomic<long long> traced{0};
    std::atomic<long long> shadow{0};
};

inline RayCount& rayCount() {
    static RayCount count;
    return count;
}

#define QV_COUNT_RAY(kind) rayCount().kind.fetch_add(1, std::memory_order_relaxed)

#else

#define QV_COUNT_RAY(kind) ((void)0)

#endif
