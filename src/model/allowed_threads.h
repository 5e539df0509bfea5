// The threads a parallel part of the program may use besides rendering
// (reading a mesh, building its hierarchy): those -t gives, all when unset.
#pragma once

#include <tbb/task_arena.h>

#include <utility>

// The thread count of -t, or tbb::task_arena::automatic.
int allowedThreads();

// Runs work, and every parallel loop inside it, on at most allowedThreads().
template <class Work>
void runOnAllowedThreads(Work&& work) {
    tbb::task_arena arena(allowedThreads());
    arena.execute(std::forward<Work>(work));
}
