#include "app/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/flag_values.h"
#include "lexer/report.h"
#include "render/path_integrator.h"
#include "render/pixel_samples.h"
#include "render/renderer.h"

namespace {

// The usage text: qv's both modes, or qv-mpi's batch mode alone. The flags
// that set the picture are the same in both modes and both programs.
const char* const kQvHead[] = {
    "usage: ./qv [ -H | --help ]",
    "",
    "    interactive-mode",
    "       ./qv [ -s source ]",
};
const char* const kQvBatchHead[] = {
    "",
    "    non-interactive-mode",
    "       ./qv [ -I | --noninteractive",
};
const char* const kMpiHead[] = {
    "usage: qv-mpi [ -H | --help ]",
    "",
    "    non-interactive-mode, started by an MPI launcher (mpirun -np N qv-mpi ...)",
    "       qv-mpi -I | --noninteractive",
};
const char* const kBatchFiles[] = {
    "            [ -Q | --quiet ]",
    "            -s source",
    "            -d destination",
};
const char* const kPictureFlags[] = {
    "            [ -z width height ]",
    "            [ -r recursive depth ]",
    "            [ -c contribution limit ]",
    "            [ -j jitter rays ]",
    "            [ -a adaptive threshold ]",
    "            [ -p ]",
    "            [ -h shadow rays ]",
    "            [ -t threads ]",
    "            [ -f ]",
};
// The window's own flag.
const char* const kWindowFlags[] = {
    "            [ -l ]",
};
const char* const kOutputFlags[] = {
    "            [ -g ]",
};

bool batchOnlyUsage = false;

template <std::size_t N>
void writeLines(const char* const (&lines)[N]) {
    for (const char* line : lines) std::cerr << line << std::endl;
}

// The argument behind index i. When there is none: one line naming the flag
// and the value it lacks, then the usage text.
const char* valueAfter(int& i, int argc, char** argv, char flag, const char* what) {
    if (i + 1 >= argc) {
        report::error(report::kNowhere, "-", flag, " lacks its value: ", what);
        printUsage();
    }
    return argv[++i];
}

// The mode words are looked at only as the first argument; anywhere else
// they are unrecognised, and the message says where they belong.
bool isBatchModeWord(const char* arg) {
    return std::strncmp(arg, "-I", 2) == 0 || std::strncmp(arg, "--noninteractive", 16) == 0;
}

void setPathOrFail(std::array<char, RenderOptions::kPathCapacity>& field, const char* path, char flag) {
    if (!setOptionPath(field, path)) {
        report::error(report::kNowhere, "the path given to -", flag, " is too long (at most ",
                      RenderOptions::kPathCapacity - 1, " characters)");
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
                setPathOrFail(options.source, valueAfter(i, argc, argv, 's', "source path"), 's');
                break;
            case 'd':
                setPathOrFail(options.destination, valueAfter(i, argc, argv, 'd', "destination path"), 'd');
                break;
            case 'z': {
                // The width is checked before the height is looked for.
                const int width = intFlagValue(valueAfter(i, argc, argv, 'z', "width"), "-z", "width", 1, INT_MAX);
                const int height = intFlagValue(valueAfter(i, argc, argv, 'z', "height"), "-z", "height", 1,
                                                INT_MAX);
                options.width = width;
                options.height = height;
                break;
            }
            case 'r':
                options.recursiveDepth = intFlagValue(valueAfter(i, argc, argv, 'r', "recursive depth"), "-r",
                                                      "recursive depth", 0, INT_MAX);
                options.recursiveDepthGiven = true;
                break;
            case 'c':
                options.contributionLimit =
                    finiteFlagValue(valueAfter(i, argc, argv, 'c', "contribution limit"), "-c",
                                    "contribution limit", 0.0);
                break;
            case 't':
                options.threads = intFlagValue(valueAfter(i, argc, argv, 't', "threads"), "-t", "threads", 1, INT_MAX);
                break;
            case 'j':
                // N x N rays per pixel: negative counts and grids beyond
                // the cap are mistakes, not requests.
                options.jitterRays = intFlagValue(valueAfter(i, argc, argv, 'j', "jitter rays"), "-j", "jitter rays", 0,
                                                  kMaxJitterRays);
                options.jitterRaysGiven = true;
                break;
            case 'a':
                // The largest spread of a pixel's samples (0 to 1 per
                // channel) left without more samples; 0 or less would be
                // every sample, which is the default without the flag.
                options.threshold = positiveFlagValue(valueAfter(i, argc, argv, 'a', "adaptive threshold"), "-a",
                                                      "adaptive threshold");
                break;
            case 'h':
                options.shadowRays = intFlagValue(valueAfter(i, argc, argv, 'h', "shadow rays"), "-h", "shadow rays");
                options.shadowRaysGiven = true;
                break;
            case 'p':
                options.pathTracing = true;
                break;
            case 'Q':
                options.quiet = true;
                break;
            case 'b':
                options.bumpMaps = true;
                break;
            case 'l':
                options.liveView = true;
                break;
            case 'g':
                options.srgb = true;
                break;
            case 'f':
                options.filterTextures = true;
                break;
            default:
                if (std::strcmp(arg, "--quiet") == 0) {
                    options.quiet = true;
                    break;
                }
                report::error(report::kNowhere, "unrecognized flag: ", arg,
                              isBatchModeWord(arg)
                                  ? "\n     : -I and --noninteractive choose batch mode only as the first argument"
                                  : "");
                printUsage();
        }
    }
    if (options.pathTracing && !options.recursiveDepthGiven) options.recursiveDepth = kPathTracingDepth;
}

