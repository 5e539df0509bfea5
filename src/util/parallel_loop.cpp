// The loop of parallel_loop.h. In a ThreadSanitizer build this file is
// compiled without the checker (CMakeLists.txt): oneTBB hands tasks between
// threads and reuses their memory, the task objects on the caller's stack
// included, in a way the checker cannot follow, and its header code here is
// part of that hand-over. The marks state what the loop guarantees.
#include "util/parallel_loop.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "util/thread_checks.h"

namespace parallel {

void forBlocks(std::size_t begin, std::size_t end, std::size_t grain, BlockRun run, const void* work) {
    if (begin >= end) return;
    char start = 0;
    char done = 0;
    thread_checks::release(&start);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(begin, end, grain),
        [&](const tbb::blocked_range<std::size_t>& range) {
            thread_checks::acquire(&start);
            run(work, range.begin(), range.end());
            thread_checks::release(&done);
        },
        tbb::simple_partitioner());
    thread_checks::acquire(&done);
}

}  // namespace parallel
