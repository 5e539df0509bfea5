// The settings summary's threads line of a run without -t: the count of
// threads the render uses then, which is the machine's.
#pragma once

#include <tbb/info.h>

#include <algorithm>
#include <string>

inline std::string defaultThreadsLine() {
    return "             threads: " + std::to_string(std::max(1, tbb::info::default_concurrency())) +
           " (every hardware thread)\n";
}
