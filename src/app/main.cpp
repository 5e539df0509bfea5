#include <cstring>
#include <iostream>

#include "app/batch.h"
#include "app/options.h"
#include "app/window_mode.h"

int main(int argc, char** argv) {
    // Every message goes to the unbuffered error stream, which is tied to
    // standard output; standard output itself carries nothing.
    std::cerr << std::unitbuf;
    std::cerr.tie(&std::cout);

    if (argc >= 2) {
        const char* mode = argv[1];
        if (std::strncmp(mode, "-H", 2) == 0 || std::strncmp(mode, "--help", 6) == 0) printUsage();
        if (std::strncmp(mode, "-I", 2) == 0 || std::strncmp(mode, "--noninteractive", 16) == 0)
            return runBatch(argc - 1, argv + 1);
    }
    return runWindowMode(argc, argv);
}
