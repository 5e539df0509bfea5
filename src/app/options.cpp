#include "app/options.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "render/pixel_samples.h"

namespace {

const char* const kUsageLines[] = {
    "usage: ./qv [ -H | --help ]",
    "",
    "    interactive-mode",
    "       ./qv [ -s source ]",
    "            [ -z width height ]",
    "            [ -r recursive depth ]",
    "            [ -c contribution limit ]",
    "            [ -j jitter rays ]",
    "            [ -h shadow rays ]",
    "            [ -t threads ]",
    "",
    "    non-interactive-mode",
    "       ./qv [ -I | --noninteractive",
    "            [ -Q | --quiet ]",
    "            -s source",
    "            -d destination",
    "            [ -z width height ]",
    "            [ -r recursive depth ]",
    "            [ -c contribution limit ]",
    "            [ -j jitter rays ]",
    "            [ -h shadow rays ]",
    "            [ -t threads ]",
    "",
};

[[noreturn]] void fail(const char* message) {
    std::cerr << message << std::endl;
    std::exit(-1);
}

// The argument behind index i, or the usage text when there is none.
const char* valueAfter(int& i, int argc, char** argv) {
    if (i + 1 >= argc) printUsage();
    return argv[++i];
}

void setPathOrFail(std::array<char, RenderOptions::kPathCapacity>& field, const char* path, char flag) {
    if (!setOptionPath(field, path)) {
        std::cerr << "ERROR: the path given to -" << flag << " is too long (at most "
                  << RenderOptions::kPathCapacity - 1 << " characters)" << std::endl;
        std::exit(-1);
    }
}

}  // namespace

bool setOptionPath(std::array<char, RenderOptions::kPathCapacity>& field, const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= field.size()) return false;
    field.fill('\0');
    std::memcpy(field.data(), path, length);
    return true;
}

void parseOptions(int argc, char** argv) {
    RenderOptions& options = *renderOptions;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') printUsage();
        switch (arg[1]) {
            case 's':
                setPathOrFail(options.source, valueAfter(i, argc, argv), 's');
                break;
            case 'd':
                setPathOrFail(options.destination, valueAfter(i, argc, argv), 'd');
                break;
            case 'z': {
                const int width = std::atoi(valueAfter(i, argc, argv));
                if (width < 1) fail("width must be greater than 0!");
                const int height = std::atoi(valueAfter(i, argc, argv));
                if (height < 1) fail("height must be greater than 0!");
                options.width = width;
                options.height = height;
                break;
            }
            case 'r': {
                const int depth = std::atoi(valueAfter(i, argc, argv));
                if (depth < 0) fail("recursive limit just be non-negative!");
                options.recursiveDepth = depth;
                break;
            }
            case 'c': {
                const double limit = std::atof(valueAfter(i, argc, argv));
                if (limit < 0) fail("contribution limit must be non-negative!");
                options.contributionLimit = limit;
                break;
            }
            case 't': {
                const int threads = std::atoi(valueAfter(i, argc, argv));
                if (threads < 1) fail("thread count must be greater than 0!");
                options.threads = threads;
                break;
            }
            case 'j': {
                // N x N rays per pixel: negative counts and grids beyond
                // the cap are mistakes, not requests.
                const int jitter = std::atoi(valueAfter(i, argc, argv));
                if (jitter < 0 || jitter > kMaxJitterRays) fail("jitter rays must be between 0 and 64!");
                options.jitterRays = jitter;
                break;
            }
            case 'h':
                options.shadowRays = std::atoi(valueAfter(i, argc, argv));
                break;
            case 'Q':
                options.quiet = true;
                break;
            case 'b':
                options.bumpMaps = true;
                break;
            default:
                if (std::strcmp(arg, "--quiet") == 0) {
                    options.quiet = true;
                    break;
                }
                std::cerr << "ERROR: unrecognized flag: -" << arg << std::endl;
                printUsage();
        }
    }
}

void printUsage() {
    for (const char* line : kUsageLines) std::cerr << line << std::endl;
    std::exit(-1);
}

std::ostream& printOptions(std::ostream& out) {
    const RenderOptions& options = *renderOptions;
    out << "              source: " << options.source.data() << std::endl;
    out << "         destination: " << options.destination.data() << std::endl;
    out << "          image size: " << options.width << " x " << options.height << std::endl;
    out << "     recursive depth: " << options.recursiveDepth << std::endl;
    out << "  contribution limit: " << options.contributionLimit << std::endl;
    return out;
}
