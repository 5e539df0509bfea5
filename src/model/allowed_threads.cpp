#include "model/allowed_threads.h"

#include "model/settings.h"

int allowedThreads() {
    const int threads = renderOptions != nullptr ? renderOptions->threads : 0;
    return threads > 0 ? threads : tbb::task_arena::automatic;
}