void useBatchOnlyUsage() { batchOnlyUsage = true; }

void printUsage() {
    if (batchOnlyUsage) {
        writeLines(kMpiHead);
    } else {
        writeLines(kQvHead);
        writeLines(kPictureFlags);
        writeLines(kWindowFlags);
        writeLines(kOutputFlags);
        writeLines(kQvBatchHead);
    }
    writeLines(kBatchFiles);
    writeLines(kPictureFlags);
    writeLines(kOutputFlags);
    std::cerr << std::endl;
    std::exit(-1);
}

namespace {

// The summary; the window leaves out the destination while there is none
// (it names one only for the Save Image prompt).
std::ostream& writeSummary(std::ostream& out, bool emptyDestinationLine) {
    const RenderOptions& options = *renderOptions;
    out << "              source: " << options.source.data() << std::endl;
    if (emptyDestinationLine || options.destination[0] != '\0')
        out << "         destination: " << options.destination.data() << std::endl;
    out << "          image size: " << options.width << " x " << options.height << std::endl;
    out << "     recursive depth: " << options.recursiveDepth << std::endl;
    out << "  contribution limit: " << options.contributionLimit << std::endl;
    // Shown only when their flags were given (adaptive sampling: when it is
    // on), so that every run without them prints the summary it always did.
    if (options.jitterRaysGiven) out << "         jitter rays: " << options.jitterRays << std::endl;
    if (options.threshold > 0.0) out << "  adaptive threshold: " << options.threshold << std::endl;
    if (options.pathTracing) out << "        path tracing: on" << std::endl;
    if (options.shadowRaysGiven) out << "         shadow rays: " << options.shadowRays << std::endl;
    if (options.threads > 0)
        out << "             threads: " << options.threads << std::endl;
    else
        out << "             threads: " << renderThreadCount(0) << " (every hardware thread)" << std::endl;
    if (options.bumpMaps) out << "           bump maps: on" << std::endl;
    if (options.srgb) out << "         sRGB output: on" << std::endl;
    if (options.filterTextures) out << "   texture filtering: on" << std::endl;
    return out;
}

}  // namespace

std::ostream& printOptions(std::ostream& out) { return writeSummary(out, true); }

std::ostream& printWindowOptions(std::ostream& out) { return writeSummary(out, false); }
