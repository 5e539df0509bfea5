// Happens-before marks for ThreadSanitizer. The system oneTBB library is
// not built with ThreadSanitizer, so the hand-off of work to its threads and
// back is invisible to it. These marks state exactly what a parallel loop
// guarantees, and nothing more: everything before the loop happens before
// each body, and each body happens before the loop returns. Two bodies are
// left unordered, so a race between them is still reported. Outside a
// ThreadSanitizer build they compile to nothing.
#pragma once

// A file compiled without the checker in a build with it (the loop of
// parallel_loop.cpp) is given QV_THREAD_CHECKS by the build.
#ifndef QV_THREAD_CHECKS
#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_CHECKS 1
#endif
#endif
#endif

#ifdef QV_THREAD_CHECKS
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace thread_checks {

// What this thread did so far happens before a later acquire of address.
inline void release(void* address) {
#ifdef QV_THREAD_CHECKS
    __tsan_release(address);
#else
    (void)address;
#endif
}

// Whatever was released on address happens before what this thread does next.
inline void acquire(void* address) {
#ifdef QV_THREAD_CHECKS
    __tsan_acquire(address);
#else
    (void)address;
#endif
}

}  // namespace thread_checks
