#include "model/allowed_threads.h"

#include <tbb/global_control.h>

#include "model/settings.h"

int allowedThreads() {
    const int threads = renderOptions != nullptr ? renderOptions->threads : 0;
    return threads > 0 ? threads : tbb::task_arena::automatic;
}

void reserveThreadStacks() {
    // Held to the end of the process; the largest of the sizes asked for
    // holds, so a smaller one asked elsewhere cannot lower it.
    static const tbb::global_control stacks(tbb::global_control::thread_stack_size, kThreadStackBytes);
}
