// The threads a parallel part of the program may use besides rendering
// (reading a mesh, building its hierarchy): those -t gives, all when unset;
// and the stack every such thread, and every render thread, is given.
#pragma once

#include <tbb/task_arena.h>

#include <cstddef>
#include <utility>

// The thread count of -t, or tbb::task_arena::automatic.
int allowedThreads();

// Each worker thread's stack. A ray at the deepest recursion (1000 levels)
// needs about 1 MB in a release build and close to 4 MB under the address
// sanitizer; the space is reserved, not touched, until it is used.
constexpr std::size_t kThreadStackBytes = std::size_t(16) << 20;

// From the first call on, every worker thread started for the rest of the
// process gets kThreadStackBytes of stack. Worker threads live on from one
// parallel part to the next, so the first part to start any (reading a
// mesh, building a hierarchy, or rendering) must call this before it does.
void reserveThreadStacks();

// Runs work, and every parallel loop inside it, on at most allowedThreads().
template <class Work>
void runOnAllowedThreads(Work&& work) {
    reserveThreadStacks();
    tbb::task_arena arena(allowedThreads());
    arena.execute(std::forward<Work>(work));
}
