// A parallel loop over an index range, for the parts of the program that run
// in parallel besides the render loop: reading a mesh, building a box tree.
// Its machinery is compiled apart (parallel_loop.cpp), so that in a
// ThreadSanitizer build oneTBB's code inlined from its headers is as unseen
// as the library itself; the loop marks what it guarantees instead
// (thread_checks.h), and races in the work are still reported.
#pragma once

#include <cstddef>

namespace parallel {

// Calls run(work, from, to) for blocks [from, to) of at most grain indices
// that together make [begin, end), on the threads of the current arena.
using BlockRun = void (*)(const void* work, std::size_t from, std::size_t to);
void forBlocks(std::size_t begin, std::size_t end, std::size_t grain, BlockRun run, const void* work);

// Calls work(i) for each i in [begin, end), in tasks of at most grain indices.
// Everything before the call happens before each work(i), each work(i)
// before the return; two calls on different threads are unordered. Cost per
// task: one call through a pointer (and two marks in a ThreadSanitizer build).
template <class Work>
void forEach(std::size_t begin, std::size_t end, std::size_t grain, const Work& work) {
    const BlockRun run = [](const void* erased, std::size_t from, std::size_t to) {
        const Work& each = *static_cast<const Work*>(erased);
        for (std::size_t i = from; i != to; ++i) each(i);
    };
    forBlocks(begin, end, grain, run, &work);
}

}  // namespace parallel
